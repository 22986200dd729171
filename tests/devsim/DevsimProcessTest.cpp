// wavebrook-devsim as the program meets it: a child process on a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "tests/support/DevsimClient.h"

namespace devsim_test {
namespace {

// A command code is the byte right after the 0xAA start byte. SetAll is the 0xFF in the packets
// written out by hand further down, and the simulator's log uses the same names.
constexpr uint8_t SetTrigger = 1, SetTimer = 2, SetSamples = 3, SetAll = 255;
// With NoTrigger a capture starts without waiting for an edge. 3 is the first value past this
// range, and the BadEdge case relies on it being rejected.
constexpr uint8_t Falling = 0, Rising = 1, NoTrigger = 2;

// gtest builds a fresh fixture for each test, so every test that calls Run has its own child
// process, and no sample count, trigger or byte count leaks from one test to the next.
class DevsimTest : public ::testing::Test {
 protected:
  // The order matters: the path to open is known only once Start has succeeded. A failed ASSERT
  // leaves this helper but not the test that called it.
  void Run(std::vector<std::string> args = {}) {
    ASSERT_TRUE(sim.Start(args)) << sim.Stderr();
    ASSERT_TRUE(port.Open(sim.Path())) << sim.Path();
  }
  // Runs after each test of the fixture, so each one that leaves a child running also checks that
  // SIGTERM ends it with exit status 0. WIFEXITED is false for a process the signal killed
  // outright.
  void TearDown() override {
    port.Close();
    if (sim.Pid() > 0) {
      const int status = sim.Stop(SIGTERM);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << sim.Stderr();
    }
  }
  // Exactly one frame of this kind answers, and nothing follows it for a while.
  Frame OnlyAnswer(uint8_t kind) {
    auto frames = port.ReadFrames(1, 5s);
    EXPECT_EQ(frames.size(), 1u) << sim.Stderr();
    // Gives the caller a Frame instead of indexing an empty vector. Callers that look into Payload
    // by index must therefore check its size first, as TriggerTest does.
    if (frames.empty()) return {};
    EXPECT_EQ(frames[0].Kind, kind);
    // Listens for 300 ms more, so this helper cannot be used while a repeating capture is running:
    // the next capture would count as a second answer.
    EXPECT_TRUE(port.ReadFor(300ms).empty()) << "a second answer came";
    return frames[0];
  }

