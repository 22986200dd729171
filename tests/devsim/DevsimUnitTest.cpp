// The simulator's parts on their own: signal, packet reader, device, transmitter, options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "tools/devsim/Device.h"
#include "tools/devsim/Packets.h"
#include "tools/devsim/Signal.h"
#include "tools/devsim/Simulator.h"
#include "tools/devsim/SpiFlash.h"
#include "tools/devsim/Transmitter.h"

namespace devsim {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

int Bit(uint8_t sample, int channel) { return sample >> channel & 1; }

// ---- signal ---------------------------------------------------------------

class SignalTest : public ::testing::TestWithParam<uint64_t> {
 protected:
  SignalGenerator signal{GetParam()};
  std::vector<uint8_t> capture = signal.Capture(0, 4000);
};

TEST_P(SignalTest, ClockChannelsToggleAtTheirRates) {
  for (std::size_t i = 1; i < capture.size(); ++i)
    ASSERT_NE(Bit(capture[i], 0), Bit(capture[i - 1], 0)) << "channel 1 at " << i;
  // Channel 2: runs of exactly 8 between its edges.
  std::vector<std::size_t> edges;
  for (std::size_t i = 1; i < capture.size(); ++i)
    if (Bit(capture[i], 1) != Bit(capture[i - 1], 1)) edges.push_back(i);
  ASSERT_GT(edges.size(), 100u);
  for (std::size_t k = 1; k < edges.size(); ++k) EXPECT_EQ(edges[k] - edges[k - 1], 8u);
}

TEST_P(SignalTest, SpiBurstsCarryTheirBytes) {
  // Read the bus as a mode-0 receiver would: data on each rising clock while select is low,
  // from the first falling select on.
  int bursts = 0;
  bool inBurst = false;
  int bits = 0, value = 0;
  uint64_t burst = 0;
  for (std::size_t i = 1; i < capture.size(); ++i) {
    const bool selected = !Bit(capture[i], 4), wasSelected = !Bit(capture[i - 1], 4);
    if (!selected) {
      EXPECT_EQ(Bit(capture[i], 2), 0) << "clock idles low";
      if (inBurst) {
        EXPECT_EQ(bits, 8);
        EXPECT_EQ(value, signal.SpiByte(burst)) << "burst " << burst;
        ++bursts;
      }
      inBurst = false;
      continue;
    }
    if (!wasSelected) {
      inBurst = true;
      bits = value = 0;
      burst = (i + signal.SpiOffset()) / SignalLayout::SpiPeriod;
    }
    if (inBurst && Bit(capture[i], 2) && !Bit(capture[i - 1], 2)) {
      value = value << 1 | Bit(capture[i], 3);
      ++bits;
    }
  }
  EXPECT_GE(bursts, 30);
}

TEST_P(SignalTest, UartFramesCarryPrintableBytes) {
  // A receiver that takes a falling edge after a long idle as a start bit and samples the
  // middle of each 4-sample bit.
  int frames = 0;
  int idle = 0;
  for (std::size_t i = 1; i + 40 < capture.size(); ++i) {
    const bool high = Bit(capture[i], 5);
    if (!(Bit(capture[i - 1], 5) && !high && idle >= 40)) {
      idle = high ? idle + 1 : 0;
      continue;
    }
    int value = 0;
    for (int b = 0; b < 8; ++b) value |= Bit(capture[i + 4 + 4 * b + 2], 5) << b;
    EXPECT_EQ(Bit(capture[i + 36 + 2], 5), 1) << "stop bit";
    EXPECT_TRUE(value >= 'A' && value <= 'Z') << value;
    EXPECT_EQ(value, signal.UartByte((i + signal.UartOffset()) / SignalLayout::UartPeriod));
    ++frames;
    idle = 0;
    i += 39;
  }
  EXPECT_GE(frames, 20);
}

TEST_P(SignalTest, CounterStepsByOneEvery32Samples) {
  int steps = 0;
  for (std::size_t i = 1; i < capture.size(); ++i) {
    const int before = capture[i - 1] >> 6, now = capture[i] >> 6;
    if (now != before) {
      EXPECT_EQ(now, (before + 1) & 3) << "at " << i;
      ++steps;
    }
  }
  EXPECT_GE(steps, 120);
}

TEST_P(SignalTest, SameSeedSameSignalAndCapturesJoinUp) {
  const SignalGenerator again(GetParam());
  EXPECT_EQ(again.Capture(0, 4000), capture);
  auto a = signal.Capture(0, 1000), b = signal.Capture(1000, 3000);
  a.insert(a.end(), b.begin(), b.end());
  EXPECT_EQ(a, capture);
  EXPECT_NE(SignalGenerator(GetParam() + 1).Capture(0, 4000), capture);
}

TEST_P(SignalTest, FindEdgeFindsTheNextEdgeAfterTheStart) {
  for (int channel = 0; channel < 8; ++channel) {
    for (bool rising : {true, false}) {
      for (uint64_t from : {0ull, 5ull, 777ull}) {
        const auto e = signal.FindEdge(channel, rising, from);
        ASSERT_TRUE(e.has_value()) << "channel " << channel + 1;
        ASSERT_GT(*e, from);
        EXPECT_EQ(Bit(signal.SampleAt(*e - 1), channel), rising ? 0 : 1);
        EXPECT_EQ(Bit(signal.SampleAt(*e), channel), rising ? 1 : 0);
        for (uint64_t i = from + 1; i < *e; ++i) {
          const bool edge = Bit(signal.SampleAt(i), channel) != Bit(signal.SampleAt(i - 1), channel);
          ASSERT_FALSE(edge && Bit(signal.SampleAt(i), channel) == rising) << "an earlier edge at " << i;
        }
      }
    }
  }
  for (int channel = 8; channel < 16; ++channel) EXPECT_FALSE(signal.FindEdge(channel, true, 0).has_value());
}

INSTANTIATE_TEST_SUITE_P(Seeds, SignalTest, ::testing::Values(1, 2, 99, 0xDEADBEEF));

// ---- timer ----------------------------------------------------------------

struct TimerCase {
  uint16_t reload;
  uint8_t prescaler;
  std::optional<double> seconds;
};
void PrintTo(const TimerCase& c, std::ostream* os) {
  const uint8_t b[3] = {uint8_t(c.reload), uint8_t(c.reload >> 8), c.prescaler};
  *os << Hex(b, 3);
}

class TimerTest : public ::testing::TestWithParam<TimerCase> {};

TEST_P(TimerTest, ReloadAndPrescalerGiveTheSampleTime) {
  const auto& c = GetParam();
  const auto t = SampleTimeSec(c.reload, c.prescaler);
  ASSERT_EQ(t.has_value(), c.seconds.has_value());
  if (t) {
    EXPECT_NEAR(*t, *c.seconds, *c.seconds * 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TimerTest,
    ::testing::Values(TimerCase{0xFF61, 1, 159 / 16e6},          // 10 us as the host computes it
                      TimerCase{0xFFB1, 1, 79 / 16e6},           // 5 us
                      TimerCase{0xD8F1, 2, 9999 * 8 / 16e6},     // 5 ms
                      TimerCase{0x9E58, 3, 25000 * 64 / 16e6},   // 100 ms
                      TimerCase{0x0BDC, 4, 1.0},                 // 1 s
                      TimerCase{0x85EE, 5, 2.0},                 // 2 s
                      TimerCase{0x0000, 1, 65536 / 16e6},        // a reload of 0 counts the full timer
                      TimerCase{0x0000, 0, std::nullopt},        // the host found no prescaler
                      TimerCase{0x1234, 6, std::nullopt}));

// ---- packet reader --------------------------------------------------------

Bytes Acq(uint8_t code, uint8_t channel, uint8_t edge, uint8_t repeat, uint16_t samples,
          uint16_t reload = 0xFF61, uint8_t prescaler = 1) {
  return {0xAA, code, uint8_t(reload), uint8_t(reload >> 8), prescaler, channel, edge, repeat,
          uint8_t(samples), uint8_t(samples >> 8), 0};
}
Bytes SpiSet(uint16_t n) { return {0xAA, 4, 1, 0, 1, 0, 7, 0, uint8_t(n), uint8_t(n >> 8), 0}; }
Bytes Xfer(Bytes data) {
  data.insert(data.begin(), {0xAA, 5});
  return data;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A packet written as a short text, so a table can say what came out.
std::string Describe(const Packet& p) {
  if (auto* a = std::get_if<AcquisitionPacket>(&p))
    return std::string(CodeName(a->Code)) + " " + std::to_string(a->TriggerChannel) + "/" + std::to_string(a->Edge) +
           "/" + std::to_string(a->Repeat) + " n=" + std::to_string(a->Samples);
  if (auto* s = std::get_if<SpiSetupPacket>(&p)) return "SpiSetup n=" + std::to_string(s->ByteCount);
  const auto& t = std::get<SpiTransferPacket>(p);
  return "SpiTransfer " + Hex(t.Data.data(), t.Data.size(), 64);
}

struct ReaderFixture {
  std::vector<std::string> packets;
  std::vector<std::string> notes;
  PacketReader reader{[this](const Packet& p) { packets.push_back(Describe(p)); },
                      [this](const std::string& n) { notes.push_back(n); }};
  Clock::time_point now{};
  void Feed(const Bytes& b) { reader.Feed(b.data(), b.size(), now); }
};

struct ReaderCase {
  const char* name;
  Bytes input;
  std::vector<std::string> packets;
};
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class ReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTest, GivesThePacketsWhateverTheSplit) {
  const auto& c = GetParam();
  {
    ReaderFixture f;
    f.Feed(c.input);
    EXPECT_EQ(f.packets, c.packets) << "in one piece";
  }
  for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
    ReaderFixture f;
    f.Feed(Bytes(c.input.begin(), c.input.begin() + cut));
    f.Feed(Bytes(c.input.begin() + cut, c.input.end()));
    ASSERT_EQ(f.packets, c.packets) << "cut at " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ReaderTest,
    ::testing::Values(
        ReaderCase{"AllCodes",
                   Cat({Acq(1, 3, 0, 1, 50), Acq(2, 0, 2, 0, 1), Acq(3, 15, 1, 0, 3000), Acq(255, 0, 2, 0, 100)}),
                   {"SetTrigger 3/0/1 n=50", "SetTimer 0/2/0 n=1", "SetSamples 15/1/0 n=3000", "SetAll 0/2/0 n=100"}},
        ReaderCase{"TransferIsOneByteUntilTheFirstSetup",
                   Cat({Xfer({0x11}), SpiSet(3), Xfer({0xAA, 0x04, 0xAA}), Xfer({1, 2, 3})}),
                   {"SpiTransfer 11", "SpiSetup n=3", "SpiTransfer AA 04 AA", "SpiTransfer 01 02 03"}},
        ReaderCase{"GarbageAroundPackets", Cat({{0x00, 0x55, 0xEF}, Acq(3, 0, 2, 0, 9), {0x13, 0x37}, Acq(3, 0, 2, 0, 8)}),
                   {"SetSamples 0/2/0 n=9", "SetSamples 0/2/0 n=8"}},
        ReaderCase{"UnknownCodeThenPacket", Cat({{0xAA, 0x06}, Acq(255, 1, 1, 0, 7)}), {"SetAll 1/1/0 n=7"}},
        ReaderCase{"DoubledStartByte", Cat({{0xAA}, Acq(255, 1, 1, 0, 7)}), {"SetAll 1/1/0 n=7"}},
        // The next packet's start byte lands in the trigger channel of the cut one.
        ReaderCase{"CutShortByTheNextPacket", Cat({{0xAA, 0xFF, 0x61, 0xFF, 0x01}, Acq(255, 0, 2, 0, 100)}),
                   {"SetAll 0/2/0 n=100"}},
        ReaderCase{"RejectedSetupKeepsTheCount",
                   Cat({SpiSet(2), SpiSet(1500), Xfer({5, 6})}),
                   {"SpiSetup n=2", "SpiTransfer 05 06"}},
        // Only the applied fields are checked.
        ReaderCase{"UnappliedFieldsAreNotChecked", Cat({Acq(1, 4, 1, 0, 0, 0x1234, 9), Acq(3, 200, 7, 5, 10)}),
                   {"SetTrigger 4/1/0 n=0", "SetSamples 200/7/5 n=10"}},
        ReaderCase{"AppliedFieldsOutOfRange",
                   Cat({Acq(1, 16, 1, 0, 10), Acq(1, 0, 3, 0, 10), Acq(1, 0, 1, 2, 10), Acq(3, 0, 1, 0, 0),
                        Acq(3, 0, 1, 0, 3001), Acq(2, 0, 1, 0, 10, 0x1234, 0), Acq(2, 0, 1, 0, 10, 0, 6),
                        Acq(2, 0, 1, 0, 10, 0, 0)}),
                   {"SetTimer 0/1/0 n=10"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PacketReaderTest, SaysWhatItSkipped) {
  ReaderFixture f;
  f.Feed(Cat({{0x01, 0x02, 0x03}, {0xAA, 0x09}, Acq(3, 0, 1, 0, 0), Acq(3, 0, 2, 0, 4)}));
  ASSERT_EQ(f.packets.size(), 1u);
  const std::string all = [&] {
    std::string s;
    for (auto& n : f.notes) s += n + "\n";
    return s;
  }();
  EXPECT_NE(all.find("skipped 3 bytes: 01 02 03"), std::string::npos) << all;
  EXPECT_NE(all.find("unknown command code 09"), std::string::npos) << all;
  EXPECT_NE(all.find("SetSamples packet rejected (sample count 0 out of range)"), std::string::npos) << all;
}

TEST(PacketReaderTest, ALongRunOfGarbageIsShownByItsFirstBytes) {
  ReaderFixture f;
  Bytes junk(40);
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i + 1);
  f.Feed(Bytes(junk.begin(), junk.begin() + 10));
  f.Feed(Bytes(junk.begin() + 10, junk.end()));
  ASSERT_EQ(f.notes.size(), 2u);
  EXPECT_EQ(f.notes[0], "skipped 10 bytes: 01 02 03 04 05 06 07 08 09 0A");
  EXPECT_EQ(f.notes[1], "skipped 30 bytes: 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A ...");
}

TEST(PacketReaderTest, APacketThatStopsArrivingIsGivenUp) {
  ReaderFixture f;
  f.Feed({0xAA, 0xFF, 0x61});
  ASSERT_TRUE(f.reader.Deadline().has_value());
  EXPECT_EQ(*f.reader.Deadline(), f.now + PacketReader::StallTimeout);
  f.reader.Tick(f.now + PacketReader::StallTimeout - 1ms);
  EXPECT_EQ(f.reader.GetPendingBytes(), 3u);
  f.reader.Tick(f.now + PacketReader::StallTimeout);
  EXPECT_EQ(f.reader.GetPendingBytes(), 0u);
  EXPECT_FALSE(f.reader.Deadline().has_value());
  f.now += 1s;
  f.Feed(Acq(3, 0, 2, 0, 5));
  EXPECT_EQ(f.packets, std::vector<std::string>{"SetSamples 0/2/0 n=5"});
}

TEST(PacketReaderTest, AfterGivingUpAPacketLaterBytesAreStillSearched) {
  ReaderFixture f;
  // A transfer announced as 20 bytes that brings only a whole SetSamples packet.
  f.Feed(SpiSet(20));
  f.Feed(Cat({{0xAA, 0x05, 0x01}, Acq(3, 0, 2, 0, 6)}));
  EXPECT_EQ(f.packets.size(), 1u);
  f.reader.Tick(f.now + 1s);
  EXPECT_EQ(f.packets, (std::vector<std::string>{"SpiSetup n=20", "SetSamples 0/2/0 n=6"}));
}

TEST(PacketReaderTest, ResetDropsAPacketInProgress) {
  ReaderFixture f;
  f.Feed({0xAA, 0xFF, 0x61, 0xFF});
  f.reader.Reset("line closed");
  f.Feed(Acq(3, 0, 2, 0, 5));
  EXPECT_EQ(f.packets, std::vector<std::string>{"SetSamples 0/2/0 n=5"});
}

// ---- device ---------------------------------------------------------------

struct DeviceFixture {
  Device device{1, SpiDevice::Loopback};
  Clock::time_point t0 = Clock::time_point{} + 1h;
  void Apply(const Bytes& packet, Clock::time_point at) {
    PacketReader r([&](const Packet& p) { device.Apply(p, at); });
    r.Feed(packet.data(), packet.size(), at);
  }
};

TEST(DeviceTest, EachCodeAppliesOnlyItsOwnFields) {
  DeviceFixture f;
  EXPECT_EQ(f.device.GetSamples(), 100);
  EXPECT_EQ(f.device.GetEdge(), 2);
  EXPECT_NEAR(f.device.GetSampleTimeSec(), 159 / 16e6, 1e-12);

  f.Apply(Acq(1, 5, 1, 1, 777, 0x0BDC, 4), f.t0);  // SetTrigger
  EXPECT_EQ(f.device.GetTriggerChannel(), 5);
  EXPECT_EQ(f.device.GetEdge(), 1);
  EXPECT_TRUE(f.device.GetRepeat());
  EXPECT_EQ(f.device.GetSamples(), 100);
  EXPECT_NEAR(f.device.GetSampleTimeSec(), 159 / 16e6, 1e-12);

  f.Apply(Acq(2, 0, 2, 0, 888, 0x0BDC, 4), f.t0);  // SetTimer
  EXPECT_NEAR(f.device.GetSampleTimeSec(), 1.0, 1e-9);
  EXPECT_EQ(f.device.GetTriggerChannel(), 5);
  EXPECT_EQ(f.device.GetSamples(), 100);

  f.Apply(Acq(3, 0, 2, 0, 999, 0xFF61, 1), f.t0);  // SetSamples
  EXPECT_EQ(f.device.GetSamples(), 999);
  EXPECT_NEAR(f.device.GetSampleTimeSec(), 1.0, 1e-9);
  EXPECT_EQ(f.device.GetEdge(), 1);

  f.Apply(Acq(2, 0, 2, 0, 1, 0, 0), f.t0);  // a timer with no clock leaves the old one
  EXPECT_NEAR(f.device.GetSampleTimeSec(), 1.0, 1e-9);

  f.Apply(Acq(255, 2, 0, 0, 42, 0xFFB1, 1), f.t0);  // SetAll
  EXPECT_EQ(f.device.GetTriggerChannel(), 2);
  EXPECT_EQ(f.device.GetEdge(), 0);
  EXPECT_FALSE(f.device.GetRepeat());
  EXPECT_EQ(f.device.GetSamples(), 42);
  EXPECT_NEAR(f.device.GetSampleTimeSec(), 79 / 16e6, 1e-12);
}

TEST(DeviceTest, TriggerWaitsTheSignalTimeUntilTheEdge) {
  DeviceFixture f;
  // 1 ms a sample, rising edge on channel 6 (one UART frame every 160 samples: its stop bit).
  f.Apply(Acq(255, 5, 1, 0, 10, 0xC180, 1), f.t0);
  const auto edge = f.device.GetSignal().FindEdge(5, true, 0);
  ASSERT_TRUE(edge.has_value());
  ASSERT_TRUE(f.device.NextWake().has_value());
  // Sent when the last of the 10 samples from the one before the edge is taken.
  const double wait = std::chrono::duration<double>(*f.device.NextWake() - f.t0).count();
  EXPECT_NEAR(wait, (*edge - 1 + 9) * 1e-3, 1e-6);
  f.device.Advance(*f.device.NextWake() - 1us);
  EXPECT_TRUE(f.device.TakeFrames().empty());
  f.device.Advance(*f.device.NextWake());
  const auto frames = f.device.TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Payload, f.device.GetSignal().Capture(*edge - 1, 10));
  EXPECT_EQ(f.device.GetPosition(), *edge - 1 + 10);
}

TEST(DeviceTest, RepeatArmsAgain200msAfterEachCaptureUntilTheNextPacket) {
  DeviceFixture f;
  f.Apply(Acq(255, 0, 2, 1, 30), f.t0);
  // Each capture is sent when its 30th sample is taken: 29 sample times after it starts.
  ASSERT_TRUE(f.device.NextWake().has_value());
  const auto span = *f.device.NextWake() - f.t0;
  EXPECT_NEAR(std::chrono::duration<double>(span).count(), 29 * 159 / 16e6, 1e-9);
  f.device.Advance(f.t0 + span - 1us);
  EXPECT_TRUE(f.device.TakeFrames().empty()) << "not before its last sample";
  const auto first = f.t0 + span;
  f.device.Advance(first);
  EXPECT_EQ(f.device.TakeFrames().size(), 1u);
  ASSERT_TRUE(f.device.NextWake().has_value());
  EXPECT_EQ(*f.device.NextWake(), first + Device::RepeatInterval + span);
  f.device.Advance(first + 200ms + span);
  auto frames = f.device.TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Payload, f.device.GetSignal().Capture(30, 30)) << "continues the signal";
  EXPECT_EQ(*f.device.NextWake(), first + 400ms + 2 * span);
  // Held up for a second: one capture, not a burst of the missed ones, and the cadence holds.
  f.device.Advance(first + 1400ms);
  frames = f.device.TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(*f.device.NextWake(), first + 1400ms + 3 * span);
  f.Apply(SpiSet(1), first + 1500ms);
  EXPECT_FALSE(f.device.NextWake().has_value());
  f.device.Advance(first + 10s);
  EXPECT_TRUE(f.device.TakeFrames().empty());
}

TEST(DeviceTest, SlaveTransferIsAnsweredUnclockedAfterTheWait) {
  DeviceFixture f;
  f.Apply(Cat({SpiSet(3), Xfer({1, 2, 3})}), f.t0);  // as slave
  f.device.Advance(f.t0 + Device::SlaveWait - 1ms);
  EXPECT_TRUE(f.device.TakeFrames().empty()) << "no master clocked it yet";
  ASSERT_TRUE(f.device.NextWake().has_value());
  EXPECT_EQ(*f.device.NextWake(), f.t0 + Device::SlaveWait);
  f.device.Advance(f.t0 + Device::SlaveWait);
  const auto frames = f.device.TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Payload, (Bytes{0xFF, 0xFF, 0xFF}));
}

TEST(DeviceTest, CommandBeforeTheLastSampleCancelsTheCapture) {
  DeviceFixture f;
  f.Apply(Acq(255, 0, 2, 0, 1000, 0xC180, 1), f.t0);  // 1000 samples of 1 ms
  f.Apply(Acq(255, 0, 2, 0, 5), f.t0 + 300ms);
  f.device.Advance(f.t0 + 2s);
  const auto frames = f.device.TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Payload.size(), 5u);
}

TEST(DeviceTest, FrameEncodingFollowsTheWireTable) {
  EXPECT_EQ(EncodeFrame(Frame{1, {0x10, 0x20, 0x30}}), (Bytes{0xAA, 0xEF, 0xAA, 0x55, 1, 3, 0, 0x10, 0x20, 0x30}));
  const Bytes big(3000, 0x5A);
  const Bytes f = EncodeFrame(Frame{2, big});
  ASSERT_EQ(f.size(), 3007u);
  EXPECT_EQ(f[4], 2);
  EXPECT_EQ(f[5], 0xB8);
  EXPECT_EQ(f[6], 0x0B);
}

TEST(SpiFlashTest, ReadWrapsAtTheEndOfTheChip) {
  const auto miso = SpiFlash::Transfer({0x03, 0x7F, 0xFF, 0xFF, 0, 0});
  EXPECT_EQ(miso[4], SpiFlash::ByteAt(SpiFlash::Size - 1));
  EXPECT_EQ(miso[5], SpiFlash::ByteAt(0));
  EXPECT_EQ(SpiFlash::ByteAt(0), 'W');
}

// ---- transmitter ----------------------------------------------------------

struct Line {
  Bytes got;
  std::size_t room = SIZE_MAX;
  std::vector<std::size_t> writes;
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
  Transmitter tx(TransmitterConfig{true, false, false, std::nullopt, 1});
  Line line;
  const Clock::time_point t0 = Clock::time_point{} + 1h;
  const Bytes frame(100, 0x42);
  tx.Send(frame, 1e-3, t0);  // 1 ms a byte
  EXPECT_EQ(tx.Pump(t0, line.Fn()), Transmitter::State::Waiting);
  EXPECT_TRUE(line.got.empty());
  EXPECT_EQ(*tx.NextWake(), t0 + 1ms);
  // Byte k is handed over once k whole byte times have passed, and not before.
  for (auto t = t0 + 250us; t <= t0 + 200ms; t += 250us) {
    const auto state = tx.Pump(t, line.Fn());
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
  while (tx.Pump(now, line.Fn()) == Transmitter::State::Waiting && rounds++ < 10000) {
    const auto wake = *tx.NextWake();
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
    const std::size_t extra = line.got.size() - frame.size();
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), line.got.begin() + extra));
    EXPECT_EQ(std::count(line.got.begin(), line.got.begin() + extra, 0xAA), 0);
    noise += extra;
  }
  EXPECT_GT(noise, 0u);
}

