// The stacked decoders on one full capture (3000 samples at 10 us) of the simulator's signal
// for them: SPI flash commands on SPI over its flash conversation, 24xx EEPROM operations on
// I2C over its I2C writes. Alone is the stacked decoder on its lower decoder's items; with
// its lower decoder is Decode as the view and wavebrook-cli call it, the SPI or I2C decode
// included. The goal is 50 us or less each.
//
//   build/bench/decoders/wb_stacked_decode_bench
#include <benchmark/benchmark.h>

#include "decoders/Decoder.h"
#include "tools/devsim/Signal.h"

namespace {

struct Case {
  const char* Id;
  const char* Argument;  // as wavebrook-cli decode -P takes it
  devsim::SignalKind Signal;
};

Case CaseOf(int64_t n) {
  if (n == 0) return {"spiflash", "spi:Clock=3:Mosi=4:Miso=7:Select=5,spiflash", devsim::SignalKind::SpiFlash};
  return {"eeprom24xx", "i2c:Scl=7:Sda=8,eeprom24xx", devsim::SignalKind::I2c};
}

struct Prepared {
  std::vector<uint8_t> Samples;
  decoders::DecoderConfig Config;
  decoders::SampleSpan Span() const { return {Samples.data(), Samples.size(), 10e-6}; }
};

Prepared Prepare(benchmark::State& state, const Case& c) {
  Prepared p;
  p.Samples = devsim::SignalGenerator(3, c.Signal).Capture(0, 3000);
  const decoders::ParsedDecoder parsed = decoders::ParseDecoder(c.Argument);
  if (!parsed.Error.empty()) state.SkipWithError(parsed.Error.c_str());
  p.Config = parsed.Config;
  state.SetLabel(c.Id);
  return p;
}

void BM_StackedAlone(benchmark::State& state) {
  const Prepared p = Prepare(state, CaseOf(state.range(0)));
  if (!p.Config.Below) return;
  const decoders::DecodeResult below = decoders::Decode(p.Span(), *p.Config.Below);
  const decoders::DecodeInput input{p.Span(), &below, p.Config.Below.get()};
  size_t items = 0;
  for (auto _ : state) {
    const decoders::DecodeResult r = p.Config.Protocol->Decode(input, p.Config);
    items = r.Items.size();
    benchmark::DoNotOptimize(r.Items.data());
  }
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_StackedAlone)->ArgName("decoder")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_StackedWithBelow(benchmark::State& state) {
  const Prepared p = Prepare(state, CaseOf(state.range(0)));
  size_t items = 0;
  for (auto _ : state) {
    const decoders::DecodeResult r = decoders::Decode(p.Span(), p.Config);
    items = r.Items.size();
    benchmark::DoNotOptimize(r.Items.data());
  }
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_StackedWithBelow)->ArgName("decoder")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
