// The main window without a port: its layout, how its controls run their handlers, the
// mapping to the settings store (a real INI file in a temporary folder) and the view
// handlers of the logic analyzer tab.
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
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "platform/IniFile.h"
#include "protocol/SampleTime.h"
#include "forms/QtCanvas.h"
#include "settings/Configunit.h"
#include "tests/app/AppTestSupport.h"

namespace {

int IniInt(const TestWindow& w, const char* section, const char* key) {
  return IniFile(w.IniPath().toStdString()).ReadInteger(section, key, -12345);
}

// The picture the renderer makes of a capture on its own, to compare the window's with.
QImage Reference(const uint8_t* samples, uint16_t count, int channels, int samplesToShow, QSize size) {
  QtCanvas canvas(size.width(), size.height());
  TAnalyser model;
  model.SetImage(&canvas);
  model.SetChannelCount(channels);
  model.SetSamplesToShow(samplesToShow);
  model.LoadSamples(samples, count);
  model.DrawFrame();
  model.DrawTraces();
  return canvas.GetImage().copy();
}

QImage Shown(TestWindow& w) { return w->ScreenImage->Bitmap().GetImage().copy(); }

}  // namespace

class MainWindowTest final : public QObject {
  Q_OBJECT

 private slots:
  void layoutOfTheLogicAnalyzerTab();
  void layoutOfTheSpiTab();
  void menuShowsOnlyItsVisibleEntries();
  void freshWindowBeforeActivation();
  void firstStartWithoutIni();
  void storedValuesComeBackIntoTheControls();
  void outOfRangeStoredValuesShowTheNearest();
  void storedTrigger_data();
  void storedTrigger();
  void upDownWritesItsEditOnlyOnChange();
  void typedNumberBecomesThePosition();
  void arrowsReportChangingBeforeTheMove();
  void radioGroupClicksWhenItsItemChanges();
  void activationRunsTheHandlersOfChangedControlsOnly();
  void sampleTimeArrowsRunOnlyOnClick();
  void sampleTimeArrowsAtBothEnds();
  void sampleTimeText_data();
  void sampleTimeText();
  void timePerDivision_data();
  void timePerDivision();
  void sendButtonsWithThePortClosed_data();
  void sendButtonsWithThePortClosed();
  void transferTextIsLatin1WithCrLf();
  void zoom_data();
  void zoom();
  void scrollRangeRule();
  void loweringTheScrollMaximumMovesThePosition();
  void channelCountRedraws();
  void resizingRedrawsAtOnce();
  void theViewShowsTheWholePicture_data();
  void theViewShowsTheWholePicture();
  void activeCheckBoxesExcludeEachOther();
  void captureFramesFollowTheActiveBox();
  void closingSavesNothing();
  void statusLogKeepsEveryLine();
  void statusLogGivesWayToTimeDiv();
  void statusLogDropsItsOldestLinesPast10000();
};

void MainWindowTest::layoutOfTheLogicAnalyzerTab() {
  TestWindow w;
  QCOMPARE(w->windowTitle(), QString("Logic Analyzer"));
  QCOMPARE(w->MainPageControl->count(), 2);
  QCOMPARE(w->MainPageControl->tabText(0), QString("Logic Analyzer"));
  QCOMPARE(w->MainPageControl->currentIndex(), 0);
  QCOMPARE(w->LogicAnalyzerCB->text(), QString("Logic Analyzer active"));
  QCOMPARE(w->LogicAnalyzerCB->geometry(), QRect(10, 16, 127, 17));
  QCOMPARE(w->GroupBox1->title(), QString("Trigger: "));
  QCOMPARE(w->GroupBox2->title(), QString("Sampling: "));
  QCOMPARE(w->Button1->text(), QString("Set"));
  QCOMPARE(w->Button1->geometry(), QRect(98, 46, 31, 50));
  QCOMPARE(w->SetTimerButton->text(), QString("Set Timer"));
  QCOMPARE(w->SetBufferButton->text(), QString("Set Samples"));
  QCOMPARE(w->Button2->text(), QString("Set All"));
  QCOMPARE(w->Button2->geometry(), QRect(283, 122, 267, 22));
  QCOMPARE(w->RepeatCB->text(), QString("Repeat triggering"));
  QCOMPARE(w->NoTriggerringRB->text(), QString("No Triggering"));
  QCOMPARE(w->Label5->text(), QString("TIME / DIV"));
  QVERIFY(w->TimeDivEdit->isReadOnly());
  QVERIFY(w->SampleTimeEdit->isReadOnly());
  QCOMPARE(w->TimeDivEdit->toolTip(), QString("Time/Div"));
  QCOMPARE(w->ChannelsUpDown->Min(), 1);
  QCOMPARE(w->ChannelsUpDown->Max(), 16);
  QCOMPARE(w->TriggerChannelUD->Max(), 16);
  QCOMPARE(w->SampleBufferUD->Max(), 3000);
  QCOMPARE(w->STimeUD->Min(), 5);
  QCOMPARE(w->STimeUD->Max(), 2010);
  QCOMPARE(w->SampleTimeTrkB->minimum(), 5);
  QCOMPARE(w->SampleTimeTrkB->maximum(), 2010);
  QCOMPARE(w->SampleTimeTrkB->pageStep(), 10);
  QCOMPARE(w->ControlPanel->height(), 155);
  QCOMPARE(w->AnalyzeScrollBar->height(), 16);
  QCOMPARE(w->StatusMemo->width(), 384);
  // The status memo keeps to the panel's right edge.
  QCOMPARE(w->StatusMemo->geometry().right(), w->ControlPanel->width() - 1 - w->ControlPanel->frameWidth());
  QCOMPARE(w->StatusPanels[0]->width(), 100);
  QCOMPARE(w->StatusPanels[1]->width(), 100);
  QCOMPARE(w->StatusPanels[2]->width(), 50);
  QCOMPARE(w->StatusPanels[2]->text(), QString());
  QCOMPARE(w->RefreschTimer->interval(), 10);
  QCOMPARE(w->MainTimer->interval(), 500);
  QCOMPARE(w->SPIResendTimer->interval(), 1);
  QVERIFY(w->RefreschTimer->isActive());
  QVERIFY(w->MainTimer->isActive());
  QVERIFY(!w->SPIResendTimer->isActive());
  QCOMPARE(w->MainImageList.size(), 4);
  for (const QImage& image : w->MainImageList) QCOMPARE(image.size(), QSize(16, 16));
  QCOMPARE(w->ConnectTB->ImageIndex(), 0);
}

