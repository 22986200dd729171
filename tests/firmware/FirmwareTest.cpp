// The firmware's machine code on an emulated ATmega2560 (wavebrook-avrsim), driven through
// its pty by the real wavebrook-cli and by a raw port: every sample is checked against the
// pins at the cycle the firmware read them. The cases both devices share run against
// wavebrook-devsim too, so the simulator and the firmware keep to one device.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/CliProcess.h"
#include "tests/support/DevsimClient.h"
#include "tests/support/TestFiles.h"
#include "tools/devsim/Signal.h"
#include "tools/devsim/SpiFlash.h"

namespace {

using cli_test::CliResult;
using cli_test::RunCli;
using devsim_test::Bytes;
using namespace std::chrono_literals;

// Port A shows signal sample k from cycle k x Step (wavebrook-avrsim's default, 10 us).
constexpr uint64_t Step = 160;
constexpr uint8_t SetAll = 0xFF;
constexpr uint8_t Rising = 1, Falling = 0, NoTrigger = 2;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// wavebrook-cli's hex format: one sample a line. (This and the other [[maybe_unused]] helpers
// serve cases the sanitizer build leaves out.)
[[maybe_unused]] Bytes HexLines(const std::string& text) {
  Bytes out;
  for (const std::string& l : Lines(text)) out.push_back(static_cast<uint8_t>(std::stoul(l, nullptr, 16)));
  return out;
}

std::string HexText(const Bytes& bytes) {
  std::string s;
  char b[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    s += b;
  }
  return s;
}

// WB_BOARD names the port of a real flashed board (scripts/test-board): the firmware's
// cases then run against it, without what only the emulator has.
const char* BoardPort() {
  const char* port = std::getenv("WB_BOARD");
  return port && *port ? port : nullptr;
}

// The device under test: the simulator or the firmware on the emulated chip, started the
// same way (both print their line's path and take --signal and --spi alike), or a board.
class Device {
 public:
  explicit Device(bool firmware)
      : Firmware(firmware), Board(firmware && BoardPort()), Process(firmware ? AVRSIM_PATH : "") {}

  bool Start(std::vector<std::string> args) {
    if (Board) return !(BoardPath = BoardPort()).empty();
    if (Firmware) args.insert(args.end(), {"--reads", Reads});
    return Process.Start(args);
  }
  const std::string& Path() const { return Board ? BoardPath : Process.Path(); }
  // The firmware on the emulated chip, with its record of pin reads and its report.
  bool Emulated() const { return Firmware && !Board; }
  bool OnBoard() const { return Board; }

  // The cycle of every read of PINA so far (the emulated chip only).
  std::vector<uint64_t> PinReads() const {
    std::vector<uint64_t> reads;
    std::ifstream in(Reads);
    for (uint64_t c; in >> c;) reads.push_back(c);
    return reads;
  }

  // Ends it and gives what it said on standard error (the emulator's report at the end).
  std::string Stop() {
    if (Board) return {};
    Status = Process.Stop(SIGTERM);
    return Process.Stderr();
  }
  // It ended by itself after SIGTERM, with status 0 (a sanitizer's finding would not be).
  bool EndedCleanly() const { return Board || (WIFEXITED(Status) && WEXITSTATUS(Status) == 0); }

 private:
  bool Firmware;
  bool Board;
  std::string BoardPath;
  int Status = -1;
  TempDir Dir;
  std::string Reads = Dir / "reads.txt";
  devsim_test::Devsim Process;
};

// A board resets when its port is opened: its bootloader runs, then the banner comes.
[[maybe_unused]] void OpenLine(devsim_test::Port& port, const Device& device) {
  ASSERT_TRUE(port.Open(device.Path()));
  bool hungUp = false;
  if (device.OnBoard()) port.ReadUntilHangup(3s, hungUp);
}

#define NEEDS_THE_EMULATOR(device, what) \
  if ((device).OnBoard()) GTEST_SKIP() << "on a board: needs the emulated chip's " what

// The numbers after a label in the emulator's report ("overruns 0").
uint64_t Reported(const std::string& report, const std::string& label) {
  const auto at = report.find(label + " ");
  if (at == std::string::npos) return UINT64_MAX;
  return std::stoull(report.substr(at + label.size() + 1));
}

// The last samples.size() reads are the capture: each `period` cycles after the one before,
// each sample the pins at its read's cycle.
[[maybe_unused]] void ExpectReadAtTheirCycles(const Bytes& samples, const std::vector<uint64_t>& reads, uint64_t period,
                             const devsim::SignalGenerator& signal) {
  ASSERT_GE(reads.size(), samples.size());
  const std::size_t first = reads.size() - samples.size();
  std::size_t badSpacing = 0, badValue = 0;
  std::string firstFault;
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const uint64_t at = reads[first + k];
    if (k && at - reads[first + k - 1] != period) {
      if (!badSpacing++ && firstFault.empty())
        firstFault = "read " + std::to_string(k) + " came " + std::to_string(at - reads[first + k - 1]) + " cycles after the one before";
    }
    const uint8_t pins = signal.SampleAt(at / Step);
    if (samples[k] != pins) {
      if (!badValue++ && firstFault.empty())
        firstFault = "sample " + std::to_string(k) + " is " + HexText({samples[k]}) + ", the pins showed " + HexText({pins});
    }
  }
  EXPECT_EQ(badSpacing, 0u) << firstFault;
  EXPECT_EQ(badValue, 0u) << firstFault;
}

