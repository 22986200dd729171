// One redraw of the capture view as the refresh timer does it (DrawFrame, DrawTraces,
// then the view reads the image), 1023 x 394, 16 channels.
//
//   build/bench/capture/wb_capture_bench
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <random>
#include <vector>

#include "bench/BenchSupport.h"
#include "capture/Analyserunit.h"
#include "forms/QtCanvas.h"
#include "platform/RecordingCanvas.h"

namespace {

std::vector<uint8_t> RandomCapture(int n) {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

void Setup(TAnalyser& a, TImage* image, int held, int show) {
  const std::vector<uint8_t> bytes = RandomCapture(held);
  a.SetImage(image);
  a.SetChannelCount(16);
  a.SetSamplesToShow(show);
  a.LoadSamples(bytes.data(), static_cast<uint16_t>(held));
}

// Samples one redraw puts on screen, counted on the recording canvas.
int SamplesOnScreen(int held, int show) {
  RecordingCanvas canvas(1023, 394);
  TAnalyser a;
  Setup(a, &canvas, held, show);
  a.DrawFrame();
  canvas.Clear();
  a.DrawTraces();
  return canvas.Count(CanvasCall::MoveTo) / 16;
}

void Redraw(benchmark::State& state, QtCanvas::Mode mode, int held, int show) {
  QtCanvas canvas(1023, 394, mode);
  TAnalyser a;
  Setup(a, &canvas, held, show);
  for (auto _ : state) {
    a.DrawFrame();
    a.DrawTraces();
    benchmark::DoNotOptimize(canvas.GetImage().constBits());
  }
  state.counters["held"] = held;
  state.counters["on_screen"] = SamplesOnScreen(held, show);
}

void BM_Redraw_Batched(benchmark::State& state) {
  Redraw(state, QtCanvas::Mode::Batched, 3000, int(state.range(0)));
}
void BM_Redraw_CallByCall(benchmark::State& state) {
  Redraw(state, QtCanvas::Mode::CallByCall, 3000, int(state.range(0)));
}
// The same view over captures of different lengths: the cost follows what is shown.
void BM_Redraw_Held(benchmark::State& state) {
  Redraw(state, QtCanvas::Mode::Batched, int(state.range(0)), 100);
}

BENCHMARK(BM_Redraw_Batched)->ArgName("show")->Arg(20)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw_CallByCall)->ArgName("show")->Arg(20)->Arg(100)->Arg(3000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw_Held)->ArgName("held")->Arg(200)->Arg(1000)->Arg(3000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks<QGuiApplication>(argc, argv); }
