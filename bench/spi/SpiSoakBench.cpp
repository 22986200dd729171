// "Continuously send" against the device simulator's loopback for a long run, the main
// window shown with the SPI tab in front: resident memory at the start, after the first
// minute and at the end, and the growth after the first minute (the largest reading after
// it less the reading at it). One iteration per case; the run lasts --soak_seconds (600 by
// default, so ten minutes a case).
//
//   QT_QPA_PLATFORM=offscreen build/bench/spi/wb_spi_soak_bench --soak_seconds=600
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <string>

#include "app/MainUnit.h"
#include "bench/BenchSupport.h"
#include "bench/spi/SpiBenchSupport.h"

namespace {

int SoakSeconds = 600;

// range(0): bytes per transfer; range(1): 1 for "RX as Hex".
void BM_ContinuousSend(benchmark::State& state) {
  const int count = int(state.range(0));
  const bool hex = state.range(1) != 0;
  Devsim sim;
  TestWindow w(PortsSection(sim.LinePath()) + "[SPILoggerSettings]\nSPIBytesCount=" + QByteArray::number(count) +
               "\nSPIRXasHEX=" + (hex ? "1" : "0") + "\nSPIContinue=1\nTxString=$55ABC\n");
  if (!sim.Ok() || !ReadyForSpi(w)) {
    state.SkipWithError("the simulator did not start or the port did not open");
    return;
  }
  double start = 0, atMinute = 0, largestAfter = 0, end = 0;
  for (auto _ : state) {
    start = ResidentMegabytes();
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
      const double now = ResidentMegabytes();
      if (clock.elapsed() < 60000)
        atMinute = now;
      else
        largestAfter = std::max(largestAfter, now);
      if (clock.elapsed() >= qint64(SoakSeconds) * 1000) loop.quit();
    });
    clock.start();
    sample.start(1000);
    w->SPITransferButton->click();
    loop.exec();
    w->SPITransferContinuouslyCB->setChecked(false);
    end = ResidentMegabytes();
    state.SetIterationTime(double(clock.elapsed()) / 1000);
  }
  state.counters["rss_start_MB"] = start;
  state.counters["rss_1min_MB"] = atMinute;
  state.counters["rss_end_MB"] = end;
  state.counters["growth_after_1min_MB"] = SoakSeconds > 60 ? largestAfter - atMinute : 0;
  // Every answer is shown: what the memo holds and what it dropped.
  TSpiReceiveMemo* memo = w->SPIReceiveMemo;
  const double received = double(memo->DroppedChars()) + memo->LogicalText().size();
  state.counters["transfers_per_s"] = received / (count * (hex ? 3 : 1)) / SoakSeconds;
  state.counters["log_lines"] = w->StatusMemo->blockCount();
  state.counters["memo_chars"] = w->SPIReceiveMemo->document()->characterCount();
}
BENCHMARK(BM_ContinuousSend)
    ->ArgNames({"bytes", "hex"})
    ->Args({1499, 1})
    ->Args({1499, 0})
    ->Args({4, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // Our own flag first; Google Benchmark refuses what it does not know.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--soak_seconds=", 15) == 0)
      SoakSeconds = std::max(1, std::atoi(argv[i] + 15));
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  return RunQtBenchmarks<QApplication>(argc, argv);
}
