// From the start of the process to the first capture on the screen (the start-up pattern,
// drawn and painted), and the resident memory then. It starts the program's forms exactly
// as main() does, over a fresh INI file in a temporary folder. One measurement per run:
// the first start of a process is what a user waits for. Run it on a display (xvfb-run)
// for the figures that count; offscreen works too.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "app/MainUnit.h"
#include "bench/BenchSupport.h"
#include "capture/Analyserunit.h"

namespace {

std::chrono::steady_clock::time_point MainEntered;

// Seconds since the process was started, from the kernel's record (10 ms steps).
double SecondsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;  // field 22: start time in clock ticks
  timespec boot{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  const double now = double(boot.tv_sec) + double(boot.tv_nsec) / 1e9;
  return now - std::stod(field) / double(sysconf(_SC_CLK_TCK));
}

// Ends the loop at the first paint of the capture view once a capture is on its bitmap.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QEventLoop* loop) : Loop(loop) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && Analyser && Analyser->GetSampleCount() == 20 &&
        !Analyser->GetNeedsRedraw()) {
      watched->removeEventFilter(this);
      // Ends the loop after this paint has been done: the paint is part of the wait.
      QMetaObject::invokeMethod(Loop, &QEventLoop::quit, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QEventLoop* Loop;
};

void BM_StartToFirstDrawnCapture(benchmark::State& state) {
  for (auto _ : state) {
    QTemporaryDir dir;
    TMainForm* form = CreateForms(dir.filePath("wavebrook.INI").toStdString());
    QEventLoop loop;
    FirstPaint watcher(&loop);
    form->ScreenImage->installEventFilter(&watcher);
    form->show();
    loop.exec();
    const double fromProcessStart = SecondsSinceProcessStart();
    const double fromMain =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - MainEntered).count();
    state.SetIterationTime(fromProcessStart);
    state.counters["from_main_ms"] = fromMain * 1000;
    state.counters["rss_MB"] = ResidentMegabytes();
    DestroyForms();
  }
}
BENCHMARK(BM_StartToFirstDrawnCapture)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  MainEntered = std::chrono::steady_clock::now();
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
