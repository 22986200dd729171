// The main window without a port: its layout, the mapping to the settings store (a real INI
// file in a temporary folder), closing, and the status log.
#include "tests/app/MainWindowSupport.h"

// Drives the main window through Qt Test with no port open and compares its controls, the settings
// file and the status log with fixed expectations. Nearly every test builds its own TestWindow,
// either bare or from INI text, so stored values travel from the file through Config into the
// controls and Analyser. The way back is exercised by calling a send button's click handler, which
// writes the controls to the file even though no port is open. Config, Analyser and Communication
// are globals that exist only once the window has been activated, so one test creates the form by
// hand to look at the state before that. Text that arrives after start-up is polled for, because
// timers and posted lines deliver it.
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
  void closingSavesNothing();
  void statusLogKeepsEveryLine();
  void statusLogGivesWayToTimeDiv();
  void statusLogDropsItsOldestLinesPast10000();
};

// Pins captions, ranges and pixel geometry to literal values, so a deliberate change to the layout
// has to be made here as well.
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
  // These limits are also what out-of-range stored values are pulled back to: a stored channel
  // count of 40 shows as 16, and a stored sample count of -7 shows as 1.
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
  // The refresh and main timers run in an idle window with no port open, while the resend timer
  // must stay stopped until there is something for it to do.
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
  // One row per radio group, so that the four groups go through the same checks of title, item
  // texts and the first item being selected.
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
  // The order matters as much as the texts: the settings file stores the index into this list, not
  // the rate. A stored SPIClockRate of 3 selects "128", so reordering the entries would change the
  // meaning of existing settings files.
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
  // QAction::isVisible reports the action's own flag, so the menu need not be opened. Hidden
  // entries remain in the list and have to be filtered out.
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

  // The SPI entry goes first because page 0 is already current; only after leaving it does the
  // return to index 0 show that the second entry works.
  w->SPICommunicatorMI->trigger();
  QCOMPARE(w->MainPageControl->currentIndex(), 1);
  w->LogicAnalizatorMI->trigger();
  QCOMPARE(w->MainPageControl->currentIndex(), 0);
}

// Uses CreateForms directly rather than TestWindow to see the form before activation has loaded
// any settings. The values are therefore the form's own, such as 4 channels and 100 samples, where
// an activated window without a file shows 8 and 300. The form must be released with DestroyForms.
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
  // The edit still holds its placeholder text, and the rate box has no selection; activation turns
  // these into "10 us" and index 0.
  QCOMPARE(form->SampleTimeEdit->text(), QString("SampleTimeEdit"));
  QCOMPARE(form->SPIClkRateCB->currentIndex(), -1);
  QCOMPARE(form->StatusMemo->toPlainText(), QString("StatusMemo"));
  // The timers run already; without the long-lived objects they show port index 0.
  form->RefreschTimerTimer();
  // Both handlers are called directly instead of waiting for the intervals, and must cope with
  // Analyser, Communication and Config still being null. The panel counts ports from 1, so index 0
  // reads as port 1.
  form->MainTimerTimer();
  QCOMPARE(form->StatusPanels[0]->text(), QString("Com port 1 closed"));
  DestroyForms();
}

// With no settings file, activation must create the long-lived objects, put the read defaults into
// the controls and draw the start-up pattern, all without creating the file.
void MainWindowTest::firstStartWithoutIni() {
  TestWindow w;
  QVERIFY(Analyser && Communication && Config);
  // The panels are filled some time after start-up, so these two checks poll while the event loop
  // runs; a plain comparison could come too early.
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
  // One setting seen four ways: slider position 10, the text "10 us", spin position 10 and 0.00001
  // seconds in the store.
  QCOMPARE(w->SampleTimeTrkB->value(), 10);
  QCOMPARE(w->SampleTimeEdit->text(), QString("10 us"));
  QCOMPARE(int(w->STimeUD->Position()), 10);
  QCOMPARE(Config->GetSampleTimeSec(), 0.00001f);
  QCOMPARE(w->SPIClkRateCB->currentIndex(), 0);
  QVERIFY(w->ShowReceivedDataCB->isChecked());
  QCOMPARE(w->SPITransferMemo->toPlainText(), QString("SPI Logger"));
  // The start-up pattern, loaded and drawn.
  QCOMPARE(Analyser->GetSampleCount(), 20);
  // The cast is needed because QCOMPARE takes two values of the same type.
  for (int i = 0; i < 20; ++i) QCOMPARE(Analyser->GetSample(i), uint16_t(StartupPattern[i]));
  // The picture may only be grabbed once the pending redraw is done, otherwise the comparison
  // could see an older drawing. The reference is drawn at the size of the grabbed image, with 20
  // samples, 8 channels and 100 samples across, so the two can be compared whole.
  QTRY_VERIFY(!Analyser->GetNeedsRedraw());
  const QImage shown = Shown(w);
  QCOMPARE(shown, Reference(StartupPattern, 20, 8, 100, shown.size()));
  // Starting writes no file.
  QVERIFY(!w.IniExists());
}

