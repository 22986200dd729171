// What a save killed with SIGKILL leaves beside the settings file: a child saves a 10 MB
// settings file again and again and is killed at a random moment, 40 times, through the
// unnamed temporary file and through a named one (the way of a file system without unnamed
// ones). Counts the kills that left a temporary file behind.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/ReplaceFile.h"

namespace {

constexpr int Kills = 40;

void BM_KilledSaves(benchmark::State& state, bool unnamed) {
  char dir[] = "/var/tmp/wb-killed-XXXXXX";
  if (!::mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(dir) + "/wavebrook.INI";
  const std::string contents = "[S]\nLong=" + std::string(10 << 20, 'x') + "\n";
  ReplaceFile(path, contents);
  std::mt19937 rng(5);
  int left = 0;
  for (auto _ : state) {
    for (int k = 0; k < Kills; ++k) {
      const pid_t child = ::fork();
      if (child == 0) {
        for (;;) ReplaceFile(path, contents, ReplaceOptions{unnamed});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 200));
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      bool leftover = false;
      for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename() != "wavebrook.INI") {
          leftover = true;
          std::filesystem::remove(e.path());
        }
      left += leftover;
    }
  }
  state.counters["kills"] = Kills;
  state.counters["left_a_temporary_file"] = left;
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK_CAPTURE(BM_KilledSaves, unnamed, true)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_KilledSaves, named, false)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
