// One line appended to the status log of the shown main window, with 10 lines already in
// it and with the log full (each line then pushes out the oldest): the cost must not grow
// with the log.
// Run with QT_QPA_PLATFORM=offscreen (or under a display).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>

#include "app/MainUnit.h"

namespace {

void FillTo(QPlainTextEdit* memo, int lines) {
  while (memo->blockCount() < lines) memo->appendPlainText(QStringLiteral("CommThread -> 11 bytes writed"));
}

void RemoveLastLine(QPlainTextEdit* memo) {
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
  cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);  // its line break
  cursor.removeSelectedText();
}

void BM_StatusLogAppend(benchmark::State& state) {
  QTemporaryDir dir;
  TMainForm* form = CreateForms(dir.filePath("wavebrook.INI").toStdString());
  form->show();
  QApplication::processEvents();
  const int lines = int(state.range(0));
  FillTo(form->StatusMemo, lines);
  QApplication::processEvents();
  for (auto _ : state) {
    form->AppendStatusLine(QStringLiteral("CommThread -> writing 11 bytes to ComPort"));
    // The layout and paint the append leads to.
    QApplication::processEvents();
    if (lines < TMainForm::StatusLogBlocks) {
      state.PauseTiming();
      RemoveLastLine(form->StatusMemo);
      QApplication::processEvents();
      state.ResumeTiming();
    }
  }
  state.counters["lines"] = form->StatusMemo->blockCount();
  DestroyForms();
}
BENCHMARK(BM_StatusLogAppend)->Arg(10)->Arg(TMainForm::StatusLogBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
