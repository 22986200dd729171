// The refresh tick sleeps while it has nothing to do and wakes for whatever gives it work:
// a redraw asked for, a capture state, a sample time or zoom that changes TIME/DIV, bytes
// queued for the SPI memo, a frame from the device. Real widgets on offscreen, a real INI
// file in a temporary folder and a pty for the device.
#include <QCheckBox>
#include <QToolButton>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <functional>

#include <unistd.h>

#include "app/MainUnit.h"
#include "app/RefreshTick.h"
#include "app/SpiReceiveMemo.h"
#include "capture/Analyserunit.h"
#include "link/CommThreadUnit.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Runs the event loop as the program does, waiting when there is nothing to do (QTest's
// own waits never block, so they would never let the tick sleep), until done() or the
// time-out.
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  QEventLoop loop;
  QTimer look;
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  look.start();
  if (!done()) loop.exec();
  return done();
}

bool Asleep(const TestWindow& w) { return w->RefreshTick->Asleep() && !w->RefreschTimer->isActive(); }

}  // namespace

class RefreshTickTest final : public QObject {
  Q_OBJECT

 private slots:
  void sleepsWhenIdleAndWakesForWork_data();
  void sleepsWhenIdleAndWakesForWork();
  void aFrameFromTheDeviceWakesIt();
  void aTimerStoppedByOthersStaysStopped();
};

void RefreshTickTest::sleepsWhenIdleAndWakesForWork_data() {
  QTest::addColumn<int>("work");
  QTest::newRow("a redraw asked for") << 0;
  QTest::newRow("the capture state") << 1;
  QTest::newRow("the sample time (TIME/DIV)") << 2;
  QTest::newRow("the zoom (TIME/DIV)") << 3;
  QTest::newRow("bytes queued for the SPI memo") << 4;
  QTest::newRow("TIME/DIV typed over") << 5;
}

void RefreshTickTest::sleepsWhenIdleAndWakesForWork() {
  QFETCH(int, work);
  TestWindow w;
  QVERIFY(RunLoopUntil([&] { return Asleep(w); }));
  QVERIFY(!Analyser->GetNeedsRedraw());
  const QString timeDiv = w->TimeDivEdit->text();
  std::function<bool()> shown;
  switch (work) {
    case 0:
      Analyser->SetNeedsRedraw(true);
      shown = [] { return !Analyser->GetNeedsRedraw(); };
      break;
    case 1:
      Analyser->SetCaptureState(CaptureArmed);
      shown = [&] { return w->StatusPanels[1]->text() == "Armed"; };
      break;
    case 2:
      // The track bar stores the seconds; only the tick shows them in TIME/DIV.
      w->SampleTimeTrkB->setValue(w->SampleTimeTrkB->value() + 20);
      shown = [&] { return w->TimeDivEdit->text() != timeDiv; };
      break;
    case 3:
      QTest::mouseClick(w->ZoomInSB, Qt::LeftButton);
      shown = [&] { return w->TimeDivEdit->text() != timeDiv; };
      break;
    case 4: {
      const uint8_t bytes[] = {0x41, 0x42};
      w->SPIReceiveMemo->QueueBytes(bytes, 2, TSpiReceiveMemo::Format::Characters);
      shown = [&] { return w->SPIReceiveMemo->toPlainText().contains("AB"); };
      break;
    }
    default:
      w->TimeDivEdit->setText("typed");
      shown = [&] { return w->TimeDivEdit->text() == timeDiv; };
      break;
  }
  QVERIFY(RunLoopUntil(shown));
  // And back to sleep once it is shown.
  QVERIFY(RunLoopUntil([&] { return Asleep(w); }));
}

void RefreshTickTest::aFrameFromTheDeviceWakesIt() {
  PtyReader pty;
  QVERIFY(pty.Ok());
  TestWindow w(PortsSection(pty.SlavePath()));
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QVERIFY(Communication->IsPortOpen());
  QVERIFY(w->LogicAnalyzerCB->isChecked());
  QVERIFY(RunLoopUntil([&] { return Asleep(w); }));
  const uint8_t frame[] = {0xAA, 0xEF, 0xAA, 0x55, 0x01, 0x03, 0x00, 0x01, 0x02, 0x03};
  QCOMPARE(::write(pty.Fd(), frame, sizeof frame), ssize_t(sizeof frame));
  QVERIFY(RunLoopUntil([&] { return Analyser->GetSampleCount() == 3 && !Analyser->GetNeedsRedraw(); }));
  QCOMPARE(w->StatusPanels[1]->text(), QString("Triggered"));
}

void RefreshTickTest::aTimerStoppedByOthersStaysStopped() {
  TestWindow w;
  w->RefreschTimer->stop();
  Analyser->SetNeedsRedraw(true);
  RunLoopUntil([] { return false; }, 300);
  QVERIFY(!w->RefreschTimer->isActive());
  QVERIFY(Analyser->GetNeedsRedraw());
}

QTEST_MAIN(RefreshTickTest)
#include "tst_refreshtick.moc"
