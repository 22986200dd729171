// The main window as a keyboard user, a screen reader and a reader of the status bar meet
// it: the tab order, the radio groups' keys, the components' names, the accessible names,
// the labels' buddies, the tool tips and the status bar's panels.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "app/HistoryControl.h"
#include "app/MainUnit.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TabWalk.h"

namespace {

bool Activate(TestWindow& w) {
  w->activateWindow();
  return QTest::qWaitForWindowActive(w.Get());
}

// A list's spoken name on Linux is its current item (its label comes as a relation), so
// for lists the name set is checked instead.
QString SpokenName(QWidget* widget) {
  if (qobject_cast<QComboBox*>(widget)) return widget->accessibleName();
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face ? face->text(QAccessible::Name) : QString();
}

// The settings dialog is a child of the main window, with names of its own.
bool InDialog(const QObject* object) {
  for (; object; object = object->parent())
    if (object->objectName() == "CPortSettingsForm") return true;
  return false;
}

// What a label with this panel's font, frame and text asks for to show it whole.
int TextExtent(const QLabel* panel) {
  QLabel probe(panel->text());
  probe.setFont(panel->font());
  probe.setFrameStyle(panel->frameStyle());
  return probe.sizeHint().width();
}

}  // namespace

class MainAccessTest final : public QObject {
  Q_OBJECT

 private slots:
  void spiTabOrder_data();
  void spiTabOrder();
  void radioGroupArrowsRunTheClickHandler();
  void triggerButtonsAreOneTabStop();
  void componentsCarryTheirNames();
  void controlsWithoutCaptionHaveAccessibleNames();
  void upDownArrowsAreNamed();
  void labelsAreBuddies();
  void toolTipsOnlyWhereNoneWasGiven();
  void lampToolTipFollowsThePort();
  void statusPanelsShowTheirTextWhole_data();
  void statusPanelsShowTheirTextWhole();
};

// Tab on the SPI tab meets the controls in the layout's order, each radio group once at
// its checked item, the byte count's up-down too.
void MainAccessTest::spiTabOrder_data() {
  QTest::addColumn<int>("item");
  QTest::addColumn<QStringList>("expected");
  const auto order = [](const char* pol, const char* ph, const char* mode, const char* bits) {
    return QStringList{QString("SPIClkPolRG/") + pol, QString("SPIClkPhRG/") + ph, "SPIClkRateCB",
                       "SPIBytesCountEdit", "SPIBytesCountUpDown", QString("SPIModeRG/") + mode,
                       "SPITransferButton", "SPISetButton", "SPIClearTXButton", "SPIClearRXButton", "SPIRXAsHexCB",
                       "SPITransferContinuouslyCB", QString("SPIBitModeRG/") + bits, "ShowReceivedDataCB"};
  };
  QTest::newRow("first items") << 0 << order("Active Low", "First Edge", "Master", "MSB First");
  QTest::newRow("second items") << 1 << order("Active High", "Second Edge", "Slave", "LSB First");
}

void MainAccessTest::spiTabOrder() {
  QFETCH(int, item);
  QFETCH(QStringList, expected);
  TestWindow w;
  w->MainPageControl->setCurrentIndex(1);
  QVERIFY(Activate(w));
  for (TRadioGroup* group : {w->SPIModeRG, w->SPIClkPolRG, w->SPIClkPhRG, w->SPIBitModeRG}) group->SetItemIndex(item);
  QCOMPARE(NamesOf(TabWalk(w->SPICommunicatorCB, int(expected.size()))), expected);
}

void MainAccessTest::radioGroupArrowsRunTheClickHandler() {
  TestWindow w;
  w->MainPageControl->setCurrentIndex(1);
  QVERIFY(Activate(w));
  w->SpiParamsDirty = false;
  w->SPIModeRG->Button(0)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(w->SPIModeRG->Button(0), Qt::Key_Down);
  QCOMPARE(w->SPIModeRG->ItemIndex(), 1);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->SPIModeRG->Button(1)));
  QVERIFY(w->SpiParamsDirty);
}

