// Decoding one full capture (3000 samples of the simulator's I2C signal) with four
// decoders: SPI with MOSI and MISO, UART at a given rate, UART finding its rate, I2C.
//
//   build/bench/decoders/wb_decode_bench
#include <benchmark/benchmark.h>

#include "analysis/Decoder.h"
#include "tools/devsim/Signal.h"

namespace {

std::vector<analysis::DecoderConfig> FourDecoders() {
  std::vector<analysis::DecoderConfig> c(4);
  c[0].Kind = analysis::DecoderKind::Spi;
  c[0].Spi = {2, 3, 1, 4, false, 0, 0, false};
  c[1].Kind = analysis::DecoderKind::Uart;
  c[1].Uart.Rx = 5;
  c[1].Uart.Baud = 25000;
  c[2].Kind = analysis::DecoderKind::Uart;
  c[2].Uart.Rx = 5;
  c[3].Kind = analysis::DecoderKind::I2c;
  c[3].I2c = {6, 7};
  return c;
}

void BM_DecodeFour(benchmark::State& state) {
  const std::vector<uint8_t> samples =
      devsim::SignalGenerator(1, devsim::SignalKind::I2c).Capture(0, 3000);
  const analysis::SampleSpan span{samples.data(), samples.size(), 10e-6};
  const auto decoders = FourDecoders();
  size_t items = 0;
  for (auto _ : state) {
    items = 0;
    for (const auto& d : decoders) {
      const analysis::DecodeResult r = analysis::Decode(span, d);
      items += r.Items.size();
      benchmark::DoNotOptimize(r.Items.data());
    }
  }
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_DecodeFour)->Unit(benchmark::kMicrosecond);

// Each decoder alone, to see where the time goes.
void BM_DecodeOne(benchmark::State& state) {
  const std::vector<uint8_t> samples =
      devsim::SignalGenerator(1, devsim::SignalKind::I2c).Capture(0, 3000);
  const analysis::SampleSpan span{samples.data(), samples.size(), 10e-6};
  const auto decoder = FourDecoders()[static_cast<size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(analysis::Decode(span, decoder).Items.data());
}
BENCHMARK(BM_DecodeOne)->ArgName("decoder")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
