// wavebrook-cli flash against a stand-in avrdude on PATH: the arguments it is given, the
// port checked before it runs, a hung run stopped, its failure told apart; and the board
// found by its USB ids in a sysfs tree of our own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/Flash.h"
#include "tests/support/CliProcess.h"
#include "tests/support/Pty.h"
#include "tests/support/TestFiles.h"

namespace {

using cli_test::CliResult;
using cli_test::RunCli;
using namespace std::chrono_literals;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Puts a folder of its own at the front of PATH, so that the program finds the script written by
// StandIn before any installed avrdude. A test calls StandIn or HangingStandIn first and Flash
// afterwards; whether argsFile exists then tells whether avrdude was run at all.
class CliFlashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(bin.c_str(), 0700);
    const char* path = std::getenv("PATH");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    savedPath = path ? path : "";
    ::setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    WriteFile(hex, ":00000001FF\n");
  }
  // The environment belongs to the whole test process, so the change would otherwise reach the
  // tests that follow.
  void TearDown() override { ::setenv("PATH", savedPath.c_str(), 1); }

  // The stand-in: records each argument on a line of its own, then runs body.
  void StandIn(const std::string& body) {
    const std::string script = bin + "/avrdude";
    WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argsFile + "'\n" + body + "\n");
    ::chmod(script.c_str(), 0700);
  }
  // As avrdude 7.1 on a board that never answers; the sleep is a child it started, its
  // pid in pidFile.
  void HangingStandIn(const std::string& pidFile) {
    // The final wait keeps the script alive along with its child. Ending only the script would
    // leave the sleep running, which ExpectEnded notices.
    StandIn("echo 'avrdude: ser_open(): opened' >&2\nsleep 600 &\necho $! > '" + pidFile + "'\nwait");
  }
  // The stand-in's child was ended with it; it may stay a zombie until whoever inherited
  // it reaps it.
  static void ExpectEnded(const std::string& pidFile) {
    // atoi gives 0 for an empty file, so the check below also catches a pid that was never
    // written.
    const pid_t sleeper = std::atoi(ReadFile(pidFile).c_str());
    ASSERT_GT(sleeper, 0);
    const auto gone = [sleeper] {
      const std::string stat = ReadFile("/proc/" + std::to_string(sleeper) + "/stat");
      const std::size_t paren = stat.rfind(')');
      // The state letter follows the command name in parentheses, as in "4711 (sleep) Z 1". The
      // name may itself contain a parenthesis, so the last one is taken. No text at all means the
      // process is gone.
      return stat.empty() || (paren != std::string::npos && stat.compare(paren, 3, ") Z") == 0);
    };
    // The child's end and its reaping happen outside this process, so the state is polled for up
    // to 10 s instead of being read once.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!gone() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(gone()) << "avrdude's child still runs";
  }
  // The timeout here is RunCli's own limit for the whole program, separate from the --timeout
  // option that a test may pass in args.
  CliResult Flash(std::vector<std::string> args, std::chrono::milliseconds timeout = 30s) {
    args.insert(args.begin(), "flash");
    return RunCli(args, dir / "config", timeout);
  }

  // Has to stay the first member: the paths below are built from it, and members are initialised
  // in the order of their declaration.
  TempDir dir;
  std::string bin = dir / "bin";
  std::string argsFile = dir / "avrdude-args";
  std::string hex = dir / "wavebrook-mega2560.hex";
  std::string savedPath;
  testsupport::Pty board;
};

TEST_F(CliFlashTest, AvrdudeGetsExactlyTheArgumentsAndShowsItsProgress) {
  StandIn("echo 'Writing | ################################################## | 100% 0.42s' >&2");
  // A name a shell would act on: it must reach avrdude as it is, and nothing may run.
  const std::string odd = dir / "fw $(touch pwned); x.hex";
  WriteFile(odd, ":00000001FF\n");
  const CliResult r = Flash({"--port", board.Slave, "--hex", odd});
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  // Compares the whole list, so an added, missing or reordered option fails. The odd file name has
  // to stay inside a single argument, with "flash:w:" before it and ":i" for Intel HEX after it.
  EXPECT_EQ(Lines(ReadFile(argsFile)),
            (std::vector<std::string>{"-p", "m2560", "-c", "wiring", "-P", board.Slave, "-b", "115200", "-D", "-U",
                                      "flash:w:" + odd + ":i"}));
  EXPECT_NE(r.Err.find("100% 0.42s"), std::string::npos) << r.Err;
  // A shell that acted on the name would create the file in its working directory, so both the
  // test's own folder and the temporary one are checked.
  EXPECT_FALSE(FileExists("pwned"));
  EXPECT_FALSE(FileExists(dir / "pwned"));
}

