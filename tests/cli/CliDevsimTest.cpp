// wavebrook-cli against the device simulator on a pty: what it writes, prints and exits with.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/CaptureHistory.h"
#include "analysis/SigrokSession.h"
#include "analysis/VcdFile.h"
#include "tests/support/CliProcess.h"
#include "tests/support/DevsimClient.h"
#include "tests/support/TestFiles.h"
#include "tools/devsim/Signal.h"

namespace {

using cli_test::CliProcess;
using cli_test::CliResult;
using cli_test::RunCli;
using namespace std::chrono_literals;

// 10 us is 159 ticks of the 16 MHz timer (both times rounded to single precision first).
constexpr uint64_t TenMicrosecondsFs = 159 * 62'500'000ull;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Split(const std::string& line, char by) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, by);) fields.push_back(field);
  return fields;
}

class CliDevsimTest : public ::testing::Test {
 protected:
  void StartSim(std::vector<std::string> args = {}) {
    args.push_back("--verbose");
    ASSERT_TRUE(sim.Start(args)) << sim.Stderr();
  }
  // The options every run shares: the simulator's line and a settings file of our own.
  std::vector<std::string> With(std::vector<std::string> args) const {
    args.insert(args.begin() + 1, {"--port", sim.Path(), "--ini", ini});
    return args;
  }
  // The first capture of the simulator's signal after start, channels 1..8 as bytes.
  static std::vector<uint8_t> Expected(int samples) { return devsim::SignalGenerator(1).Capture(0, samples); }
  std::string Folder() const { return ListFolder(dir.path()); }

  TempDir dir;
  std::string ini = dir / "wavebrook.INI";
  std::string config = dir / "config";
  devsim_test::Devsim sim;

  void SetUp() override { WriteFile(ini, "[AnalyzerSettings]\nTrigger=1\nTriggerChannel=2\nMaxSamples=40\n"); }
};

TEST_F(CliDevsimTest, CaptureFilesHoldTheSimulatorsSignal) {
  StartSim();
  const std::vector<uint8_t> expected = Expected(250);
  const std::vector<std::string> common = {"--samples", "250", "--sample-time", "10us", "--trigger", "none",
                                           "--channels", "8"};
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin() + 1, common.begin(), common.end());
    return RunCli(With(args), config);
  };

  CliResult r = run({"capture", "-o", dir / "cap.vcd"});
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  const analysis::CaptureReadResult vcd = analysis::ReadVcdFile(dir / "cap.vcd");
  ASSERT_TRUE(vcd.Ok) << vcd.Error;
  EXPECT_EQ(vcd.Channels, 8);
  EXPECT_EQ(vcd.Capture.Samples, expected);
  EXPECT_EQ(vcd.Capture.Time.PeriodFs, TenMicrosecondsFs);

  // Each capture is the signal from where the last one ended.
  const std::vector<uint8_t> all = Expected(1000);
  r = run({"capture", "-o", dir / "cap.csv"});
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  const std::vector<std::string> rows = Lines(ReadFile(dir / "cap.csv"));
  ASSERT_EQ(rows.size(), 251u);
  for (int i = 0; i < 250; ++i) {
    const std::vector<std::string> f = Split(rows[std::size_t(i) + 1], ',');
    ASSERT_EQ(f.size(), 10u) << rows[std::size_t(i) + 1];
    EXPECT_EQ(std::stoi(f[0]), i);
    EXPECT_NEAR(std::stod(f[1]), i * 9.9375e-6, 1e-12);
    int sample = 0;
    for (int c = 0; c < 8; ++c) sample |= std::stoi(f[std::size_t(c) + 2]) << c;
    EXPECT_EQ(sample, all[250 + std::size_t(i)]) << "sample " << i;
  }

  r = run({"capture", "-o", "-", "--format", "hex"});
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  const std::vector<std::string> hex = Lines(r.Out);
  ASSERT_EQ(hex.size(), 250u);
  for (std::size_t i = 0; i < hex.size(); ++i) {
    char want[3];
    std::snprintf(want, sizeof want, "%02X", all[500 + i]);
    EXPECT_EQ(hex[i], want) << "sample " << i;
  }

  // Standard output takes VCD by default; nothing but the capture goes there.
  r = run({"capture", "-o", "-", "--channels", "3"});
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  const analysis::CaptureReadResult piped = analysis::ReadVcd(r.Out.data(), r.Out.size());
  ASSERT_TRUE(piped.Ok) << piped.Error;
  EXPECT_EQ(piped.Channels, 3);
  ASSERT_EQ(piped.Capture.Count(), 250);
  for (int i = 0; i < 250; ++i) EXPECT_EQ(piped.Capture.Samples[std::size_t(i)], all[750 + std::size_t(i)] & 7);

  // A sigrok session, by its extension.
  const std::vector<uint8_t> more = Expected(1250);
  r = run({"capture", "-o", dir / "cap.sr"});
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  const analysis::CaptureReadResult session = analysis::ReadSigrokSession(dir / "cap.sr");
  ASSERT_TRUE(session.Ok) << session.Error;
  EXPECT_EQ(session.Capture.Samples, std::vector<uint8_t>(more.begin() + 1000, more.end()));
  EXPECT_EQ(session.Capture.Time.PeriodFs, TenMicrosecondsFs);
}

