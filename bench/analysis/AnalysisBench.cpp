/*
 * Times the analysis code at two scales. The readout, VCD and sigrok benchmarks run in this
 * process on one shared capture, built on first use. Opening a 100 MB VCD is instead timed in a
 * spawned probe process, because a peak memory figure belongs to a whole process. The large files
 * are made on first need and reused, in a folder that main removes after the last benchmark.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "analysis/Measure.h"
#include "analysis/SigrokSession.h"
#include "analysis/TimeFormat.h"
#include "analysis/VcdFile.h"
#include "platform/ReplaceFile.h"

extern char** environ;

namespace {

using analysis::CaptureRecord;

// 3000 samples: a fast clock, a slow one, random data, and a line that never moves, so the
// searches meet both short and whole-capture runs.
const CaptureRecord& Full() {
  static const CaptureRecord c = [] {
    CaptureRecord r;
    // The fixed seed yields the same samples on every run, so timings stay comparable.
    std::mt19937 rng(3);
    for (int i = 0; i < analysis::MaxSamples; ++i) {
      // Bit 0 flips every sample and bit 1 every 50: sample 75 gives 1 and 1, so 3, before the
      // random part. The next line touches bits 2 to 6 in about one sample in five; bit 7 stays 0.
      uint8_t s = uint8_t((i & 1) | ((i / 50) & 1) << 1);
      s |= uint8_t(rng() % 5 == 0 ? rng() & 0x7C : 0);
      r.Samples.push_back(s);
    }
    r.Time = analysis::TimeBaseFromCode(10);
    return r;
  }();
  return c;
}

// What one pointer move asks for: the pulse under the pointer on every one of 16 channels,
// the edges of each between the two markers, and the texts.
void BM_ReadoutPointerMove(benchmark::State& state) {
  const CaptureRecord& c = Full();
  int index = 0;
  for (auto _ : state) {
    // 997 shares no factor with 3000, so the pointer jumps about (997, 1994, 2991, 988) and visits
    // every sample before repeating.
    index = (index + 997) % c.Count();
    const double period = c.Time.PeriodSeconds();
    for (int ch = 1; ch <= analysis::MaxChannels; ++ch) {
      analysis::Pulse p = analysis::PulseAt(c, ch, index);
      // A pulse without a measurable period reports 0 samples; the frequency is then passed as 0
      // rather than dividing by it.
      std::string text = analysis::FormatSeconds(index * period) + analysis::FormatSeconds(p.WidthSamples() * period) +
                         analysis::FormatFrequency(p.PeriodSamples() > 0 ? 1 / (p.PeriodSamples() * period) : 0);
      benchmark::DoNotOptimize(text.data());
    }
    // The index can be below 100, so the second marker may lie before the first.
    auto edges = analysis::EdgesBetween(c, 100, index);
    benchmark::DoNotOptimize(edges.data());
  }
}
BENCHMARK(BM_ReadoutPointerMove)->Unit(benchmark::kMicrosecond);

void BM_VcdWriteToMemory(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string vcd = analysis::VcdText(Full(), 16);
    bytes = vcd.size();
    benchmark::DoNotOptimize(vcd.data());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_VcdWriteToMemory)->Unit(benchmark::kMicrosecond);

// The same written to disk: temporary file, fsync, rename.
void BM_VcdWriteToDisk(benchmark::State& state) {
  char dir[] = "/var/tmp/wb-bench-XXXXXX";
  if (!::mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(dir) + "/capture.vcd";
  for (auto _ : state) {
    // Building the text is inside the timed loop, so the result covers formatting as well as the
    // disk work.
    FileWriteResult r = ReplaceFile(path, analysis::VcdText(Full(), 16));
    if (!r.Ok) state.SkipWithError(r.Error.c_str());
  }
  ::unlink(path.c_str());
  ::rmdir(dir);
}
// Waiting for fsync uses hardly any processor time, so wall-clock time is what counts here.
BENCHMARK(BM_VcdWriteToDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VcdParse(benchmark::State& state) {
  const std::string vcd = analysis::VcdText(Full(), 16);
  for (auto _ : state) {
    analysis::CaptureReadResult r = analysis::ReadVcd(vcd.data(), vcd.size());
    // The count is checked too, so a parse that stops early cannot pass for a fast one.
    if (!r.Ok || r.Capture.Count() != analysis::MaxSamples) state.SkipWithError("not read back");
    benchmark::DoNotOptimize(r.Capture.Samples.data());
  }
}
BENCHMARK(BM_VcdParse)->Unit(benchmark::kMicrosecond);

// A 3000-sample sigrok session of 8 channels: zipped and written to disk (temporary file,
// fsync, rename), then read back from the file.
void BM_SigrokSessionWrite(benchmark::State& state) {
  char dir[] = "/var/tmp/wb-bench-XXXXXX";
  if (!::mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(dir) + "/capture.sr";
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string session = analysis::SigrokSessionBytes(Full(), 8);
    bytes = session.size();
    FileWriteResult r = ReplaceFile(path, session);
    if (!r.Ok) state.SkipWithError(r.Error.c_str());
  }
  state.counters["bytes"] = double(bytes);
  ::unlink(path.c_str());
  ::rmdir(dir);
}
BENCHMARK(BM_SigrokSessionWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SigrokSessionRead(benchmark::State& state) {
  char dir[] = "/var/tmp/wb-bench-XXXXXX";
  if (!::mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(dir) + "/capture.sr";
  // Written once ahead of the loop, which leaves only the reading to be timed.
  if (!ReplaceFile(path, analysis::SigrokSessionBytes(Full(), 8)).Ok) state.SkipWithError("not written");
  for (auto _ : state) {
    analysis::CaptureReadResult r = analysis::ReadSigrokSession(path);
    if (!r.Ok || r.Capture.Count() != analysis::MaxSamples) state.SkipWithError("not read back");
    benchmark::DoNotOptimize(r.Capture.Samples.data());
  }
  ::unlink(path.c_str());
  ::rmdir(dir);
}
BENCHMARK(BM_SigrokSessionRead)->Unit(benchmark::kMicrosecond);

// ---- Opening a large file, in a child process of its own ---------------------------------

std::string TempFolder() {
  static const std::string dir = [] {
    char name[] = "/var/tmp/wb-bench-vcd-XXXXXX";
    return std::string(::mkdtemp(name) ? name : "/tmp");
  }();
  return dir;
}

// One-bit wires changing each time stamp; `vectorBytes` of vector changes beside them each
// time, which the reader reads past. Grows to `size` bytes.
std::string MakeFile(const std::string& name, std::size_t size, int vectors, int vectorBits) {
  const std::string path = TempFolder() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return "";
  std::fprintf(f, "$timescale 1 ns $end\n$scope module top $end\n");
  // The identifiers run from '!' to '0', one character each; the vectors' start with v and a
  // number, so the two sets cannot collide.
  for (int ch = 0; ch < 16; ++ch) std::fprintf(f, "$var wire 1 %c w%d $end\n", '!' + ch, ch);
  for (int v = 0; v < vectors; ++v) std::fprintf(f, "$var wire %d v%d bus%d $end\n", vectorBits, v, v);
  std::fprintf(f, "$upscope $end\n$enddefinitions $end\n");
  std::string bits(std::size_t(vectorBits), '0');
  // Counts the value changes only, not the header, and the loop finishes the block that passes the
  // size. Asking for 700 bytes without vectors gives 14 time stamps and, with the header, a file
  // of about 1.2 kB.
  std::size_t written = 0;
  for (long t = 0; written < size; ++t) {
    std::string block = "#" + std::to_string(t * 10) + "\n";
    // Channel ch shows bit ch % 8 of the time step: at t = 5 (binary 101), channels 0, 2, 8 and 10
    // are 1.
    for (int ch = 0; ch < 16; ++ch) block += std::string(1, char('0' + ((t >> (ch % 8)) & 1))) + char('!' + ch) + "\n";
    for (int v = 0; v < vectors; ++v) {
      // XOR with 1 turns '0' into '1' and back. The vectors share this string, so each line
      // differs from the one before in a single bit.
      bits[std::size_t((t + v) % vectorBits)] ^= 1;
      block += "b" + bits + " v" + std::to_string(v) + "\n";
    }
    std::fwrite(block.data(), 1, block.size(), f);
    written += block.size();
  }
  std::fclose(f);
  return path;
}

// Seconds and peak mean something only when ok is true; it stays false if the probe cannot start,
// is killed or exits with an error.
struct ChildRun {
  double seconds = 0;
  double peakMB = 0;
  bool ok = false;
};

ChildRun OpenInChild(const std::string& path) {
  ChildRun run;
  char* argv[] = {const_cast<char*>(WB_VCD_PROBE), const_cast<char*>(path.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is discarded; the probe's error messages still reach the terminal.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, WB_VCD_PROBE, &actions, nullptr, argv, environ) != 0) return run;
  int status = 0;
  // wait4 reports the usage of this one child, so neither this process nor an earlier child can
  // raise the peak.
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  run.peakMB = double(usage.ru_maxrss) / 1024;  // kilobytes on Linux
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// arg 0: the kept samples end early in the file; 1: they reach its end (wide vectors beside).
void BM_VcdOpen100MB(benchmark::State& state) {
  static const std::string small = MakeFile("small.vcd", 700, 0, 1);
  const bool wide = state.range(0) == 1;
  static std::string files[2];
  std::string& big = files[wide];
  // 256 vectors of 128 bits take about 34 kB per time stamp, so 100 MB holds some 3040 stamps,
  // just over a full capture. Without vectors a stamp takes under 60 bytes, and the file holds
  // well over a million.
  if (big.empty()) big = MakeFile(wide ? "wide.vcd" : "long.vcd", 100u << 20, wide ? 256 : 0, 128);
  double worstAbove = 0, worstPeak = 0, smallPeak = 0;
  for (auto _ : state) {
    ChildRun run = OpenInChild(big);
    state.SetIterationTime(run.seconds);
    state.PauseTiming();
    // The small file gives the probe's footprint with next to nothing to read. Subtracting it
    // leaves the memory that opening the large file adds; this run is not part of the reported
    // time.
    ChildRun base = OpenInChild(small);
    state.ResumeTiming();
    if (!run.ok || !base.ok) state.SkipWithError("the probe failed");
    worstPeak = std::max(worstPeak, run.peakMB);
    smallPeak = base.peakMB;
    worstAbove = std::max(worstAbove, run.peakMB - base.peakMB);
  }
  state.counters["peak_MB"] = worstPeak;
  state.counters["peak_1kB_file_MB"] = smallPeak;
  state.counters["above_1kB_MB"] = worstAbove;
  struct stat st {};
  ::stat(big.c_str(), &st);
  state.counters["file_MB"] = double(st.st_size) / (1 << 20);
}
// Manual time makes the library use the child's own seconds, set in the loop. Five iterations
// start ten probes for each argument.
BENCHMARK(BM_VcdOpen100MB)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  (void)!std::system(("rm -rf '" + TempFolder() + "'").c_str());
  return 0;
}