void MainWindowTest::layoutOfTheSpiTab() {
  TestWindow w;
  QCOMPARE(w->MainPageControl->tabText(1), QString("SPI Logger"));
  QCOMPARE(w->SPICommunicatorCB->text(), QString("SPI Communicator active"));
  QVERIFY(!w->SPICommunicatorCB->isChecked());
  struct Group {
    TRadioGroup* Box;
    const char* Caption;
    QStringList Items;
  };
  for (const Group& g : {Group{w->SPIModeRG, "Peripheral Mode", {"Master", "Slave"}},
                         Group{w->SPIClkPolRG, "Clock Polarity", {"Active Low", "Active High"}},
                         Group{w->SPIClkPhRG, "Clock Phase", {"First Edge", "Second Edge"}},
                         Group{w->SPIBitModeRG, "Bit Mode", {"MSB First", "LSB First"}}}) {
    QCOMPARE(g.Box->title(), QString(g.Caption));
    QCOMPARE(g.Box->Count(), 2);
    for (int i = 0; i < 2; ++i) QCOMPARE(g.Box->Button(i)->text(), g.Items[i]);
    QCOMPARE(g.Box->ItemIndex(), 0);
  }
  QStringList rates;
  for (int i = 0; i < w->SPIClkRateCB->count(); ++i) rates << w->SPIClkRateCB->itemText(i);
  QCOMPARE(rates, QStringList({"4", "16", "64", "128", "2", "8", "32", "64(D)"}));
  QCOMPARE(w->SPIBytesCountUpDown->Min(), 1);
  QCOMPARE(w->SPIBytesCountUpDown->Max(), 1499);
  QCOMPARE(w->SPIBytesCountEdit->text(), QString("1"));
  QCOMPARE(w->SPISetButton->text(), QString("Set SPI Parameters"));
  QCOMPARE(w->SPITransferButton->text(), QString("Tranfer"));
  QCOMPARE(w->SPITransferContinuouslyCB->text(), QString("Continuously send"));
  QCOMPARE(w->SPIRXAsHexCB->text(), QString("RX as Hex"));
  QCOMPARE(w->ShowReceivedDataCB->text(), QString("Show received data"));
  QCOMPARE(w->SPIClearTXButton->text(), QString("Clear TX"));
  QCOMPARE(w->SPIClearRXButton->text(), QString("Clear RX"));
  QCOMPARE(w->Label7->text(), QString("Data to Transfer"));
  QCOMPARE(w->Label6->text(), QString("Received Data"));
  QCOMPARE(w->SPIReceiveMemo->toPlainText(), QString());
  QCOMPARE(w->SPIControlPanel->height(), 145);
  QVERIFY(!w->SpiReplyPending);
  QVERIFY(!w->ClearRxRequested);
}

void MainWindowTest::menuShowsOnlyItsVisibleEntries() {
  TestWindow w;
  QStringList tops;
  for (QAction* a : w->menuBar()->actions()) tops << a->text();
  QCOMPARE(tops, QStringList({"File", "Settings", "Help"}));
  QStringList visible;
  for (QAction* a : w->File1->actions())
    if (a->isVisible()) visible << a->text();
  QCOMPARE(visible, QStringList({"Exit"}));
  QCOMPARE(w->Open1->text(), QString("Open..."));
  QCOMPARE(w->Save1->text(), QString("Save..."));
  QVERIFY(w->N1->isSeparator());
  QCOMPARE(w->Commport1->text(), QString("Comm port..."));
  QCOMPARE(w->LogicAnalizatorMI->text(), QString("Logic Analizator"));
  QCOMPARE(w->SPICommunicatorMI->text(), QString("SPI Communicator"));
  QCOMPARE(w->About2->text(), QString("About"));

  w->SPICommunicatorMI->trigger();
  QCOMPARE(w->MainPageControl->currentIndex(), 1);
  w->LogicAnalizatorMI->trigger();
  QCOMPARE(w->MainPageControl->currentIndex(), 0);
}

