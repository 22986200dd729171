// What a full history of the device's captures costs the window: the main window made as
// the program makes it, over an INI file in a temporary folder naming the depth, then
// depth + 10 capture frames of 3000 samples handed to it as the link hands them. The heap
// in use (glibc's count) and the resident set are read before and after; the history's own
// byte count beside them. One measurement per depth, in the order given: run one depth per
// process (--benchmark_filter) for a resident figure that earlier runs did not leave warm.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <random>
#include <vector>

#include "app/CaptureView.h"
#include "app/MainUnit.h"
#include "bench/BenchSupport.h"
#include "capture/Analyserunit.h"

namespace {

double HeapMegabytes() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

void BM_FullHistoryMemory(benchmark::State& state) {
  const int depth = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    const QString ini = dir.filePath("wavebrook.INI");
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly)) state.SkipWithError("no settings file");
    file.write(QString("[History]\nDepth=%1\n").arg(depth).toLatin1());
    file.close();
    TMainForm* form = CreateForms(ini.toStdString());
    form->show();
    QApplication::processEvents();
    std::mt19937 random(1);
    std::vector<std::vector<uint8_t>> frames(std::size_t(depth + 10), std::vector<uint8_t>(3000));
    for (auto& frame : frames)
      for (uint8_t& s : frame) s = uint8_t(random());
    const double heap0 = HeapMegabytes(), rss0 = ResidentMegabytes();
    state.ResumeTiming();
    for (const auto& frame : frames) form->DispatchFrame(1, frame);
    state.PauseTiming();
    const double heap1 = HeapMegabytes(), rss1 = ResidentMegabytes();
    const analysis::CaptureHistory& history = form->CaptureView->History();
    if (history.Size() != depth) state.SkipWithError("the history did not fill");
    state.counters["history_MB"] = double(history.Bytes()) / (1024.0 * 1024.0);
    state.counters["heap_added_MB"] = heap1 - heap0;
    state.counters["rss_added_MB"] = rss1 - rss0;
    state.counters["rss_MB"] = rss1;
    DestroyForms();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FullHistoryMemory)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks<QApplication>(argc, argv); }
