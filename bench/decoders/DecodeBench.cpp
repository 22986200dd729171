// Decoding one full capture (3000 samples of the simulator's I2C signal) with four
// decoders: SPI with MOSI and MISO, UART at a given rate, UART finding its rate, I2C.
//
//   build/bench/decoders/wb_decode_bench
#include <benchmark/benchmark.h>

#include "decoders/I2cDecoder.h"
#include "decoders/SpiDecoder.h"
#include "decoders/UartDecoder.h"
#include "tools/devsim/Signal.h"

namespace {

std::vector<decoders::DecoderConfig> FourDecoders() {
  decoders::UartSettings given;
  given.Rx = 5;
  given.Baud = 25000;
  decoders::UartSettings found = given;
  found.Baud = 0;
  return {decoders::ConfigOf(decoders::SpiSettings{2, 3, 1, 4, false, 0, 0, false}), decoders::ConfigOf(given),
          decoders::ConfigOf(found), decoders::ConfigOf(decoders::I2cSettings{6, 7})};
}

void BM_DecodeFour(benchmark::State& state) {
  const std::vector<uint8_t> samples =
      devsim::SignalGenerator(1, devsim::SignalKind::I2c).Capture(0, 3000);
  const decoders::SampleSpan span{samples.data(), samples.size(), 10e-6};
  const auto decoders = FourDecoders();
  size_t items = 0;
  for (auto _ : state) {
    items = 0;
    for (const auto& d : decoders) {
      const decoders::DecodeResult r = decoders::Decode(span, d);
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
  const decoders::SampleSpan span{samples.data(), samples.size(), 10e-6};
  const auto decoder = FourDecoders()[static_cast<size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(decoders::Decode(span, decoder).Items.data());
}
BENCHMARK(BM_DecodeOne)->ArgName("decoder")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
