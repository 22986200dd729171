// A capture file the user opened: it stays on screen while the device's captures come in
// (counted in a status panel of its own) until a send button asks the device again, and
// TIME/DIV and the scroll position follow the file. Against the device simulator on a pty.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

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

QTEST_MAIN(OpenedCaptureTest)
#include "tst_openedcapture.moc"
