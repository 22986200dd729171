// The whole program sitting idle: the window made as main() makes it, over an INI file in a
// temporary folder, then nothing done for a minute (WB_IDLE_SECONDS to change it), once with the
// port closed and once open on a silent line (a pseudo-terminal nobody writes to). Figures:
// wakeups_per_s of the whole process and of each thread by name (the kernel's
// voluntary_ctxt_switches: each time a thread went to sleep of its own accord), and
// cpu_pct of one core (getrusage). Targets with the port closed: at most 5 wake-ups a
// second and 0.1 %. Run on a display (xvfb-run) for the figures that count; offscreen
// works too. Not run by ctest: it takes its minutes.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <map>
#include <string>

#include "app/MainUnit.h"
#include "bench/BenchSupport.h"
#include "link/CommThreadUnit.h"

namespace {

// Voluntary context switches of each thread, by the thread's name (names that repeat are
// added up).
std::map<std::string, long> WakeUpsByThread() {
  std::map<std::string, long> counts;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return counts;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = std::string("/proc/self/task/") + entry->d_name;
    std::string name;
    std::getline(std::ifstream(task + "/comm"), name);
    std::ifstream status(task + "/status");
    std::string key;
    long value = 0;
    while (status >> key)
      if (key == "voluntary_ctxt_switches:") {
        status >> value;
        break;
      }
    counts[name] += value;
  }
  closedir(tasks);
  return counts;
}

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void Idle(benchmark::State& state, bool open) {
  const int seconds = qEnvironmentVariableIsSet("WB_IDLE_SECONDS") ? qEnvironmentVariableIntValue("WB_IDLE_SECONDS") : 60;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  QTemporaryDir dir;
  QFile ini(dir.filePath("wavebrook.INI"));
  ini.open(QIODevice::WriteOnly);
  ini.write(QByteArray("[Ports]\nCOM1=") + ptsname(master) + "\n");
  ini.close();
  TMainForm* form = CreateForms(ini.fileName().toStdString());
  form->show();
  RunFor(1000);  // past start-up and the first drawing
  if (open) {
    form->ConnectTBClick();
    if (!Communication || !Communication->IsPortOpen()) state.SkipWithError("the port did not open");
    RunFor(500);
  }
  for (auto _ : state) {
    const std::map<std::string, long> before = WakeUpsByThread();
    const double cpuBefore = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    RunFor(seconds * 1000);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    long total = 0;
    for (const auto& [name, count] : WakeUpsByThread()) {
      const auto was = before.find(name);
      const long woke = count - (was == before.end() ? 0 : was->second);
      total += woke;
      state.counters["wakeups_per_s " + name] = woke / wall;
    }
    state.counters["wakeups_per_s"] = total / wall;
    state.counters["cpu_pct"] = 100.0 * cpu / wall;
    state.SetIterationTime(wall);
  }
  DestroyForms();
  close(master);
}

void BM_IdlePortClosed(benchmark::State& state) { Idle(state, false); }
void BM_IdlePortOpenSilent(benchmark::State& state) { Idle(state, true); }

BENCHMARK(BM_IdlePortClosed)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdlePortOpenSilent)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks<QApplication>(argc, argv); }
