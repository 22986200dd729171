#pragma once
// wavebrook-cli as a child process: its arguments, its exit and what it printed.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace cli_test {

struct CliResult {
  int Status = -1;  // as waitpid gives it
  std::string Out, Err;
  std::chrono::milliseconds Took{0};

  bool Exited(int code) const;
  bool KilledBy(int signal) const;
};

class CliProcess {
 public:
  CliProcess() = default;
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;
  ~CliProcess();

  // XDG_CONFIG_HOME points at configHome, so no user's settings file is read.
  // stderrFd: where standard error goes instead of a file (a pty, to be a terminal);
  // unprivileged: run as the user "nobody" when started as root.
  bool Start(const std::vector<std::string>& args, const std::string& configHome, int stderrFd = -1,
             bool unprivileged = false);
  // Waits for the exit (killed after the time-out).
  CliResult Wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  void Signal(int signal) const;
  pid_t Pid() const { return Child; }

 private:
  pid_t Child = -1;
  std::string OutFile, ErrFile;
  std::chrono::steady_clock::time_point Started;
};

CliResult RunCli(const std::vector<std::string>& args, const std::string& configHome,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace cli_test