  Devsim sim;
  Port port;
};

// ---- acquisition ----------------------------------------------------------

struct AcquisitionCase {
  // Also becomes part of the gtest test name, so it must be unique within the suite and made of
  // characters gtest accepts there.
  const char* name;
  std::vector<Bytes> packets;  // each answered by one capture
  // samples[i] is the size expected for packets[i]. The test loops over packets alone, so both
  // vectors must have the same length.
  std::vector<std::size_t> samples;
};
// gtest finds this through the namespace of the type, so it has to stay beside it. Without it a
// failing case would be shown as raw bytes.
void PrintTo(const AcquisitionCase& c, std::ostream* os) { *os << c.name; }

class AcquisitionTest : public DevsimTest, public ::testing::WithParamInterface<AcquisitionCase> {};

TEST_P(AcquisitionTest, EachPacketIsAnsweredWithTheSampleCountInForce) {
  Run();
  const auto& c = GetParam();
  // All packets of a case go to the same child, so a count set by one packet is still in force for
  // the next. Each answer is awaited before the next packet is written.
  for (std::size_t i = 0; i < c.packets.size(); ++i) {
    ASSERT_TRUE(port.Write(c.packets[i]));
    const Frame f = OnlyAnswer(1);
    EXPECT_EQ(f.Payload.size(), c.samples[i]) << "packet " << i;
  }
}

// OthersIgnoreTheCount, step by step: SetSamples 7 gives 7; SetTrigger and SetTimer carry 9 and 11
// but leave 7 in force; SetAll 13 gives 13; the last SetTimer carries 15 and still gets 13.
INSTANTIATE_TEST_SUITE_P(
    Codes, AcquisitionTest,
    ::testing::Values(
        // Until the first SetSamples or SetAll the device holds the program's 100.
        AcquisitionCase{"DefaultsUntilSet", {Acquisition(SetTrigger, 0, NoTrigger, false, 7)}, {100}},
        // Fields a code does not apply are not even checked.
        AcquisitionCase{"IgnoredFieldsMayHoldAnything", {Acquisition(SetTrigger, 0x1234, 9, 0, NoTrigger, false, 0)}, {100}},
        AcquisitionCase{"SetAllAppliesCount", {Acquisition(SetAll, 0, NoTrigger, false, 500)}, {500}},
        AcquisitionCase{"FullBuffer", {Acquisition(SetAll, 0, NoTrigger, false, 3000)}, {3000}},
        AcquisitionCase{"OneSample", {Acquisition(SetSamples, 0, NoTrigger, false, 1)}, {1}},
        // Only SetSamples and SetAll take the count; the others carry one that must not apply.
        AcquisitionCase{"OthersIgnoreTheCount",
                        {Acquisition(SetSamples, 0, NoTrigger, false, 7), Acquisition(SetTrigger, 0, NoTrigger, false, 9),
                         Acquisition(SetTimer, 0, NoTrigger, false, 11), Acquisition(SetAll, 0, NoTrigger, false, 13),
                         Acquisition(SetTimer, 0, NoTrigger, false, 15)},
                        {7, 7, 7, 13, 13}},
        // SetSamples carries a rising-edge trigger on a channel that never moves: ignored.
        AcquisitionCase{"SetSamplesIgnoresTheTrigger", {Acquisition(SetSamples, 12, Rising, false, 20)}, {20}}),
    [](const auto& info) { return std::string(info.param.name); });

struct EdgeCase {
  // Doubles as the bit number within a sample byte, while printed text and test names add one:
  // channel 0 appears as channel 1.
  int channel;  // 0-based
  uint8_t edge;
};
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << "channel " << c.channel + 1 << " edge " << int(c.edge); }

class TriggerTest : public DevsimTest, public ::testing::WithParamInterface<EdgeCase> {};

// The capture is expected to hold one sample from before the edge: sample 0 has the old level and
// sample 1 the new one.
TEST_P(TriggerTest, CaptureStartsAtTheEdgeOnTheTriggerChannel) {
  Run({"--seed", "7"});
  const auto [channel, edge] = GetParam();
  // Several captures in a row: each waits for a fresh edge.
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(port.Write(Acquisition(SetAll, channel, edge, false, 64)));
    const Frame f = OnlyAnswer(1);
    // Must stop the test on failure, because the next line reads samples 0 and 1.
    ASSERT_EQ(f.Payload.size(), 64u);
    // The shift binds tighter than the mask. For channel 4 a sample of 0x10 gives 0x10 >> 4 & 1 =
    // 1. A rising edge needs before 0 and after 1, a falling one the reverse.
    const int before = f.Payload[0] >> channel & 1, after = f.Payload[1] >> channel & 1;
    EXPECT_EQ(before, edge == Rising ? 0 : 1) << "round " << round;
    EXPECT_EQ(after, edge == Rising ? 1 : 0) << "round " << round;
  }
}

// Each of the eight channels that fit in a sample byte appears at least once, and channels 0 and 4
// appear with both edges.
INSTANTIATE_TEST_SUITE_P(Channels, TriggerTest,
                         ::testing::Values(EdgeCase{0, Rising}, EdgeCase{0, Falling}, EdgeCase{1, Rising},
                                           EdgeCase{2, Rising}, EdgeCase{3, Falling}, EdgeCase{4, Falling},
                                           EdgeCase{4, Rising}, EdgeCase{5, Falling}, EdgeCase{6, Rising},
                                           EdgeCase{7, Falling}),
                         [](const auto& info) {
                           return "Channel" + std::to_string(info.param.channel + 1) +
                                  (info.param.edge == Rising ? "Rising" : "Falling");
                         });

