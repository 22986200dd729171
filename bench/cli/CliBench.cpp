// wavebrook-cli in a script's loop. StartToFirstByte: from fork() to the first byte of the
// "Set All" on the line (a pty the benchmark holds), target at most 20 ms. CaptureToFile:
// from the write of a 3000-sample frame's last byte to the output file's rename into place,
// target at most 2 ms, on a disk and in memory. WholeCall: a 100-sample capture against
// wavebrook-devsim, from fork() to the process's exit, target at most 35 ms. All report
// the time per run; max_ms is the slowest run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#ifndef WB_CLI_PATH
#error WB_CLI_PATH must name the wavebrook-cli executable
#endif
#ifndef WB_DEVSIM_PATH
#error WB_DEVSIM_PATH must name the wavebrook-devsim executable
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Pty {
  Pty() {
    Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ::grantpt(Master);
    ::unlockpt(Master);
    Slave = ::ptsname(Master);
    // Kept open, so the line stays up between the runs.
    Hold = ::open(Slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  }
  ~Pty() {
    ::close(Hold);
    ::close(Master);
  }
  // Waits for count bytes; false on a time-out.
  bool Read(std::size_t count, std::vector<uint8_t>& got, int timeoutMs = 5000) {
    got.clear();
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && Clock::now() < end) {
      pollfd p{Master, POLLIN, 0};
      if (::poll(&p, 1, 1) <= 0) continue;
      uint8_t buffer[512];
      const ssize_t n = ::read(Master, buffer, sizeof buffer);
      if (n > 0) got.insert(got.end(), buffer, buffer + n);
    }
    return got.size() >= count;
  }
  int Master = -1;
  int Hold = -1;
  std::string Slave;
};

struct Folder {
  explicit Folder(const std::string& base = "/tmp") {
    std::string name = base + "/wb-cli-bench-XXXXXX";
    Path = ::mkdtemp(&name[0]);
    std::ofstream(Path + "/wavebrook.INI") << "[AnalyzerSettings]\nTrigger=2\nMaxSamples=3000\n";
  }
  ~Folder() { (void)std::system(("rm -rf '" + Path + "'").c_str()); }
  std::string Path;
};

pid_t Start(const std::vector<std::string>& args) {
  std::vector<std::string> store{WB_CLI_PATH};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

std::vector<uint8_t> CaptureFrame(int samples) {
  std::vector<uint8_t> frame = {0xAA, 0xEF, 0xAA, 0x55, 0x01, uint8_t(samples & 0xFF), uint8_t(samples >> 8)};
  for (int i = 0; i < samples; ++i) frame.push_back(uint8_t(i * 37));
  return frame;
}

void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += std::size_t(n);
    else
      ::usleep(100);
  }
}

void Finish(pid_t child, benchmark::State& state) {
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("wavebrook-cli did not end with 0");
}

void StartToFirstByte(benchmark::State& state) {
  Pty pty;
  Folder folder;
  const std::vector<uint8_t> frame = CaptureFrame(3000);
  double slowest = 0;
  std::vector<uint8_t> got;
  for (auto _ : state) {
    const Clock::time_point started = Clock::now();
    const pid_t child = Start({"capture", "--port", pty.Slave, "--ini", folder.Path + "/wavebrook.INI", "-o",
                               folder.Path + "/c.vcd", "--quiet"});
    if (!pty.Read(1, got)) {
      state.SkipWithError("no byte came");
      ::kill(child, SIGKILL);
      break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    state.SetIterationTime(seconds);
    slowest = std::max(slowest, seconds);
    pty.Read(11 - got.size(), got);
    WriteAll(pty.Master, frame);
    Finish(child, state);
  }
  state.counters["max_ms"] = slowest * 1e3;
}

void CaptureToFile(benchmark::State& state, const char* base) {
  Pty pty;
  Folder folder(base);
  const std::vector<uint8_t> frame = CaptureFrame(3000);
  const int watch = ::inotify_init1(IN_NONBLOCK);
  ::inotify_add_watch(watch, folder.Path.c_str(), IN_MOVED_TO);
  const std::vector<uint8_t> head(frame.begin(), frame.end() - 1);
  const std::vector<uint8_t> last(frame.end() - 1, frame.end());
  double slowest = 0;
  std::vector<uint8_t> got;
  for (auto _ : state) {
    const pid_t child = Start({"capture", "--port", pty.Slave, "--ini", folder.Path + "/wavebrook.INI", "-o",
                               folder.Path + "/c.vcd", "--quiet"});
    if (!pty.Read(11, got)) {
      state.SkipWithError("no command came");
      ::kill(child, SIGKILL);
      break;
    }
    WriteAll(pty.Master, head);
    // Let the reader take the bulk, so the time is the last byte's and the file's.
    ::usleep(20000);
    const Clock::time_point lastByte = Clock::now();
    WriteAll(pty.Master, last);
    pollfd p{watch, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) {
      state.SkipWithError("no file came");
      ::kill(child, SIGKILL);
      break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - lastByte).count();
    char events[4096];
    while (::read(watch, events, sizeof events) > 0) {
    }
    state.SetIterationTime(seconds);
    slowest = std::max(slowest, seconds);
    Finish(child, state);
  }
  state.counters["max_ms"] = slowest * 1e3;
  ::close(watch);
}

// The simulator on its own pty for the whole run; its line's path from its first line.
struct Devsim {
  Devsim() {
    int out[2];
    if (::pipe(out) != 0) return;
    Pid = ::fork();
    if (Pid == 0) {
      ::dup2(out[1], 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      ::execl(WB_DEVSIM_PATH, WB_DEVSIM_PATH, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') Path += c;
    ::close(out[0]);
  }
  ~Devsim() {
    if (Pid > 0) {
      ::kill(Pid, SIGTERM);
      ::waitpid(Pid, nullptr, 0);
    }
  }
  pid_t Pid = -1;
  std::string Path;
};

void WholeCall(benchmark::State& state) {
  Devsim devsim;
  Folder folder;
  if (devsim.Path.empty()) {
    state.SkipWithError("the simulator gave no line");
    return;
  }
  double slowest = 0;
  for (auto _ : state) {
    const Clock::time_point started = Clock::now();
    const pid_t child = Start({"capture", "--port", devsim.Path, "--ini", folder.Path + "/wavebrook.INI",
                               "--samples", "100", "--trigger", "none", "-o", folder.Path + "/c.vcd", "--quiet"});
    Finish(child, state);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    state.SetIterationTime(seconds);
    slowest = std::max(slowest, seconds);
  }
  state.counters["max_ms"] = slowest * 1e3;
}

}  // namespace

BENCHMARK(WholeCall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(StartToFirstByte)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
// The file is flushed to disk before the rename: on a disk most of the time is that flush;
// in memory (tmpfs) what is left is the program's own work.
BENCHMARK_CAPTURE(CaptureToFile, disk, "/tmp")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(CaptureToFile, memory, "/dev/shm")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_MAIN();