void MainWindowTest::freshWindowBeforeActivation() {
  QTemporaryDir dir;
  TMainForm* form = CreateForms(dir.filePath("wavebrook.INI").toStdString());
  QVERIFY(!Analyser && !Communication && !Config);
  QVERIFY(form->LogicAnalyzerCB->isChecked());
  QVERIFY(!form->SPICommunicatorCB->isChecked());
  QVERIFY(form->NoTriggerringRB->isChecked());
  QCOMPARE(form->ChannelsEdit->text(), QString("4"));
  QCOMPARE(int(form->TriggerChannelUD->Position()), 1);
  QCOMPARE(int(form->SampleBufferUD->Position()), 100);
  QCOMPARE(form->SampleTimeTrkB->value(), 10);
  QCOMPARE(form->SampleTimeEdit->text(), QString("SampleTimeEdit"));
  QCOMPARE(form->SPIClkRateCB->currentIndex(), -1);
  QCOMPARE(form->StatusMemo->toPlainText(), QString("StatusMemo"));
  // The timers run already; without the long-lived objects they show port index 0.
  form->RefreschTimerTimer();
  form->MainTimerTimer();
  QCOMPARE(form->StatusPanels[0]->text(), QString("Com port 1 closed"));
  DestroyForms();
}

void MainWindowTest::firstStartWithoutIni() {
  TestWindow w;
  QVERIFY(Analyser && Communication && Config);
  QTRY_COMPARE(w->StatusPanels[0]->text(), QString("Com port 1 closed"));
  QTRY_COMPARE(w->StatusPanels[1]->text(), QString("Triggered"));
  QCOMPARE(w->ConnectTB->ImageIndex(), 0);
  // The read defaults.
  QCOMPARE(w->ChannelsEdit->text(), QString("8"));
  QCOMPARE(Analyser->GetChannelCount(), 8);
  QCOMPARE(Analyser->GetSamplesToShow(), 100);
  QCOMPARE(int(w->SampleBufferUD->Position()), 300);
  QCOMPARE(w->SampleBufferEdit->text(), QString("300"));
  QVERIFY(w->NoTriggerringRB->isChecked());
  QVERIFY(w->RepeatCB->isChecked());
  QCOMPARE(w->SampleTimeTrkB->value(), 10);
  QCOMPARE(w->SampleTimeEdit->text(), QString("10 us"));
  QCOMPARE(int(w->STimeUD->Position()), 10);
  QCOMPARE(Config->GetSampleTimeSec(), 0.00001f);
  QCOMPARE(w->SPIClkRateCB->currentIndex(), 0);
  QVERIFY(w->ShowReceivedDataCB->isChecked());
  QCOMPARE(w->SPITransferMemo->toPlainText(), QString("SPI Logger"));
  // The start-up pattern, loaded and drawn.
  QCOMPARE(Analyser->GetSampleCount(), 20);
  for (int i = 0; i < 20; ++i) QCOMPARE(Analyser->GetSample(i), uint16_t(StartupPattern[i]));
  QTRY_VERIFY(!Analyser->GetNeedsRedraw());
  const QImage shown = Shown(w);
  QCOMPARE(shown, Reference(StartupPattern, 20, 8, 100, shown.size()));
  // Starting writes no file.
  QVERIFY(!w.IniExists());
}

void MainWindowTest::storedValuesComeBackIntoTheControls() {
  TestWindow w(
      "[AnalyzerSettings]\nChannelsToShow=5\nSamplesToShow=40\nTriggerChannel=3\nTrigger=1\n"
      "TriggerRepeat=2\nTimer=1500\nMaxSamples=2500\n"
      "[SPILoggerSettings]\nSPIPeripheryMode=1\nSPIClockPolarity=1\nSPIClockPhase=1\nSPIBitMode=1\n"
      "SPIBytesCount=12\nSPIContinue=1\nSPIRXasHEX=1\nSPIShowRec=0\nSPIClockRate=3\nTxString=ab$41\n"
      "TxString2=second\n");
  QCOMPARE(Analyser->GetChannelCount(), 5);
  QCOMPARE(Analyser->GetSamplesToShow(), 40);
  QCOMPARE(w->TriggerChannelEdit->text(), QString("3"));
  QVERIFY(w->RisingEdgeRB->isChecked());
  QVERIFY(!w->RepeatCB->isChecked());  // only a 1 checks a box
  QCOMPARE(w->SampleTimeEdit->text(), QString("500 ms"));
  QCOMPARE(int(w->STimeUD->Position()), 1500);
  QCOMPARE(w->SampleBufferEdit->text(), QString("2500"));
  for (TRadioGroup* g : {w->SPIModeRG, w->SPIClkPolRG, w->SPIClkPhRG, w->SPIBitModeRG}) QCOMPARE(g->ItemIndex(), 1);
  QCOMPARE(w->SPIBytesCountEdit->text(), QString("12"));
  QVERIFY(w->SPITransferContinuouslyCB->isChecked());
  QVERIFY(w->SPIRXAsHexCB->isChecked());
  QVERIFY(!w->ShowReceivedDataCB->isChecked());
  QCOMPARE(w->SPIClkRateCB->currentText(), QString("128"));
  QCOMPARE(w->SPITransferMemo->toPlainText(), QString("ab$41\nsecond"));

  // The next send writes what the controls show: the repeat box as 0, the rate's index.
  w->SetTimerButtonClick();
  QCOMPARE(IniInt(w, "AnalyzerSettings", "TriggerRepeat"), 0);
  QCOMPARE(IniInt(w, "SPILoggerSettings", "SPIClockRate"), 3);
  QCOMPARE(IniInt(w, "AnalyzerSettings", "Timer"), 1500);
  QCOMPARE(IniInt(w, "AnalyzerSettings", "SamplesToShow"), 40);
  QCOMPARE(IniInt(w, "SPILoggerSettings", "SPIBytesCount"), 12);
  QCOMPARE(Config->GetTxString(), std::string("ab$41\r\nsecond"));
}

