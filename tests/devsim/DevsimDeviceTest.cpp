// The simulated device on its own: the timer's sample time, the packet reader, what each
// command does, the flash chip.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/devsim/Device.h"
#include "tools/devsim/Packets.h"
#include "tools/devsim/Simulator.h"
#include "tools/devsim/SpiFlash.h"

namespace devsim {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;


// Tests the simulated device from the timer formula upwards, with times the tests make up instead
// of a real clock. Bytes built by the small packet helpers go into a PacketReader, which hands
// parsed packets to a callback: the reader tests record them as text, the device tests pass them
// to Device::Apply. From there Advance moves the device to a given time, NextWake says when
// something is due, and TakeFrames collects what was sent. Reader and device keep state between
// packets, so the order of packets inside a test matters. The flash read and the frame encoding
// are checked directly.
struct TimerCase {
  uint16_t reload;
  uint8_t prescaler;
  std::optional<double> seconds;
};
// Found by GoogleTest through the argument type, so a failing case is named by its bytes in packet
// order, low reload byte first: 0xFF61 with prescaler 1 prints as 61 FF 01.
void PrintTo(const TimerCase& c, std::ostream* os) {
  const uint8_t b[3] = {uint8_t(c.reload), uint8_t(c.reload >> 8), c.prescaler};
  *os << Hex(b, 3);
}

class TimerTest : public ::testing::TestWithParam<TimerCase> {};

// The timer counts up from the reload to 65536 at 16 MHz divided by the prescaler. Reload 0x0BDC
// is 3036, leaving 62500 counts; selector 4 divides by 256, so 62500 * 256 / 16e6 gives 1 s.
TEST_P(TimerTest, ReloadAndPrescalerGiveTheSampleTime) {
  const auto& c = GetParam();
  const auto t = SampleTimeSec(c.reload, c.prescaler);
  // Must be an ASSERT: if one side were empty, the comparison below would dereference an empty
  // optional.
  ASSERT_EQ(t.has_value(), c.seconds.has_value());
  if (t) {
    // The tolerance is relative, because the expected times run from about 5 us to 2 s.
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


// Builds the 11-byte form shared by the four acquisition codes, with 16-bit values low byte first.
// Every field is filled in whatever the code, which lets tests put odd values in fields that the
// code should ignore. The defaults give 159 counts at 16 MHz, about 10 us a sample.
Bytes Acq(uint8_t code, uint8_t channel, uint8_t edge, uint8_t repeat, uint16_t samples,
          uint16_t reload = 0xFF61, uint8_t prescaler = 1) {
  return {0xAA, code, uint8_t(reload), uint8_t(reload >> 8), prescaler, channel, edge, repeat,
          uint8_t(samples), uint8_t(samples >> 8), 0};
}
// Also 11 bytes, with the transfer count in bytes 8 and 9, low byte first.
Bytes SpiSet(uint16_t n) { return {0xAA, 4, 1, 0, 1, 0, 7, 0, uint8_t(n), uint8_t(n >> 8), 0}; }
// The packet carries no length of its own. The reader takes as many data bytes as the last
// accepted setup announced, so data must match that count.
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
  // Reload and prescaler are left out of the text, so the stream tables do not check the timer
  // values.
  if (auto* a = std::get_if<AcquisitionPacket>(&p))
    return std::string(CodeName(a->Code)) + " " + std::to_string(a->TriggerChannel) + "/" + std::to_string(a->Edge) +
           "/" + std::to_string(a->Repeat) + " n=" + std::to_string(a->Samples);
  if (auto* s = std::get_if<SpiSetupPacket>(&p)) return "SpiSetup n=" + std::to_string(s->ByteCount);
  // Throws if the variant holds something else, so a further packet type needs its own branch
  // above.
  const auto& t = std::get<SpiTransferPacket>(p);
  return "SpiTransfer " + Hex(t.Data.data(), t.Data.size(), 64);
}

struct ReaderFixture {
  std::vector<std::string> packets;
  std::vector<std::string> notes;
  // Both callbacks hold this fixture's address, so a copied or moved fixture would still write
  // into the original.
  PacketReader reader{[this](const Packet& p) { packets.push_back(Describe(p)); },
                      [this](const std::string& n) { notes.push_back(n); }};
  // Stands still unless a test moves it, so packets fed in pieces do not run into the stall
  // timeout.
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
  // Runs through each split that leaves both halves non-empty, which puts the boundary once inside
  // every header, field and payload.
  for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
    // A fresh reader for each cut, since the SPI byte count from one run would otherwise change
    // how the next run reads its first transfer.
    ReaderFixture f;
    f.Feed(Bytes(c.input.begin(), c.input.begin() + cut));
    f.Feed(Bytes(c.input.begin() + cut, c.input.end()));
    ASSERT_EQ(f.packets, c.packets) << "cut at " << cut;
  }
}

// Recovery means searching on from just after a start byte that led nowhere: in AA AA FF the code
// AA is unknown, so the second AA starts the packet. A transfer's data is taken by count, so AA 04
// AA inside it is not a setup. Of the eight packets in the out-of-range case one passes: prescaler
// 0 is accepted when the reload is 0 too. Names must be unique and made of letters, digits or
// underscores.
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
  // The notes are joined so that the checks do not depend on how many there are or on their order.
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
  // One note for each Feed, so a run of garbage is reported per piece and not joined. The second
  // piece has 30 bytes, of which the first 16, 0B to 1A, are shown before the dots.
  ASSERT_EQ(f.notes.size(), 2u);
  EXPECT_EQ(f.notes[0], "skipped 10 bytes: 01 02 03 04 05 06 07 08 09 0A");
  EXPECT_EQ(f.notes[1], "skipped 30 bytes: 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A ...");
}