// The trigger's three buttons behave as one group: one tab stop, arrows within.
void MainAccessTest::triggerButtonsAreOneTabStop() {
  TestWindow w;
  QVERIFY(Activate(w));
  QCOMPARE(NamesOf(TabWalk(w->TriggerChannelEdit, 2)), QStringList({"NoTriggerringRB", "Button1"}));
  w->NoTriggerringRB->setFocus(Qt::TabFocusReason);
  QTest::keyClick(w->NoTriggerringRB, Qt::Key_Up);
  QVERIFY(w->FallingEdgeRB->isChecked());
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->FallingEdgeRB));
  QTest::keyClick(w->FallingEdgeRB, Qt::Key_Up);
  QVERIFY(w->RisingEdgeRB->isChecked());
  QCOMPARE(NamesOf(TabWalk(w->TriggerChannelEdit, 2)), QStringList({"RisingEdgeRB", "Button1"}));
}

// Each component is found by its name, and by nothing else's.
void MainAccessTest::componentsCarryTheirNames() {
  TestWindow w;
  QCOMPARE(w->objectName(), QString("MainForm"));
  const std::pair<const char*, QObject*> components[] = {
      {"ToolBar1", w->ToolBar1}, {"ToolButton1", w->ToolButton1}, {"ConnectTB", w->ConnectTB},
      {"MainStatusBar", w->MainStatusBar}, {"MainPageControl", w->MainPageControl},
      {"LogicAnalyserTabSheet", w->LogicAnalyserTabSheet}, {"CapturePanel", w->CapturePanel},
      {"ScreenImage", w->ScreenImage}, {"AnalyzeScrollBar", w->AnalyzeScrollBar}, {"ControlPanel", w->ControlPanel},
      {"SPILoggerTabSheet", w->SPILoggerTabSheet}, {"MainMenu", w->menuBar()}, {"RefreschTimer", w->RefreschTimer},
      {"MainTimer", w->MainTimer}, {"SPIResendTimer", w->SPIResendTimer}, {"LogicAnalyzerCB", w->LogicAnalyzerCB},
      {"Label1", w->Label1}, {"ChannelsEdit", w->ChannelsEdit}, {"ChannelsUpDown", w->ChannelsUpDown},
      {"ZoomOutSB", w->ZoomOutSB}, {"ZoomInSB", w->ZoomInSB}, {"GroupBox1", w->GroupBox1}, {"Label2", w->Label2},
      {"TriggerChannelEdit", w->TriggerChannelEdit}, {"TriggerChannelUD", w->TriggerChannelUD},
      {"RisingEdgeRB", w->RisingEdgeRB}, {"FallingEdgeRB", w->FallingEdgeRB}, {"NoTriggerringRB", w->NoTriggerringRB},
      {"Button1", w->Button1}, {"RepeatCB", w->RepeatCB}, {"GroupBox2", w->GroupBox2}, {"Label3", w->Label3},
      {"SampleTimeEdit", w->SampleTimeEdit}, {"STimeUD", w->STimeUD}, {"SetTimerButton", w->SetTimerButton},
      {"SampleTimeTrkB", w->SampleTimeTrkB}, {"Label4", w->Label4}, {"SampleBufferEdit", w->SampleBufferEdit},
      {"SampleBufferUD", w->SampleBufferUD}, {"SetBufferButton", w->SetBufferButton}, {"Button2", w->Button2},
      {"Label5", w->Label5}, {"TimeDivEdit", w->TimeDivEdit}, {"StatusMemo", w->StatusMemo},
      {"SPIControlPanel", w->SPIControlPanel}, {"Splitter1", w->Splitter1}, {"Panel2", w->Panel2},
      {"Panel1", w->Panel1}, {"SPICommunicatorCB", w->SPICommunicatorCB}, {"SPIModeRG", w->SPIModeRG},
      {"SPIClkPolRG", w->SPIClkPolRG}, {"SPIClkPhRG", w->SPIClkPhRG}, {"SPIBitModeRG", w->SPIBitModeRG},
      {"Label8", w->Label8}, {"Label9", w->Label9}, {"SPIClkRateCB", w->SPIClkRateCB}, {"Label10", w->Label10},
      {"SPIBytesCountEdit", w->SPIBytesCountEdit}, {"SPIBytesCountUpDown", w->SPIBytesCountUpDown},
      {"SPISetButton", w->SPISetButton}, {"SPITransferContinuouslyCB", w->SPITransferContinuouslyCB},
      {"SPITransferButton", w->SPITransferButton}, {"SPIRXAsHexCB", w->SPIRXAsHexCB},
      {"ShowReceivedDataCB", w->ShowReceivedDataCB}, {"SPIClearTXButton", w->SPIClearTXButton},
      {"SPIClearRXButton", w->SPIClearRXButton}, {"Label7", w->Label7}, {"SPITransferMemo", w->SPITransferMemo},
      {"Label6", w->Label6}, {"SPIReceiveMemo", w->SPIReceiveMemo}, {"File1", w->File1->menuAction()},
      {"Open1", w->Open1}, {"Save1", w->Save1}, {"N1", w->N1}, {"Exit1", w->Exit1},
      {"Settings1", w->Settings1->menuAction()}, {"Commport1", w->Commport1},
      {"LogicAnalizatorMI", w->LogicAnalizatorMI}, {"SPICommunicatorMI", w->SPICommunicatorMI},
      {"About1", w->About1->menuAction()}, {"About2", w->About2},
  };
  for (const auto& [name, component] : components) {
    QList<QObject*> found = w->findChildren<QObject*>(QString::fromLatin1(name));
    found.removeIf(InDialog);
    QVERIFY2(found.size() == 1 && found[0] == component, name);
  }
}