void MainWindowTest::outOfRangeStoredValuesShowTheNearest() {
  TestWindow w(
      "[AnalyzerSettings]\nChannelsToShow=40\nTriggerChannel=0\nTimer=5000\nMaxSamples=-7\n"
      "[SPILoggerSettings]\nSPIPeripheryMode=9\nSPIClockPolarity=-1\nSPIBytesCount=0\nSPIClockRate=9\n");
  QCOMPARE(w->ChannelsEdit->text(), QString("16"));
  QCOMPARE(Analyser->GetChannelCount(), 16);
  QCOMPARE(w->TriggerChannelEdit->text(), QString("1"));
  QCOMPARE(w->SampleTimeTrkB->value(), 2010);
  QCOMPARE(w->SampleTimeEdit->text(), QString("10 s"));
  QCOMPARE(w->SampleBufferEdit->text(), QString("1"));
  QCOMPARE(w->SPIModeRG->ItemIndex(), 1);     // past the items: the last one
  QCOMPARE(w->SPIClkPolRG->ItemIndex(), -1);  // below 0: none
  QVERIFY(!w->SPIClkPolRG->Button(0)->isChecked() && !w->SPIClkPolRG->Button(1)->isChecked());
  QCOMPARE(w->SPIBytesCountEdit->text(), QString("1"));
  QCOMPARE(w->SPIClkRateCB->currentIndex(), -1);
  // The store keeps what it read until a send writes the controls back.
  QCOMPARE(Config->GetChannelsToShow(), 40);
  w->Button1Click();
  QCOMPARE(IniInt(w, "AnalyzerSettings", "ChannelsToShow"), 16);
  QCOMPARE(IniInt(w, "SPILoggerSettings", "SPIClockRate"), -1);
  QCOMPARE(IniInt(w, "SPILoggerSettings", "SPIClockPolarity"), -1);
}

void MainWindowTest::storedTrigger_data() {
  QTest::addColumn<int>("stored");
  QTest::addColumn<QString>("checked");
  QTest::newRow("1 rising") << 1 << "Rising edge";
  QTest::newRow("0 falling") << 0 << "Falling edge";
  QTest::newRow("5 none") << 5 << "No Triggering";
  QTest::newRow("-1 none") << -1 << "No Triggering";
}

void MainWindowTest::storedTrigger() {
  QFETCH(int, stored);
  QFETCH(QString, checked);
  TestWindow w("[AnalyzerSettings]\nTrigger=" + QByteArray::number(stored) + "\n");
  QStringList on;
  for (QRadioButton* b : {w->RisingEdgeRB, w->FallingEdgeRB, w->NoTriggerringRB})
    if (b->isChecked()) on << b->text();
  QCOMPARE(on, QStringList({checked}));
}

void MainWindowTest::upDownWritesItsEditOnlyOnChange() {
  TestWindow w;
  QSignalSpy edits(w->ChannelsEdit, &QLineEdit::textChanged);
  w->ChannelsUpDown->SetPosition(8);  // the position it has
  QCOMPARE(edits.count(), 0);
  w->ChannelsUpDown->SetPosition(3);
  QCOMPARE(edits.count(), 1);
  QCOMPARE(w->ChannelsEdit->text(), QString("3"));
  QCOMPARE(Analyser->GetChannelCount(), 3);
  // An arrow click moves the position, the edit follows and its handler runs.
  QTest::mouseClick(w->ChannelsUpDown->UpButton(), Qt::LeftButton);
  QCOMPARE(w->ChannelsEdit->text(), QString("4"));
  QCOMPARE(Analyser->GetChannelCount(), 4);
  // No wrap at the ends.
  w->ChannelsUpDown->SetPosition(16);
  QTest::mouseClick(w->ChannelsUpDown->UpButton(), Qt::LeftButton);
  QCOMPARE(int(w->ChannelsUpDown->Position()), 16);
  w->ChannelsUpDown->SetPosition(1);
  QTest::mouseClick(w->ChannelsUpDown->DownButton(), Qt::LeftButton);
  QCOMPARE(int(w->ChannelsUpDown->Position()), 1);
}

void MainWindowTest::typedNumberBecomesThePosition() {
  TestWindow w;
  QApplication::setActiveWindow(w.Get());
  QVERIFY(QTest::qWaitForWindowActive(w.Get()));
  w->ChannelsEdit->setFocus();
  w->ChannelsEdit->selectAll();
  QTest::keyClicks(w->ChannelsEdit, "12");
  QCOMPARE(int(w->ChannelsUpDown->Position()), 12);
  QCOMPARE(Analyser->GetChannelCount(), 12);
  // Not a number: the position stays, and leaving the edit shows it again.
  w->ChannelsEdit->selectAll();
  QTest::keyClicks(w->ChannelsEdit, "x");
  QCOMPARE(int(w->ChannelsUpDown->Position()), 12);
  QCOMPARE(Analyser->GetChannelCount(), 12);
  w->Button2->setFocus();
  QCOMPARE(w->ChannelsEdit->text(), QString("12"));
  // Past the range: the nearest end.
  w->SampleBufferEdit->setFocus();
  w->SampleBufferEdit->selectAll();
  QTest::keyClicks(w->SampleBufferEdit, "5000");
  QCOMPARE(int(w->SampleBufferUD->Position()), 3000);
  // The arrow keys in the edit work the arrows.
  QTest::keyClick(w->SampleBufferEdit, Qt::Key_Down);
  QCOMPARE(w->SampleBufferEdit->text(), QString("2999"));
}