class DeviceTest : public ::testing::Test {
 protected:
  // 100 samples, no trigger, 10 us unless an option says otherwise.
  void SetUp() override { WriteFile(Ini, "[AnalyzerSettings]\nTrigger=2\nMaxSamples=100\n"); }

  CliResult Cli(const std::string& command, std::vector<std::string> args, Device& device) {
    args.insert(args.begin(), {command, "--port", device.Path(), "--ini", Ini, "--quiet"});
    return RunCli(args, Config, 60s);
  }
  CliResult Capture(Device& device, std::vector<std::string> args) {
    args.insert(args.end(), {"--channels", "8", "--format", "hex", "-o", "-"});
    return Cli("capture", args, device);
  }
  // The emulated chip must not have lost a received byte nor run out of RAM.
  void ExpectCleanRun(Device& device) {
    const std::string report = device.Stop();
    EXPECT_TRUE(device.EndedCleanly()) << report;
    if (!device.Emulated()) return;
    EXPECT_EQ(Reported(report, "overruns"), 0u) << report;
    EXPECT_EQ(Reported(report, "bytes lost before the receiver was on"), 0u) << report;
    EXPECT_GT(Reported(report, "never touched"), 0u) << report;
  }

  TempDir Dir;
  std::string Ini = Dir / "wavebrook.INI";
  std::string Config = Dir / "config";
};

#ifndef WB_FIRMWARE_SHORT_ONLY

// ---- Cases both devices answer alike ----

class BothDevices : public DeviceTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Device, BothDevices, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Firmware") : std::string("Simulator"); });

TEST_P(BothDevices, SpiMasterAnswersAsTheFlashChip) {
  Device device(GetParam());
  NEEDS_THE_EMULATOR(device, "flash chip");
  ASSERT_TRUE(device.Start({"--spi", "flash"}));
  CliResult id = Cli("spi", {"--hex", "9F 00 00 00"}, device);
  ASSERT_TRUE(id.Exited(0)) << id.Err;
  EXPECT_EQ(id.Out, "FF EF 40 17\n");

  // A read of the longest transfer: the instruction and address shift in over FF, then data.
  CliResult read = Cli("spi", {"--hex", "03 00 00 00", "--count", "1499"}, device);
  ASSERT_TRUE(read.Exited(0)) << read.Err;
  Bytes expected(4, 0xFF);
  for (uint32_t a = 0; expected.size() < 1499; ++a) expected.push_back(devsim::SpiFlash::ByteAt(a));
  EXPECT_EQ(read.Out, HexText(expected) + "\n");
  ExpectCleanRun(device);
}

TEST_P(BothDevices, SpiLoopbackGivesBackTheLongestTransfer) {
  Device device(GetParam());
  ASSERT_TRUE(device.Start({"--spi", "loopback"}));
  Bytes sent;
  for (int i = 0; i < 1499; ++i) sent.push_back(static_cast<uint8_t>(i * 7 + 3));
  CliResult r = Cli("spi", {"--hex", HexText(sent)}, device);
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  EXPECT_EQ(r.Out, HexText(sent) + "\n");
  ExpectCleanRun(device);
}

TEST_P(BothDevices, SlaveTransferNoMasterClocksAnswersUnclockedBytes) {
  Device device(GetParam());
  ASSERT_TRUE(device.Start({}));
  CliResult r = Cli("spi", {"--mode", "slave", "--hex", "11 22 33"}, device);
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  EXPECT_EQ(r.Out, "FF FF FF\n");
  // The device waits half a second for a master before it answers.
  EXPECT_GE(r.Took, 450ms);
  ExpectCleanRun(device);
}