void MainWindowTest::storedValuesComeBackIntoTheControls() {
  // The stored values differ from what an empty start shows, for example 5 channels against 8 and
  // 2500 samples against 300, so a setting that is not loaded is noticed.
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
  // Timer holds a slider position, not a time in one fixed unit: 10 shows as "10 us", 1500 as "500
  // ms" and 2010 as "10 s".
  QCOMPARE(w->SampleTimeEdit->text(), QString("500 ms"));
  QCOMPARE(int(w->STimeUD->Position()), 1500);
  QCOMPARE(w->SampleBufferEdit->text(), QString("2500"));
  for (TRadioGroup* g : {w->SPIModeRG, w->SPIClkPolRG, w->SPIClkPhRG, w->SPIBitModeRG}) QCOMPARE(g->ItemIndex(), 1);
  QCOMPARE(w->SPIBytesCountEdit->text(), QString("12"));
  QVERIFY(w->SPITransferContinuouslyCB->isChecked());
  QVERIFY(w->SPIRXAsHexCB->isChecked());
  QVERIFY(!w->ShowReceivedDataCB->isChecked());
  QCOMPARE(w->SPIClkRateCB->currentText(), QString("128"));
  // The two stored strings become two lines of the memo, and "$41" stays as typed rather than
  // being turned into a character.
  QCOMPARE(w->SPITransferMemo->toPlainText(), QString("ab$41\nsecond"));

  // The next send writes what the controls show: the repeat box as 0, the rate's index.
  w->SetTimerButtonClick();
  // The timer button saves the SPI section too, not just its own value. The stored repeat value 2
  // left the box unchecked, so it comes back as 0 and the 2 is gone.
  QCOMPARE(IniInt(w, "AnalyzerSettings", "TriggerRepeat"), 0);
  QCOMPARE(IniInt(w, "SPILoggerSettings", "SPIClockRate"), 3);
  QCOMPARE(IniInt(w, "AnalyzerSettings", "Timer"), 1500);
  QCOMPARE(IniInt(w, "AnalyzerSettings", "SamplesToShow"), 40);
  QCOMPARE(IniInt(w, "SPILoggerSettings", "SPIBytesCount"), 12);
  // The store joins the lines with CR LF, while the memo's plain text separates them with a bare
  // line feed.
  QCOMPARE(Config->GetTxString(), std::string("ab$41\r\nsecond"));
}

// Bad stored values must neither stop the start nor reach the controls as they are. Numeric fields
// go to the nearest limit, while selections may end up with nothing chosen.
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
  // Unlike a radio group, which falls back to its last item for an index that is too high, the
  // rate box drops the selection: 9 lies past its eight entries and gives -1.
  QCOMPARE(w->SPIClkRateCB->currentIndex(), -1);
  // The store keeps what it read until a send writes the controls back.
  QCOMPARE(Config->GetChannelsToShow(), 40);
  w->Button1Click();
  QCOMPARE(IniInt(w, "AnalyzerSettings", "ChannelsToShow"), 16);
  // Having no selection is saved as -1, so after a send the file no longer holds the 9 it started
  // with, just as the 40 channels have become 16.
  QCOMPARE(IniInt(w, "SPILoggerSettings", "SPIClockRate"), -1);
  QCOMPARE(IniInt(w, "SPILoggerSettings", "SPIClockPolarity"), -1);
}

// Only 1 and 0 name an edge. The other two rows take one value above and one below them, and both
// must end at no triggering.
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
  // Collects every checked button instead of testing the expected one, so a second checked button
  // or none at all fails as well.
  QStringList on;
  for (QRadioButton* b : {w->RisingEdgeRB, w->FallingEdgeRB, w->NoTriggerringRB})
    if (b->isChecked()) on << b->text();
  QCOMPARE(on, QStringList({checked}));
}