TEST_F(CliDevsimTest, SeveralCapturesAreNumberedAndTheRepeatIsStopped) {
  StartSim();
  const CliResult r = RunCli(With({"capture", "--captures", "3", "--trigger", "none", "-o", dir / "run.csv"}), config);
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  for (const char* name : {"run-001.csv", "run-002.csv", "run-003.csv"}) {
    // The stored 40 samples, a header line each.
    EXPECT_EQ(Lines(ReadFile(dir / name)).size(), 41u) << name;
  }
  EXPECT_FALSE(FileExists(dir / "run.csv"));
  EXPECT_FALSE(FileExists(dir / "run-004.csv"));
  std::this_thread::sleep_for(100ms);
  EXPECT_NE(sim.Stderr().find("repeat stopped by the next command"), std::string::npos) << sim.Stderr();
}

// capture --decode prints what decode prints for the file it wrote: the flash conversation
// of --signal spiflash, its read ID answer among it.
TEST_F(CliDevsimTest, CaptureDecodesWhatItCaptured) {
  StartSim({"--signal", "spiflash"});
  const std::string flash = "spi:Clock=3:Mosi=4:Miso=7:Select=5,spiflash";
  const CliResult r = RunCli(With({"capture", "--trigger", "none", "--samples", "3000", "--sample-time", "10us",
                                   "-o", dir / "flash.vcd", "--decode", flash}),
                             config);
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  EXPECT_NE(r.Out.find(" 2: SPI flash: ID EF 40 17\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find(" 2: SPI flash: Sector erase\n"), std::string::npos) << r.Out;
  const CliResult again = RunCli({"decode", dir / "flash.vcd", "-P", flash}, config);
  ASSERT_TRUE(again.Exited(0)) << again.Err;
  EXPECT_EQ(r.Out, again.Out);
}

TEST_F(CliDevsimTest, TheFlashAnswersItsJedecId) {
  StartSim({"--spi", "flash"});
  const CliResult r = RunCli(With({"spi", "--hex", "9F 00 00 00"}), config);
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  // The flash drives nothing while it takes the command byte, then EF 40 17.
  EXPECT_EQ(r.Out, "FF EF 40 17\n");
}

TEST_F(CliDevsimTest, TransfersRepeatAndPrintAsCharacters) {
  StartSim();
  const CliResult r = RunCli(With({"spi", "--text", "AB$43$$", "--count", "5", "--repeat", "3", "--interval", "5",
                                   "--chars"}),
                             config);
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  // The loopback sends back what went out; the fifth byte is beyond the text, so 0. The
  // answers run on, as in the SPI tab, and the text ends with a line end.
  EXPECT_EQ(r.Out, "ABC$.ABC$.ABC$.\n");
}

TEST_F(CliDevsimTest, CharactersShowControlBytesAsTheSpiTabDoes) {
  StartSim();
  const CliResult r = RunCli(With({"spi", "--hex", "01 09 1F 41 7F 00 E9 0D", "--repeat", "2", "--chars"}), config);
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  // The first answer's CR finds no LF in the second, so it shows as its picture there.
  const std::string answer = "\u2401\t\u241F" "A\u2421.\u00E9";
  EXPECT_EQ(r.Out, answer + "\u240D" + answer + "\u240D\n");
}

TEST_F(CliDevsimTest, ATriggerThatNeverFiresEndsWithCodeThree) {
  StartSim();
  // Channel 12 stays low.
  const CliResult r = RunCli(With({"capture", "--trigger", "rising", "--trigger-channel", "12", "--timeout", "1",
                                   "-o", dir / "never.vcd"}),
                             config);
  EXPECT_TRUE(r.Exited(3)) << r.Status << r.Err;
  EXPECT_NE(r.Err.find("rising edge on channel 12"), std::string::npos) << r.Err;
  EXPECT_GE(r.Took, 1000ms);
  EXPECT_LT(r.Took, 10s);
  EXPECT_FALSE(FileExists(dir / "never.vcd"));
}

TEST_F(CliDevsimTest, AHangUpMidFrameEndsWithCodeFourAndNoFile) {
  StartSim({"--hangup-after", "100"});
  const std::string before = Folder();
  const CliResult r =
      RunCli(With({"capture", "--trigger", "none", "--samples", "300", "-o", dir / "cut.vcd"}), config);
  EXPECT_TRUE(r.Exited(4)) << r.Status << r.Err;
  EXPECT_NE(r.Err.find("hung up"), std::string::npos) << r.Err;
  EXPECT_EQ(Folder(), before);
}

TEST_F(CliDevsimTest, AnInterruptWhileWaitingLeavesNoFile) {
  StartSim();
  const std::string before = Folder();
  CliProcess cli;
  ASSERT_TRUE(cli.Start(With({"capture", "--trigger", "falling", "--trigger-channel", "9", "--timeout", "60", "-o",
                              dir / "stopped.vcd"}),
                        config));
  // Once the simulator has the command, the program is waiting for the trigger.
  for (int i = 0; i < 500 && sim.Stderr().find("never changes") == std::string::npos; ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_NE(sim.Stderr().find("never changes"), std::string::npos) << sim.Stderr();
  cli.Signal(SIGINT);
  const CliResult r = cli.Wait(10s);
  EXPECT_TRUE(r.KilledBy(SIGINT)) << r.Status << r.Err;
  EXPECT_EQ(Folder(), before);
  // The port was let go: the line can be opened again at once.
  devsim_test::Port port;
  EXPECT_TRUE(port.Open(sim.Path()));
}

// Of --captures N, what was written before the interrupt stays, each file whole; the one
// still on its way is not written, and no temporary file is left.
TEST_F(CliDevsimTest, AnInterruptDuringSeveralCapturesKeepsTheWholeEarlierOnes) {
  StartSim();
  CliProcess cli;
  ASSERT_TRUE(cli.Start(With({"capture", "--captures", "999", "--trigger", "none", "-o", dir / "run.csv"}), config));
  // The device repeats every 200 ms; wait for the second file rather than for a time.
  for (int i = 0; i < 1000 && !FileExists(dir / "run-002.csv"); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(FileExists(dir / "run-002.csv"));
  cli.Signal(SIGINT);
  const CliResult r = cli.Wait(10s);
  EXPECT_TRUE(r.KilledBy(SIGINT)) << r.Status << r.Err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename() != "wavebrook.INI") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_GE(names.size(), 2u) << Folder();
  for (std::size_t i = 0; i < names.size(); ++i) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "run-%03zu.csv", i + 1);
    EXPECT_EQ(names[i], expected) << Folder();
    EXPECT_EQ(Lines(ReadFile(dir / names[i])).size(), 41u) << names[i];
  }
}

TEST_F(CliDevsimTest, DefaultsComeFromTheUsersSettingsFileAndItStaysAsItWas) {
  StartSim();
  const std::string user = config + "/wavebrook/wavebrook.INI";
  ::mkdir(config.c_str(), 0700);
  ::mkdir((config + "/wavebrook").c_str(), 0700);
  // Out-of-range values as the window's controls take them: 9999 samples is 3000, channel 0
  // of the trigger is channel 1 (a clock, so it fires at once).
  const std::string text = "[Ports]\nCOM3=" + sim.Path() +
                           "\n[CommSettings]\nComPortNum=2\nBaudRateNum=12\n"
                           "[AnalyzerSettings]\nMaxSamples=9999\nTrigger=1\nTriggerChannel=0\nChannelsToShow=2\n";
  WriteFile(user, text);
  const std::string folderBefore = ListFolder(config + "/wavebrook");
  const CliResult r = RunCli({"capture", "-o", dir / "defaults.csv"}, config);
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  const std::vector<std::string> rows = Lines(ReadFile(dir / "defaults.csv"));
  ASSERT_EQ(rows.size(), 3001u);
  EXPECT_EQ(Split(rows[1], ',').size(), 4u);  // index, time, two channels
  EXPECT_EQ(ReadFile(user), text);
  EXPECT_EQ(ListFolder(config + "/wavebrook"), folderBefore);
}

TEST_F(CliDevsimTest, PortsListsWhatEachComNameOpens) {
  StartSim();
  WriteFile(ini, "[Ports]\nCOM2=" + sim.Path() + "\nCOM4=" + dir / "gone" + "\n");
  const CliResult r = RunCli({"ports", "--ini", ini}, config);
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 9u) << r.Out;
  const std::vector<std::string> com2 = Split(lines[1], '\t');
  ASSERT_EQ(com2.size(), 4u) << lines[1];
  EXPECT_EQ(com2[0], "COM2");
  EXPECT_EQ(com2[1], sim.Path());
  EXPECT_EQ(com2[2], "present");
  const std::vector<std::string> com4 = Split(lines[3], '\t');
  ASSERT_GE(com4.size(), 3u) << lines[3];
  EXPECT_EQ(com4[1], dir / "gone");
  EXPECT_EQ(com4[2], "missing");
}