TEST(TransmitterTest, HangsUpAfterExactlyNBytesAndWaitsWhenTheLineIsFull) {
  Transmitter tx(TransmitterConfig{false, false, false, 25, 1});
  Line line;
  const auto t = Clock::time_point{} + 1h;
  tx.Send(Bytes(20, 1), 0, t);
  line.room = 0;
  EXPECT_EQ(tx.Pump(t, line.Fn()), Transmitter::State::Blocked);
  line.room = SIZE_MAX;
  EXPECT_EQ(tx.Pump(t, line.Fn()), Transmitter::State::Idle);
  tx.Send(Bytes(20, 2), 0, t);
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
  EXPECT_EQ(accepted, static_cast<int>((Transmitter::MaxQueued + frame.size() - 1) / frame.size()));
  // Once the line drains, frames are taken again, and what was queued arrives whole.
  line.room = SIZE_MAX;
  EXPECT_EQ(tx.Pump(t, line.Fn()), Transmitter::State::Idle);
  EXPECT_EQ(line.got.size(), accepted * frame.size());
  EXPECT_TRUE(tx.Send(frame, 0, t));
}

// ---- options --------------------------------------------------------------

struct OptionCase {
  std::vector<const char*> args;
  ParseResult result;
};
void PrintTo(const OptionCase& c, std::ostream* os) {
  for (const char* a : c.args) *os << a << ' ';
}

class OptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionsTest, Parses) {
  std::vector<const char*> argv{"wavebrook-devsim"};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  Options o;
  std::string error;
  EXPECT_EQ(ParseOptions(static_cast<int>(argv.size()), argv.data(), o, error), GetParam().result) << error;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionsTest,
    ::testing::Values(OptionCase{{}, ParseResult::Run}, OptionCase{{"--help"}, ParseResult::Help},
                      OptionCase{{"--pace", "--baud", "9600", "--noise", "--chunks", "--seed=7", "--verbose",
                                  "--spi", "flash", "--link", "/tmp/x", "--hangup-after", "10"},
                                 ParseResult::Run},
                      OptionCase{{"--baud", "9600"}, ParseResult::Error},      // only with --pace
                      OptionCase{{"--seed", "x1"}, ParseResult::Error},
                      OptionCase{{"--hangup-after", "-1"}, ParseResult::Error},
                      OptionCase{{"--hangup-after"}, ParseResult::Error},
                      OptionCase{{"--spi", "eeprom"}, ParseResult::Error},
                      OptionCase{{"--signal", "known"}, ParseResult::Run},
                      OptionCase{{"--signal", "sine"}, ParseResult::Error},
                      OptionCase{{"--signal"}, ParseResult::Error},
                      OptionCase{{"--pace=1"}, ParseResult::Error},
                      OptionCase{{"--frobnicate"}, ParseResult::Error}));

