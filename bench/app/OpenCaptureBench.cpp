// Opening a large VCD whose time never advances (every change is of sample 0, so the whole
// file is read): how long the window thread is held at most, seen as the longest gap between
// two runs of a 10 ms timer of the window's, and the time until the file is shown. The
// window's own open reads off the window thread; the baseline reads on it, as a reader
// called from a handler does.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "analysis/VcdFile.h"
#include "app/CaptureView.h"
#include "app/MainUnit.h"
#include "bench/BenchSupport.h"

namespace {

QString WriteStuckVcd(const QTemporaryDir& dir, int megabytes) {
  const QString path = dir.filePath("stuck.vcd");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write("$timescale 1 ns $end\n$scope module logic $end\n$var wire 1 ! a $end\n"
             "$upscope $end\n$enddefinitions $end\n#0\n");
  const QByteArray piece = QByteArray("1!\n0!\n").repeated(1 << 16);
  for (qint64 written = 0; written < qint64(megabytes) << 20; written += piece.size()) file.write(piece);
  file.write("#0\n");
  return path;
}

// The longest time between two timeouts of a 10 ms timer while `work` runs.
template <class Work>
double LongestHeldMs(Work work) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, longest = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  tick.start(10);
  work();
  longest = std::max(longest, clock.elapsed() - last);
  return double(longest);
}

void Run(benchmark::State& state, bool offTheWindowThread) {
  QTemporaryDir dir;
  const QString path = WriteStuckVcd(dir, int(state.range(0)));
  TMainForm* form = CreateForms(dir.filePath("wavebrook.INI").toStdString());
  form->show();
  QApplication::processEvents();
  double held = 0;
  for (auto _ : state) {
    held = std::max(held, LongestHeldMs([&] {
      if (offTheWindowThread) {
        benchmark::DoNotOptimize(form->CaptureView->OpenCapture(path));
      } else {
        benchmark::DoNotOptimize(analysis::ReadVcdFile(QFile::encodeName(path).toStdString()));
      }
    }));
  }
  state.counters["window_held_ms"] = held;
  DestroyForms();
}

void BM_OpenCapture(benchmark::State& state) { Run(state, true); }
void BM_ReadOnTheWindowThread(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_OpenCapture)->Arg(64)->Arg(256)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadOnTheWindowThread)->Arg(64)->Arg(256)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks<QApplication>(argc, argv); }
