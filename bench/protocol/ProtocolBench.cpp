/*
 * Measures the serial protocol code in both directions: parsing a prepared stream of capture
 * frames, and building command packets. The three parsing benchmarks feed the same cached stream
 * and differ only in how the bytes are handed over; a sink counts the frames delivered, and the
 * totals become byte and frame rates. The command benchmarks prepare their inputs before the timed
 * loop, so that only BuildCommand and its packet vector are timed.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "protocol/Commprotocollunit.h"

namespace {

// Back-to-back capture frames of the largest size.
std::vector<uint8_t> FrameStream(int frames) {
  std::vector<uint8_t> s;
  for (int f = 0; f < frames; ++f) {
    s.insert(s.end(), {0xAA, 0xEF, 0xAA, 0x55, 0x01, 0xB8, 0x0B});
    // 131 is odd, so 256 successive bytes are all different (0, 131, 6, ... in frame 0), and f
    // shifts the pattern from one frame to the next.
    for (int i = 0; i < FrameBufferSize; ++i) s.push_back(uint8_t(i * 131 + f));
  }
  return s;
}

const std::vector<uint8_t>& Stream() {
  // Built on the first call, which each benchmark makes before its timed loop.
  static const std::vector<uint8_t> s = FrameStream(64);
  return s;
}

// The sink holds a reference to the caller's counter, so the counter must outlive it.
FrameSink CountingSink(int64_t& frames) {
  return [&frames](uint8_t, std::vector<uint8_t> payload) {
    benchmark::DoNotOptimize(payload.data());
    ++frames;
  };
}

void Finish(benchmark::State& state, int64_t frames) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Stream().size()));
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

// What the reader thread does: one call per byte received.
void BM_ParserFeedByte(benchmark::State& state) {
  int64_t frames = 0;
  FrameParser parser(CountingSink(frames));
  const auto& s = Stream();
  for (auto _ : state)
    for (uint8_t b : s) parser.FeedByte(b);
  Finish(state, frames);
}
BENCHMARK(BM_ParserFeedByte);

// The program-wide parser behind the free FeedByte.
void BM_ProgramFeedByte(benchmark::State& state) {
  int64_t frames = 0;
  SetFrameSink(CountingSink(frames));
  ResetParser();
  const auto& s = Stream();
  for (auto _ : state)
    for (uint8_t b : s) FeedByte(b);
  // The program-wide parser outlives this function; its sink must not keep a reference to the
  // local counter.
  SetFrameSink({});
  Finish(state, frames);
}
BENCHMARK(BM_ProgramFeedByte);

// Reads of up to 300 bytes handed over whole.
void BM_ParserFeedReads(benchmark::State& state) {
  int64_t frames = 0;
  FrameParser parser(CountingSink(frames));
  const auto& s = Stream();
  // The cuts ignore frame boundaries, so a frame can span several calls; the last read takes what
  // remains.
  for (auto _ : state)
    for (std::size_t at = 0; at < s.size(); at += 300) parser.Feed(s.data() + at, std::min<std::size_t>(300, s.size() - at));
  Finish(state, frames);
}
BENCHMARK(BM_ParserFeedReads);

CommandInputs TransferOfEscapes() {
  CommandInputs in;
  in.SpiByteCount = wire::MaxSpiBytes;
  for (int i = 0; i < wire::MaxSpiBytes; ++i) {
    char hex[4];
    // The mask keeps the number to two digits, which with the $ and the terminator fill hex
    // exactly: i = 37 gives 259, written as $03.
    std::snprintf(hex, sizeof hex, "$%02X", (i * 7) & 0xFF);
    in.TransferText += i % 5 == 0 ? std::string("$$") : std::string(hex);
  }
  return in;
}

// The resend timer's case: one vector kept between transfers.
void BM_BuildCommandTransferReused(benchmark::State& state) {
  const CommandInputs in = TransferOfEscapes();
  std::vector<uint8_t> packet;
  for (auto _ : state) {
    BuildCommand(CommandCode::SpiTransfer, in, packet);
    benchmark::DoNotOptimize(packet.data());
  }
}
BENCHMARK(BM_BuildCommandTransferReused);

// A fresh packet per click, allocation included.
void BM_BuildCommandTransferFresh(benchmark::State& state) {
  const CommandInputs in = TransferOfEscapes();
  for (auto _ : state) {
    std::vector<uint8_t> packet;
    BuildCommand(CommandCode::SpiTransfer, in, packet);
    benchmark::DoNotOptimize(packet.data());
  }
}
BENCHMARK(BM_BuildCommandTransferFresh);

void BM_BuildCommandSetAll(benchmark::State& state) {
  CommandInputs in;
  in.SampleTimeCode = 1263;
  in.SampleCount = 3000;
  std::vector<uint8_t> packet;
  for (auto _ : state) {
    BuildCommand(CommandCode::SetAll, in, packet);
    benchmark::DoNotOptimize(packet.data());
  }
}
BENCHMARK(BM_BuildCommandSetAll);

}  // namespace

BENCHMARK_MAIN();
