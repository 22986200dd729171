// CPU used by the reader thread over 10 s with the port closed, and with the port open
// on a silent line (a pseudo-terminal nobody writes to). Target: at most 0.5 % of one
// core each. Figures: reader_cpu_pct (the thread's own run time, from the kernel's
// schedstat) and process_cpu_pct (getrusage; the main thread only sleeps meanwhile).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "link/CommThreadUnit.h"

namespace {

constexpr auto Window = std::chrono::seconds(10);

// Nanoseconds the thread has run.
double ThreadRunNs(uint32_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  double ns = -1;
  in >> ns;
  return ns;
}

long ThreadWakeUps(uint32_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string key;
  long value = -1;
  while (in >> key) {
    if (key == "voluntary_ctxt_switches:") {
      in >> value;
      break;
    }
  }
  return value;
}

double ProcessCpuNs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto ns = [](const timeval& t) { return t.tv_sec * 1e9 + t.tv_usec * 1e3; };
  return ns(u.ru_utime) + ns(u.ru_stime);
}

TCommunicationOwner QuietOwner(const std::string& port) {
  TCommunicationOwner o;
  o.Post = [](std::function<void()>) {};  // nothing reaches a user-interface thread here
  o.ErrorBox = [](const std::string&, const std::string& text, const std::string& detail) {
    fprintf(stderr, "%s: %s\n", text.c_str(), detail.c_str());
  };
  o.Ports = [port](const std::string& key) { return key == "COM1" ? port : std::string(); };
  o.Devices = [] { return std::vector<SerialDevice>(); };
  return o;
}

void Measure(benchmark::State& state, bool open) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TCommunication link(false, QuietOwner(ptsname(master)));
  if (open && !link.OpenPort(0, LineSettings{})) {
    state.SkipWithError("the port did not open");
    return;
  }
  while (link.GetThreadID() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past start-up
  uint32_t tid = link.GetThreadID();

  double run0 = ThreadRunNs(tid), proc0 = ProcessCpuNs();
  long wake0 = ThreadWakeUps(tid);
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) std::this_thread::sleep_for(Window);
  double wallNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  double run1 = ThreadRunNs(tid), proc1 = ProcessCpuNs();
  long wake1 = ThreadWakeUps(tid);

  if (run0 >= 0) state.counters["reader_cpu_pct"] = 100.0 * (run1 - run0) / wallNs;
  state.counters["process_cpu_pct"] = 100.0 * (proc1 - proc0) / wallNs;
  state.counters["reader_wakeups_per_s"] = (wake1 - wake0) / (wallNs / 1e9);
  close(master);
}

void BM_ReaderPortClosed(benchmark::State& state) { Measure(state, false); }
void BM_ReaderPortOpenSilent(benchmark::State& state) { Measure(state, true); }

BENCHMARK(BM_ReaderPortClosed)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReaderPortOpenSilent)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
