// What our files cost PulseView: the same 3000-sample capture (10 us asked, 9.9375 us
// real, 8 channels) as a sigrok session and as our exact VCD, each opened by
// `QT_QPA_PLATFORM=offscreen pulseview -i FILE`, with PulseView's peak resident memory
// once it says the file is loaded ("Acquisition took ..."). Skipped without PulseView.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "analysis/SigrokSession.h"
#include "analysis/VcdFile.h"
#include "platform/ReplaceFile.h"

extern char** environ;

namespace {

analysis::CaptureRecord Capture() {
  analysis::CaptureRecord r;
  std::mt19937 rng(3);
  for (int i = 0; i < analysis::MaxSamples; ++i) r.Samples.push_back(uint8_t((i & 1) | (rng() % 7 == 0 ? rng() & 0xFE : 0)));
  r.Time = analysis::TimeBaseFromCode(10);
  r.Time.Assumed = false;
  return r;
}

struct Run {
  bool Loaded = false;
  double Seconds = 0;
  long PeakKb = 0;
  std::string Error;
};

// Runs PulseView on the file with a settings folder of its own, until it has loaded it.
Run OpenInPulseView(const std::string& file, const std::string& home) {
  Run run;
  int out[2];
  if (::pipe(out) != 0) return {false, 0, 0, "no pipe"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + home, "XDG_CONFIG_HOME=" + home,
                                  "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::string program = "pulseview", option = "-i", path = file;
  char* argv[] = {&program[0], &option[0], &path[0], nullptr};
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = ::posix_spawnp(&pid, "pulseview", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return {false, 0, 0, "pulseview did not start"};
  }
  std::string text;
  const auto until = start + std::chrono::seconds(120);
  while (!run.Loaded && std::chrono::steady_clock::now() < until) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, std::size_t(n));
    run.Loaded = text.find("Acquisition took") != std::string::npos;
  }
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::kill(pid, SIGTERM);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ::close(out[0]);
  run.PeakKb = usage.ru_maxrss;
  if (!run.Loaded) run.Error = "PulseView never said it had loaded the file";
  return run;
}

void BM_PulseViewOpens(benchmark::State& state, bool session) {
  if (std::system("command -v pulseview >/dev/null 2>&1") != 0) {
    state.SkipWithError("pulseview is not installed (Debian package pulseview)");
    return;
  }
  char dir[] = "/var/tmp/wb-pulseview-XXXXXX";
  if (!::mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const analysis::CaptureRecord capture = Capture();
  const std::string file = std::string(dir) + (session ? "/capture.sr" : "/capture.vcd");
  const std::string bytes =
      session ? analysis::SigrokSessionBytes(capture, 8) : analysis::VcdText(capture, 8);
  if (!ReplaceFile(file, bytes).Ok) state.SkipWithError("not written");
  Run run;
  for (auto _ : state) {
    run = OpenInPulseView(file, dir);
    if (!run.Loaded) state.SkipWithError(run.Error.c_str());
    state.SetIterationTime(run.Seconds);
  }
  state.counters["peak_rss_MB"] = double(run.PeakKb) / 1024.0;
  state.counters["file_bytes"] = double(bytes.size());
  (void)!std::system((std::string("rm -rf '") + dir + "'").c_str());
}

}  // namespace

BENCHMARK_CAPTURE(BM_PulseViewOpens, sigrok_session, true)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PulseViewOpens, vcd, false)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
