// The simulator's sending side on its own: pacing, chunks, noise and the hang-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/devsim/Transmitter.h"

namespace devsim {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;


// Takes the place of the terminal: it records what the transmitter hands over and decides how much
// each write accepts.
struct Line {
  Bytes got;
  // Limits each single write, not the total. 0 acts as a full line, SIZE_MAX as one without limit.
  std::size_t room = SIZE_MAX;
  std::vector<std::size_t> writes;
  // The function holds a pointer to this Line, which must outlive it. The returned count tells the
  // transmitter how much was taken, so it can keep the rest.
  Transmitter::WriteFn Fn() {
    return [this](const uint8_t* d, std::size_t n) {
      n = std::min(n, room);
      got.insert(got.end(), d, d + n);
      if (n) writes.push_back(n);
      return n;
    };
  }
};

TEST(TransmitterTest, PacedBytesGoNoFasterThanTheLine) {
  // The values are given by position: pace, noise, chunks, the hang-up limit and the seed.
  Transmitter tx(TransmitterConfig{true, false, false, std::nullopt, 1});
  Line line;
  // Time is made up and passed in, so the test covers 100 ms of line time without sleeping.
  const Clock::time_point t0 = Clock::time_point{} + 1h;
  const Bytes frame(100, 0x42);
  tx.Send(frame, 1e-3, t0);  // 1 ms a byte
  EXPECT_EQ(tx.Pump(t0, line.Fn()), Transmitter::State::Waiting);
  EXPECT_TRUE(line.got.empty());
  EXPECT_EQ(*tx.NextWake(), t0 + 1ms);
  // Byte k is handed over once k whole byte times have passed, and not before.
  for (auto t = t0 + 250us; t <= t0 + 200ms; t += 250us) {
    const auto state = tx.Pump(t, line.Fn());
    // Dividing the durations drops the fraction: 2250 us after t0 gives 2 whole byte times, so
    // exactly 2 bytes must be out.
    ASSERT_EQ(line.got.size(), std::min<std::size_t>(100, (t - t0) / 1ms)) << (t - t0).count();
    if (line.got.size() == 100) {
      EXPECT_EQ(state, Transmitter::State::Idle);
      break;
    }
  }
  EXPECT_EQ(line.got, frame);
}

TEST(TransmitterTest, PacingDoesNotBurstAfterALongStall) {
  Transmitter tx(TransmitterConfig{true, false, false, std::nullopt, 1});
  Line line;
  const Clock::time_point t0 = Clock::time_point{} + 1h;
  tx.Send(Bytes(1000, 1), 1e-3, t0);
  // At 1 ms a byte, 500 bytes would have fit into the stall. The limit of 50 shows that the lost
  // time is mostly given up.
  tx.Pump(t0 + 500ms, line.Fn());
  // At most a little catching up: the loop was late, the line was not faster.
  EXPECT_LE(line.got.size(), 50u);
}

TEST(TransmitterTest, ChunksAreSmallAndPausedAndKeepEveryByte) {
  Transmitter tx(TransmitterConfig{false, false, true, std::nullopt, 5});
  Line line;
  Bytes frame(500);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i);
  Clock::time_point now = Clock::time_point{} + 1h;
  tx.Send(frame, 0, now);
  int rounds = 0;
  // Jumps from one wake time to the next. The cap on rounds ends the loop even if the transmitter
  // keeps answering Waiting.
  while (tx.Pump(now, line.Fn()) == Transmitter::State::Waiting && rounds++ < 10000) {
    const auto wake = *tx.NextWake();
    // A wake time not later than now would leave the clock standing still.
    EXPECT_GT(wake, now);
    EXPECT_LE(wake - now, std::chrono::milliseconds(Transmitter::MaxPauseMs));
    now = wake;
  }
  EXPECT_EQ(line.got, frame);
  EXPECT_GT(line.writes.size(), 500u / Transmitter::MaxChunk);
  for (std::size_t n : line.writes) EXPECT_LE(n, std::size_t(Transmitter::MaxChunk));
}

TEST(TransmitterTest, NoiseNeverHoldsAStartByteAndLeavesFramesWhole) {
  Transmitter tx(TransmitterConfig{false, true, false, std::nullopt, 11});
  Line line;
  const Bytes frame{0xAA, 0xEF, 0xAA, 0x55, 2, 1, 0, 0x99};
  const auto t = Clock::time_point{} + 1h;
  std::size_t noise = 0;
  for (int i = 0; i < 200; ++i) {
    line.got.clear();
    tx.Send(frame, 0, t);
    tx.Pump(t, line.Fn());
    ASSERT_GE(line.got.size(), frame.size());
    // Whatever exceeds the frame is noise, and it has to come in front: the frame is compared with
    // the end of what arrived.
    const std::size_t extra = line.got.size() - frame.size();
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), line.got.begin() + extra));
    EXPECT_EQ(std::count(line.got.begin(), line.got.begin() + extra, 0xAA), 0);
    noise += extra;
  }
  // A round may happen to add no noise, so it is required only over all 200 rounds together.
  EXPECT_GT(noise, 0u);
}

TEST(TransmitterTest, HangsUpAfterExactlyNBytesAndWaitsWhenTheLineIsFull) {
  Transmitter tx(TransmitterConfig{false, false, false, 25, 1});
  Line line;
  const auto t = Clock::time_point{} + 1h;
  tx.Send(Bytes(20, 1), 0, t);
  line.room = 0;
  // Nothing was accepted, so the 20 bytes stay queued and must go out in the next Pump.
  EXPECT_EQ(tx.Pump(t, line.Fn()), Transmitter::State::Blocked);
  line.room = SIZE_MAX;
  EXPECT_EQ(tx.Pump(t, line.Fn()), Transmitter::State::Idle);
  tx.Send(Bytes(20, 2), 0, t);
  // 20 of the 25 bytes are used up, so 5 of the second frame go out before the hang-up and 15 are
  // dropped.
  EXPECT_EQ(tx.Pump(t, line.Fn()), Transmitter::State::HungUp);
  EXPECT_EQ(line.got.size(), 25u);
  EXPECT_EQ(tx.Written(), 25u);
}

TEST(TransmitterTest, AProgramThatDoesNotReadDoesNotMakeTheQueueGrowWithoutEnd) {
  Transmitter tx(TransmitterConfig{});
  Line line;
  line.room = 0;
  const auto t = Clock::time_point{} + 1h;
  const Bytes frame(3007, 7);
  int accepted = 0;
  for (int i = 0; i < 100; ++i) accepted += tx.Send(frame, 0, t);
  // A frame is taken while the queue is below the limit, even if it then goes past it, so the
  // count is the limit divided by the frame size, rounded up. With a limit of 6000, (6000 + 3006)
  // / 3007 gives 2.
  EXPECT_EQ(accepted, static_cast<int>((Transmitter::MaxQueued + frame.size() - 1) / frame.size()));
  // Once the line drains, frames are taken again, and what was queued arrives whole.
  line.room = SIZE_MAX;
  EXPECT_EQ(tx.Pump(t, line.Fn()), Transmitter::State::Idle);
  EXPECT_EQ(line.got.size(), accepted * frame.size());
  EXPECT_TRUE(tx.Send(frame, 0, t));
}

}  // namespace
}  // namespace devsim