// Garbage, unknown codes, broken and cut-short packets before a valid one: the valid one is
// served, once.
TEST_P(BothDevices, StartByteInsideGarbageResynchronises) {
  struct Case {
    const char* name;
    Bytes before;
    std::chrono::milliseconds pause;
  };
  const Bytes valid = devsim_test::Acquisition(SetAll, 0, NoTrigger, false, 10);
  const std::vector<Case> cases = {
      {"noise and unknown codes", {0x00, 0xFF, 0x55, 0xAA, 0x12, 0xAA, 0x07, 0x42}, 0ms},
      {"a packet with a field out of range", {0xAA, 0xFF, 0x61, 0xFF, 0x09, 0x00, 0x02, 0x00, 0x0A, 0x00, 0x00}, 0ms},
      {"half a packet, the rest following at once", {0xAA, 0xFF, 0x61, 0xFF, 0x01}, 0ms},
      {"half a packet that stops", {0xAA, 0xFF, 0x61, 0xFF, 0x01}, 300ms},
  };
  Device device(GetParam());
  ASSERT_TRUE(device.Start({}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devsim_test::Port port;
    ASSERT_NO_FATAL_FAILURE(OpenLine(port, device));
    ASSERT_TRUE(port.Write(c.before));
    std::this_thread::sleep_for(c.pause);
    ASSERT_TRUE(port.Write(valid));
    const auto frames = port.ReadFor(1500ms);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Kind, 1);
    EXPECT_EQ(frames[0].Payload.size(), 10u);
  }
  ExpectCleanRun(device);
}

TEST_P(BothDevices, CommandCancelsAnArmedCaptureAndIsServed) {
  Device device(GetParam());
  ASSERT_TRUE(device.Start({}));
  devsim_test::Port port;
  ASSERT_NO_FATAL_FAILURE(OpenLine(port, device));
  // Channel 9 is not on the board: it never shows an edge, so the capture stays armed.
  ASSERT_TRUE(port.Write(devsim_test::Acquisition(SetAll, 8, Rising, false, 3000)));
  EXPECT_TRUE(port.ReadFor(400ms).empty());
  ASSERT_TRUE(port.Write(devsim_test::Acquisition(SetAll, 0, NoTrigger, false, 7)));
  const auto frames = port.ReadFor(1000ms);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Payload.size(), 7u);
  ExpectCleanRun(device);
}

TEST_P(BothDevices, RepeatSendsCapturesUntilTheNextCommand) {
  Device device(GetParam());
  ASSERT_TRUE(device.Start({}));
  const std::string base = Dir / "rep.hex";
  CliResult r = Cli("capture", {"--captures", "3", "--samples", "50", "--channels", "8", "--format", "hex", "-o", base},
                    device);
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  for (const char* n : {"001", "002", "003"})
    EXPECT_EQ(Lines(ReadFile(Dir / (std::string("rep-") + n + ".hex"))).size(), 50u) << n;
  // The command line's closing "Set" (repeat off) stopped the repeat: it arms one more
  // capture, which may still come, but no capture every 200 ms.
  devsim_test::Port port;
  ASSERT_NO_FATAL_FAILURE(OpenLine(port, device));
  EXPECT_LE(port.ReadFor(700ms).size(), 1u);
  ExpectCleanRun(device);
}

// The edge is between the first two samples, on channel 1 and on channel 8.
TEST_P(BothDevices, TriggerStartsTheCaptureOneSampleBeforeTheEdge) {
  struct Case {
    int channel;
    const char* edge;
  };
  Device device(GetParam());
  NEEDS_THE_EMULATOR(device, "signal on port A");
  ASSERT_TRUE(device.Start({}));
  const devsim::SignalGenerator signal(1);
  for (const Case c : {Case{1, "rising"}, Case{1, "falling"}, Case{8, "rising"}, Case{8, "falling"}}) {
    SCOPED_TRACE(std::string("channel ") + std::to_string(c.channel) + ", " + c.edge);
    CliResult r = Capture(device, {"--samples", "200", "--sample-time", "10us", "--trigger", c.edge,
                                   "--trigger-channel", std::to_string(c.channel)});
    ASSERT_TRUE(r.Exited(0)) << r.Err;
    const Bytes samples = HexLines(r.Out);
    ASSERT_EQ(samples.size(), 200u);
    const uint8_t bit = static_cast<uint8_t>(1u << (c.channel - 1));
    const bool rising = std::string(c.edge) == "rising";
    EXPECT_EQ((samples[0] & bit) != 0, !rising);
    EXPECT_EQ((samples[1] & bit) != 0, rising);
    if (device.Emulated()) ExpectReadAtTheirCycles(samples, device.PinReads(), 159, signal);
  }
  ExpectCleanRun(device);
}