TEST(OptionsTest, ValuesLandInTheirFields) {
  const char* argv[] = {"x", "--seed", "0x10", "--spi=flash", "--hangup-after", "0", "--link", "/tmp/l"};
  Options o;
  std::string error;
  ASSERT_EQ(ParseOptions(8, argv, o, error), ParseResult::Run);
  EXPECT_EQ(o.Seed, 16u);
  EXPECT_EQ(o.Spi, SpiDevice::Flash);
  EXPECT_EQ(o.HangupAfter, std::optional<uint64_t>(0));
  EXPECT_EQ(o.LinkPath, "/tmp/l");
  EXPECT_EQ(o.Signal, SignalKind::Default);
  for (const auto& [arg, kind] : {std::pair{"--signal=known", SignalKind::Known},
                                  std::pair{"--signal=i2c", SignalKind::I2c},
                                  std::pair{"--signal=onewire", SignalKind::OneWire},
                                  std::pair{"--signal=ir", SignalKind::Ir}, std::pair{"--signal=dht", SignalKind::Dht},
                                  std::pair{"--signal=pwm", SignalKind::Pwm},
                                  std::pair{"--signal=default", SignalKind::Default}}) {
    const char* one[] = {"x", "--signal=i2c", arg};
    ASSERT_EQ(ParseOptions(3, one, o, error), ParseResult::Run) << error;
    EXPECT_EQ(o.Signal, kind) << arg;
  }
}