TEST_F(CliFlashTest, ThePortIsCheckedBeforeAvrdudeRuns) {
  StandIn("exit 0");
  const std::string plainFile = dir / "not-a-port";
  WriteFile(plainFile, "");
  struct Case {
    std::string port;
    std::string said;
  } cases[] = {
      {dir / "ttyACM7", "No such file or directory"},
      {plainFile, "is no serial port"},
  };
  const std::string ini = dir / "wavebrook.INI";
  WriteFile(ini, "[Ports]\nCOM1=" + board.Slave + "\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const CliResult r = Flash({"--port", c.port, "--ini", ini, "--hex", hex});
    EXPECT_TRUE(r.Exited(2)) << r.Err;
    EXPECT_NE(r.Err.find(c.said), std::string::npos) << r.Err;
    // Must come before the successful run below, which does create the file.
    EXPECT_FALSE(FileExists(argsFile)) << "avrdude ran for " << c.port;
  }
  // COMn names the device the "Ports" section gives it.
  const CliResult r = Flash({"--port", "COM1", "--ini", ini, "--hex", hex});
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  // The line ends on both sides make the device match as a whole argument, not as part of another.
  EXPECT_NE(ReadFile(argsFile).find("\n" + board.Slave + "\n"), std::string::npos);
}

TEST_F(CliFlashTest, APortAnotherProgramHoldsIsRefused) {
  StandIn("exit 0");
  // The test process itself is the other program here, which is why the message must name its pid.
  // O_CLOEXEC keeps the descriptor from being inherited by the program under test.
  const int held = ::open(board.Slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const CliResult r = Flash({"--port", board.Slave, "--hex", hex});
  ::close(held);
  EXPECT_TRUE(r.Exited(2)) << r.Err;
  EXPECT_NE(r.Err.find("in use by another program: process " + std::to_string(::getpid())), std::string::npos)
      << r.Err;
  EXPECT_FALSE(FileExists(argsFile));
}

TEST_F(CliFlashTest, AHungRunIsStoppedWithCodeThreeAndLeavesNothingRunning) {
  const std::string pidFile = dir / "sleeper";
  HangingStandIn(pidFile);
  const CliResult r = Flash({"--port", board.Slave, "--hex", hex, "--timeout", "1"});
  EXPECT_TRUE(r.Exited(3)) << r.Err;
  EXPECT_NE(r.Err.find("avrdude did not finish within 1 s on " + board.Slave + " and was stopped"),
            std::string::npos)
      << r.Err;
  // Well below the 30 s that Flash allows, so it was the program's own 1 s limit that ended the
  // run.
  EXPECT_LT(r.Took, 20s);
  ExpectEnded(pidFile);
}

TEST_F(CliFlashTest, AnInterruptEndsAvrdudeAndTheProgramByTheSignal) {
  const std::string pidFile = dir / "sleeper";
  HangingStandIn(pidFile);
  cli_test::CliProcess cli;
  ASSERT_TRUE(cli.Start({"flash", "--port", board.Slave, "--hex", hex}, dir / "config"));
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (ReadFile(pidFile).empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  ASSERT_FALSE(ReadFile(pidFile).empty()) << "the stand-in never ran";
  cli.Signal(SIGTERM);
  const CliResult r = cli.Wait();
  // The program has to die by the signal itself and not return an ordinary exit code, so its
  // caller can tell an interrupt from a failure.
  EXPECT_TRUE(r.KilledBy(SIGTERM)) << r.Status << r.Err;
  ExpectEnded(pidFile);
}

TEST_F(CliFlashTest, AvrdudesOwnFailureHasCodeFive) {
  StandIn("echo 'avrdude: stk500v2_ReceiveMessage(): timeout' >&2\nexit 1");
  CliResult r = Flash({"--port", board.Slave, "--hex", hex});
  EXPECT_TRUE(r.Exited(5)) << r.Err;
  EXPECT_NE(r.Err.find("stk500v2_ReceiveMessage(): timeout"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("avrdude failed (exit code 1) writing " + hex + " to " + board.Slave), std::string::npos)
      << r.Err;

  // No avrdude at all.
  ::setenv("PATH", (dir / "empty").c_str(), 1);
  r = Flash({"--port", board.Slave, "--hex", hex});
  EXPECT_TRUE(r.Exited(5)) << r.Err;
  EXPECT_NE(r.Err.find("avrdude is not installed"), std::string::npos) << r.Err;
}

TEST_F(CliFlashTest, AFirmwareFileThatIsNotThereIsBadUsage) {
  StandIn("exit 0");
  const CliResult r = Flash({"--port", board.Slave, "--hex", dir / "missing.hex"});
  EXPECT_TRUE(r.Exited(1)) << r.Err;
  EXPECT_NE(r.Err.find("cannot read the firmware " + dir / "missing.hex"), std::string::npos) << r.Err;
  EXPECT_FALSE(FileExists(argsFile));
}

// The program counts as installed when its folder is InstallBinDir; the executable stays where it
// is, and changing only that setting switches the result from the built firmware to the installed
// one.
TEST(FlashDefaults, TheFirmwareFileFollowsTheInstalledCopyRule) {
  TempDir d;
  const std::string exe = d / "wavebrook-cli";
  WriteFile(exe, "");
  cli::Environment env;
  env.ExePath = exe;
  env.InstallBinDir = "/usr/local/nowhere-bin";
  EXPECT_EQ(cli::DefaultFirmwareFile(env), WB_FIRMWARE_BUILT);
  env.InstallBinDir = d.path();
  EXPECT_EQ(cli::DefaultFirmwareFile(env), WB_FIRMWARE_INSTALLED);
}

// A sysfs tree as the kernel lays it out: the tty's device is the USB interface, its
// parent the USB device with the ids.
class FakeSysfs {
 public:
  void AddTty(const std::string& name, const std::string& vendor, const std::string& product) {
    // The counter gives each tty a USB device of its own: the first gets 1-1 with the interface
    // 1-1:1.0 below it.
    const std::string usb = root / ("devices/usb1/1-" + std::to_string(++count));
    const std::string interface = usb + "/1-" + std::to_string(count) + ":1.0";
    std::filesystem::create_directories(interface);
    // An empty vendor leaves out the id files, as for a port that does not hang on USB.
    if (!vendor.empty()) {
      WriteFile(usb + "/idVendor", vendor + "\n");
      WriteFile(usb + "/idProduct", product + "\n");
    }
    std::filesystem::create_directories(Tty() + "/" + name);
    // The link leads to the interface, while the ids lie one folder higher, so a search has to
    // follow the link and then go up.
    std::filesystem::create_directory_symlink(interface, Tty() + "/" + name + "/device");
    std::filesystem::create_directories(Dev());
    WriteFile(Dev() + "/" + name, "");
  }
  std::string Tty() const { return root / "class/tty"; }
  std::string Dev() const { return root / "dev"; }

 private:
  TempDir root;
  int count = 0;
};

TEST(FindMegaBoards, OnlyTheGenuineBoardsIdsCount) {
  FakeSysfs sys;
  sys.AddTty("ttyACM1", "2a03", "0042");  // Arduino SRL Mega 2560 R3
  sys.AddTty("ttyACM0", "2341", "0010");  // Arduino Mega 2560
  sys.AddTty("ttyACM2", "2341", "0043");  // an Uno
  sys.AddTty("ttyUSB0", "1a86", "7523");  // a clone's CH340
  sys.AddTty("ttyUSB1", "0403", "6001");  // FTDI
  sys.AddTty("ttyS0", "", "");            // on-board, no USB above it
  // Vendor and product must both fit: 2341 with 0043 is left out although 2341 with 0010 is found.
  // ttyACM1 was added first, so the expected order also shows that the result is sorted by name.
  EXPECT_EQ(cli::FindMegaBoards(sys.Tty(), sys.Dev()),
            (std::vector<std::string>{sys.Dev() + "/ttyACM0", sys.Dev() + "/ttyACM1"}));
}

}  // namespace