TEST_F(CliDevsimTest, APortThatCannotBeOpenedEndsWithCodeTwo) {
  const struct {
    std::string port;
    const char* reason;
  } cases[] = {{dir / "no-such-tty", "No such file or directory"}, {ini, "not a serial port"}};
  for (const auto& c : cases) {
    const CliResult r = RunCli({"capture", "--port", c.port, "--ini", ini, "-o", dir / "x.vcd"}, config);
    EXPECT_TRUE(r.Exited(2)) << r.Status << r.Err;
    EXPECT_NE(r.Err.find(c.port), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(c.reason), std::string::npos) << r.Err;
  }
  // A stored port past COM9 names no device.
  WriteFile(ini, "[CommSettings]\nComPortNum=2147483647\n");
  const CliResult r = RunCli({"spi", "--ini", ini}, config);
  EXPECT_TRUE(r.Exited(2)) << r.Err;
  EXPECT_NE(r.Err.find("ComPortNum=2147483647"), std::string::npos) << r.Err;
}

// Read what a pty got, until it has been quiet for a while.
std::string Drain(int master) {
  std::string got;
  for (int quiet = 0; quiet < 20;) {
    char buffer[512];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, std::size_t(n));
      quiet = 0;
    } else {
      std::this_thread::sleep_for(10ms);
      ++quiet;
    }
  }
  return got;
}

