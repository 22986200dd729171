// A capture file the user opened: it stays on screen while the device's captures come in
// (counted in a status panel of its own) until a send button asks the device again, and
// TIME/DIV and the scroll position follow the file; the file is read off the window thread,
// with progress and Cancel. Against the device simulator on a pty, and a named pipe for a
// file that arrives as slowly as the test wants.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <csignal>
#include <thread>

#include "app/CaptureView.h"
#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "link/CommThreadUnit.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CaptureTestSupport.h"

namespace {

TCaptureView& View(TestWindow& w) { return *w->CaptureView; }

// Two wires, `steps` samples `stepNs` apart in a timescale of 1 ns; wire 1 toggles.
QByteArray Vcd(int steps, int stepNs) {
  QByteArray text = "$timescale 1 ns $end\n$scope module logic $end\n"
                    "$var wire 1 ! a $end\n$var wire 1 \" b $end\n$upscope $end\n$enddefinitions $end\n";
  for (int k = 0; k < steps; ++k)
    text += "#" + QByteArray::number(qint64(k) * stepNs) + "\n" + QByteArray::number(k & 1) + "!\n" +
            QByteArray::number((k / 3) & 1) + "\"\n";
  return text + "#" + QByteArray::number(qint64(steps) * stepNs) + "\n";
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  QFile file(dir.filePath(name));
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return file.fileName();
}

int WriteLines(TestWindow& w) { return int(w->StatusMemo->toPlainText().count("CommThread -> writing ")); }

QString TimeDivFor(double seconds) {
  const double q = double(Analyser->GetGridPitch()) / Analyser->GetPixelsPerSample();
  return TMainForm::TimePerDivisionText(q, seconds);
}

}  // namespace

class OpenedCaptureTest final : public QObject {
  Q_OBJECT

 private slots:
  void theFileStaysUntilTheDeviceIsAskedAgain();
  void timePerDivisionAndScrollFollowTheFile_data();
  void timePerDivisionAndScrollFollowTheFile();
  void readingAnswersTheWindowAndCancels();
  void aFileOfOneSampleIsShownAndSaidSo();
};