void MainWindowTest::arrowsReportChangingBeforeTheMove() {
  TestWindow w;
  QList<int> atChanging;
  QList<int> atClick;
  connect(w->SPIBytesCountUpDown, &TUpDown::Changing, this,
          [&] { atChanging << w->SPIBytesCountUpDown->Position(); });
  connect(w->SPIBytesCountUpDown, &TUpDown::Click, this,
          [&] { atClick << w->SPIBytesCountUpDown->Position(); });
  w->SPIBytesCountUpDown->SetPosition(7);  // from code: neither
  QTest::mouseClick(w->SPIBytesCountUpDown->UpButton(), Qt::LeftButton);
  QCOMPARE(atChanging, QList<int>({7}));
  QCOMPARE(atClick, QList<int>({8}));
  QCOMPARE(w->SPIBytesCountEdit->text(), QString("8"));
  w->SPIBytesCountUpDown->SetPosition(1499);
  QTest::mouseClick(w->SPIBytesCountUpDown->UpButton(), Qt::LeftButton);
  QCOMPARE(int(w->SPIBytesCountUpDown->Position()), 1499);
  QCOMPARE(w->SPIBytesCountEdit->text(), QString("1499"));  // no thousands separator
}

void MainWindowTest::radioGroupClicksWhenItsItemChanges() {
  TestWindow w;
  QSignalSpy clicks(w->SPIClkPhRG, &TRadioGroup::Click);
  w->SPIClkPhRG->SetItemIndex(0);  // the item it has
  QCOMPARE(clicks.count(), 0);
  w->SPIClkPhRG->SetItemIndex(1);
  QCOMPARE(clicks.count(), 1);
  QTest::mouseClick(w->SPIClkPhRG->Button(0), Qt::LeftButton, {}, QPoint(6, w->SPIClkPhRG->Button(0)->height() / 2));
  QCOMPARE(clicks.count(), 2);
  QCOMPARE(w->SPIClkPhRG->ItemIndex(), 0);
  w->SPIClkPhRG->SetItemIndex(-1);  // none: no click
  QCOMPARE(clicks.count(), 2);
  QCOMPARE(w->SPIClkPhRG->ItemIndex(), -1);
  w->SPIClkPhRG->SetItemIndex(7);
  QCOMPARE(clicks.count(), 3);
  QCOMPARE(w->SPIClkPhRG->ItemIndex(), 1);
}

void MainWindowTest::activationRunsTheHandlersOfChangedControlsOnly() {
  TestWindow w("[AnalyzerSettings]\nChannelsToShow=5\n[SPILoggerSettings]\nSPIClockPhase=1\nSPIClockRate=2\n");
  QSignalSpy channels(w->ChannelsEdit, &QLineEdit::textChanged);
  QSignalSpy phase(w->SPIClkPhRG, &TRadioGroup::Click);
  QSignalSpy mode(w->SPIModeRG, &TRadioGroup::Click);
  QSignalSpy rate(w->SPIClkRateCB, &QComboBox::activated);
  QSignalSpy track(w->SampleTimeTrkB, &QSlider::valueChanged);
  w->SPIClkPhRG->SetItemIndex(0);
  phase.clear();
  w->FormActivate();
  QCOMPARE(channels.count(), 0);  // still 5
  QCOMPARE(phase.count(), 1);     // back from 0 to the stored 1
  QCOMPARE(mode.count(), 0);
  QCOMPARE(rate.count(), 0);      // a combo box set from code runs nothing
  QCOMPARE(w->SPIClkRateCB->currentIndex(), 2);
  QCOMPARE(track.count(), 0);
  QCOMPARE(w->SampleTimeEdit->text(), QString("10 us"));  // written again all the same
}

void MainWindowTest::sampleTimeArrowsRunOnlyOnClick() {
  TestWindow w;
  QSignalSpy clicks(w->STimeUD, &TUpDown::Click);
  w->SampleTimeTrkB->setValue(500);  // code moves STimeUD without a click
  QCOMPARE(int(w->STimeUD->Position()), 500);
  QCOMPARE(w->SampleTimeEdit->text(), QString("500 us"));
  QCOMPARE(Config->GetSampleTimeSec(), 0.0005f);
  QCOMPARE(clicks.count(), 0);
  QTest::mouseClick(w->STimeUD->UpButton(), Qt::LeftButton);
  QCOMPARE(clicks.count(), 1);
  QCOMPARE(w->SampleTimeTrkB->value(), 501);
  QCOMPARE(w->SampleTimeEdit->text(), QString("501 us"));
  QTest::mouseClick(w->STimeUD->DownButton(), Qt::LeftButton);
  QTest::mouseClick(w->STimeUD->DownButton(), Qt::LeftButton);
  QCOMPARE(w->SampleTimeTrkB->value(), 499);
  QCOMPARE(int(w->STimeUD->Position()), 499);
}

void MainWindowTest::sampleTimeArrowsAtBothEnds() {
  TestWindow w;
  QSignalSpy changes(w->SampleTimeTrkB, &QSlider::valueChanged);
  w->SampleTimeTrkB->setValue(2010);
  changes.clear();
  w->STimeUDClick(TUpDown::Arrow::Up);
  QCOMPARE(changes.count(), 0);
  QCOMPARE(w->SampleTimeTrkB->value(), 2010);
  QCOMPARE(int(w->STimeUD->Position()), 2010);
  w->SampleTimeTrkB->setValue(5);
  changes.clear();
  w->STimeUDClick(TUpDown::Arrow::Down);
  QCOMPARE(changes.count(), 0);
  QCOMPARE(w->SampleTimeTrkB->value(), 5);
  QCOMPARE(int(w->STimeUD->Position()), 5);
}