TEST(PacketReaderTest, APacketThatStopsArrivingIsGivenUp) {
  ReaderFixture f;
  f.Feed({0xAA, 0xFF, 0x61});
  ASSERT_TRUE(f.reader.Deadline().has_value());
  EXPECT_EQ(*f.reader.Deadline(), f.now + PacketReader::StallTimeout);
  // The limit is inclusive: 1 ms before the deadline the three bytes are kept, exactly at it they
  // are dropped and the deadline disappears.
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
  // The transfer now has 12 of its 20 data bytes, so the SetSamples packet counts as data and
  // nothing new comes out. Once the wait ends, the search resumes behind the abandoned start byte
  // and finds it whole.
  f.Feed(Cat({{0xAA, 0x05, 0x01}, Acq(3, 0, 2, 0, 6)}));
  EXPECT_EQ(f.packets.size(), 1u);
  f.reader.Tick(f.now + 1s);
  EXPECT_EQ(f.packets, (std::vector<std::string>{"SpiSetup n=20", "SetSamples 0/2/0 n=6"}));
}

TEST(PacketReaderTest, ResetDropsAPacketInProgress) {
  ReaderFixture f;
  f.Feed({0xAA, 0xFF, 0x61, 0xFF});
  // Drops the partial packet at once, without waiting for the stall timeout.
  f.reader.Reset("line closed");
  f.Feed(Acq(3, 0, 2, 0, 5));
  EXPECT_EQ(f.packets, std::vector<std::string>{"SetSamples 0/2/0 n=5"});
}


struct DeviceFixture {
  Device device{1, SpiDevice::Loopback};
  Clock::time_point t0 = Clock::time_point{} + 1h;
  // Each call has its own reader while the device lives on. The reader's SPI count therefore
  // starts at one byte again, so a setup and its transfer must come in a single call.
  void Apply(const Bytes& packet, Clock::time_point at) {
    PacketReader r([&](const Packet& p) { device.Apply(p, at); });
    r.Feed(packet.data(), packet.size(), at);
  }
};

// Every packet here carries values that differ from the current ones in fields its code must not
// touch, such as 777 samples in SetTrigger, so a field applied by mistake shows up.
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

  // This packet passes the reader, as reload and prescaler are both 0, so it is the device that
  // has to keep the 1 s.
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
  // Edge 1 in the packet is the rising edge, and channels count from 0. The search starts at
  // sample 0, which is taken at t0.
  const auto edge = f.device.GetSignal().FindEdge(5, true, 0);
  ASSERT_TRUE(edge.has_value());
  ASSERT_TRUE(f.device.NextWake().has_value());
  // Sent when the last of the 10 samples from the one before the edge is taken.
  const double wait = std::chrono::duration<double>(*f.device.NextWake() - f.t0).count();
  // The capture begins one sample before the edge and its tenth sample is edge + 8. With an edge
  // at sample 20 it would cover 19 to 28 and be sent after 28 ms.
  EXPECT_NEAR(wait, (*edge - 1 + 9) * 1e-3, 1e-6);
  f.device.Advance(*f.device.NextWake() - 1us);
  EXPECT_TRUE(f.device.TakeFrames().empty());
  f.device.Advance(*f.device.NextWake());
  const auto frames = f.device.TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Payload, f.device.GetSignal().Capture(*edge - 1, 10));
  // The position is the first sample not yet taken, where a following capture would go on.
  EXPECT_EQ(f.device.GetPosition(), *edge - 1 + 10);
}

TEST(DeviceTest, RepeatArmsAgain200msAfterEachCaptureUntilTheNextPacket) {
  DeviceFixture f;
  f.Apply(Acq(255, 0, 2, 1, 30), f.t0);
  // Each capture is sent when its 30th sample is taken: 29 sample times after it starts.
  ASSERT_TRUE(f.device.NextWake().has_value());
  // 29 * 159 / 16e6 is about 288 us. The exact value is taken from the device, so later
  // comparisons can use equality in spite of rounding to clock ticks.
  const auto span = *f.device.NextWake() - f.t0;
  EXPECT_NEAR(std::chrono::duration<double>(span).count(), 29 * 159 / 16e6, 1e-9);
  f.device.Advance(f.t0 + span - 1us);
  EXPECT_TRUE(f.device.TakeFrames().empty()) << "not before its last sample";
  const auto first = f.t0 + span;
  f.device.Advance(first);
  EXPECT_EQ(f.device.TakeFrames().size(), 1u);
  ASSERT_TRUE(f.device.NextWake().has_value());
  // The 200 ms run from the sending of one capture to the start of the next, so frames are 200 ms
  // plus one span apart.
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
  // The late capture was due at first + 400ms + 2 spans. Five whole steps of 200 ms from there
  // give first + 1400ms + 2 spans, the first start still ahead, and sending takes one more span.
  EXPECT_EQ(*f.device.NextWake(), first + 1400ms + 3 * span);
  // By now the next capture is overdue but Advance has not run, so the packet drops that one as
  // well as ending the repeat.
  f.Apply(SpiSet(1), first + 1500ms);
  EXPECT_FALSE(f.device.NextWake().has_value());
  f.device.Advance(first + 10s);
  EXPECT_TRUE(f.device.TakeFrames().empty());
}

