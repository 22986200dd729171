// The capture view keeps the device's last captures: which ones it keeps, an older one held
// on screen while new ones arrive over a real pty, the count of those not seen, and the
// ways back to following the device.
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/CaptureView.h"
#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CaptureTestSupport.h"
#include "tests/app/HistorySupport.h"


class CaptureHistoryTest final : public QObject {
  Q_OBJECT

 private slots:
  void keepsTheDeviceCapturesOnly();
  void anOlderCaptureStaysWhileNewOnesArrive();
  void endAndTheSendButtonsFollowTheDeviceAgain_data();
  void endAndTheSendButtonsFollowTheDeviceAgain();
  void aShownCaptureDroppedFromTheHistoryStays();
  void anOlderCaptureKeepsItsOwnTimePerDivision();
  void theDepthComesFromTheSettingsFile_data();
  void theDepthComesFromTheSettingsFile();
};

void CaptureHistoryTest::keepsTheDeviceCapturesOnly() {
  TestWindow w;
  // The start-up pattern is shown but not kept.
  QCOMPARE(View(w).History().Size(), 0);
  QCOMPARE(View(w).ShownState(), State::Live);
  QVERIFY(!View(w).ShownHistoryIndex());
  QSignalSpy changed(&View(w), &TCaptureView::HistoryChanged);

  for (int n = 1; n <= 3; ++n) {
    LoadCapture(w, Nth(n));
    QCOMPARE(View(w).ShownHistoryIndex(), std::optional<int>(n - 1));
  }
  QCOMPARE(changed.count(), 3);
  QCOMPARE(View(w).History().Size(), 3);
  for (int k = 0; k < 3; ++k) {
    const analysis::HistoryEntry& entry = View(w).History().At(k);
    QCOMPARE(entry.Capture.Samples, Nth(k + 1));
    QCOMPARE(entry.Number, uint64_t(k + 1));
    if (k > 0) QVERIFY(entry.Arrived >= View(w).History().At(k - 1).Arrived);
  }
  // Kept with the time base it was armed with: the stored code, assumed.
  QCOMPARE(View(w).History().At(0).Capture.Time.SampleTimeCode, 10);
  QVERIFY(View(w).History().At(0).Capture.Time.Assumed);

  // An empty frame is shown but holds nothing to keep.
  LoadCapture(w, {});
  QCOMPARE(View(w).History().Size(), 3);
  QCOMPARE(Analyser->GetSampleCount(), 0);
  QVERIFY(!View(w).ShownHistoryIndex());

  // Neither is a file the user opens.
  QTemporaryDir dir;
  QFile file(dir.filePath("opened.vcd"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("$timescale 1 us $end\n$scope module logic $end\n$var wire 1 ! a $end\n$upscope $end\n"
             "$enddefinitions $end\n#0\n1!\n#1\n0!\n#2\n1!\n#3\n");
  file.close();
  QVERIFY(View(w).OpenCapture(file.fileName()));
  QCOMPARE(View(w).ShownState(), State::File);
  QCOMPARE(View(w).History().Size(), 3);
  QVERIFY(!View(w).ShownHistoryIndex());
  // The device's captures behind the file are kept, though not shown.
  LoadCapture(w, Nth(4));
  QCOMPARE(View(w).History().Size(), 4);
  QCOMPARE(View(w).UnseenCaptures(), 1);
  QCOMPARE(View(w).Capture().Count(), 3);
}

void CaptureHistoryTest::anOlderCaptureStaysWhileNewOnesArrive() {
  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w(PortsSection(line.SlavePath()));
  Connect(w, line);
  for (int n = 1; n <= 3; ++n) QVERIFY(Arrive(w, line, n, n));
  w->RefreschTimerTimer();
  QCOMPARE(ModelSamples(), Nth(3));
  w->Button1Click();  // arms the device: the state shown is "Armed" until a capture comes
  QCOMPARE(line.Read(11).size(), 11);
  QCOMPARE(Analyser->GetCaptureState(), CaptureArmed);

  QSignalSpy changed(&View(w), &TCaptureView::HistoryChanged);
  View(w).StepHistory(-1);
  QCOMPARE(changed.count(), 1);
  QCOMPARE(View(w).ShownState(), State::History);
  QCOMPARE(View(w).ShownHistoryIndex(), std::optional<int>(1));
  QCOMPARE(View(w).Capture().Samples, Nth(2));
  QCOMPARE(ModelSamples(), Nth(2));
  // Looking back neither arms nor triggers the device.
  QCOMPARE(Analyser->GetCaptureState(), CaptureArmed);
  QCOMPARE(SourcePanel(w), QString("History: 2 / 3"));

  w->AnalyzeScrollBar->setValue(50);
  w->RefreschTimerTimer();
  QCOMPARE(Analyser->GetScrollPos(), 50);
  QVERIFY(Arrive(w, line, 4, 4));
  QVERIFY(Arrive(w, line, 5, 5));
  w->RefreschTimerTimer();
  // The view does not jump: the same capture at the same place.
  QCOMPARE(View(w).Capture().Samples, Nth(2));
  QCOMPARE(ModelSamples(), Nth(2));
  QCOMPARE(Analyser->GetScrollPos(), 50);
  QCOMPARE(View(w).ShownHistoryIndex(), std::optional<int>(1));
  QCOMPARE(View(w).UnseenCaptures(), 2);
  QCOMPARE(SourcePanel(w), QString("History: 2 / 5, 2 device captures not shown"));
  QCOMPARE(Analyser->GetCaptureState(), CaptureTriggered);
  QCOMPARE(changed.count(), 3);

  // Stepping on over the newer ones sees them; it does not follow the device again.
  View(w).StepHistory(2);
  QCOMPARE(View(w).Capture().Samples, Nth(4));
  QCOMPARE(View(w).UnseenCaptures(), 1);
  QCOMPARE(SourcePanel(w), QString("History: 4 / 5, 1 device capture not shown"));
  View(w).StepHistory(5);
  QCOMPARE(View(w).Capture().Samples, Nth(5));
  QCOMPARE(View(w).UnseenCaptures(), 0);
  QCOMPARE(View(w).ShownState(), State::History);
  View(w).StepHistory(-100);
  QCOMPARE(View(w).Capture().Samples, Nth(1));

  // None of it went on the line.
  QCOMPARE(line.Drain(), QByteArray());
}

void CaptureHistoryTest::endAndTheSendButtonsFollowTheDeviceAgain_data() {
  QTest::addColumn<QString>("way");
  QTest::addColumn<bool>("newestAtOnce");  // else at the device's next capture
  QTest::newRow("End") << "End" << true;
  QTest::newRow("Set") << "Button1" << false;
  QTest::newRow("Set Timer") << "SetTimerButton" << false;
  QTest::newRow("Set Samples") << "SetBufferButton" << false;
  QTest::newRow("Set All") << "Button2" << false;
}

void CaptureHistoryTest::endAndTheSendButtonsFollowTheDeviceAgain() {
  QFETCH(QString, way);
  QFETCH(bool, newestAtOnce);
  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w(PortsSection(line.SlavePath()));
  Connect(w, line);
  for (int n = 1; n <= 3; ++n) QVERIFY(Arrive(w, line, n, n));
  View(w).ShowHistory(0);
  QVERIFY(Arrive(w, line, 4, 4));
  QCOMPARE(View(w).Capture().Samples, Nth(1));

  if (way == "End") {
    View(w).ShowLive();
    QCOMPARE(line.Drain(), QByteArray());
  } else {
    auto* button = w->findChild<QPushButton*>(way);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(line.Read(11).size(), 11);
  }
  QCOMPARE(View(w).ShownState(), State::Live);
  QCOMPARE(View(w).UnseenCaptures(), 0);
  QCOMPARE(SourcePanel(w), QString());
  QCOMPARE(View(w).Capture().Samples, newestAtOnce ? Nth(4) : Nth(1));
  QVERIFY(Arrive(w, line, 5, 5));
  QCOMPARE(View(w).Capture().Samples, Nth(5));
  QCOMPARE(View(w).ShownHistoryIndex(), std::optional<int>(4));
}

void CaptureHistoryTest::aShownCaptureDroppedFromTheHistoryStays() {
  TestWindow w;
  View(w).SetHistoryDepth(3);
  for (int n = 1; n <= 5; ++n) LoadCapture(w, Nth(n));
  QCOMPARE(View(w).History().Size(), 3);
  QCOMPARE(View(w).History().At(0).Number, uint64_t(3));
  QCOMPARE(View(w).History().At(0).Capture.Samples, Nth(3));

  View(w).ShowHistory(0);
  LoadCapture(w, Nth(6));
  // Capture 3 has dropped out; it stays on screen, and the next step is the oldest kept.
  QCOMPARE(View(w).Capture().Samples, Nth(3));
  QVERIFY(!View(w).ShownHistoryIndex());
  QCOMPARE(View(w).ShownState(), State::History);
  QCOMPARE(SourcePanel(w), QString("History: no longer kept, 1 device capture not shown"));
  View(w).StepHistory(1);
  QCOMPARE(View(w).Capture().Samples, Nth(4));
  QCOMPARE(View(w).ShownHistoryIndex(), std::optional<int>(0));
}

void CaptureHistoryTest::anOlderCaptureKeepsItsOwnTimePerDivision() {
  TestWindow w("[AnalyzerSettings]\nTimer=10\n");
  const auto timeDiv = [](float seconds) {
    return TMainForm::TimePerDivisionText(double(Analyser->GetGridPitch()) / Analyser->GetPixelsPerSample(), seconds);
  };
  LoadCapture(w, Nth(1));
  QCOMPARE(View(w).Capture().Time.SampleTimeCode, 10);
  // 20 us stored from now on (the port is closed: the store's code stands).
  w->SampleTimeTrkB->setValue(20);
  w->SetTimerButtonClick();
  LoadCapture(w, Nth(2));
  QCOMPARE(View(w).Capture().Time.SampleTimeCode, 20);
  QCOMPARE(w->TimeDivEdit->text(), timeDiv(20e-6f));

  View(w).ShowHistory(0);
  w->RefreschTimerTimer();
  QCOMPARE(w->TimeDivEdit->text(), timeDiv(10e-6f));
  View(w).ShowLive();
  w->RefreschTimerTimer();
  QCOMPARE(w->TimeDivEdit->text(), timeDiv(20e-6f));
}

void CaptureHistoryTest::theDepthComesFromTheSettingsFile_data() {
  QTest::addColumn<QByteArray>("ini");
  QTest::addColumn<int>("depth");
  QTest::addColumn<QString>("said");
  QTest::newRow("none") << QByteArray() << 100 << QString();
  QTest::newRow("3") << QByteArray("[History]\nDepth=3\n") << 3 << QString();
  QTest::newRow("too deep") << QByteArray("[History]\nDepth=5000\n") << 100
                            << "History: Depth \"5000\" ignored: a whole number from 1 to 1000; 100 kept";
}

void CaptureHistoryTest::theDepthComesFromTheSettingsFile() {
  QFETCH(QByteArray, ini);
  QFETCH(int, depth);
  QFETCH(QString, said);
  TestWindow w(ini);
  QCOMPARE(View(w).History().Depth(), depth);
  for (int n = 1; n <= depth + 2; ++n) LoadCapture(w, Nth(n % 200));
  QCOMPARE(View(w).History().Size(), depth);
  QCOMPARE(View(w).History().At(depth - 1).Capture.Samples, Nth((depth + 2) % 200));
  const QString log = w->StatusMemo->toPlainText();
  if (said.isEmpty())
    QVERIFY2(!log.contains("History:"), qPrintable(log));
  else
    QVERIFY2(log.contains(said), qPrintable(log));
  // Only read: the file keeps what it had.
  QCOMPARE(w.IniText().contains("[History]"), !ini.isEmpty());
}

QTEST_MAIN(CaptureHistoryTest)
#include "tst_capturehistory.moc"
