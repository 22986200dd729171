#pragma once
// What the Qt benchmark programs share: their main() and the resident memory.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtGlobal>

// Runs the registered benchmarks inside an Application (QGuiApplication or QApplication),
// on the offscreen platform unless QT_QPA_PLATFORM names another.
template <class Application>
int RunQtBenchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  Application app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The process's resident set in megabytes (VmRSS), 0 where it cannot be read.
double ResidentMegabytes();