// Every component that takes input or shows data but has no caption of its own has a
// name a screen reader speaks, and no two share one.
void MainAccessTest::controlsWithoutCaptionHaveAccessibleNames() {
  TestWindow w;
  const std::pair<QWidget*, const char*> named[] = {
      {w->ChannelsEdit, "Channels"},
      {w->ChannelsUpDown, "Channels up-down"},
      {w->TriggerChannelEdit, "Trigger channel"},
      {w->TriggerChannelUD, "Trigger channel up-down"},
      {w->SampleTimeEdit, "Sample time"},
      {w->STimeUD, "Sample time up-down"},
      {w->SampleTimeTrkB, "Sample time track bar"},
      {w->SampleBufferEdit, "Samples"},
      {w->SampleBufferUD, "Samples up-down"},
      {w->TimeDivEdit, "Time per division"},
      {w->StatusMemo, "Status log"},
      {w->ScreenImage, "Capture view"},
      {w->CaptureHistoryControl->OlderButton, "Older capture"},
      {w->CaptureHistoryControl->NewerButton, "Newer capture"},
      {w->CaptureHistoryControl->LiveButton, "Newest capture, live"},
      {w->CaptureHistoryControl->StopRepeatButton, "Stop repeat"},
      {w->AnalyzeScrollBar, "Capture scroll bar"},
      {w->ConnectTB, "Connect"},
      {w->ZoomOutSB, "Zoom out"},
      {w->ZoomInSB, "Zoom in"},
      {w->SPIClkRateCB, "Clock rate divider"},
      {w->SPIBytesCountEdit, "Bytes count"},
      {w->SPIBytesCountUpDown, "Bytes count up-down"},
      {w->SPITransferMemo, "Data to transfer"},
      {w->SPIReceiveMemo, "Received data"},
  };
  for (const auto& [widget, name] : named) QCOMPARE(SpokenName(widget), QString::fromLatin1(name));

  // Whatever is added later: a named component without a caption needs a spoken name.
  QStringList spoken;
  for (QWidget* widget : w->findChildren<QWidget*>()) {
    // Qt names the parts of its own widgets too (the tab bar's scroll arrows).
    if (widget->objectName().isEmpty() || widget->objectName().startsWith("qt_") || InDialog(widget) ||
        qobject_cast<QTabBar*>(widget->parentWidget()))
      continue;
    const bool uncaptioned = qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                             qobject_cast<TUpDown*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
                             qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QToolButton*>(widget) ||
                             qobject_cast<TScreenImage*>(widget);
    if (!uncaptioned) continue;
    QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
    QVERIFY2(!spoken.contains(widget->accessibleName()), qPrintable(widget->accessibleName()));
    spoken << widget->accessibleName();
  }
  QCOMPARE(spoken.size(), int(std::size(named)));
}

// Each up-down's two arrows are buttons of their own to a screen reader, which would say
// only "button" for each.
void MainAccessTest::upDownArrowsAreNamed() {
  TestWindow w;
  const std::pair<TUpDown*, const char*> upDowns[] = {
      {w->ChannelsUpDown, "Channels"}, {w->TriggerChannelUD, "Trigger channel"}, {w->STimeUD, "Sample time"},
      {w->SampleBufferUD, "Samples"},  {w->SPIBytesCountUpDown, "Bytes count"},
  };
  for (const auto& [upDown, subject] : upDowns) {
    const QString name = QString::fromLatin1(subject);
    QCOMPARE(SpokenName(upDown->UpButton()), name + " up");
    QCOMPARE(SpokenName(upDown->DownButton()), name + " down");
  }
}