TEST_F(DevsimTest, TriggerOnAQuietChannelWaitsUntilTheNextCommand) {
  Run();
  // Channel 9 stays low: the capture stays armed.
  ASSERT_TRUE(port.Write(Acquisition(SetAll, 8, Rising, false, 10)));
  // Silence is the expected result here, so the full half second has to pass before the test can
  // go on.
  EXPECT_TRUE(port.ReadFor(500ms).empty());
  ASSERT_TRUE(port.Write(Acquisition(SetTrigger, 0, NoTrigger, false, 0)));
  // The second packet carries a count of 0, which SetTrigger does not apply. Getting 10 samples
  // shows that the SetAll had taken effect although its own capture never came, and that the
  // waiting capture was replaced rather than sent as well.
  EXPECT_EQ(OnlyAnswer(1).Payload.size(), 10u);
}

TEST_F(DevsimTest, RepeatSendsCapturesUntilTheNextCommand) {
  Run();
  // The fourth argument turns repeat on. OnlyAnswer would fail here, so the frames are read by
  // number instead.
  ASSERT_TRUE(port.Write(Acquisition(SetAll, 0, NoTrigger, true, 50)));
  const auto frames = port.ReadFrames(4, 10s);
  ASSERT_EQ(frames.size(), 4u);
  for (const auto& f : frames) EXPECT_EQ(f.Payload.size(), 50u);
  // Successive captures continue the signal rather than repeating the first.
  EXPECT_NE(frames[0].Payload, frames[1].Payload);

  // The next command's own answer has a count of its own, so it is known when it came.
  ASSERT_TRUE(port.Write(Acquisition(SetAll, 0, NoTrigger, false, 7)));
  bool answered = false;
  // Captures of 50 samples may already be on their way when the new command arrives, so up to 20
  // frames are read until the one with 7 turns up. The ASSERT ends the test if the line falls
  // silent first.
  for (int i = 0; i < 20 && !answered; ++i) {
    const auto f = port.ReadFrames(1, 5s);
    ASSERT_EQ(f.size(), 1u);
    answered = f[0].Payload.size() == 7;
  }
  ASSERT_TRUE(answered);
  // 700 ms spans three of the default repeat intervals of 200 ms, long enough for a repeat that
  // was still running to show itself.
  EXPECT_TRUE(port.ReadFor(700ms).empty()) << "repeat went on after the next command";
}

TEST_F(DevsimTest, RepeatAlsoStopsOnAnSpiCommand) {
  Run();
  ASSERT_TRUE(port.Write(Acquisition(SetAll, 0, NoTrigger, true, 20)));
  // Two frames prove that the repeat is running before the other command is sent.
  ASSERT_EQ(port.ReadFrames(2, 10s).size(), 2u);
  ASSERT_TRUE(port.Write(SpiTransfer({0x77})));
  bool answered = false;
  for (int i = 0; i < 20 && !answered; ++i) {
    const auto f = port.ReadFrames(1, 5s);
    ASSERT_EQ(f.size(), 1u);
    // Kind 2 is the answer to a transfer and kind 1 a capture. Late captures are passed over until
    // the transfer's answer comes.
    answered = f[0].Kind == 2;
  }
  ASSERT_TRUE(answered);
  EXPECT_TRUE(port.ReadFor(700ms).empty());
}

// ---- SPI ------------------------------------------------------------------

TEST_F(DevsimTest, LoopbackAnswersTheBytesSentWithTheAnnouncedCount) {
  Run();
  // One byte per transfer until the first setup.
  ASSERT_TRUE(port.Write(SpiTransfer({0x5A})));
  // The parentheses around Bytes{...} keep the preprocessor from splitting the list at its commas,
  // which matters for the longer lists below.
  EXPECT_EQ(OnlyAnswer(2).Payload, (Bytes{0x5A}));
  ASSERT_TRUE(port.Write(SpiSetup(5)));
  EXPECT_TRUE(port.ReadFor(200ms).empty()) << "SpiSetup has no answer";
  // 0xAA inside a transfer is data, not a start byte.
  ASSERT_TRUE(port.Write(SpiTransfer({0xAA, 0x05, 0x00, 0xAA, 0xFF})));
  EXPECT_EQ(OnlyAnswer(2).Payload, (Bytes{0xAA, 0x05, 0x00, 0xAA, 0xFF}));
  Bytes big(1499);
  // The cast wraps modulo 256, and as 7 is odd the pattern runs through all 256 values before it
  // repeats. Index 37 gives 259, stored as 3; index 134 gives 938, stored as 0xAA, so the start
  // byte occurs inside the data too.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  // The setup has no answer to wait for, so the transfer follows at once and the simulator must
  // apply the new count before it reads the data.
  ASSERT_TRUE(port.Write(SpiSetup(1499)));
  ASSERT_TRUE(port.Write(SpiTransfer(big)));
  EXPECT_EQ(OnlyAnswer(2).Payload, big);
}

