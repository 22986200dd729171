// What our files cost PulseView: the same 3000-sample capture (10 us asked, 9.9375 us
// real, 8 channels) as a sigrok session and as our exact VCD, each opened by
// `QT_QPA_PLATFORM=offscreen pulseview -i FILE`, with PulseView's peak resident memory
// once it says the file is loaded ("Acquisition took ..."). Skipped without PulseView.
//
// PulseView 0.4.2 (Debian 12's), started with no settings of its own, now and then aborts
// on an assertion of its trace view ("left_time < right_time") while it opens a file that
// loads at once, as the session does: 9 of 88 starts here. Such a run measured
// nothing, so it is run again, in a fresh settings folder as the first was, up to
// MaxAttempts times; pulseview_aborts counts them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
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

constexpr int MaxAttempts = 5;
constexpr auto LoadWait = std::chrono::seconds(120);

struct Run {
  bool Loaded = false;
  bool Aborted = false;  // PulseView died of a signal of its own before it said so
  double Seconds = 0;
  long PeakKb = 0;
  std::string Error;
};

// The last line PulseView wrote, for the reason it gave when it died.
std::string LastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const std::size_t start = text.find_last_of('\n', end);
  const std::size_t from = start == std::string::npos ? 0 : start + 1;
  return text.substr(from, end + 1 - from);
}

Run Failed(std::string error) {
  Run run;
  run.Error = std::move(error);
  return run;
}

// Runs PulseView on the file with a settings folder of its own, until it has loaded it.
Run OpenInPulseView(const std::string& file, const std::string& home) {
  Run run;
  int out[2];
  if (::pipe(out) != 0) return Failed("no pipe");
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
    return Failed("pulseview did not start");
  }
  // Woken by each piece PulseView writes, or by the end of its output when it dies.
  std::string text;
  const auto until = start + LoadWait;
  bool ended = false;
  while (!run.Loaded && !ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    ended = n <= 0;
    if (n > 0) text.append(buffer, std::size_t(n));
    run.Loaded = text.find("Acquisition took") != std::string::npos;
  }
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Once its output has ended it is ending, of itself: its status says how. Else it is
  // still running, and is ended here.
  int status = 0;
  rusage usage{};
  pid_t reaped = 0;
  if (ended)
    for (int i = 0; i < 1000 && (reaped = ::wait4(pid, &status, WNOHANG, &usage)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool ours = reaped != pid;
  if (ours) {
    ::kill(pid, SIGTERM);
    ::wait4(pid, &status, 0, &usage);
  }
  ::close(out[0]);
  run.PeakKb = usage.ru_maxrss;
  if (run.Loaded) return run;
  if (!ended) {
    run.Error = "PulseView did not say within " + std::to_string(LoadWait.count()) + " s that it had loaded the file";
    return run;
  }
  if (ours)
    run.Error = "PulseView closed its output before it had loaded the file, and went on running";
  else if (WIFSIGNALED(status)) {
    run.Aborted = true;
    run.Error = std::string("PulseView died of ") + ::strsignal(WTERMSIG(status)) + " before it had loaded the file";
  } else {
    run.Error = "PulseView ended with status " + std::to_string(WEXITSTATUS(status)) + " before it had loaded the file";
  }
  const std::string last = LastLine(text);
  if (!last.empty()) run.Error += ": " + last;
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
  int aborts = 0;
  for (auto _ : state) {
    for (int attempt = 1; attempt <= MaxAttempts; ++attempt) {
      const std::string home = std::string(dir) + "/settings-" + std::to_string(attempt);
      if (::mkdir(home.c_str(), 0700) != 0) {
        run = Failed("no settings folder");
        break;
      }
      run = OpenInPulseView(file, home);
      if (!run.Aborted) break;
      ++aborts;
    }
    if (!run.Loaded) {
      const std::string error = run.Aborted ? run.Error + " (" + std::to_string(aborts) + " times)" : run.Error;
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(run.Seconds);
  }
  state.counters["pulseview_aborts"] = aborts;
  state.counters["peak_rss_MB"] = double(run.PeakKb) / 1024.0;
  state.counters["file_bytes"] = double(bytes.size());
  (void)!std::system((std::string("rm -rf '") + dir + "'").c_str());
}

}  // namespace

BENCHMARK_CAPTURE(BM_PulseViewOpens, sigrok_session, true)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PulseViewOpens, vcd, false)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
