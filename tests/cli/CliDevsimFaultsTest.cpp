// wavebrook-cli against the device simulator and hand-played lines on a pty, when things go
// wrong: a trigger that never fires, a hang-up, an interrupt, a port it cannot open, a
// time-out; the exit code, what it says and the files it leaves.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CliDevsimFixture.h"
#include "tests/support/CliProcess.h"
#include "tests/support/DevsimClient.h"
#include "tests/support/TestFiles.h"

namespace {

using cli_devsim_test::CliDevsimTest;
using cli_devsim_test::Lines;
using cli_devsim_test::Split;
using cli_test::CliProcess;
using cli_test::CliResult;
using cli_test::RunCli;
using namespace std::chrono_literals;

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

}  // namespace
