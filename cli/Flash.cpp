/*
 * Writes a firmware file to a Mega 2560 board by running avrdude as a child process. RunFlash
 * settles the file and then the port, and checks both before it starts anything. Then it forks,
 * learns through a pipe whether avrdude could be started, and polls until the child ends, an
 * interrupt arrives or the time is up. In the last two cases Stop ends the child and collects its
 * status. Failures become one message and an exit code, while an interrupt returns ExitInterrupted
 * without a message.
 */
#include "cli/Flash.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "cli/DeviceLink.h"
#include "platform/BootingBoard.h"
#include "platform/IniLocation.h"
#include "platform/PortAccess.h"
#include "platform/PortNames.h"
#include "platform/PortsSection.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "wavebrook-cli: flash: %s\n", message.c_str());
  return code;
}

// The port flash writes to: --port (COMn as the settings file's "Ports" section and the
// system's listing resolve it), else the one board there is.
bool ChooseFlashPort(const Options& o, const Environment& env, std::string& port, std::string& error) {
  if (!o.Port.empty()) {
    // ComNumber gives 0 for anything but a COM name, and the text is then taken as a device path
    // as it stands.
    if (const int number = ComNumber(o.Port)) {
      const PortsSection section(o.IniPath.empty() ? FindSettingsFile(env) : o.IniPath);
      port = section.Resolve(number).Path;
      if (port.empty()) {
        error = o.Port + " names no device; 'wavebrook-cli ports' lists them, or give the device's path";
        return false;
      }
    } else {
      port = o.Port;
    }
    return true;
  }
  // Without --port the choice must be unambiguous: exactly one board is taken, while none or
  // several end in an error.
  const std::vector<std::string> boards = FindMegaBoards();
  if (boards.size() == 1) {
    port = boards.front();
    return true;
  }
  if (boards.empty()) {
    error = "no Mega 2560 board found by its USB ids; give its port with --port (a clone's USB bridge, "
            "such as a CH340, is not recognised)";
  } else {
    error = "several Mega 2560 boards:";
    for (const std::string& b : boards) error += " " + b;
    error += "; give one with --port";
  }
  return false;
}

// Before avrdude, which waits forever on a port that is not there.
bool CheckPort(const std::string& port, std::string& error) {
  // stat follows symbolic links, so a link that leads to a serial device is accepted too.
  struct stat st {};
  if (::stat(port.c_str(), &st) != 0) {
    error = "cannot use " + port + ": " + std::strerror(errno) + "; 'wavebrook-cli ports' lists the ports";
    return false;
  }
  if (!S_ISCHR(st.st_mode)) {
    error = port + " is no serial port (not a character device)";
    return false;
  }
  const AccessFacts facts = GatherAccessFacts(port);
  if (JudgeAccess(facts) != Access::Allowed) {
    error = "cannot open " + port + ": " + PermissionAdvice(port, facts);
    return false;
  }
  // Another program reading the line (the window, a terminal, ModemManager) would take
  // the bootloader's answers.
  const std::vector<PortHolder> holders = FindPortHolders(port);
  if (!holders.empty()) {
    error = "cannot use " + port + ": " + BusyAdvice(holders);
    return false;
  }
  return true;
}