// 5 s and more: no prescaler fits and bytes 2 to 4 come as 0; the sample time stays.
TEST_P(BothDevices, NoPrescalerKeepsTheSampleTime) {
  Device device(GetParam());
  ASSERT_TRUE(device.Start({}));
  CliResult r = Capture(device, {"--samples", "30", "--sample-time", "5s", "--trigger", "none"});
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  const Bytes samples = HexLines(r.Out);
  ASSERT_EQ(samples.size(), 30u);
  // The device's first sample time, 10 us, is 159 cycles.
  if (device.Emulated()) ExpectReadAtTheirCycles(samples, device.PinReads(), 159, devsim::SignalGenerator(1));
  ExpectCleanRun(device);
}

// A capture of a second is given up for the command that comes in its middle.
TEST_P(BothDevices, CommandDuringACaptureEndsItAndIsServed) {
  Device device(GetParam());
  ASSERT_TRUE(device.Start({}));
  devsim_test::Port port;
  ASSERT_NO_FATAL_FAILURE(OpenLine(port, device));
  // 1000 samples of 1 ms (reload C180 at prescaler 1: 16000 ticks).
  ASSERT_TRUE(port.Write(devsim_test::Acquisition(SetAll, 0xC180, 1, 0, NoTrigger, false, 1000)));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(port.Write(devsim_test::Acquisition(SetAll, 0, NoTrigger, false, 12)));
  const auto frames = port.ReadFor(1500ms);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Payload.size(), 12u);
  if (device.Emulated()) ExpectReadAtTheirCycles(frames[0].Payload, device.PinReads(), 159, devsim::SignalGenerator(1));
  ExpectCleanRun(device);
}

#endif  // WB_FIRMWARE_SHORT_ONLY

// ---- The firmware alone ----

class FirmwareTest : public DeviceTest {};

TEST_F(FirmwareTest, SendsItsBannerWhenReadyAfterReset) {
  Device device(true);
  ASSERT_TRUE(device.Start({"--reset-on-open"}));
  devsim_test::Port port;
  ASSERT_TRUE(port.Open(device.Path()));
  // The banner lies outside any frame: the raw bytes show it.
  bool hungUp = false;
  const Bytes raw = port.ReadUntilHangup(device.OnBoard() ? 5s : 500ms, hungUp);
  EXPECT_EQ(std::string(raw.begin(), raw.end()), std::string("Wavebrook firmware ") + WB_VERSION + "\r\n");
  port.Close();
  const std::string report = device.Stop();
  EXPECT_TRUE(device.EndedCleanly()) << report;
  if (device.Emulated()) {
    EXPECT_NE(report.find("banner out"), std::string::npos) << report;
  }
}

#ifndef WB_FIRMWARE_SHORT_ONLY

TEST_F(FirmwareTest, EverySampleOfALongCaptureIsThePinsAtItsCycle) {
  struct Case {
    const char* time;
    uint64_t cycles;
  };
  Device device(true);
  NEEDS_THE_EMULATOR(device, "record of pin reads");
  ASSERT_TRUE(device.Start({}));
  for (const Case c : {Case{"5us", 79}, Case{"10us", 159}}) {
    SCOPED_TRACE(c.time);
    CliResult r = Capture(device, {"--samples", "3000", "--sample-time", c.time, "--trigger", "none"});
    ASSERT_TRUE(r.Exited(0)) << r.Err;
    const Bytes samples = HexLines(r.Out);
    ASSERT_EQ(samples.size(), 3000u);
    ExpectReadAtTheirCycles(samples, device.PinReads(), c.cycles, devsim::SignalGenerator(1));
  }
  ExpectCleanRun(device);
}