TEST(OptionsTest, HelpNamesEveryOption) {
  const std::string help = Usage();
  for (const char* name : {"--link", "--tty", "--spi loopback", "--spi flash", "--pace", "--baud", "--noise", "--chunks",
                           "--hangup-after", "--seed", "--verbose", "--help", "SIGTERM", "--signal default",
                           "--signal known", "--signal i2c", "--signal onewire", "--signal ir",
                           "--signal dht", "--signal pwm"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
}

// The known signal's bytes are promised in the help: the text must name the very tables.
TEST(OptionsTest, HelpGivesTheKnownBytes) {
  const std::string help = Usage();
  std::string spi;
  for (uint8_t b : KnownSpiBytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%s%02X", spi.empty() ? "" : " ", b);
    spi += hex;
  }
  std::string text;
  for (const char* c = KnownUartText; *c; ++c) text += *c == '\r' ? "\\r" : *c == '\n' ? "\\n" : std::string(1, *c);
  char part[8];
  std::snprintf(part, sizeof part, "%02X W A", KnownI2cBytes[0] >> 1);
  std::string i2c = std::string("S ") + part;
  for (size_t k = 1; k < sizeof KnownI2cBytes; ++k) {
    std::snprintf(part, sizeof part, " %02X A", KnownI2cBytes[k]);
    i2c += part;
  }
  i2c += " P";
  for (const std::string& want : {spi, "\"" + text + "\"", i2c})
    EXPECT_NE(help.find(want), std::string::npos) << want;
}

}  // namespace
}  // namespace devsim