TEST(DeviceTest, RepeatIntervalGivenReplacesThe200ms) {
  Device device(1, SpiDevice::Loopback, {}, SignalKind::Default, 0, 10ms);
  const auto t0 = Clock::time_point{} + 1h;
  PacketReader r([&](const Packet& p) { device.Apply(p, t0); });
  const Bytes packet = Acq(255, 0, 2, 1, 30);
  r.Feed(packet.data(), packet.size(), t0);
  ASSERT_TRUE(device.NextWake().has_value());
  const auto span = *device.NextWake() - t0;
  device.Advance(t0 + span);
  ASSERT_EQ(device.TakeFrames().size(), 1u);
  // The given interval takes the place of the 200 ms only; the capture span is still added, for a
  // period of about 10.3 ms.
  EXPECT_EQ(*device.NextWake(), t0 + span + 10ms + span);
  for (int k = 1; k <= 3; ++k) {
    device.Advance(t0 + k * (10ms + span) + span);
    EXPECT_EQ(device.TakeFrames().size(), 1u) << k;
  }
}

TEST(DeviceTest, SlaveTransferIsAnsweredUnclockedAfterTheWait) {
  DeviceFixture f;
  // Setup and transfer go in together so that the reader knows to expect three bytes.
  f.Apply(Cat({SpiSet(3), Xfer({1, 2, 3})}), f.t0);  // as slave
  f.device.Advance(f.t0 + Device::SlaveWait - 1ms);
  EXPECT_TRUE(f.device.TakeFrames().empty()) << "no master clocked it yet";
  ASSERT_TRUE(f.device.NextWake().has_value());
  EXPECT_EQ(*f.device.NextWake(), f.t0 + Device::SlaveWait);
  f.device.Advance(f.t0 + Device::SlaveWait);
  const auto frames = f.device.TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  // One FF for each announced byte, not the bytes sent, since no clock moved any data.
  EXPECT_EQ(frames[0].Payload, (Bytes{0xFF, 0xFF, 0xFF}));
}

TEST(DeviceTest, CommandBeforeTheLastSampleCancelsTheCapture) {
  DeviceFixture f;
  f.Apply(Acq(255, 0, 2, 0, 1000, 0xC180, 1), f.t0);  // 1000 samples of 1 ms
  // The first capture would be sent at 999 ms. Advancing to 2 s passes that moment, so a capture
  // that had survived would show up as a second frame.
  f.Apply(Acq(255, 0, 2, 0, 5), f.t0 + 300ms);
  f.device.Advance(f.t0 + 2s);
  const auto frames = f.device.TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Payload.size(), 5u);
}

TEST(DeviceTest, FrameEncodingFollowsTheWireTable) {
  // Four fixed bytes, the frame's first field, the payload length low byte first, then the
  // payload.
  EXPECT_EQ(EncodeFrame(Frame{1, {0x10, 0x20, 0x30}}), (Bytes{0xAA, 0xEF, 0xAA, 0x55, 1, 3, 0, 0x10, 0x20, 0x30}));
  const Bytes big(3000, 0x5A);
  const Bytes f = EncodeFrame(Frame{2, big});
  ASSERT_EQ(f.size(), 3007u);
  EXPECT_EQ(f[4], 2);
  // 3000 is 0x0BB8, so B8 comes before 0B; a length above 255 shows the byte order, which 3
  // cannot.
  EXPECT_EQ(f[5], 0xB8);
  EXPECT_EQ(f[6], 0x0B);
}

TEST(SpiFlashTest, ReadWrapsAtTheEndOfTheChip) {
  // Command 03 reads from the 24-bit address that follows, high byte first. A byte comes back for
  // each one sent, so the first four answers belong to command and address and the data starts at
  // index 4. The two trailing zeros only clock out the last byte and the one after the wrap.
  const auto miso = SpiFlash::Transfer({0x03, 0x7F, 0xFF, 0xFF, 0, 0});
  EXPECT_EQ(miso[4], SpiFlash::ByteAt(SpiFlash::Size - 1));
  EXPECT_EQ(miso[5], SpiFlash::ByteAt(0));
  EXPECT_EQ(SpiFlash::ByteAt(0), 'W');
}

}  // namespace
}  // namespace devsim
