// Stepping through the kept captures as a user does: the control beside the readout, the
// view's keys and its context menu, and "Stop repeat", whose bytes on a real pty are those
// of unchecking "Repeat triggering" and pressing "Set".
#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "app/HistoryControl.h"
#include "tests/app/CaptureTestSupport.h"
#include "tests/app/HistorySupport.h"

namespace {

THistoryControl& Control(TestWindow& w) { return *w->CaptureHistoryControl; }

QString Stamp(int k, TestWindow& w) {
  const auto arrived = View(w).History().At(k).Arrived;
  const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(arrived.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms).toString("HH:mm:ss.zzz");
}

std::optional<int> Shown(TestWindow& w) { return View(w).ShownHistoryIndex(); }

}  // namespace

class HistoryControlTest final : public QObject {
  Q_OBJECT

 private slots:
  void theControlSaysWhereTheCaptureStands();
  void keysStepOnlyWhileTheViewHasTheFocus();
  void theContextMenuSteps();
  void stopRepeatSendsWhatUncheckingAndSetSend();
  void stopRepeatKeepsWhatIsHeld();
};

void HistoryControlTest::theControlSaysWhereTheCaptureStands() {
  TestWindow w;
  // Nothing kept: the panel is as it always was.
  QVERIFY(!Control(w).isVisible());
  for (int n = 1; n <= 3; ++n) LoadCapture(w, Nth(n));
  QVERIFY(Control(w).isVisible());
  QCOMPARE(Control(w).parentWidget(), static_cast<QWidget*>(w->CapturePanel));
  QCOMPARE(Control(w).geometry().top(), w->CaptureReadoutBar->geometry().top());
  QCOMPARE(Control(w).height(), w->CaptureReadoutBar->height());
  QCOMPARE(Control(w).Position->text(), "3 / 3, " + Stamp(2, w));
  QVERIFY(Control(w).OlderButton->isEnabled());
  QVERIFY(!Control(w).NewerButton->isEnabled());
  QVERIFY(!Control(w).LiveButton->isEnabled());

  QTest::mouseClick(Control(w).OlderButton, Qt::LeftButton);
  QCOMPARE(Shown(w), std::optional<int>(1));
  QCOMPARE(Control(w).Position->text(), "2 / 3, " + Stamp(1, w));
  QVERIFY(Control(w).NewerButton->isEnabled());
  QVERIFY(Control(w).LiveButton->isEnabled());
  // A capture arriving meanwhile counts, and the position stays with the capture shown.
  LoadCapture(w, Nth(4));
  QCOMPARE(Control(w).Position->text(), "2 / 4, " + Stamp(1, w));
  QTest::mouseClick(Control(w).OlderButton, Qt::LeftButton);
  QCOMPARE(Control(w).Position->text(), "1 / 4, " + Stamp(0, w));
  QVERIFY(!Control(w).OlderButton->isEnabled());
  QTest::mouseClick(Control(w).NewerButton, Qt::LeftButton);
  QCOMPARE(View(w).Capture().Samples, Nth(2));
  QTest::mouseClick(Control(w).LiveButton, Qt::LeftButton);
  QCOMPARE(View(w).ShownState(), State::Live);
  QCOMPARE(View(w).Capture().Samples, Nth(4));
  QCOMPARE(Control(w).Position->text(), "4 / 4, " + Stamp(3, w));

  // A file is no kept capture: no position, no time.
  QCOMPARE(THistoryControl::PositionText(std::nullopt, 4, std::nullopt), QString("- / 4"));
}

void HistoryControlTest::keysStepOnlyWhileTheViewHasTheFocus() {
  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w(PortsSection(line.SlavePath()));
  QVERIFY(QTest::qWaitForWindowExposed(w.Get()));
  Connect(w, line);
  for (int n = 1; n <= 5; ++n) QVERIFY(Arrive(w, line, n, n));

  struct Step {
    Qt::Key Key;
    std::optional<int> Then;
    State ThenState;
  };
  const Step steps[] = {
      {Qt::Key_PageUp, 3, State::History},   {Qt::Key_PageUp, 2, State::History},
      {Qt::Key_PageDown, 3, State::History}, {Qt::Key_Home, 0, State::History},
      {Qt::Key_PageUp, 0, State::History},   {Qt::Key_End, 4, State::Live},
      {Qt::Key_PageDown, 4, State::Live},    {Qt::Key_Home, 0, State::History},
  };
  // Elsewhere the keys are the other controls'.
  w->ChannelsEdit->setFocus();
  QTest::keyClick(w->ChannelsEdit, Qt::Key_PageUp);
  QCOMPARE(Shown(w), std::optional<int>(4));

  // The focus as a click gives it, without the click's marker, so the picture is the
  // renderer's alone.
  w->ScreenImage->setFocus(Qt::MouseFocusReason);
  QTRY_VERIFY(w->ScreenImage->hasFocus());
  for (const Step& step : steps) {
    QTest::keyClick(w->ScreenImage, step.Key);
    QCOMPARE(Shown(w), step.Then);
    QCOMPARE(View(w).ShownState(), step.ThenState);
    QCOMPARE(View(w).Capture().Samples, Nth(*step.Then + 1));
    // Drawn by the refresh timer by itself.
    QTRY_VERIFY(!Analyser->GetNeedsRedraw());
    QCOMPARE(Bitmap(w), RendererAlone(Nth(*step.Then + 1), int(w->ChannelsUpDown->Position()),
                                      Analyser->GetSamplesToShow(), Analyser->GetScrollPos(), Bitmap(w).size()));
  }
  // Stepping sent nothing.
  QCOMPARE(line.Drain(), QByteArray());
}

