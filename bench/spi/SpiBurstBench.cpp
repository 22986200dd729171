// A burst of SPI answers shown in character mode: 600 SpiData frames of 1500 bytes (900,000
// bytes) written to the program's pty as fast as the line takes them, the main window shown
// with the SPI tab in front. "stall_ms" is the longest the event loop went without turning
// (the gap between two beats of a 1 ms timer), "shown_ms" the time until every byte is in
// the memo.
//
//   QT_QPA_PLATFORM=offscreen build/bench/spi/wb_spi_burst_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <thread>

#include "app/MainUnit.h"
#include "bench/BenchSupport.h"
#include "bench/spi/SpiBenchSupport.h"

namespace {

constexpr int Frames = 600;
constexpr int FrameBytes = 1500;

// Printable text without a line break: the memo's worst case, one line only the wrap breaks.
QByteArray Burst() {
  QByteArray all;
  for (int f = 0; f < Frames; ++f) {
    QByteArray frame("\xAA\xEF\xAA\x55\x02", 5);
    frame += char(FrameBytes & 0xFF);
    frame += char(FrameBytes >> 8);
    for (int i = 0; i < FrameBytes; ++i) frame += char(0x20 + (i * 7 + f) % 95);
    all += frame;
  }
  return all;
}

void BM_CharacterBurst(benchmark::State& state) {
  PtyReader pty;
  TestWindow w(PortsSection(pty.SlavePath()));
  if (!pty.Ok() || !ReadyForSpi(w)) {
    state.SkipWithError("no pty or the port did not open");
    return;
  }
  w->SPIRXAsHexCB->setChecked(false);
  w->ShowReceivedDataCB->setChecked(true);
  const QByteArray burst = Burst();
  const int wanted = Frames * FrameBytes + 1;  // the document counts its last separator
  double stall = 0;
  double shown = 0;
  for (auto _ : state) {
    w->SPIClearRXButtonClick();
    QApplication::processEvents();
    QEventLoop loop;
    QElapsedTimer clock;
    QElapsedTimer beat;
    QTimer heart;
    heart.setTimerType(Qt::PreciseTimer);
    heart.setInterval(1);
    double longest = 0;
    QObject::connect(&heart, &QTimer::timeout, [&] {
      longest = std::max(longest, double(beat.nsecsElapsed()) / 1e6);
      beat.restart();
      if (w->SPIReceiveMemo->document()->characterCount() >= wanted || clock.elapsed() > 60000) loop.quit();
    });
    clock.start();
    beat.start();
    heart.start();
    std::thread writer([&] { WriteAll(pty.Fd(), burst); });
    loop.exec();
    writer.join();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1000);
    stall = std::max(stall, longest);
    shown += ms;
    if (w->SPIReceiveMemo->document()->characterCount() < wanted) {
      state.SkipWithError("not every byte was shown within 60 s");
      return;
    }
  }
  state.counters["stall_ms"] = stall;
  state.counters["shown_ms"] = shown / double(state.iterations());
}
BENCHMARK(BM_CharacterBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks<QApplication>(argc, argv); }
