// The capture view's own costs on top of the renderer, 16 channels x 3000 samples:
// - a redraw as the refresh timer does it (DrawFrame, DrawTraces, the overlays, the view
//   reads the image), without markers and with both on screen; the two should lie within
//   10 % of each other;
// - the readout of one pointer move: the channel's lines and the markers' lines;
// - a redraw with the time ruler and without it, 3000 samples shown, scrolled by a sample
//   every time so the ruler works out its ticks afresh: the ruler should cost at most 10 %;
//   and with every channel named and coloured as well (a pen per channel in the trace
//   pass, a label per lane): ruler and names together at most 10 % over neither.
//
//   build/bench/app/wb_captureview_bench --benchmark_repetitions=20
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// (one line; interleaving keeps a busy machine from favouring either variant)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <string>
#include <random>
#include <vector>

#include "analysis/ChannelNames.h"
#include "app/CaptureMarkers.h"
#include "app/CaptureReadout.h"
#include "app/CaptureRuler.h"
#include "app/ChannelLabels.h"
#include "bench/BenchSupport.h"
#include "capture/Analyserunit.h"
#include "forms/QtCanvas.h"

namespace {

constexpr int Held = 3000;

std::vector<uint8_t> RandomCapture(int n) {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(std::size_t(n), 0);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Args: samples shown, markers on screen (0 or 1).
void BM_Redraw(benchmark::State& state) {
  const int show = int(state.range(0));
  const bool markers = state.range(1) != 0;
  const std::vector<uint8_t> bytes = RandomCapture(Held);
  QtCanvas canvas(1025, 393);
  TAnalyser a;
  a.SetImage(&canvas);
  a.SetChannelCount(16);
  a.SetSamplesToShow(show);
  a.LoadSamples(bytes.data(), uint16_t(Held));
  TCaptureMarkers overlay;
  if (markers) {
    overlay.Place(TCaptureMarkers::A, show / 4);
    overlay.Place(TCaptureMarkers::B, show / 2);
  }
  for (auto _ : state) {
    a.DrawFrame();
    a.DrawTraces();
    overlay.Paint(canvas, a);
    benchmark::DoNotOptimize(canvas.GetImage().constBits());
  }
}

// The markers' own part of a redraw: both lines and labels, on a picture already drawn.
void BM_MarkersAlone(benchmark::State& state) {
  const std::vector<uint8_t> bytes = RandomCapture(Held);
  QtCanvas canvas(1025, 393);
  TAnalyser a;
  a.SetImage(&canvas);
  a.SetChannelCount(16);
  a.SetSamplesToShow(100);
  a.LoadSamples(bytes.data(), uint16_t(Held));
  a.DrawFrame();
  a.DrawTraces();
  TCaptureMarkers overlay;
  overlay.Place(TCaptureMarkers::A, 25);
  overlay.Place(TCaptureMarkers::B, 50);
  for (auto _ : state) {
    overlay.Paint(canvas, a);
    benchmark::DoNotOptimize(canvas.GetImage().constBits());
  }
}

// The worst pointer move: a channel whose every edge search runs to the capture's end (one
// edge at its middle), markers at both ends, edges counted on all 16 channels.
void BM_Readout(benchmark::State& state) {
  analysis::CaptureRecord capture;
  capture.Samples = RandomCapture(Held);
  for (int i = 0; i < Held; ++i) capture.Samples[std::size_t(i)] = (capture.Samples[std::size_t(i)] & 0xFE) | (i >= Held / 2);
  capture.Time.PeriodFs = 159ull * 62'500'000;
  capture.Time.SampleTimeCode = 10;
  std::size_t characters = 0;
  for (auto _ : state) {
    std::vector<std::string> lines = ChannelReadout(capture, 1, Held / 4);
    for (std::string& line : MarkerReadout(capture, 0, Held - 1, 16)) lines.push_back(std::move(line));
    for (const std::string& line : lines) characters += line.size();
    benchmark::DoNotOptimize(lines.data());
  }
  benchmark::DoNotOptimize(characters);
}

// Args: samples shown, the ruler (0 or 1), names and colours on all 16 channels (0 or 1).
// All scroll by a sample every time.
void BM_RedrawWithRuler(benchmark::State& state) {
  const int show = int(state.range(0));
  const bool withRuler = state.range(1) != 0;
  const bool withNames = state.range(2) != 0;
  analysis::CaptureRecord capture;
  capture.Samples = RandomCapture(Held);
  capture.Time.PeriodFs = 159ull * 62'500'000;
  QtCanvas canvas(1025, 393);
  TAnalyser a;
  a.SetImage(&canvas);
  a.SetChannelCount(16);
  a.SetSamplesToShow(show);
  a.LoadSamples(capture.Samples.data(), uint16_t(Held));
  TCaptureMarkers overlay;
  overlay.Place(TCaptureMarkers::A, 100);
  overlay.Place(TCaptureMarkers::B, 300);
  const int markers[2] = {100, 300};
  TCaptureRuler ruler;
  ruler.resize(1025, ruler.height());
  QImage onScreen(ruler.size(), QImage::Format_RGB32);
  QPainter painter(&onScreen);
  TChannelLabels labels(TChannelLabels::Host{});
  if (withNames) {
    // The longest names the rule allows ("SIGNAL_NAME_CH01"): the most to measure and draw.
    for (int c = 1; c <= 16; ++c)
      labels.Set(c, TChannelLook{"SIGNAL_NAME_CH" + std::string(c < 10 ? "0" : "") + std::to_string(c),
                                 (c - 1) % analysis::ChannelPaletteSize});
    capture.Names = labels.Names();
    labels.CaptureChanged(capture);
    labels.ColourTraces(a);
  }
  int scroll = 0;
  for (auto _ : state) {
    a.SetScrollPos(scroll);
    scroll ^= 1;
    a.DrawFrame();
    a.DrawTraces();
    overlay.Paint(canvas, a);
    if (withNames) labels.Paint(canvas, a);
    benchmark::DoNotOptimize(canvas.GetImage().constBits());
    if (withRuler) {
      ruler.Show(RulerMarksFor(a, capture, markers));
      ruler.Paint(painter);  // what its paint event does on screen
      benchmark::DoNotOptimize(onScreen.constBits());
    }
  }
}

BENCHMARK(BM_RedrawWithRuler)->ArgNames({"show", "ruler", "names"})->ArgsProduct({{3000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw)->ArgNames({"show", "markers"})->ArgsProduct({{100, 3000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarkersAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Readout)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks<QApplication>(argc, argv); }
