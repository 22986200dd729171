// "Overlay history" over a full history: 100 captures of 3000 samples, 8 channels, 3000
// samples shown on the window's bitmap (1025 x 393), against the redraw without it.
// - signal: the simulator's, channel 2 jittering by up to 3 samples (--jitter 3), each
//   capture triggered on its rising edge further on in the signal, as repeat mode brings them;
// - noise: random bytes, so every sample of every channel differs: the most there is to shade.
// recount 0 is a redraw with the counts kept (scrolling, zooming, a marker moved); recount 1
// makes them afresh first, as after every capture that arrives. The goal is 2 ms a redraw.
//
//   build/bench/app/wb_historyoverlay_bench --benchmark_repetitions=10
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// (one line)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <random>
#include <vector>

#include "analysis/CaptureHistory.h"
#include "app/HistoryOverlay.h"
#include "bench/BenchSupport.h"
#include "capture/Analyserunit.h"
#include "forms/QtCanvas.h"
#include "tools/devsim/Signal.h"

namespace {

constexpr int Kept = 100;
constexpr int Samples = 3000;

analysis::CaptureHistory History(bool noise) {
  analysis::CaptureHistory history(Kept);
  const devsim::SignalGenerator signal(1, devsim::SignalKind::Default, devsim::SignalGenerator::MaxJitter);
  std::mt19937 random(3);
  for (int k = 0; k < Kept; ++k) {
    analysis::CaptureRecord c;
    c.Time.PeriodFs = 159ull * 62'500'000;
    c.Trigger = analysis::TriggerSettings{2, TriggerEdge::Rising, true};
    if (noise) {
      c.Samples.resize(Samples);
      for (uint8_t& s : c.Samples) s = uint8_t(random());
    } else {
      const uint64_t edge = signal.FindEdge(1, true, uint64_t(k) * 40'000 + 1).value_or(1);
      c.Samples = signal.Capture(edge - 1, Samples);
    }
    history.Add(std::move(c), std::chrono::system_clock::now());
  }
  return history;
}

// Args: overlay (0 or 1), recount (0 or 1), noise (0 or 1).
void BM_Redraw(benchmark::State& state) {
  const bool overlay = state.range(0) != 0, recount = state.range(1) != 0, noise = state.range(2) != 0;
  const analysis::CaptureHistory history = History(noise);
  THistoryOverlay shading(THistoryOverlay::Host{[&]() -> const analysis::CaptureHistory& { return history; },
                                                [] { return std::optional<int>(Kept - 1); }, [] { return true; },
                                                [] {}});
  const analysis::CaptureRecord& shown = history.At(Kept - 1).Capture;
  shading.CaptureChanged(shown);
  shading.SetOn(overlay);
  QtCanvas canvas(1025, 393);
  TAnalyser a;
  a.SetImage(&canvas);
  a.SetChannelCount(8);
  a.SetSamplesToShow(Samples);
  a.LoadSamples(shown.Samples.data(), uint16_t(Samples));
  for (auto _ : state) {
    if (recount) shading.HistoryChanged();
    a.DrawFrame();
    a.DrawTraces();
    shading.Paint(canvas, a);
    benchmark::DoNotOptimize(canvas.GetImage().constBits());
  }
}

// A pointer move over channel 1 (a clock at half the sample rate, 1500 edges a capture)
// right after a capture arrived: the figures of every edge across the 100 made afresh.
void BM_ReadoutAfterACapture(benchmark::State& state) {
  const analysis::CaptureHistory history = History(false);
  THistoryOverlay shading(THistoryOverlay::Host{[&]() -> const analysis::CaptureHistory& { return history; },
                                                [] { return std::optional<int>(Kept - 1); }, [] { return true; },
                                                [] {}});
  shading.CaptureChanged(history.At(Kept - 1).Capture);
  shading.SetOn(true);
  std::size_t characters = 0;
  for (auto _ : state) {
    shading.HistoryChanged();
    std::vector<std::string> lines;
    shading.AddReadout(history.At(Kept - 1).Capture, TViewPoint{1, 1500, 8}, lines);
    for (const std::string& l : lines) characters += l.size();
  }
  benchmark::DoNotOptimize(characters);
}

BENCHMARK(BM_Redraw)
    ->ArgNames({"overlay", "recount", "noise"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({1, 0, 1})
    ->Args({1, 1, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadoutAfterACapture)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks<QApplication>(argc, argv); }
