// A redraw of the capture view as the refresh timer does it (DrawFrame, DrawTraces, then the
// overlays), 1023 x 394, 8 channels of the simulator's I2C signal, without annotation rows
// and with four (SPI MOSI and MISO, UART RX, I2C SDA; their results from the cache, as on
// every redraw after the first), each in the band its lane keeps under the trace.
//
//   build/bench/decoders/wb_annotation_redraw_bench
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "bench/BenchSupport.h"
#include "capture/Analyserunit.h"
#include "decoders/AnnotationRows.h"
#include "decoders/DecoderCache.h"
#include "decoders/I2cDecoder.h"
#include "decoders/SpiDecoder.h"
#include "decoders/UartDecoder.h"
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

  decoders::UartSettings uart;
  uart.Rx = 5;
  uart.Baud = 25000;
  const std::vector<decoders::DecoderConfig> shown = {
      decoders::ConfigOf(decoders::SpiSettings{2, 3, 1, 4, false, 0, 0, false}),
      decoders::ConfigOf(uart), decoders::ConfigOf(decoders::I2cSettings{6, 7})};
  decoders::DecoderCache cache;
  TAnnotationPainter painter;
  const decoders::SampleSpan span{samples.data(), samples.size(), 10e-6};
  std::vector<TAnnotationRow> list;
  // As the window's overlay: the rows are gathered for the layout's band rule and again for
  // the painting.
  const auto gather = [&] {
    list.clear();
    for (const auto& d : shown) {
      const auto& items = cache.Get(span, d).Items;
      for (const decoders::LaneLine& line : decoders::AnnotationLines(d))
        list.push_back({line.Channel, line.Line, &items, {}});
    }
  };
  if (rows)
    a.SetBandRule([&](TCanvas& on, int laneHeight, int channels, int heights[]) {
      gather();
      painter.BandHeights(on, list, laneHeight, channels, heights);
    });
  for (auto _ : state) {
    a.DrawFrame();
    a.DrawTraces();
    if (rows) {
      gather();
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