void MainWindowTest::sampleTimeText_data() {
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("text");
  QTest::addColumn<float>("seconds");
  QTest::newRow("5") << 5 << "5 us" << 0.000005f;
  QTest::newRow("999") << 999 << "999 us" << 0.000999f;
  QTest::newRow("1000") << 1000 << "0 ms" << 0.0f;
  QTest::newRow("1001") << 1001 << "1 ms" << 0.001f;
  QTest::newRow("1999") << 1999 << "999 ms" << 0.999f;
  QTest::newRow("2000") << 2000 << "0 s" << 0.0f;
  QTest::newRow("2010") << 2010 << "10 s" << 10.0f;
  QTest::newRow("2011") << 2011 << "0" << 0.0f;
}

void MainWindowTest::sampleTimeText() {
  QFETCH(int, code);
  QFETCH(QString, text);
  QFETCH(float, seconds);
  QCOMPARE(QString::fromStdString(SampleTimeText(code)), text);
  QCOMPARE(float(SampleTimeSeconds(code)), seconds);
  if (code > 2010) return;
  TestWindow w;
  w->SampleTimeTrkB->setValue(code);
  QCOMPARE(w->SampleTimeEdit->text(), text);
  QCOMPARE(Config->GetSampleTimeSec(), seconds);
}

void MainWindowTest::timePerDivision_data() {
  QTest::addColumn<double>("samplesPerDivision");
  QTest::addColumn<float>("seconds");
  QTest::addColumn<QString>("text");
  QTest::newRow("50 x 10 us") << 50.0 << 0.00001f << "0.000500000";
  QTest::newRow("0.5 x 1 s") << 0.5 << 1.0f << "0.500000000";
  QTest::newRow("50 x 300 ms") << 50.0 << 0.3f << "15.000000596";
  QTest::newRow("none") << 0.0 << 0.0f << "0.000000000";
}

void MainWindowTest::timePerDivision() {
  QFETCH(double, samplesPerDivision);
  QFETCH(float, seconds);
  QFETCH(QString, text);
  QCOMPARE(TMainForm::TimePerDivisionText(samplesPerDivision, seconds), text);
}

void MainWindowTest::sendButtonsWithThePortClosed_data() {
  QTest::addColumn<int>("button");
  QTest::addColumn<int>("maxSamples");  // what the capture model holds afterwards
  QTest::newRow("Set") << 0 << 20;
  QTest::newRow("Set Timer") << 1 << 20;
  QTest::newRow("Set Samples") << 2 << 300;
  QTest::newRow("Set All") << 3 << 300;
}

void MainWindowTest::sendButtonsWithThePortClosed() {
  QFETCH(int, button);
  QFETCH(int, maxSamples);
  TestWindow w;
  w->SPICommunicatorCB->setChecked(true);
  w->SampleTimeTrkB->setValue(1100);
  QPushButton* buttons[] = {w->Button1, w->SetTimerButton, w->SetBufferButton, w->Button2};
  QTest::mouseClick(buttons[button], Qt::LeftButton);
  QVERIFY(w.IniExists());
  QCOMPARE(IniInt(w, "AnalyzerSettings", "Timer"), 1100);
  QCOMPARE(IniInt(w, "AnalyzerSettings", "MaxSamples"), 300);
  QCOMPARE(Analyser->GetMaxSamples(), maxSamples);
  QCOMPARE(Analyser->GetCaptureState(), CaptureArmed);
  w->RefreschTimerTimer();
  QCOMPARE(w->StatusPanels[1]->text(), QString("Armed"));
  QVERIFY(w->LogicAnalyzerCB->isChecked());
  QVERIFY(!w->SPICommunicatorCB->isChecked());
}

void MainWindowTest::transferTextIsLatin1WithCrLf() {
  TestWindow w;
  w->SPITransferMemo->setPlainText(QString::fromUtf8("caf\xc3\xa9\n\xe2\x82\xac$41"));
  QCOMPARE(w->TransferText(), std::string("caf\xe9\r\n?$41"));
  w->SetTransferText("one\r\ntwo\rthree\nfour\xff");
  QCOMPARE(w->SPITransferMemo->toPlainText(), QString::fromUtf8("one\ntwo\nthree\nfour\xc3\xbf"));
  QCOMPARE(w->TransferText(), std::string("one\r\ntwo\r\nthree\r\nfour\xff"));
  w->Button2Click();
  QCOMPARE(Config->GetTxString(), std::string("one\r\ntwo\r\nthree\r\nfour\xff"));
}

void MainWindowTest::zoom_data() {
  QTest::addColumn<int>("shown");
  QTest::addColumn<int>("samples");
  QTest::addColumn<bool>("zoomIn");
  QTest::addColumn<QList<int>>("after");  // SamplesToShow after each click
  QTest::newRow("out 20 by 2") << 20 << 100 << false << QList<int>{22};
  QTest::newRow("out 95 past the limit, back to it") << 95 << 100 << false << QList<int>{106, 100, 100};
  QTest::newRow("out from above the limit") << 150 << 100 << false << QList<int>{100};
  QTest::newRow("in 3 stops at 2") << 3 << 100 << true << QList<int>{2, 2};
  QTest::newRow("in from 1 goes to 2") << 1 << 100 << true << QList<int>{2};
  QTest::newRow("in 100 by 12") << 100 << 300 << true << QList<int>{88, 77};
}