void OpenedCaptureTest::theFileStaysUntilTheDeviceIsAskedAgain() {
  QTemporaryDir dir;
  const QString path = WriteFile(dir, "kept.vcd", Vcd(120, 50'000));
  QVERIFY(!path.isEmpty());
  Devsim device;
  QVERIFY2(device.Ok(), "wavebrook-devsim did not start");
  TestWindow w(PortsSection(device.LinePath()));
  QVERIFY(w->RepeatCB->isChecked());  // the device sends a capture after each capture
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTRY_COMPARE(w->StatusPanels[0]->text(), QString("Com port 1 opened"));
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(Analyser->GetSampleCount(), 300, 5000);
  // The status bar holds the three panels alone while nothing else is shown.
  QVERIFY(!w->CaptureSourcePanel);

  const int written = WriteLines(w);
  QVERIFY(View(w).OpenCapture(path));
  QCOMPARE(View(w).Source(), TCaptureView::TSource::File);
  // The device's repeat captures come in and are counted; the file stays.
  QTRY_VERIFY_WITH_TIMEOUT(View(w).HeldBackCaptures() >= 2, 10000);
  w->RefreschTimerTimer();
  QCOMPARE(Analyser->GetSampleCount(), 120);
  QCOMPARE(View(w).Capture().Count(), 120);
  QCOMPARE(View(w).Capture().Time.PeriodFs, uint64_t(50'000'000'000));
  QCOMPARE(w->StatusPanels[1]->text(), QString("Triggered"));
  QVERIFY(w->CaptureSourcePanel);
  QVERIFY(w->CaptureSourcePanel->isVisible());
  QCOMPARE(w->CaptureSourcePanel->parentWidget(), w->MainStatusBar);
  const int held = View(w).HeldBackCaptures();
  QCOMPARE(w->CaptureSourcePanel->text(), QString("File: kept.vcd, %1 device captures not shown").arg(held));
  // Opening sent nothing.
  QCOMPARE(WriteLines(w), written);

  // A send button asks the device again: its next capture replaces the file.
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QTRY_COMPARE(WriteLines(w), written + 1);  // the log line is posted
  // As many samples as the controls ask for, which the file set to its own count; a repeat
  // capture of the earlier arming may come first.
  QTRY_VERIFY_WITH_TIMEOUT(View(w).Source() == TCaptureView::TSource::Device && Analyser->GetSampleCount() == 120,
                           5000);
  QVERIFY(View(w).Capture().Time.PeriodFs != uint64_t(50'000'000'000));
  QCOMPARE(View(w).HeldBackCaptures(), 0);
  QVERIFY(!w->CaptureSourcePanel->isVisible());
}

void OpenedCaptureTest::timePerDivisionAndScrollFollowTheFile_data() {
  QTest::addColumn<int>("stepNs");
  QTest::addColumn<double>("seconds");
  QTest::newRow("50 us") << 50'000 << 50e-6;
  QTest::newRow("250 ns") << 250 << 250e-9;
  QTest::newRow("2 ms") << 2'000'000 << 2e-3;
}

void OpenedCaptureTest::timePerDivisionAndScrollFollowTheFile() {
  QFETCH(int, stepNs);
  QFETCH(double, seconds);
  QTemporaryDir dir;
  const QString path = WriteFile(dir, "timed.vcd", Vcd(400, stepNs));
  TestWindow w("[AnalyzerSettings]\nTimer=10\n");
  w->SampleBufferUD->SetPosition(300);
  LoadCapture(w, Ramp(300));
  w->AnalyzeScrollBar->setValue(150);
  w->RefreschTimerTimer();
  QCOMPARE(Analyser->GetScrollPos(), 150);
  const QString device = w->TimeDivEdit->text();
  QCOMPARE(device, TimeDivFor(double(0.00001f)));

  QVERIFY(View(w).OpenCapture(path));
  w->RefreschTimerTimer();
  QCOMPARE(Analyser->GetScrollPos(), 0);
  QCOMPARE(w->AnalyzeScrollBar->value(), 0);
  QCOMPARE(w->TimeDivEdit->text(), TimeDivFor(seconds));
  QVERIFY(w->TimeDivEdit->text() != device);
  // Zooming keeps to the file's period.
  QTest::mouseClick(w->ZoomInSB, Qt::LeftButton);
  w->RefreschTimerTimer();
  QCOMPARE(w->TimeDivEdit->text(), TimeDivFor(seconds));

  // The device's capture brings the rule with the store's sample time back.
  w->SetTimerButtonClick();
  LoadCapture(w, Ramp(300));
  QCOMPARE(w->TimeDivEdit->text(), TimeDivFor(double(0.00001f)));
}

void OpenedCaptureTest::readingAnswersTheWindowAndCancels() {
  // A pipe gives a file whose end the test holds back: the reader waits on it as long as
  // a large file would keep it busy.
  std::signal(SIGPIPE, SIG_IGN);  // the reader may be gone when the rest is written
  QTemporaryDir dir;
  const QString path = dir.filePath("slow.vcd");
  QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
  const QByteArray whole = Vcd(50, 1000);
  const QByteArray head = whole.left(whole.lastIndexOf('#'));  // all but the end time
  std::atomic<bool> release{false};
  std::thread writer([&] {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
    if (fd < 0) return;
    ssize_t put = ::write(fd, head.constData(), size_t(head.size()));
    // Held back until the test has seen the progress, but not for ever: a window thread
    // that reads the file itself never lets the test see it, and then fails instead of hanging.
    for (int waited = 0; !release && waited < 30000; waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Time that never advances: more of the same sample.
    const QByteArray more = QByteArray("1!\n0!\n").repeated(20000);
    put += ::write(fd, more.constData(), size_t(more.size()));
    (void)put;
    ::close(fd);
  });

  TestWindow w;
  LoadCapture(w, Ramp(40));
  const QImage before = View(w).Picture();
  int ticksWhileReading = 0;
  bool sawProgress = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // The window answers: this timer runs, and so do a frame and a redraw.
    ++ticksWhileReading;
    auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    if (!progress || !progress->isVisible()) return;
    sawProgress = true;
    QCOMPARE(progress->windowTitle(), QString("Open capture"));
    w->DispatchFrame(CaptureData, Ramp(60));
    w->RefreschTimerTimer();
    // As the user does: the dialog's button.
    QPushButton* cancel = progress->findChild<QPushButton*>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QString("Cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    release = true;
  });
  watch.start(20);
  BoxWatcher boxes;
  const bool opened = View(w).OpenCapture(path);
  watch.stop();
  release = true;
  writer.join();
  QVERIFY(sawProgress);
  QVERIFY(ticksWhileReading > 1);
  QVERIFY(!opened);
  QVERIFY2(boxes.Boxes.isEmpty(), qPrintable(boxes.Boxes.value(0).Caption + ": " + boxes.Boxes.value(0).Text));
  QVERIFY(w->StatusMemo->toPlainText().contains("Capture file slow.vcd: not opened, cancelled"));
  // The device's capture that came meanwhile is the one shown; no file was.
  QCOMPARE(View(w).Source(), TCaptureView::TSource::Device);
  QCOMPARE(Analyser->GetSampleCount(), 60);
  QVERIFY(View(w).Picture() != before);
  QVERIFY(!w->CaptureSourcePanel);
  // The next open reads again.
  QVERIFY(View(w).OpenCapture(WriteFile(dir, "whole.vcd", Vcd(80, 1000))));
  QCOMPARE(Analyser->GetSampleCount(), 80);
}

void OpenedCaptureTest::aFileOfOneSampleIsShownAndSaidSo() {
  QTemporaryDir dir;
  // Time never advances: every change is of sample 0.
  const QByteArray start = Vcd(1, 1000);
  const QByteArray text = start.left(start.lastIndexOf('#')) + QByteArray("0!\n1!\n").repeated(500) + "#0\n";
  const QString path = WriteFile(dir, "one.vcd", text);
  TestWindow w;
  QVERIFY(View(w).OpenCapture(path));
  QCOMPARE(Analyser->GetSampleCount(), 1);
  QVERIFY2(w->StatusMemo->toPlainText().contains("Capture file one.vcd: one sample only"),
           qPrintable(w->StatusMemo->toPlainText()));
}

QTEST_MAIN(OpenedCaptureTest)
#include "tst_openedcapture.moc"
