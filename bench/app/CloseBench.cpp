// From the close request to the end of the process, the time a user waits for the window to
// be gone and the program over. Each iteration starts this program again as a child that
// runs the window exactly as main() does (its own INI file and state folder in a temporary
// folder), opens the port on a pseudo-terminal where asked, then asks the window to close as
// File > Exit does and lets main()'s own path end the process; the parent takes the time
// from the request (the child's steady clock, which is the system's) to the child's exit.
// The counter "accessible" is 1 when Qt's bridge to the accessibility bus was on at the
// close: for that figure run it in a session whose accessibility bus is up, for example
//   dbus-run-session -- xvfb-run -a sh -c 'dbus-send --session --print-reply
//     --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null;
//     QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 build/bench/app/wb_close_bench'
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/MainUnit.h"
#include "link/CommThreadUnit.h"

extern char** environ;

namespace {

constexpr char ChildFlag[] = "--close-child";

long long SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The child: the window as main() makes it; after start-up (and the port's opening) it
// writes "<accessible> <request time>" to the pipe and closes the window.
int RunChild(char** argv) {
  const std::string ini = argv[2];
  const int report = std::atoi(argv[3]);
  const bool open = std::strcmp(argv[4], "1") == 0;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  application.setApplicationName("Wavebrook");
  TMainForm* form = CreateForms(ini);
  form->show();
  int status = 0;
  // Past start-up, the first drawing and the bridge's own start.
  QTimer::singleShot(1000, form, [&] {
    if (open) form->ConnectTBClick();
    QTimer::singleShot(open ? 500 : 0, form, [&] {
      if (open && (!Communication || !Communication->IsPortOpen())) status = 2;
      char line[64];
      const int n = std::snprintf(line, sizeof line, "%d %lld\n", QAccessible::isActive() ? 1 : 0,
                                  SteadyNanoseconds());
      if (write(report, line, size_t(n)) != n) status = 3;
      ::close(report);
      form->close();
    });
  });
  application.exec();
  DestroyForms();
  return status;
}

void CloseToExit(benchmark::State& state, bool open) {
  // A silent line: nobody writes to the other end, which stays with the parent.
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  QTemporaryDir dir;
  QFile ini(dir.filePath("wavebrook.INI"));
  ini.open(QIODevice::WriteOnly);
  ini.write(QByteArray("[Ports]\nCOM1=") + ptsname(master) + "\n");
  ini.close();
  // The window's state file goes to the temporary folder, not the user's.
  setenv("XDG_STATE_HOME", dir.filePath("state").toLocal8Bit().constData(), 1);
  const std::string self = "/proc/self/exe", iniPath = ini.fileName().toStdString();
  int accessible = 0;
  for (auto _ : state) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    // The write end stays open across exec; the read end does not.
    fcntl(fds[1], F_SETFD, 0);
    const std::string fd = std::to_string(fds[1]);
    char* args[] = {const_cast<char*>(self.c_str()), const_cast<char*>(ChildFlag),
                    const_cast<char*>(iniPath.c_str()), const_cast<char*>(fd.c_str()),
                    const_cast<char*>(open ? "1" : "0"), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), nullptr, nullptr, args, environ);
    ::close(fds[1]);
    if (spawned != 0) {
      ::close(fds[0]);
      state.SkipWithError("the child did not start");
      break;
    }
    // A child held by a message box (a port that would not open) never reports; after a
    // minute it is ended and the run fails.
    char line[64] = {};
    ssize_t got = 0, n = 1;
    pollfd wait{fds[0], POLLIN, 0};
    while (n > 0 && poll(&wait, 1, 60000) == 1)
      if ((n = read(fds[0], line + got, sizeof line - 1 - size_t(got))) > 0) got += n;
    ::close(fds[0]);
    if (n != 0) kill(child, SIGKILL);
    long long requested = 0;
    const bool reported = std::sscanf(line, "%d %lld", &accessible, &requested) == 2;
    int status = 0;
    waitpid(child, &status, 0);
    const long long ended = SteadyNanoseconds();
    if (!reported || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError(WIFEXITED(status) && WEXITSTATUS(status) == 2 ? "the port did not open"
                                                                        : "the child failed");
      break;
    }
    state.SetIterationTime(double(ended - requested) / 1e9);
  }
  state.counters["accessible"] = accessible;
  ::close(master);
}

void BM_CloseToExitPortClosed(benchmark::State& state) { CloseToExit(state, false); }
void BM_CloseToExitPortOpen(benchmark::State& state) { CloseToExit(state, true); }

BENCHMARK(BM_CloseToExitPortClosed)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseToExitPortOpen)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], ChildFlag) == 0) return RunChild(argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