void MainWindowTest::zoom() {
  QFETCH(int, shown);
  QFETCH(int, samples);
  QFETCH(bool, zoomIn);
  QFETCH(QList<int>, after);
  TestWindow w;
  w->SampleBufferUD->SetPosition(samples);
  Analyser->SetSamplesToShow(shown);
  w->RefreschTimerTimer();  // a layout pass sets the zoom step
  Analyser->SetNeedsRedraw(true);
  w->RefreschTimerTimer();
  for (int expected : after) {
    QTest::mouseClick(zoomIn ? w->ZoomInSB : w->ZoomOutSB, Qt::LeftButton);
    QCOMPARE(Analyser->GetSamplesToShow(), expected);
    QVERIFY(Analyser->GetNeedsRedraw());
    QCOMPARE(w->AnalyzeScrollBar->maximum(), qMax(0, samples - expected + 1));
    w->RefreschTimerTimer();
  }
}

void MainWindowTest::scrollRangeRule() {
  TestWindow w;
  w->SampleBufferUD->SetPosition(100);
  Analyser->SetSamplesToShow(20);
  w->UpdateScrollRange();
  QCOMPARE(Analyser->GetMaxSamples(), 100);
  QCOMPARE(w->AnalyzeScrollBar->minimum(), 0);
  QCOMPARE(w->AnalyzeScrollBar->maximum(), 81);
  QCOMPARE(w->AnalyzeScrollBar->pageStep(), 20);
  QCOMPARE(w->AnalyzeScrollBar->singleStep(), 1);
  w->SampleBufferUD->SetPosition(10);
  w->UpdateScrollRange();
  QCOMPARE(w->AnalyzeScrollBar->maximum(), 0);
  // Changing the Samples control alone changes nothing until the rule runs again.
  w->SampleBufferUD->SetPosition(50);
  QCOMPARE(Analyser->GetMaxSamples(), 10);
}

void MainWindowTest::loweringTheScrollMaximumMovesThePosition() {
  TestWindow w;
  w->SampleBufferUD->SetPosition(300);
  Analyser->SetSamplesToShow(20);
  w->UpdateScrollRange();
  w->AnalyzeScrollBar->setValue(200);
  QCOMPARE(Analyser->GetScrollPos(), 200);
  Analyser->SetNeedsRedraw(false);
  w->SampleBufferUD->SetPosition(100);
  w->UpdateScrollRange();
  QCOMPARE(w->AnalyzeScrollBar->value(), 81);
  QCOMPARE(Analyser->GetScrollPos(), 81);
  QVERIFY(Analyser->GetNeedsRedraw());
  // A click beside the thumb moves by a view.
  w->AnalyzeScrollBar->setValue(0);
  w->AnalyzeScrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  QCOMPARE(Analyser->GetScrollPos(), 20);
}

void MainWindowTest::channelCountRedraws() {
  TestWindow w;
  QTRY_VERIFY(!Analyser->GetNeedsRedraw());
  w->ChannelsUpDown->SetPosition(16);
  QCOMPARE(Analyser->GetChannelCount(), 16);
  QVERIFY(Analyser->GetNeedsRedraw());
  QTRY_VERIFY(!Analyser->GetNeedsRedraw());
  const QImage shown = Shown(w);
  QCOMPARE(shown, Reference(StartupPattern, 20, 16, 100, shown.size()));
}

void MainWindowTest::resizingRedrawsAtOnce() {
  TestWindow w;
  w->RefreschTimer->stop();  // only the resize draws
  const QSize before = w->ScreenImage->Bitmap().GetImage().size();
  QCOMPARE(before, w->ScreenImage->size());
  w->resize(w->width() + 200, w->height() + 100);
  QApplication::sendPostedEvents();
  const QSize after = w->ScreenImage->size();
  QCOMPARE(after, before + QSize(200, 100));
  const QImage shown = Shown(w);
  QCOMPARE(shown.size(), after);
  QCOMPARE(shown, Reference(StartupPattern, 20, 8, 100, after));
}

void MainWindowTest::theViewShowsTheWholePicture_data() {
  QTest::addColumn<int>("channels");
  QTest::addColumn<QSize>("grow");  // added to the window's first size
  QTest::newRow("1 channel") << 1 << QSize(0, 0);
  QTest::newRow("4 channels") << 4 << QSize(0, 0);
  QTest::newRow("8 channels") << 8 << QSize(0, 0);
  QTest::newRow("16 channels") << 16 << QSize(0, 0);
  QTest::newRow("8 channels, grown") << 8 << QSize(131, 57);
  QTest::newRow("8 channels, shrunk") << 8 << QSize(-97, -61);
}

void MainWindowTest::theViewShowsTheWholePicture() {
  QFETCH(int, channels);
  QFETCH(QSize, grow);
  TestWindow w;
  w->resize(w->size() + grow);
  QApplication::sendPostedEvents();
  w->ChannelsUpDown->SetPosition(int16_t(channels));
  QTRY_VERIFY(!Analyser->GetNeedsRedraw());
  // What the widget puts on the screen is the renderer's whole picture for its size: the
  // lanes' right outlines and the last channel's low level included.
  const QSize size = w->ScreenImage->size();
  QCOMPARE(w->ScreenImage->Bitmap().GetImage().size(), size);
  const QImage seen = w->ScreenImage->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QCOMPARE(seen.size(), size);
  QCOMPARE(seen, Reference(StartupPattern, 20, channels, 100, size).convertToFormat(QImage::Format_RGB32));
}