void HistoryControlTest::theContextMenuSteps() {
  TestWindow w;
  QMenu empty;
  View(w).FillContextMenu(empty);
  const auto entry = [](QMenu& menu, const QString& text) -> QAction* {
    for (QAction* a : menu.actions())
      if (a->text() == text) return a;
    return nullptr;
  };
  // Nothing kept: nothing to step to.
  for (const char* text : {"Older capture", "Newer capture", "Oldest capture", "Newest capture, live"}) {
    QAction* a = entry(empty, text);
    QVERIFY2(a, text);
    QVERIFY2(!a->isEnabled(), text);
  }
  for (int n = 1; n <= 3; ++n) LoadCapture(w, Nth(n));
  QMenu menu;
  View(w).FillContextMenu(menu);
  QCOMPARE(entry(menu, "Older capture")->shortcut(), QKeySequence(Qt::Key_PageUp));
  QCOMPARE(entry(menu, "Newer capture")->shortcut(), QKeySequence(Qt::Key_PageDown));
  QCOMPARE(entry(menu, "Oldest capture")->shortcut(), QKeySequence(Qt::Key_Home));
  QCOMPARE(entry(menu, "Newest capture, live")->shortcut(), QKeySequence(Qt::Key_End));
  entry(menu, "Oldest capture")->trigger();
  QCOMPARE(Shown(w), std::optional<int>(0));
  entry(menu, "Newer capture")->trigger();
  QCOMPARE(Shown(w), std::optional<int>(1));
  entry(menu, "Newest capture, live")->trigger();
  QCOMPARE(Shown(w), std::optional<int>(2));
  QCOMPARE(View(w).ShownState(), State::Live);
}

void HistoryControlTest::stopRepeatSendsWhatUncheckingAndSetSend() {
  // The window's usual settings but for a trigger, so the packet has more than zeros.
  const QByteArray settings = "[AnalyzerSettings]\nTriggerChannel=3\nTrigger=1\nTriggerRepeat=1\nTimer=20\n";
  // Three windows on one settings each: "Set" with repeat on, repeat unchecked and "Set",
  // and "Stop repeat".
  QByteArray sent[3];
  QByteArray stored[3];
  for (int way = 0; way < 3; ++way) {
    PtyReader line;
    QVERIFY(line.Ok());
    TestWindow w(PortsSection(line.SlavePath()) + settings);
    Connect(w, line);
    QVERIFY(w->RepeatCB->isChecked());
    LoadCapture(w, Nth(1));  // the control shows once a capture is kept
    if (way == 1) w->RepeatCB->setChecked(false);
    if (way < 2) {
      QTest::mouseClick(w->Button1, Qt::LeftButton);
    } else {
      QVERIFY(Control(w).StopRepeatButton->isEnabled());
      QTest::mouseClick(Control(w).StopRepeatButton, Qt::LeftButton);
    }
    sent[way] = line.Read(11);
    QCOMPARE(line.Drain(), QByteArray());
    QCOMPARE(w->RepeatCB->isChecked(), way == 0);
    // All but the line's own path.
    stored[way] = w.IniText().mid(w.IniText().indexOf("[AnalyzerSettings]"));
    if (way > 0) {
      // Nothing left to stop.
      QVERIFY(!Control(w).StopRepeatButton->isEnabled());
      QMenu menu;
      View(w).FillContextMenu(menu);
      QVERIFY(menu.actions().contains(View(w).StopRepeatAction));
      QVERIFY(!View(w).StopRepeatAction->isEnabled());
    }
  }
  QCOMPARE(sent[0].size(), 11);
  QCOMPARE(sent[2], sent[1]);
  QVERIFY(sent[2] != sent[0]);
  QCOMPARE(stored[2], stored[1]);
  QVERIFY(stored[2].contains("TriggerRepeat=0"));
}

void HistoryControlTest::stopRepeatKeepsWhatIsHeld() {
  Devsim device({"--repeat-interval", "20"});
  QVERIFY2(device.Ok(), "wavebrook-devsim did not start");
  TestWindow w(PortsSection(device.LinePath()));
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTRY_COMPARE(w->StatusPanels[0]->text(), QString("Com port 1 opened"));
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(View(w).History().Size() >= 3, 10000);
  View(w).StepHistory(-2);
  const std::vector<uint8_t> held = View(w).Capture().Samples;
  const uint64_t heldNumber = View(w).History().At(*Shown(w)).Number;

  View(w).StopRepeatAction->trigger();
  QVERIFY(!w->RepeatCB->isChecked());
  // The repeats stop: after the last ones in flight nothing more comes, where at 20 ms
  // apart a second without one would not be.
  bool stopped = false;
  for (int waited = 0; !stopped && waited < 20; ++waited) {
    const uint64_t before = View(w).History().Added();
    QTest::qWait(1000);
    stopped = View(w).History().Added() == before;
  }
  QVERIFY(stopped);
  QCOMPARE(View(w).ShownState(), State::History);
  QCOMPARE(View(w).Capture().Samples, held);
  QCOMPARE(View(w).History().At(*Shown(w)).Number, heldNumber);
}

QTEST_MAIN(HistoryControlTest)
#include "tst_historycontrol.moc"
