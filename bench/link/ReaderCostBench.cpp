// CPU used by the reader thread over 10 s with the port closed, and with the port open
// on a silent line (a pseudo-terminal nobody writes to). Target: at most 0.5 % of one
// core each. Figures: reader_cpu_pct (the thread's own run time, from the kernel's
// schedstat) and process_cpu_pct (getrusage; the main thread only sleeps meanwhile).
// Also how long ClosePort and the destructor take while the device is sending
// (target: about 100 ms at most): max_ms over the runs. And how long WriteData holds its
// caller (the window's click) on a line whose other end reads nothing, 1499-byte transfers
// (target: at most 100 ms): max_ms over the clicks.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
  o.ErrorBox = [](const std::string&, const std::string& text, const std::string& detail, const std::string&) {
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

// The user closes the port, or the program ends, while the device sends without pause
// or while the line is silent (then a read waits out its 50 ms time-out).
void MeasureEnd(benchmark::State& state, bool destroy, bool sending) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::string slave = ptsname(master);
  fcntl(master, F_SETFL, O_NONBLOCK);  // a full line must not hold the device thread
  std::atomic<bool> stop{false};
  std::thread device([&] {
    uint8_t bytes[256] = {};
    while (!stop) {
      if (!sending || write(master, bytes, sizeof bytes) <= 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  double maxMs = 0;
  auto link = std::make_unique<TCommunication>(false, QuietOwner(slave));
  for (auto _ : state) {
    if (!link) link = std::make_unique<TCommunication>(false, QuietOwner(slave));
    if (!link->OpenPort(0, LineSettings{})) {
      state.SkipWithError("the port did not open");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto t0 = std::chrono::steady_clock::now();
    if (destroy)
      link.reset();
    else
      link->ClosePort();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(ms / 1000.0);
    maxMs = std::max(maxMs, ms);
  }
  state.counters["max_ms"] = maxMs;
  stop = true;
  device.join();
  link.reset();
  close(master);
}

void BM_ClosePortWhileBytesArrive(benchmark::State& state) { MeasureEnd(state, false, true); }
void BM_ClosePortOnASilentLine(benchmark::State& state) { MeasureEnd(state, false, false); }
void BM_DestroyWhileBytesArrive(benchmark::State& state) { MeasureEnd(state, true, true); }
void BM_DestroyOnASilentLine(benchmark::State& state) { MeasureEnd(state, true, false); }

BENCHMARK(BM_ClosePortWhileBytesArrive)->Iterations(50)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ClosePortOnASilentLine)->Iterations(50)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DestroyWhileBytesArrive)->Iterations(50)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DestroyOnASilentLine)->Iterations(50)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_WriteDataOnAStalledLine(benchmark::State& state) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TCommunication link(false, QuietOwner(ptsname(master)));
  if (!link.OpenPort(0, LineSettings{})) {
    state.SkipWithError("the port did not open");
    return;
  }
  std::vector<uint8_t> transfer(1499, 0x5A);
  double maxMs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    link.WriteData(transfer.data(), uint16_t(transfer.size()));
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(ms / 1000.0);
    maxMs = std::max(maxMs, ms);
  }
  state.counters["max_ms"] = maxMs;
  close(master);
}
BENCHMARK(BM_WriteDataOnAStalledLine)->Iterations(100)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ReaderPortClosed(benchmark::State& state) { Measure(state, false); }
void BM_ReaderPortOpenSilent(benchmark::State& state) { Measure(state, true); }

BENCHMARK(BM_ReaderPortClosed)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReaderPortOpenSilent)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