void MainWindowTest::closingSavesNothing() {
  QByteArray text = "[AnalyzerSettings]\nChannelsToShow=6\n";
  QByteArray after;
  {
    // The inner scope destroys this window before the next one is built from the same text. The
    // file is read while the TestWindow still exists, but after close().
    TestWindow w(text);
    w->ChannelsUpDown->SetPosition(2);
    w->SampleTimeTrkB->setValue(1200);
    w->SPIBytesCountUpDown->SetPosition(33);
    QVERIFY(w->close());
    after = w.IniText();
    // The window's place goes to the user's state file, not the settings file.
    QVERIFY(w.StateText().startsWith("[Window]\n"));
  }
  // The comparison covers the whole file, so even a rewrite with the same values in another form
  // would fail. The reopened window then shows 6 channels, not the 2 set before closing.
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
  // Start-up adds this line late. Taking the block count before it has arrived would leave the sum
  // below one too high.
  QTRY_VERIFY(w->StatusMemo->toPlainText().contains("Communication Thread"));
  const int before = w->StatusMemo->blockCount();
  for (int i = 0; i < 2000; ++i) w->AppendStatusLine(QString("line %1").arg(i));
  QCOMPARE(w->StatusMemo->blockCount(), before + 2000);
  QCOMPARE(w->StatusMemo->document()->firstBlock().text(), QString("StatusMemo"));
  QCOMPARE(w->StatusMemo->document()->lastBlock().text(), QString("line 1999"));
  // The cursor must stay at the end of the text after each append.
  QVERIFY(w->StatusMemo->textCursor().atEnd());
}

void MainWindowTest::statusLogGivesWayToTimeDiv() {
  TestWindow w;
  // Right is x plus width, one past the last pixel that QRect::right() would give, which lets it
  // be compared directly with the panel width less its frame.
  struct Seen {
    int Window, Left, Right, Width, Panel;
  };
  QVector<Seen> seen;
  // Goes from wide to narrow in 36 steps, so both the full-width memo and the shrinking one are
  // met.
  for (int width = 1100; width >= 400; width -= 20) {
    w->resize(width, w->height());
    // Delivers the layout requests posted by the resize at once; without this the geometry read
    // next could belong to the previous width.
    QApplication::sendPostedEvents();
    const QRect memo = w->StatusMemo->geometry();
    seen.append({width, memo.x(), memo.x() + memo.width(), memo.width(), w->ControlPanel->width()});
  }
  const int timeDivRight = std::max(w->TimeDivEdit->geometry().right(), w->Label5->geometry().right());
  // Its left edge stops where it first gives way; from there on only its width shrinks.
  int stop = INT_MAX;
  // The smallest left edge over all widths is the point the memo never moves past, and it has to
  // lie to the right of both the TIME/DIV edit and its label.
  for (const Seen& s : seen) stop = std::min(stop, s.Left);
  QVERIFY(stop > timeDivRight);
  bool full = false, shrunk = false;
  for (const Seen& s : seen) {
    const QString where = QString("window %1 wide").arg(s.Window);
    QVERIFY2(s.Right == s.Panel - w->ControlPanel->frameWidth(), qPrintable(where));
    // With a stop at 500, for example, a right edge at 900 leaves room for the full 384 pixels,
    // while one at 800 gives a width of 300.
    QVERIFY2(s.Width == std::min(384, s.Right - stop), qPrintable(where));
    QVERIFY2(s.Width >= 100, qPrintable(where));
    full = full || s.Width == 384;
    shrunk = shrunk || s.Width < 384;
  }
  // Without both cases in the sweep, the width rule would have been checked on one side only.
  QVERIFY(full && shrunk);
  // Narrower than that, the panel keeps its width and scrolls.
  QVERIFY(seen.back().Panel > w->ControlPanel->parentWidget()->width());
}

void MainWindowTest::statusLogDropsItsOldestLinesPast10000() {
  TestWindow w;
  QTRY_VERIFY(w->StatusMemo->toPlainText().contains("Communication Thread"));
  const int before = w->StatusMemo->blockCount();
  // Fills the log exactly to its limit, counting the lines already there, so that the first block
  // must still be the original one.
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

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