TEST_F(CliDevsimTest, ProgressGoesToATerminalUnlessQuiet) {
  StartSim();
  for (const bool quiet : {false, true}) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    std::vector<std::string> args = {"capture", "--trigger", "rising", "--trigger-channel", "10", "--timeout", "0.5",
                                     "-o", dir / "none.vcd"};
    if (quiet) args.push_back("--quiet");
    CliProcess cli;
    ASSERT_TRUE(cli.Start(With(args), config, terminal));
    ::close(terminal);
    const CliResult r = cli.Wait(10s);
    const std::string shown = Drain(master);
    ::close(master);
    EXPECT_TRUE(r.Exited(3)) << r.Status;
    EXPECT_EQ(shown.find("waiting for the trigger (rising edge on channel 10)") != std::string::npos, !quiet)
        << shown;
    // The error itself is always there.
    EXPECT_NE(shown.find("the 0.5 s time-out"), std::string::npos) << shown;
  }
  // Not a terminal: the error alone.
  const CliResult r = RunCli(With({"capture", "--trigger", "rising", "--trigger-channel", "10", "--timeout", "0.2",
                                   "-o", dir / "none.vcd"}),
                             config);
  EXPECT_EQ(r.Err.find("waiting"), std::string::npos) << r.Err;
}

TEST_F(CliDevsimTest, APortTheUserMayNotOpenSaysHowToGetAccess) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  // A device of the group dialout (20), which the unprivileged user is not in.
  ASSERT_EQ(::chown(slave.c_str(), 0, 20), 0);
  ASSERT_EQ(::chmod(slave.c_str(), 0660), 0);
  const struct group* dialout = ::getgrgid(20);
  const std::string group = dialout ? dialout->gr_name : "number 20";
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(ini.c_str(), 0644);
  CliProcess cli;
  ASSERT_TRUE(cli.Start({"spi", "--port", slave, "--ini", ini}, config, -1, true));
  const CliResult r = cli.Wait(10s);
  ::close(master);
  // As root the program runs as "nobody", who may not reach every build folder.
  if (::geteuid() == 0 && (r.Exited(126) || r.Exited(127)))
    GTEST_SKIP() << "running as root, and the program cannot be run as the user nobody from this folder";
  EXPECT_TRUE(r.Exited(2)) << r.Status << r.Err;
  EXPECT_NE(r.Err.find(slave + ": Permission denied"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find(slave + " belongs to group " + group), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("sudo usermod -aG " + group + " "), std::string::npos) << r.Err;
}