struct FlashCase {
  const char* name;
  // SPI returns one byte for each byte sent, so mosi and miso have equal length. Bytes sent only
  // to clock out an answer are written as 0.
  Bytes mosi;
  Bytes miso;
};
void PrintTo(const FlashCase& c, std::ostream* os) { *os << c.name; }

class FlashTest : public DevsimTest, public ::testing::WithParamInterface<FlashCase> {};

TEST_P(FlashTest, AnswersLikeAnSpiFlashChip) {
  Run({"--spi", "flash"});
  const auto& c = GetParam();
  // The announced count is taken from the case itself, so the transfer is complete with its last
  // byte and needs no pause to end it.
  ASSERT_TRUE(port.Write(SpiSetup(static_cast<uint16_t>(c.mosi.size()))));
  ASSERT_TRUE(port.Write(SpiTransfer(c.mosi)));
  EXPECT_EQ(OnlyAnswer(2).Payload, c.miso);
}

// The answer lags behind the instruction: 0xFF comes back while the instruction and, for 0x03, its
// three address bytes go out. Address 0 then yields "Wave", and address 4 yields the text that
// follows it, "broo".
INSTANTIATE_TEST_SUITE_P(
    Instructions, FlashTest,
    ::testing::Values(FlashCase{"JedecId", {0x9F, 0, 0, 0}, {0xFF, 0xEF, 0x40, 0x17}},
                      FlashCase{"Status", {0x05, 0, 0}, {0xFF, 0x00, 0x00}},
                      FlashCase{"ReadFromZero", {0x03, 0, 0, 0, 0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 'W', 'a', 'v', 'e'}},
                      FlashCase{"ReadGoesOn", {0x03, 0, 0, 4, 0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 'b', 'r', 'o', 'o'}},
                      FlashCase{"UnknownInstruction", {0x42, 0x01}, {0xFF, 0xFF}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DevsimTest, TransferLongerOrShorterThanAnnouncedIsSurvived) {
  Run({"--verbose"});
  // Announces three bytes for all the transfers below; the setting outlives both the overlong and
  // the short one.
  ASSERT_TRUE(port.Write(SpiSetup(3)));
  // Longer: the first three bytes are the transfer, the rest is skipped.
  ASSERT_TRUE(port.Write(SpiTransfer({1, 2, 3, 4, 5})));
  EXPECT_EQ(OnlyAnswer(2).Payload, (Bytes{1, 2, 3}));
  // Shorter: given up after a pause, no answer.
  ASSERT_TRUE(port.Write(SpiTransfer({9})));
  // The wait has to outlast the simulator's own pause for an unfinished packet. If the next write
  // came earlier, its first bytes would be taken as the two still missing.
  EXPECT_TRUE(port.ReadFor(600ms).empty());
  ASSERT_TRUE(port.Write(SpiTransfer({7, 8, 9})));
  EXPECT_EQ(OnlyAnswer(2).Payload, (Bytes{7, 8, 9}));
  const std::string log = sim.Stderr();
  // Of the five bytes sent, three were the transfer, which leaves 04 and 05 to be reported.
  EXPECT_NE(log.find("skipped 2 bytes: 04 05"), std::string::npos) << log;
  EXPECT_NE(log.find("SpiTransfer cut short"), std::string::npos) << log;
}

// ---- bad input ------------------------------------------------------------

struct GarbageCase {
  const char* name;
  // Sent directly in front of a valid packet, so a case may rely on that packet's first bytes, as
  // StartByteTwice and TruncatedPacket do.
  Bytes before;
  // Looked up as a substring, so a case may give just the start or the middle of a message.
  const char* said;  // what --verbose reports
};
void PrintTo(const GarbageCase& c, std::ostream* os) { *os << c.name; }

class GarbageTest : public DevsimTest, public ::testing::WithParamInterface<GarbageCase> {};

TEST_P(GarbageTest, SkipsItAndAnswersTheNextPacket) {
  Run({"--verbose"});
  Bytes bytes = GetParam().before;
  const Bytes good = Acquisition(SetAll, 0, NoTrigger, false, 33);
  bytes.insert(bytes.end(), good.begin(), good.end());
  // Bad and good bytes go out in one write. No pause between them helps the simulator find where
  // the good packet starts.
  ASSERT_TRUE(port.Write(bytes));
  // 33 differs from the default of 100 and from the counts in the bad packets, so the answer can
  // only come from the good one. It also shows that a rejected packet gets no answer of its own.
  EXPECT_EQ(OnlyAnswer(1).Payload.size(), 33u);
  // And the line still works afterwards.
  ASSERT_TRUE(port.Write(Acquisition(SetSamples, 0, NoTrigger, false, 5)));
  EXPECT_EQ(OnlyAnswer(1).Payload.size(), 5u);
  const std::string log = sim.Stderr();
  EXPECT_NE(log.find(GetParam().said), std::string::npos) << log;
}

// TruncatedPacket supplies five bytes of a SetAll, so the sixth, read as the trigger channel, is
// the 0xAA that starts the good packet: 170. After the rejection that same 0xAA must still be
// recognised as a start byte, or the good packet would be lost.
INSTANTIATE_TEST_SUITE_P(
    Inputs, GarbageTest,
    ::testing::Values(GarbageCase{"Noise", {0x00, 0xFF, 0x55, 0x13}, "skipped 4 bytes: 00 FF 55 13"},
                      GarbageCase{"UnknownCode", {0xAA, 0x07, 0x01, 0x02}, "unknown command code 07"},
                      GarbageCase{"StartByteTwice", {0xAA}, "unknown command code AA"},
                      GarbageCase{"FrameEchoedBack", {0xAA, 0xEF, 0xAA, 0x55, 0x01, 0x01, 0x00, 0x00}, "unknown command code EF"},
                      // A packet cut short by the next one: its fields come out of range.
                      GarbageCase{"TruncatedPacket", {0xAA, 0xFF, 0x61, 0xFF, 0x01}, "SetAll packet rejected (trigger channel 170"},
                      GarbageCase{"SampleCountZero", Acquisition(SetAll, 0, NoTrigger, false, 0), "sample count 0 out of range"},
                      GarbageCase{"SampleCountTooLarge", Acquisition(SetSamples, 0, NoTrigger, false, 3001), "sample count 3001"},
                      GarbageCase{"BadEdge", Acquisition(SetTrigger, 0, 3, false, 10), "trigger edge 3"},
                      GarbageCase{"SpiCountZero", SpiSetup(0), "byte count 0 out of range"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DevsimTest, PacketCutShortIsGivenUpAfterAPause) {
  Run({"--verbose"});
  ASSERT_TRUE(port.Write({0xAA, 0xFF, 0x61, 0xFF}));
  // Nothing follows the four bytes, so the end of the packet can be noticed only by time. The wait
  // must be longer than that limit.
  EXPECT_TRUE(port.ReadFor(600ms).empty());
  ASSERT_TRUE(port.Write(Acquisition(SetSamples, 0, NoTrigger, false, 12)));
  EXPECT_EQ(OnlyAnswer(1).Payload.size(), 12u);
  // The 4 received and the 11 expected both include the start byte and the code.
  EXPECT_NE(sim.Stderr().find("SetAll cut short: 4 of 11 bytes"), std::string::npos) << sim.Stderr();
}

TEST_F(DevsimTest, ClosingAndReopeningThePortKeepsTheDeviceServing) {
  Run({"--verbose"});
  // Puts a count other than the default in force, so that the rounds after reopening can tell kept
  // settings from a restarted device.
  ASSERT_TRUE(port.Write(Acquisition(SetSamples, 0, NoTrigger, false, 8)));
  EXPECT_EQ(OnlyAnswer(1).Payload.size(), 8u);
  // Half a packet, then the port is closed: the half is dropped, not glued to what follows.
  ASSERT_TRUE(port.Write({0xAA, 0xFF, 0x61}));
  port.Close();
  for (int i = 0; i < 3; ++i) {
    // Leaves the simulator time to notice that the port is closed before it is opened again.
    usleep(100 * 1000);
    ASSERT_TRUE(port.Open(sim.Path()));
    ASSERT_TRUE(port.Write(Acquisition(SetTrigger, 0, NoTrigger, false, 0)));
    EXPECT_EQ(OnlyAnswer(1).Payload.size(), 8u) << "reopen " << i;  // settings kept
    port.Close();
  }
  ASSERT_TRUE(port.Open(sim.Path()));
  const std::string log = sim.Stderr();
  EXPECT_NE(log.find("the program closed the line"), std::string::npos) << log;
}

TEST_F(DevsimTest, RepeatWhileThePortIsClosedIsNotDeliveredLater) {
  Run();
  ASSERT_TRUE(port.Write(Acquisition(SetAll, 0, NoTrigger, true, 10)));
  // Waits for one capture, so the repeat is known to be running when the port closes.
  ASSERT_EQ(port.ReadFrames(1, 5s).size(), 1u);
  port.Close();
  usleep(700 * 1000);  // captures go on into the unplugged port
  ASSERT_TRUE(port.Open(sim.Path()));
  // SpiSetup suits this because it has no answer: whatever still arrives must be a capture. At the
  // default interval about three were made during the 700 ms, and a backlog would exceed the limit
  // of one.
  ASSERT_TRUE(port.Write(SpiSetup(1)));  // stops the repeat
  // What arrives now is at most a capture that was on its way, never the backlog.
  EXPECT_LE(port.ReadFor(600ms).size(), 1u);
}

// ---- the test options -----------------------------------------------------

struct PaceCase {
  const char* name;
  std::vector<std::string> args;
  unsigned portSpeed;
  bool twoStopBits;
  // The rate that should govern the timing, which need not be portSpeed: in BaudOption the port is
  // opened at 115200 while --baud asks for 9600.
  double bitsPerSecond;  // what the line carries
  // One start bit, eight data bits and one or two stop bits, hence 10 or 11.
  int bitsPerChar;
};
void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

class PaceTest : public DevsimTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(PaceTest, ALargeFrameTakesTheLinesTime) {
  const auto& c = GetParam();
  // Starts the simulator without Run, because the port has to be opened with the speed and stop
  // bits of the case.
  ASSERT_TRUE(sim.Start(c.args)) << sim.Stderr();
  ASSERT_TRUE(port.Open(sim.Path(), c.portSpeed, c.twoStopBits));
  // The clock starts before the command is written. The command's own travel time can only
  // lengthen the result, which does no harm to a lower bound.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(port.Write(Acquisition(SetAll, 0, NoTrigger, false, 3000)));
  const auto frames = port.ReadFrames(1, 60s);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Payload.size(), 3000u);
  // A frame is 7 bytes around its samples, so 3000 samples make 3007 bytes. At 9600 and 10 bits
  // that is 3.13 s, with 11 bits 3.45 s. At 115200 it would be 0.26 s, far below the bound, so
  // BaudOption fails if --baud is ignored.
  const double lineTime = 3007.0 * c.bitsPerChar / c.bitsPerSecond;
  std::printf("%s: 3007 bytes took %.3f s; the line needs %.3f s\n", c.name, took, lineTime);
  // Only a lower bound: a busy machine may take longer, never shorter.
  EXPECT_GE(took, 0.8 * lineTime) << "took " << took << " s, the line needs " << lineTime << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PaceTest,
    ::testing::Values(PaceCase{"ProgramSets9600", {"--pace"}, B9600, false, 9600, 10},
                      PaceCase{"TwoStopBits", {"--pace"}, B9600, true, 9600, 11},
                      PaceCase{"BaudOption", {"--pace", "--baud", "9600"}, B115200, false, 9600, 10}),
    [](const auto& info) { return std::string(info.param.name); });

struct StreamCase {
  const char* name;
  std::vector<std::string> args;
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class StreamTest : public DevsimTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamTest, ACorrectReaderGetsEveryFrame) {
  Run(GetParam().args);
  // Adds up what the frames alone should amount to: 7 bytes around each payload. Over the 30
  // rounds that comes to 3855 bytes.
  uint64_t frameBytes = 0;
  ASSERT_TRUE(port.Write(SpiSetup(4)));
  for (int i = 0; i < 30; ++i) {
    // Odd rounds send a transfer and even ones a capture, so the two kinds of frame alternate on
    // the line.
    if (i % 2) {
      // 0xAA 0xEF in the payload looks like the start of a frame, so a reader that searches for it
      // inside a payload would go wrong here.
      const Bytes data{uint8_t(i), 0xAA, 0xEF, uint8_t(i * 3)};
      ASSERT_TRUE(port.Write(SpiTransfer(data)));
      const auto f = port.ReadFrames(1, 5s);
      ASSERT_EQ(f.size(), 1u) << "transfer " << i;
      EXPECT_EQ(f[0].Kind, 2);
      EXPECT_EQ(f[0].Payload, data);
      frameBytes += 7 + 4;
    } else {
      // Sizes grow from 1 sample in round 0 to 477 in round 28, so frame ends fall at varied
      // places.
      const uint16_t n = static_cast<uint16_t>(1 + i * 17);
      ASSERT_TRUE(port.Write(Acquisition(SetSamples, 0, NoTrigger, false, n)));
      const auto f = port.ReadFrames(1, 5s);
      ASSERT_EQ(f.size(), 1u) << "capture " << i;
      EXPECT_EQ(f[0].Kind, 1);
      EXPECT_EQ(f[0].Payload.size(), n);
      frameBytes += 7 + n;
    }
  }
  const bool noise = std::find(GetParam().args.begin(), GetParam().args.end(), "--noise") != GetParam().args.end();
  // Noise must really have been there for this to prove anything.
  if (noise) {
    EXPECT_GT(port.BytesRead(), frameBytes);
  } else {
    // Without noise the counts must match exactly, so a single stray byte between frames would
    // show even though the frames themselves were read correctly.
    EXPECT_EQ(port.BytesRead(), frameBytes);
  }
}

// The cases with noise alone and with noise and chunks pass a seed. AllAtOnce adds pacing at
// 115200 and leaves the seed to the simulator's default.
INSTANTIATE_TEST_SUITE_P(Options, StreamTest,
                         ::testing::Values(StreamCase{"Plain", {}}, StreamCase{"Noise", {"--noise", "--seed", "3"}},
                                           StreamCase{"NoiseOtherSeed", {"--noise", "--seed", "12345"}},
                                           StreamCase{"Chunks", {"--chunks"}},
                                           StreamCase{"NoiseAndChunks", {"--noise", "--chunks", "--seed", "9"}},
                                           StreamCase{"AllAtOnce", {"--noise", "--chunks", "--pace", "--baud", "115200"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DevsimTest, HangupAfterClosesTheLineAfterThatManyBytes) {
  // The process number keeps test runs that share a temporary directory from using the same link.
  const std::string link = ::testing::TempDir() + "devsim-hangup-" + std::to_string(getpid());
  ASSERT_TRUE(sim.Start({"--hangup-after", "500", "--link", link}));
  ASSERT_TRUE(port.Open(sim.Path()));
  // The answer is 3007 bytes long, so the limit of 500 falls in the middle of a frame.
  ASSERT_TRUE(port.Write(Acquisition(SetAll, 0, NoTrigger, false, 3000)));
  bool hungUp = false;
  const Bytes got = port.ReadUntilHangup(10s, hungUp);
  EXPECT_TRUE(hungUp);
  // Bytes sent just before the hang-up must still reach the reader, and not one beyond the limit.
  EXPECT_EQ(got.size(), 500u);
  const auto status = sim.WaitExit(10s);
  ASSERT_TRUE(status.has_value()) << "still running after the hang-up";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  struct stat st {};
  // lstat looks at the link itself. stat would follow it and also fail when just the target is
  // gone, which would hide a link left behind.
  EXPECT_NE(lstat(link.c_str(), &st), 0) << "link left behind";
}

// The parameter is the signal that ends the simulator. The test stops its own Devsim with it,
// where DevsimTest would use SIGTERM.
class LinkTest : public ::testing::TestWithParam<int> {};

TEST_P(LinkTest, SymlinkPointsAtTheLineAndGoesWithTheSignal) {
  const std::string link = ::testing::TempDir() + "devsim-link-" + std::to_string(getpid()) + "-" +
                           std::to_string(GetParam());
  // A stale link from a run that crashed is replaced.
  ASSERT_EQ(symlink("/nonexistent/pts", link.c_str()), 0);
  Devsim sim;
  ASSERT_TRUE(sim.Start({"--link", link}));
  char target[256] = {};
  // readlink does not terminate what it writes. The zeroed buffer and the size of one less leave a
  // zero at the end.
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), sim.Path());
  {
    Port port;
    // Opens the line through the link and not through sim.Path(), so the link has to work as well
    // as read correctly.
    ASSERT_TRUE(port.Open(link));
    ASSERT_TRUE(port.Write(SpiTransfer({0x42})));
    const auto f = port.ReadFrames(1, 5s);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].Payload, (Bytes{0x42}));
  }
  const int status = sim.Stop(GetParam());
  // A process that dies of the signal would not count as exited, so this requires the simulator to
  // catch it and finish by itself.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  struct stat st {};
  EXPECT_NE(lstat(link.c_str(), &st), 0) << "link left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, LinkTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "Sigterm" : "Sigint"; });

TEST(DevsimCommandLine, TtyOptionServesAGivenTerminal) {
  // A pty made here stands in for a USB adapter: the simulator gets its slave side.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(master, 0);
  // The slave side can be opened only after grantpt and unlockpt, so both must come before the
  // simulator starts.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // ptsname returns a buffer that a later call may overwrite; the string keeps a copy.
  const std::string slave = ptsname(master);
  Devsim sim;
  ASSERT_TRUE(sim.Start({"--tty", slave}));
  EXPECT_EQ(sim.Path(), slave);
  Port port;
  // The ends are swapped compared with the other tests: the port works on the master while the
  // simulator serves the slave.
  port.Adopt(master);
  ASSERT_TRUE(port.Write(Acquisition(SetAll, 0, NoTrigger, false, 1234)));
  const auto frames = port.ReadFrames(1, 5s);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Payload.size(), 1234u);
  const int status = sim.Stop(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << sim.Stderr();
}

TEST(DevsimCommandLine, AGivenTerminalThatGoesAwayEndsTheSimulator) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  Devsim sim;
  ASSERT_TRUE(sim.Start({"--tty", ptsname(master)}));
  ::close(master);  // the adapter is unplugged
  // No signal is sent, so the simulator has to notice the loss itself and exit.
  const auto status = sim.WaitExit(10s);
  ASSERT_TRUE(status.has_value()) << "still serving a terminal that is gone";
  // Losing a given terminal is a failure with status 1, unlike the hang-up asked for by
  // --hangup-after, which ends with 0.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_NE(sim.Stderr().find("lost"), std::string::npos) << sim.Stderr();
}

TEST(DevsimCommandLine, BadOptionsEndWithStatus2AndHelpSaysEverything) {
  Devsim bad;
  // A failed start still leaves a process to wait for, and its exit status tells the kinds of
  // failure apart: 2 for a bad option here, 1 for a link that cannot be made.
  EXPECT_FALSE(bad.Start({"--frobnicate"}));
  auto status = bad.WaitExit(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2);
  EXPECT_NE(bad.Stderr().find("unknown option --frobnicate"), std::string::npos) << bad.Stderr();

  Devsim help;
  EXPECT_TRUE(help.Start({"--help"}));  // its first line is the usage line
  // Path() holds the first line the child printed, here the usage line. Searching backwards from
  // position 0 can match only at the very start, so this is a test for a prefix.
  EXPECT_EQ(help.Path().rfind("Usage: wavebrook-devsim", 0), 0u) << help.Path();
  status = help.WaitExit(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST(DevsimCommandLine, ARegularFileIsNotReplacedByTheLink) {
  const std::string path = ::testing::TempDir() + "devsim-file-" + std::to_string(getpid());
  { std::ofstream(path) << "keep me"; }
  Devsim sim;
  // LinkTest has a stale symlink replaced; a regular file in the same place must instead make the
  // start fail and keep its contents.
  EXPECT_FALSE(sim.Start({"--link", path}));
  const auto status = sim.WaitExit(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
  unlink(path.c_str());
}

}  // namespace
}  // namespace devsim_test