// The test for a regular file turns away a directory, which would also pass as readable.
bool Readable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// Ends avrdude and whatever it started (its group): politely, then for sure.
void Stop(pid_t child) {
  ::kill(-child, SIGTERM);
  // The group gets 2 s to end after SIGTERM before SIGKILL follows. Both signals go to the
  // negative process id, which means the group, so the child must already lead one.
  const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
  int status = 0;
  // 0 means the child is still running. Any other result ends the loop, and a child that has ended
  // is collected by this same call, so no zombie stays behind.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() >= until) {
      ::kill(-child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

std::vector<std::string> FindMegaBoards(const std::string& sysClassTty, const std::string& devDir) {
  std::vector<std::string> boards;
  for (const std::string& name : DirectoryEntries(sysClassTty)) {
    struct stat st {};
    const std::string path = devDir + "/" + name;
    // A name listed by the system counts only if its device node exists: ttyACM0 is looked for as
    // devDir/ttyACM0.
    if (::stat(path.c_str(), &st) == 0 && IsBootingBoard(path, sysClassTty))
      boards.push_back(path);
  }
  // Gives the "several boards" message a fixed order whatever order the entries come in. It is
  // text order, so ttyACM10 stands before ttyACM2.
  std::sort(boards.begin(), boards.end());
  return boards;
}

std::string DefaultFirmwareFile(const Environment& env) {
  return IsInstalledExecutable(env.ExePath, env.InstallBinDir) ? WB_FIRMWARE_INSTALLED : WB_FIRMWARE_BUILT;
}

std::vector<std::string> AvrdudeArguments(const std::string& port, const std::string& hexFile) {
  // Each element reaches avrdude as one argument with no shell between, so a space in the path
  // needs no quoting. -D turns off the erase of the whole chip before writing, and the final "i"
  // names the Intel Hex format.
  return {"-p", "m2560", "-c", "wiring", "-P", port, "-b", "115200", "-D", "-U", "flash:w:" + hexFile + ":i"};
}

int RunFlash(const Options& o, const Environment& env) {
  const std::string hex = o.Flash.HexFile.empty() ? DefaultFirmwareFile(env) : o.Flash.HexFile;
  if (!Readable(hex)) {
    // The hint fits only the default file; a path the user gave gets the plain message.
    const std::string why = o.Flash.HexFile.empty()
                                ? " (the package installs it; a build makes it where avr-gcc is installed)"
                                : "";
    return Fail(ExitUsage, "cannot read the firmware " + hex + why);
  }
  std::string port, error;
  // CheckPort runs only once a port has been chosen, and it also covers a board found
  // automatically. Whichever fails first has filled error.
  if (!ChooseFlashPort(o, env, port, error) || !CheckPort(port, error)) return Fail(ExitPort, error);

  const std::vector<std::string> args = AvrdudeArguments(port, hex);
  // The pointers lead into the strings of args, which must stay alive and unchanged until the
  // exec. Building the array before the fork leaves the child nothing to allocate.
  std::vector<char*> argv{const_cast<char*>("avrdude")};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // execvp finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  if (!o.Quiet) std::fprintf(stderr, "wavebrook-cli: flash: writing %s to %s with avrdude\n", hex.c_str(), port.c_str());
  std::fflush(stderr);

  // The child reports a failed exec through this pipe; a successful one closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return Fail(ExitFlashFailed, std::string("pipe: ") + std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) return Fail(ExitFlashFailed, std::string("cannot start avrdude: ") + std::strerror(errno));
  if (child == 0) {
    // Its own group, so a time-out ends what it started too; the interrupts this process
    // blocks are its to take again.
    ::setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::close(report[0]);
    ::execvp(argv[0], argv.data());
    // Saved at once, because the write that follows may change errno.
    const int err = errno;
    (void)!::write(report[1], &err, sizeof err);
    // _exit skips the exit handlers and output buffers copied from the parent, which would
    // otherwise run or be written twice.
    _exit(127);
  }
  ::setpgid(child, child);  // also here, so no kill can come before the child's own call
  ::close(report[1]);
  // The read waits until the child either sends its errno or starts avrdude, which closes the pipe
  // and gives 0 bytes. It can end that way only because the parent has closed its own writing end
  // first.
  int execError = 0;
  const bool execFailed = ::read(report[0], &execError, sizeof execError) == sizeof execError;
  ::close(report[0]);
  if (execFailed) {
    ::waitpid(child, nullptr, 0);
    if (execError == ENOENT)
      return Fail(ExitFlashFailed, "avrdude is not installed (Debian package avrdude: sudo apt install avrdude)");
    return Fail(ExitFlashFailed, std::string("cannot run avrdude: ") + std::strerror(execError));
  }

  // The time-out may have a fraction: 2.5 s becomes 2500 ms in the clock's own units.
  const auto limit = std::chrono::duration<double>(o.Flash.TimeoutSeconds);
  const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
  int status = 0;
  for (;;) {
    // Asked without blocking, so that the interrupt flag and the time limit are looked at about
    // every 20 ms.
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return Fail(ExitFlashFailed, std::string("waitpid: ") + std::strerror(errno));
    // A Ctrl-C at the terminal goes to the foreground group, which avrdude has left, so it has to
    // be stopped from here.
    if (Interrupted.load()) {
      Stop(child);
      return ExitInterrupted;
    }
    if (Clock::now() >= until) {
      Stop(child);
      char seconds[32];
      // %g drops needless zeros: 120.0 prints as "120" and 2.5 as "2.5".
      std::snprintf(seconds, sizeof seconds, "%g", o.Flash.TimeoutSeconds);
      return Fail(ExitTimedOut, "avrdude did not finish within " + std::string(seconds) + " s on " + port +
                                    " and was stopped: is that the board, and does its bootloader answer? "
                                    "(--timeout sets the time)");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ExitDone;
  // The exit code has a meaning only after a normal exit. Otherwise the signal is named, for
  // example "signal 9" for a killed avrdude.
  const std::string how = WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                            : std::string("signal ") + std::to_string(WTERMSIG(status));
  return Fail(ExitFlashFailed, "avrdude failed (" + how + ") writing " + hex + " to " + port);
}

}  // namespace cli
