// A redraw of the capture view as the refresh timer does it (DrawFrame, DrawTraces, then the
// overlays), 1023 x 394, 8 channels of the simulator's I2C signal, without annotation rows
// and with four (SPI MOSI and MISO, UART RX, I2C SDA; their results from the cache, as on
// every redraw after the first).
//
//   build/bench/decoders/wb_annotation_redraw_bench
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "analysis/DecoderCache.h"
#include "app/AnnotationRows.h"
#include "bench/BenchSupport.h"
#include "capture/Analyserunit.h"
#include "forms/QtCanvas.h"
#include "tools/devsim/Signal.h"

namespace {

void Redraw(benchmark::State& state, bool rows) {
  const int show = static_cast<int>(state.range(0));
  const std::vector<uint8_t> samples =
      devsim::SignalGenerator(1, devsim::SignalKind::I2c).Capture(0, 3000);
  QtCanvas canvas(1023, 394, QtCanvas::Mode::Batched);
  TAnalyser a;
  a.SetImage(&canvas);
  a.SetChannelCount(8);
  a.SetSamplesToShow(show);
  a.LoadSamples(samples.data(), 3000);

  std::vector<analysis::DecoderConfig> decoders(3);
  decoders[0].Kind = analysis::DecoderKind::Spi;
  decoders[0].Spi = {2, 3, 1, 4, false, 0, 0, false};
  decoders[1].Kind = analysis::DecoderKind::Uart;
  decoders[1].Uart.Rx = 5;
  decoders[1].Uart.Baud = 25000;
  decoders[2].Kind = analysis::DecoderKind::I2c;
  decoders[2].I2c = {6, 7};
  analysis::DecoderCache cache;
  TAnnotationPainter painter;
  const analysis::SampleSpan span{samples.data(), samples.size(), 10e-6};
  std::vector<TAnnotationRow> list;
  for (auto _ : state) {
    a.DrawFrame();
    a.DrawTraces();
    if (rows) {
      list.clear();
      for (const auto& d : decoders) {
        const auto& items = cache.Get(span, d).Items;
        const auto channels = analysis::AnnotationChannels(d);
        for (size_t line = 0; line < channels.size(); ++line)
          list.push_back({channels[line], static_cast<int>(line), &items});
      }
      painter.Paint(canvas, a, list);
    }
    benchmark::DoNotOptimize(canvas.GetImage().constBits());
  }
  state.counters["rows"] = static_cast<double>(list.size());
}

void BM_Redraw_NoRows(benchmark::State& state) { Redraw(state, false); }
void BM_Redraw_FourRows(benchmark::State& state) { Redraw(state, true); }
BENCHMARK(BM_Redraw_NoRows)->ArgName("show")->Arg(200)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw_FourRows)->ArgName("show")->Arg(200)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks<QGuiApplication>(argc, argv); }