void MainAccessTest::labelsAreBuddies() {
  TestWindow w;
  const std::pair<QLabel*, QWidget*> buddies[] = {
      {w->Label1, w->ChannelsEdit},      {w->Label2, w->TriggerChannelEdit}, {w->Label3, w->SampleTimeEdit},
      {w->Label4, w->SampleBufferEdit},  {w->Label5, w->TimeDivEdit},        {w->Label8, w->SPIClkRateCB},
      {w->Label9, w->SPIClkRateCB},      {w->Label10, w->SPIBytesCountEdit}, {w->Label7, w->SPITransferMemo},
      {w->Label6, w->SPIReceiveMemo},
  };
  for (const auto& [label, buddy] : buddies) QVERIFY2(label->buddy() == buddy, qPrintable(label->objectName()));
  // The captions keep their text: no mnemonic was added.
  QCOMPARE(w->Label5->text(), QString("TIME / DIV"));
}

void MainAccessTest::toolTipsOnlyWhereNoneWasGiven() {
  TestWindow w;
  QStringList tipped;
  for (QWidget* widget : w->findChildren<QWidget*>())
    if (!widget->toolTip().isEmpty() && !InDialog(widget)) tipped << widget->objectName() + "=" + widget->toolTip();
  tipped.sort();
  QCOMPARE(tipped, QStringList({"ConnectTB=Open the port", "HistoryLiveTB=The newest capture, following the device (End)",
                                "HistoryNewerTB=Newer capture (Page Down)", "HistoryOlderTB=Older capture (Page Up)",
                                "StopRepeatTB=Uncheck Repeat triggering and send Set", "TimeDivEdit=Time/Div",
                                "ZoomInSB=Zoom in", "ZoomOutSB=Zoom out"}));
}

void MainAccessTest::lampToolTipFollowsThePort() {
  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w("[Ports]\nCOM1=" + line.SlavePath().toUtf8() + "\n");
  w.Tick();
  QCOMPARE(w->ConnectTB->toolTip(), QString("Open the port"));
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  w.Tick();
  QCOMPARE(w->ConnectTB->ImageIndex(), 2);
  QCOMPARE(w->ConnectTB->toolTip(), QString("Close the port"));
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  w.Tick();
  QCOMPARE(w->ConnectTB->ImageIndex(), 0);
  QCOMPARE(w->ConnectTB->toolTip(), QString("Open the port"));
}

// Each panel is as wide as the layout gives it or as its text needs, whichever is more,
// and the three keep their order, in the window's font and in a larger one.
void MainAccessTest::statusPanelsShowTheirTextWhole_data() {
  QTest::addColumn<int>("pixels");  // the window font's size; 0 keeps the window's own
  QTest::addColumn<bool>("open");
  QTest::newRow("window font, port closed") << 0 << false;
  QTest::newRow("window font, port opened") << 0 << true;
  QTest::newRow("large font, port opened") << 22 << true;
}

void MainAccessTest::statusPanelsShowTheirTextWhole() {
  QFETCH(int, pixels);
  QFETCH(bool, open);
  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w("[Ports]\nCOM1=" + line.SlavePath().toUtf8() + "\n");
  if (pixels > 0) {
    QFont face = w->font();
    face.setPixelSize(pixels);
    w->setFont(face);
  }
  if (open) QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  w.Tick();
  QCOMPARE(w->StatusPanels[0]->text(), QString(open ? "Com port 1 opened" : "Com port 1 closed"));
  QCOMPARE(w->StatusPanels[1]->text(), QString("Triggered"));
  QApplication::processEvents();
  const int widths[3] = {100, 100, 50};
  for (int i = 0; i < 3; ++i) {
    QLabel* panel = w->StatusPanels[i];
    QCOMPARE(panel->width(), std::max(widths[i], TextExtent(panel)));
    if (i > 0) QVERIFY(w->StatusPanels[i - 1]->geometry().right() < panel->x());
  }
  // The window's own font shows the short texts at the layout's widths.
  if (pixels == 0) QCOMPARE(w->StatusPanels[1]->width(), 100);
}

QTEST_MAIN(MainAccessTest)
#include "tst_mainaccess.moc"