// A line whose other end the test plays by hand: nothing answers unless the test writes.
struct HandPlayedLine {
  HandPlayedLine() {
    Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (Master >= 0 && ::grantpt(Master) == 0 && ::unlockpt(Master) == 0) Path = ::ptsname(Master);
  }
  ~HandPlayedLine() {
    if (Master >= 0) ::close(Master);
  }
  // What the program sent, once n bytes have come (or 10 s have passed).
  std::vector<uint8_t> Read(std::size_t n) const {
    std::vector<uint8_t> got;
    for (int i = 0; i < 1000 && got.size() < n; ++i) {
      uint8_t buffer[64];
      const ssize_t k = ::read(Master, buffer, sizeof buffer);
      if (k > 0)
        got.insert(got.end(), buffer, buffer + k);
      else
        std::this_thread::sleep_for(10ms);
    }
    return got;
  }
  bool Write(const std::vector<uint8_t>& bytes) const {
    return ::write(Master, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  }
  int Master = -1;
  std::string Path;
};

// The seconds the message says it waited: the number after "nothing came within ".
double WaitedSeconds(const std::string& message) {
  const std::size_t at = message.find("nothing came within ");
  return at == std::string::npos ? -1 : std::stod(message.substr(at + 20));
}

TEST_F(CliDevsimTest, ATimeOutSaysWhetherAnythingCameBack) {
  // A capture frame of 5 samples where 40 were asked for.
  const std::vector<uint8_t> shortFrame = {0xAA, 0xEF, 0xAA, 0x55, 0x01, 0x05, 0x00, 1, 2, 3, 4, 5};
  const struct {
    const char* name;
    std::vector<uint8_t> answer;  // written once the command came
    std::vector<const char*> said;
    std::vector<const char*> notSaid;
  } cases[] = {
      {"silence", {}, {"no byte came back on ", "no device", "wrong port", "baud rate"}, {"trigger"}},
      {"noise", {'n', 'o', 'i', 's', 'e'}, {"5 bytes came back", "but not a capture of 40 samples"}, {"no byte", "wrong port"}},
      {"a frame of another length", shortFrame,
       {"12 bytes came back", "1 frame(s) of another length came and were not taken"}, {"no byte"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HandPlayedLine line;
    ASSERT_FALSE(line.Path.empty());
    CliProcess cli;
    // An answer must arrive before the time-out, on a busy machine too; silence waits it out.
    const char* timeout = c.answer.empty() ? "0.3" : "3";
    ASSERT_TRUE(cli.Start({"capture", "--port", line.Path, "--ini", ini, "--trigger", "none", "--timeout", timeout, "-o",
                           dir / "none.vcd"},
                          config));
    ASSERT_EQ(line.Read(11).size(), 11u);
    if (!c.answer.empty()) {
      ASSERT_TRUE(line.Write(c.answer));
    }
    const CliResult r = cli.Wait(10s);
    EXPECT_TRUE(r.Exited(3)) << r.Status << r.Err;
    for (const char* text : c.said) {
      EXPECT_NE(r.Err.find(text), std::string::npos) << text << "\n" << r.Err;
    }
    for (const char* text : c.notSaid) {
      EXPECT_EQ(r.Err.find(text), std::string::npos) << text << "\n" << r.Err;
    }
    EXPECT_FALSE(FileExists(dir / "none.vcd"));
  }

  // Armed for a trigger, silence may be the trigger too: both are named.
  StartSim();
  const CliResult r = RunCli(With({"capture", "--trigger", "falling", "--trigger-channel", "11", "--timeout", "0.3",
                                   "-o", dir / "never.vcd"}),
                             config);
  EXPECT_TRUE(r.Exited(3)) << r.Status << r.Err;
  EXPECT_NE(r.Err.find("no byte came back"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("falling edge on channel 11"), std::string::npos) << r.Err;
}

TEST_F(CliDevsimTest, ATimeOutNamesTheTimeReallyWaited) {
  // 1007 bytes at 9600 baud take 1.05 s on the line, on top of the 0.2 s time-out.
  HandPlayedLine line;
  ASSERT_FALSE(line.Path.empty());
  const CliResult r = RunCli({"capture", "--port", line.Path, "--ini", ini, "--trigger", "none", "--samples", "1000",
                              "--baud", "9600", "--timeout", "0.2", "-o", dir / "none.vcd"},
                             config);
  EXPECT_TRUE(r.Exited(3)) << r.Status << r.Err;
  const double waited = WaitedSeconds(r.Err);
  EXPECT_GT(waited, 1.2) << r.Err;
  EXPECT_LT(waited, 1.4) << r.Err;
  EXPECT_GE(r.Took.count(), waited * 1000 - 10) << r.Err;
  EXPECT_NE(r.Err.find("the 0.2 s time-out"), std::string::npos) << r.Err;
}

TEST_F(CliDevsimTest, APortThatDoesNotExistPointsToThePortList) {
  WriteFile(ini, "[Ports]\nCOM7=" + dir / "unplugged" + "\n");
  const struct {
    std::string port;
    bool pointsToList;
  } cases[] = {{dir / "no-such-tty", true}, {"COM7", true}, {ini, false}};
  for (const auto& c : cases) {
    const CliResult r = RunCli({"spi", "--port", c.port, "--ini", ini}, config);
    EXPECT_TRUE(r.Exited(2)) << r.Status << r.Err;
    EXPECT_EQ(r.Err.find("wavebrook-cli ports") != std::string::npos, c.pointsToList) << c.port << ": " << r.Err;
  }
}

TEST_F(CliDevsimTest, ASampleTimeNoTimerReachesGoesOutWithZeroTimerBytesAndIsSaid) {
  StartSim();
  const CliResult r = RunCli(
      With({"capture", "--sample-time", "7s", "--trigger", "none", "--samples", "20", "--quiet", "-o", dir / "slow.vcd"}),
      config);
  ASSERT_TRUE(r.Exited(0)) << r.Status << r.Err;
  EXPECT_NE(r.Err.find("7s is too long for the device's timer"), std::string::npos) << r.Err;
  // The bytes as the window sends them: no timer.
  std::this_thread::sleep_for(100ms);
  EXPECT_NE(sim.Stderr().find("timer 00 00 00 selects no clock"), std::string::npos) << sim.Stderr();
  const analysis::CaptureReadResult vcd = analysis::ReadVcdFile(dir / "slow.vcd");
  ASSERT_TRUE(vcd.Ok) << vcd.Error;
  EXPECT_EQ(vcd.Capture.Count(), 20);
  EXPECT_FALSE(vcd.Capture.Time.Known());

  // A time the timer reaches says nothing.
  const CliResult fits = RunCli(
      With({"capture", "--sample-time", "4s", "--trigger", "none", "--samples", "2", "--quiet", "-o", dir / "fits.vcd"}),
      config);
  ASSERT_TRUE(fits.Exited(0)) << fits.Status << fits.Err;
  EXPECT_EQ(fits.Err, "");
}

TEST_F(CliDevsimTest, ATextWithoutAByteCountSendsAllItsBytes) {
  StartSim();
  const struct {
    std::string stored;  // the settings file's SPI section
    std::vector<std::string> args;
    const char* answer;
  } cases[] = {
      {"", {"--text", "hello"}, "68 65 6C 6C 6F\n"},
      {"", {"--text", "A$42$$"}, "41 42 24\n"},  // bytes, not characters
      {"", {"--text", "hello", "--count", "2"}, "68 65\n"},
      {"[SPILoggerSettings]\nSPIBytesCount=3\n", {"--text", "hello"}, "68 65 6C\n"},
      {"[SPILoggerSettings]\nSPIBytesCount=3\n", {"--text", "hi", "--count", "1"}, "68\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " / " + c.stored);
    WriteFile(ini, c.stored);
    std::vector<std::string> args = {"spi"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = RunCli(With(args), config);
    ASSERT_TRUE(r.Exited(0)) << r.Status << r.Err;
    EXPECT_EQ(r.Out, c.answer);
  }
  const CliResult help = RunCli({"spi", "--help"}, config);
  EXPECT_NE(help.Out.find("the bytes the text stands for"), std::string::npos) << help.Out;
}

// A number after "key": in a JSON line of ours, or NaN.
double JsonNumber(const std::string& line, const std::string& key, std::size_t from = 0) {
  const std::size_t at = line.find("\"" + key + "\":", from);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(line.c_str() + at + key.size() + 3, nullptr);
}

// The simulator's jittering channel, triggered on its rising edge: --stats gives what the
// history's own figures give for the files written.
TEST_F(CliDevsimTest, StatsGiveTheEdgeFiguresOfTheSavedCaptures) {
  StartSim({"--jitter", "3", "--repeat-interval", "20"});
  constexpr int n = 6;
  const std::vector<std::string> common = {"capture", "--captures", std::to_string(n), "--samples", "100",
                                           "--sample-time", "10us", "--trigger", "rising", "--trigger-channel", "2",
                                           "--stats", "2"};
  auto args = common;
  args.insert(args.end(), {"--stats-format", "json", "-o", dir / "run.vcd"});
  const CliResult json = RunCli(With(args), config);
  ASSERT_TRUE(json.Exited(0)) << json.Err;

  std::vector<analysis::CaptureRecord> records;
  for (int k = 1; k <= n; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "run-%03d.vcd", k);
    const analysis::CaptureReadResult read = analysis::ReadVcdFile(dir / name);
    ASSERT_TRUE(read.Ok) << name << ": " << read.Error;
    records.push_back(read.Capture);
  }
  std::vector<const analysis::CaptureRecord*> captures;
  for (const auto& r : records) captures.push_back(&r);
  const analysis::HistoryStatistics want = analysis::EdgeStatistics(captures, 2);
  ASSERT_TRUE(want.Seconds);

  const std::vector<std::string> lines = Lines(json.Out);
  ASSERT_EQ(lines.size(), want.Edges.size()) << json.Out;
  ASSERT_GE(lines.size(), 10u) << "100 samples of a 16-sample clock";
  bool moved = false;
  for (std::size_t e = 0; e < lines.size(); ++e) {
    const std::string& l = lines[e];
    const analysis::EdgeSpread& w = want.Edges[e];
    SCOPED_TRACE(l);
    EXPECT_EQ(JsonNumber(l, "edge"), double(e + 1));
    EXPECT_EQ(JsonNumber(l, "sample"), w.Index);
    EXPECT_NE(l.find(w.Rising ? "\"rising\"" : "\"falling\""), std::string::npos);
    EXPECT_NE(l.find("\"unit\":\"s\""), std::string::npos);
    EXPECT_EQ(JsonNumber(l, "captures"), n);
    EXPECT_EQ(JsonNumber(l, "had"), w.Had);
    EXPECT_DOUBLE_EQ(JsonNumber(l, "earliest"), w.Time.Min);
    EXPECT_DOUBLE_EQ(JsonNumber(l, "latest"), w.Time.Max);
    EXPECT_DOUBLE_EQ(JsonNumber(l, "mean"), w.Time.Mean);
    EXPECT_DOUBLE_EQ(JsonNumber(l, "deviation"), w.Time.Deviation);
    // Each edge and the trigger edge move by up to 3 samples: 12 at most between captures.
    EXPECT_LE(w.Time.Max - w.Time.Min, 12 * 9.9375e-6 + 1e-12);
    moved = moved || w.Time.Deviation > 0;
    const std::size_t width = l.find("\"width\":");
    ASSERT_EQ(width != std::string::npos, w.Width.has_value());
    if (w.Width) {
      EXPECT_EQ(JsonNumber(l, "had", width), w.WidthHad);
      EXPECT_DOUBLE_EQ(JsonNumber(l, "min", width), w.Width->Min);
      EXPECT_DOUBLE_EQ(JsonNumber(l, "mean", width), w.Width->Mean);
      EXPECT_DOUBLE_EQ(JsonNumber(l, "max", width), w.Width->Max);
    }
  }
  EXPECT_TRUE(moved) << "the jitter shows in the figures";

  args = common;
  args.insert(args.end(), {"-o", dir / "text.csv"});
  const CliResult text = RunCli(With(args), config);
  ASSERT_TRUE(text.Exited(0)) << text.Err;
  const std::vector<std::string> rows = Lines(text.Out);
  ASSERT_GE(rows.size(), 10u) << text.Out;
  EXPECT_EQ(rows[0].rfind("channel 2 edge 1 rising at sample 1: in 6 of 6 captures, earliest 9.9375 us", 0), 0u)
      << rows[0];
  EXPECT_NE(rows[0].find("; pulse width in "), std::string::npos) << rows[0];
}

TEST(CliProgram, BadUsageHelpAndVersion) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    const char* err;
  } bad[] = {{{"capture", "--samples", "0", "-o", "x.vcd"}, "--samples: 0 is outside 1..3000\nTry 'wavebrook-cli capture --help'."},
             {{"spi", "--ini", dir / "missing.INI"}, "--ini: cannot read"},
             {{"capture", "-o", dir / "no/such/folder/x.vcd"}, "-o: cannot write into"},
             {{"capture", "--stats", "2", "-o", "-"}, "--stats prints on standard output"},
             {{"capture", "--stats", "17", "-o", "x.vcd"}, "--stats: 17 is outside 1..16"},
             {{"capture", "--stats-format", "csv", "-o", "x.vcd"}, "--stats-format: 'csv' is not one of"},
             {{"frobnicate"}, "Try 'wavebrook-cli --help'."}};
  for (const auto& c : bad) {
    const CliResult r = RunCli(c.args, dir.path());
    EXPECT_TRUE(r.Exited(1)) << r.Status << " " << c.args[0];
    EXPECT_NE(r.Err.find(c.err), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
  for (const char* command : {"ports", "capture", "spi"}) {
    const CliResult r = RunCli({command, "--help"}, dir.path());
    EXPECT_TRUE(r.Exited(0));
    EXPECT_EQ(r.Out.rfind(std::string("Usage: wavebrook-cli ") + command, 0), 0u) << r.Out;
  }
  const CliResult help = RunCli({"--help"}, dir.path());
  EXPECT_TRUE(help.Exited(0));
  EXPECT_NE(help.Out.find("Exit codes"), std::string::npos);
  const CliResult version = RunCli({"--version"}, dir.path());
  EXPECT_TRUE(version.Exited(0));
  EXPECT_EQ(version.Out, std::string("wavebrook-cli ") + WB_VERSION + "\n");
}

}  // namespace
