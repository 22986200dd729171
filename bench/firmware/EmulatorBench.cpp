// The emulated ATmega2560's speed: the firmware running on libsimavr as fast as the host
// can, as emulated cycles a second (16M/s is the board's own pace). Idle is the main loop waiting
// for packets; Capturing is 3000-sample captures at 5 us, one after another (repeat), so
// the cycle-counted loop and the frames going out are what runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tools/avrsim/Board.h"

namespace {

void Run(benchmark::State& state, const std::vector<uint8_t>& packet) {
  avrsim::BoardOptions options;
  options.Firmware = WB_FIRMWARE_ELF;
  avrsim::Board board(options);
  if (!board.Ok()) {
    state.SkipWithError(board.Error().c_str());
    return;
  }
  board.RunUntil(avrsim::ClockHz / 10);  // booted
  if (!packet.empty()) board.Send(packet.data(), packet.size());
  const uint64_t slice = avrsim::ClockHz / 100;  // 10 ms of the board a step
  uint64_t cycles = 0;
  for (auto _ : state) {
    const uint64_t from = board.Cycle();
    board.RunUntil(from + slice);
    cycles += board.Cycle() - from;
    board.TakeOutput();
    board.TakePinReads();
  }
  state.counters["emulated_cycles"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}

void Idle(benchmark::State& state) { Run(state, {}); }

void Capturing(benchmark::State& state) {
  // SetAll: 5 us (reload FFB1, prescaler 1), no trigger, repeat, 3000 samples.
  Run(state, {0xAA, 0xFF, 0xB1, 0xFF, 0x01, 0x00, 0x02, 0x01, 0xB8, 0x0B, 0x00});
}

BENCHMARK(Idle)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Capturing)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