// Port A carries the simulator's signal of each kind, one definition for both devices.
TEST_F(FirmwareTest, PortAShowsEachKindOfTheSimulatorsSignal) {
  struct Case {
    const char* name;
    devsim::SignalKind kind;
  };
  for (const Case c : {Case{"known", devsim::SignalKind::Known}, Case{"i2c", devsim::SignalKind::I2c}}) {
    SCOPED_TRACE(c.name);
    Device device(true);
    NEEDS_THE_EMULATOR(device, "signal on port A");
    ASSERT_TRUE(device.Start({"--signal", c.name}));
    CliResult r = Capture(device, {"--samples", "800", "--sample-time", "10us", "--trigger", "none"});
    ASSERT_TRUE(r.Exited(0)) << r.Err;
    const Bytes samples = HexLines(r.Out);
    ASSERT_EQ(samples.size(), 800u);
    ExpectReadAtTheirCycles(samples, device.PinReads(), 159, devsim::SignalGenerator(1, c.kind));
    ExpectCleanRun(device);
  }
}

// Each prescaler code at the shortest and the longest count the host asks of it, and a
// reload of 0, which counts all 65536 ticks.
TEST_F(FirmwareTest, EveryPrescalerCodeKeepsItsPeriod) {
  struct Case {
    uint16_t reload;
    uint8_t prescaler;
    uint64_t cycles;
  };
  const std::vector<Case> cases = {
      {0xFFB1, 1, 79},           {0x0600, 1, 64000},       {0x0000, 1, 65536},
      {0xD8F1, 2, 9999 * 8},     {0x0600, 2, 64000 * 8},   {0xDFC7, 3, 8249 * 64},
      {0x0025, 3, 65499 * 64},   {0xBFCB, 4, 16437 * 256}, {0x0BDC, 4, 62500 * 256},
      {0x85EE, 5, 31250 * 1024}, {0x0BDC, 5, 62500 * 1024},
  };
  Device device(true);
  NEEDS_THE_EMULATOR(device, "record of pin reads");
  ASSERT_TRUE(device.Start({"--free"}));
  devsim_test::Port port;
  ASSERT_NO_FATAL_FAILURE(OpenLine(port, device));
  for (const Case& c : cases) {
    SCOPED_TRACE("reload " + HexText({uint8_t(c.reload >> 8), uint8_t(c.reload)}) + ", prescaler " +
                 std::to_string(c.prescaler));
    ASSERT_TRUE(port.Write(devsim_test::Acquisition(SetAll, c.reload, c.prescaler, 0, NoTrigger, false, 3)));
    const auto frames = port.ReadFrames(1, 60s);
    ASSERT_EQ(frames.size(), 1u);
    ExpectReadAtTheirCycles(frames[0].Payload, device.PinReads(), c.cycles, devsim::SignalGenerator(1));
  }
  ExpectCleanRun(device);
}

// The loops' own limits: 22 cycles a sample without a trigger, 39 with one (the path
// across the edge is the longest); a shorter period asked for is read at the limit.
TEST_F(FirmwareTest, ShortestPeriodsHoldAndShorterOnesAreReadAtTheLimit) {
  struct Case {
    uint16_t count;
    uint8_t edge;
    uint64_t cycles;
  };
  Device device(true);
  NEEDS_THE_EMULATOR(device, "record of pin reads");
  ASSERT_TRUE(device.Start({}));
  devsim_test::Port port;
  ASSERT_NO_FATAL_FAILURE(OpenLine(port, device));
  for (const Case c : {Case{22, NoTrigger, 22}, Case{10, NoTrigger, 22}, Case{39, Rising, 39}, Case{30, Falling, 39}}) {
    SCOPED_TRACE(std::to_string(c.count) + " ticks, edge " + std::to_string(c.edge));
    ASSERT_TRUE(port.Write(devsim_test::Acquisition(SetAll, uint16_t(65536 - c.count), 1, 0, c.edge, false, 500)));
    const auto frames = port.ReadFrames(1, 5s);
    ASSERT_EQ(frames.size(), 1u);
    ExpectReadAtTheirCycles(frames[0].Payload, device.PinReads(), c.cycles, devsim::SignalGenerator(1));
  }
  ExpectCleanRun(device);
}

TEST_F(FirmwareTest, SlaveTransferAnswersWhatTheMasterClocked) {
  Device device(true);
  NEEDS_THE_EMULATOR(device, "SPI master");
  ASSERT_TRUE(device.Start({"--spi", "master:0102A5FF"}));
  CliResult r = Cli("spi", {"--mode", "slave", "--hex", "11 22 33 44"}, device);
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  EXPECT_EQ(r.Out, "01 02 A5 FF\n");
  const std::string report = device.Stop();
  EXPECT_NE(report.find("the SPI master received 11 22 33 44\n"), std::string::npos) << report;
}

#endif  // WB_FIRMWARE_SHORT_ONLY

}  // namespace
