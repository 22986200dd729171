// Each single-line bus decoder on one full capture (3000 samples) of the simulator's
// generator for it, at the sample time it is written for: PWM, IR NEC, IR RC-5, DHT22,
// 1-Wire. The goal is 50 us or less each.
//
//   build/bench/decoders/wb_bus_decode_bench
#include <benchmark/benchmark.h>

#include "decoders/Decoder.h"
#include "tools/devsim/BusSignals.h"

namespace {

struct Case {
  const char* Id;
  devsim::BusWave Wave;
};

Case CaseOf(int n) {
  devsim::BusFaults f;
  f.BadCheck = true;
  switch (n) {
    case 0: return {"pwm", devsim::PwmWave(3, 3000, false)};
    case 1: return {"ir_nec", devsim::NecWave(2, 3000, f)};
    case 2: return {"ir_rc5", devsim::Rc5Wave(12, 3000, f, 25e-6)};
    case 3: return {"am230x", devsim::DhtWave(1, 3000, f)};
    default: return {"onewire", devsim::OneWireWave(1, 3000, f)};
  }
}

void BM_DecodeBus(benchmark::State& state) {
  const Case c = CaseOf(static_cast<int>(state.range(0)));
  std::vector<uint8_t> samples;
  for (bool level : c.Wave.Levels) samples.push_back(level ? 1 : 0);
  const decoders::SampleSpan span{samples.data(), samples.size(), c.Wave.PeriodSec};
  const decoders::DecoderConfig config = decoders::DefaultConfig(*decoders::FindProtocol(c.Id));
  size_t items = 0;
  for (auto _ : state) {
    const decoders::DecodeResult r = decoders::Decode(span, config);
    items = r.Items.size();
    benchmark::DoNotOptimize(r.Items.data());
  }
  state.SetLabel(c.Id);
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_DecodeBus)->ArgName("decoder")->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
