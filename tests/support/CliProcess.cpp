/*
 * Runs the command-line program as a forked child whose output goes to temporary files, and
 * gathers its exit status, output and run time into one result. Start creates the files and forks;
 * Wait reaps the child and only then reads the files back, so it needs a Start that succeeded. The
 * destructor kills a child nobody waited for and removes the files.
 */
#include "tests/support/CliProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#ifndef WB_CLI_PATH
#error WB_CLI_PATH must name the wavebrook-cli executable
#endif

namespace cli_test {

namespace {

std::string TempFile(const char* what) {
  std::string name = std::string("/tmp/wb-cli-") + what + "-XXXXXX";
  const int fd = ::mkstemp(&name[0]);
  if (fd >= 0) ::close(fd);
  return name;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

bool CliResult::Exited(int code) const { return WIFEXITED(Status) && WEXITSTATUS(Status) == code; }
bool CliResult::KilledBy(int signal) const { return WIFSIGNALED(Status) && WTERMSIG(Status) == signal; }

CliProcess::~CliProcess() {
  if (Child > 0) {
    ::kill(Child, SIGKILL);
    ::waitpid(Child, nullptr, 0);
  }
  if (!OutFile.empty()) ::unlink(OutFile.c_str());
  if (!ErrFile.empty()) ::unlink(ErrFile.c_str());
}

bool CliProcess::Start(const std::vector<std::string>& args, const std::string& configHome, int stderrFd,
                       bool unprivileged) {
  OutFile = TempFile("out");
  ErrFile = TempFile("err");
  std::vector<std::string> store{WB_CLI_PATH};
  store.insert(store.end(), args.begin(), args.end());
  // The pointers refer to the strings in store, so store must not change between here and the
  // exec.
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  Started = std::chrono::steady_clock::now();
  Child = ::fork();
  if (Child == 0) {
    // Opened before the user changes: mkstemp makes its files readable and writable by their owner
    // only.
    const int out = ::open(OutFile.c_str(), O_WRONLY | O_TRUNC);
    const int err = ::open(ErrFile.c_str(), O_WRONLY | O_TRUNC);
    ::dup2(out, 1);
    ::dup2(stderrFd >= 0 ? stderrFd : err, 2);
    // The user ID goes last, because after giving up root the process could no longer change its
    // groups.
    if (unprivileged && ::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(126);
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    // A test that blocks signals must not hand the block on.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return Child > 0;
}

CliResult CliProcess::Wait(std::chrono::milliseconds timeout) {
  CliResult result;
  // The deadline counts from Start, not from this call.
  const auto end = Started + timeout;
  for (;;) {
    const pid_t r = ::waitpid(Child, &result.Status, WNOHANG);
    if (r == Child) break;
    if (std::chrono::steady_clock::now() > end) {
      ::kill(Child, SIGKILL);
      ::waitpid(Child, &result.Status, 0);
      break;
    }
    ::usleep(2000);
  }
  // The pid is reaped and may be reused, so neither Signal nor the destructor may send to it any
  // more.
  Child = -1;
  result.Took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Started);
  result.Out = Slurp(OutFile);
  result.Err = Slurp(ErrFile);
  return result;
}

void CliProcess::Signal(int signal) const {
  if (Child > 0) ::kill(Child, signal);
}

CliResult RunCli(const std::vector<std::string>& args, const std::string& configHome,
                 std::chrono::milliseconds timeout) {
  CliProcess process;
  if (!process.Start(args, configHome)) return {};
  return process.Wait(timeout);
}

}  // namespace cli_test
