// wavebrook-cli decode against sigrok-cli -P on the same file, each a whole process from
// spawn to exit: the simulator's flash conversation (3000 samples) through SPI and the flash
// decoder stacked on it, as a VCD file and as a sigrok session. Goal: ours at most 0.1 of
// sigrok-cli's time. Reports each time per run and their ratio; without sigrok-cli only ours
// is timed. startup_ms is `wavebrook-cli --version`, the same program reading and decoding
// nothing: what of ours is the loader's and the kernel's, not the decode's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/SigrokSession.h"
#include "analysis/VcdFile.h"
#include "tools/devsim/Signal.h"

#ifndef WB_CLI_PATH
#error WB_CLI_PATH must name the wavebrook-cli executable
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Seconds from spawn to exit, its output to /dev/null; negative when it failed.
double Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
}

// The capture in a file of the format named by its extension ("vcd" or "sr").
std::string FlashFile(const std::string& extension) {
  static const std::string folder = [] {
    char dir[] = "/tmp/wb-decode-bench-XXXXXX";
    return std::string(::mkdtemp(dir) ? dir : "/tmp");
  }();
  analysis::CaptureRecord r;
  r.Time = analysis::TimeBase{10'000'000'000, 0, false};
  r.Samples = devsim::SignalGenerator(7, devsim::SignalKind::SpiFlash).Capture(0, 3000);
  const std::string file = folder + "/flash." + extension;
  std::ofstream(file, std::ios::binary)
      << (extension == "sr" ? analysis::SigrokSessionBytes(r, 8) : analysis::VcdText(r, 8));
  return file;
}

void Against(benchmark::State& state, const std::string& extension) {
  const std::string file = FlashFile(extension);
  const std::vector<std::string> ours = {WB_CLI_PATH, "decode", file, "-P",
                                         "spi:Clock=3:Mosi=4:Miso=7:Select=5,spiflash"};
  std::vector<std::string> theirs = {"sigrok-cli", "-i", file, "-P", "spi:clk=CH3:mosi=CH4:miso=CH7:cs=CH5,spiflash"};
  if (extension == "vcd") theirs.insert(theirs.begin() + 1, {"-I", "vcd:downsample=1"});
  const std::vector<std::string> startup = {WB_CLI_PATH, "--version"};
  const bool sigrok = std::system("command -v sigrok-cli >/dev/null 2>&1") == 0;
  double oursTotal = 0, theirsTotal = 0, startupTotal = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const double a = Run(ours);
    const double b = sigrok ? Run(theirs) : 0;
    const double c = Run(startup);
    if (a < 0 || b < 0 || c < 0) {
      state.SkipWithError("a run failed");
      return;
    }
    oursTotal += a;
    theirsTotal += b;
    startupTotal += c;
    ++runs;
    state.SetIterationTime(a);
  }
  if (runs == 0) return;
  state.counters["wavebrook_ms"] = 1e3 * oursTotal / double(runs);
  state.counters["startup_ms"] = 1e3 * startupTotal / double(runs);
  if (sigrok) {
    state.counters["sigrok_ms"] = 1e3 * theirsTotal / double(runs);
    state.counters["ratio"] = oursTotal / theirsTotal;
  }
}

void DecodeAgainstSigrok(benchmark::State& state) { Against(state, "vcd"); }
BENCHMARK(DecodeAgainstSigrok)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The session file: ours inflates its chunks through minizip.
void DecodeSessionAgainstSigrok(benchmark::State& state) { Against(state, "sr"); }
BENCHMARK(DecodeSessionAgainstSigrok)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