void MainWindowTest::activeCheckBoxesExcludeEachOther() {
  TestWindow w;
  QTest::mouseClick(w->SPICommunicatorCB, Qt::LeftButton);
  QVERIFY(w->SPICommunicatorCB->isChecked());
  QVERIFY(!w->LogicAnalyzerCB->isChecked());
  QTest::mouseClick(w->SPICommunicatorCB, Qt::LeftButton);
  QVERIFY(!w->SPICommunicatorCB->isChecked());
  QVERIFY(w->LogicAnalyzerCB->isChecked());
  w->LogicAnalyzerCB->setChecked(false);  // from code as well
  QVERIFY(w->SPICommunicatorCB->isChecked());
}

void MainWindowTest::captureFramesFollowTheActiveBox() {
  TestWindow w;
  const std::vector<uint8_t> capture = {0x10, 0x20, 0x30};
  w->SPICommunicatorCB->setChecked(true);
  w->DispatchFrame(1, capture);  // the analyzer is not active: dropped
  QCOMPARE(Analyser->GetSampleCount(), 20);
  w->DispatchFrame(2, {0x41});  // goes to the SPI panel, not to the capture
  QCOMPARE(Analyser->GetSampleCount(), 20);
  w->LogicAnalyzerCB->setChecked(true);
  w->DispatchFrame(1, capture);
  QCOMPARE(Analyser->GetSampleCount(), 3);
  QCOMPARE(Analyser->GetSample(2), uint16_t(0x30));
  QCOMPARE(Analyser->GetCaptureState(), CaptureTriggered);
  w->DispatchFrame(3, capture);
  QCOMPARE(Analyser->GetSampleCount(), 3);
}

void MainWindowTest::closingSavesNothing() {
  QByteArray text = "[AnalyzerSettings]\nChannelsToShow=6\n";
  QByteArray after;
  {
    TestWindow w(text);
    w->ChannelsUpDown->SetPosition(2);
    w->SampleTimeTrkB->setValue(1200);
    w->SPIBytesCountUpDown->SetPosition(33);
    QVERIFY(w->close());
    after = w.IniText();
    // The window's place goes to the user's state file, not the settings file.
    QVERIFY(w.StateText().startsWith("[Window]\n"));
  }
  QCOMPARE(after, text);
  TestWindow again(text);
  QCOMPARE(again->ChannelsEdit->text(), QString("6"));

  // A first run that never sent anything leaves no settings file.
  TestWindow first;
  QVERIFY(first->close());
  QVERIFY(!first.IniExists());
}

void MainWindowTest::statusLogKeepsEveryLine() {
  TestWindow w;
  QTRY_VERIFY(w->StatusMemo->toPlainText().contains("Communication Thread"));
  const int before = w->StatusMemo->blockCount();
  for (int i = 0; i < 2000; ++i) w->AppendStatusLine(QString("line %1").arg(i));
  QCOMPARE(w->StatusMemo->blockCount(), before + 2000);
  QCOMPARE(w->StatusMemo->document()->firstBlock().text(), QString("StatusMemo"));
  QCOMPARE(w->StatusMemo->document()->lastBlock().text(), QString("line 1999"));
  QVERIFY(w->StatusMemo->textCursor().atEnd());
}

void MainWindowTest::statusLogGivesWayToTimeDiv() {
  TestWindow w;
  struct Seen {
    int Window, Left, Right, Width, Panel;
  };
  QVector<Seen> seen;
  for (int width = 1100; width >= 400; width -= 20) {
    w->resize(width, w->height());
    QApplication::sendPostedEvents();
    const QRect memo = w->StatusMemo->geometry();
    seen.append({width, memo.x(), memo.x() + memo.width(), memo.width(), w->ControlPanel->width()});
  }
  const int timeDivRight = std::max(w->TimeDivEdit->geometry().right(), w->Label5->geometry().right());
  // Its left edge stops where it first gives way; from there on only its width shrinks.
  int stop = INT_MAX;
  for (const Seen& s : seen) stop = std::min(stop, s.Left);
  QVERIFY(stop > timeDivRight);
  bool full = false, shrunk = false;
  for (const Seen& s : seen) {
    const QString where = QString("window %1 wide").arg(s.Window);
    QVERIFY2(s.Right == s.Panel - w->ControlPanel->frameWidth(), qPrintable(where));
    QVERIFY2(s.Width == std::min(384, s.Right - stop), qPrintable(where));
    QVERIFY2(s.Width >= 100, qPrintable(where));
    full = full || s.Width == 384;
    shrunk = shrunk || s.Width < 384;
  }
  QVERIFY(full && shrunk);
  // Narrower than that, the panel keeps its width and scrolls.
  QVERIFY(seen.back().Panel > w->ControlPanel->parentWidget()->width());
}

void MainWindowTest::statusLogDropsItsOldestLinesPast10000() {
  TestWindow w;
  QTRY_VERIFY(w->StatusMemo->toPlainText().contains("Communication Thread"));
  const int before = w->StatusMemo->blockCount();
  const int lines = 10000 - before;
  for (int i = 0; i < lines; ++i) w->AppendStatusLine(QString("line %1").arg(i));
  QCOMPARE(w->StatusMemo->blockCount(), 10000);
  QCOMPARE(w->StatusMemo->document()->firstBlock().text(), QString("StatusMemo"));
  // From now on each line pushes out the oldest one.
  for (int i = lines; i < lines + 2500; ++i) w->AppendStatusLine(QString("line %1").arg(i));
  QCOMPARE(w->StatusMemo->blockCount(), 10000);
  QCOMPARE(w->StatusMemo->document()->firstBlock().text(), QString("line %1").arg(2500 - before));
  QCOMPARE(w->StatusMemo->document()->lastBlock().text(), QString("line %1").arg(lines + 2499));
  QVERIFY(w->StatusMemo->textCursor().atEnd());
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
