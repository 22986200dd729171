// The main window's controls without a port: how they run their handlers, the sample time and
// time per division, the send buttons, and the view handlers of the logic analyzer tab.
#include "tests/app/MainWindowSupport.h"

// Drives the main form with mouse clicks, key strokes and direct calls, then compares the controls
// with the state behind them. A TestWindow has to be built before the globals Analyser and Config
// are used, since they are gone once the window is. A new up-down position travels to its edit,
// and for the channel count on to Analyser. A channel or zoom change sets the redraw flag and the
// refresh timer draws later, so the tests call RefreschTimerTimer themselves or wait for the flag
// to clear. Pictures are compared with a reference rendered for the same size.
class MainControlsTest final : public QObject {
  Q_OBJECT

 private slots:
  void upDownWritesItsEditOnlyOnChange();
  void typedNumberBecomesThePosition();
  void arrowsReportChangingBeforeTheMove();
  void radioGroupClicksWhenItsItemChanges();
  void activationRunsTheHandlersOfChangedControlsOnly();
  void sampleTimeArrowsRunOnlyOnClick();
  void sampleTimeArrowsAtBothEnds();
  // QtTest pairs this slot with sampleTimeText by the _data suffix and runs that test once for
  // each row added here. Renaming one without the other breaks the pair.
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
};

// The spy counts text changes of the edit, so it shows whether SetPosition wrote anything. Setting
// 8 over 8 gives no signal; setting 3 gives exactly one, and the channel count in Analyser follows
// from it.
void MainControlsTest::upDownWritesItsEditOnlyOnChange() {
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
  // The position is already 16, the top of the range, so the click must leave it there and not
  // jump to 1.
  QTest::mouseClick(w->ChannelsUpDown->UpButton(), Qt::LeftButton);
  QCOMPARE(int(w->ChannelsUpDown->Position()), 16);
  w->ChannelsUpDown->SetPosition(1);
  QTest::mouseClick(w->ChannelsUpDown->DownButton(), Qt::LeftButton);
  QCOMPARE(int(w->ChannelsUpDown->Position()), 1);
}

void MainControlsTest::typedNumberBecomesThePosition() {
  TestWindow w;
  QApplication::setActiveWindow(w.Get());
  // Qt sends focus events only within the active window. Without this wait, moving the focus to
  // Button2 further down would not make the edit restore its number.
  QVERIFY(QTest::qWaitForWindowActive(w.Get()));
  w->ChannelsEdit->setFocus();
  w->ChannelsEdit->selectAll();
  // The keys arrive one at a time and replace the selected text, so the position passes through 1
  // before it reaches 12.
  QTest::keyClicks(w->ChannelsEdit, "12");
  QCOMPARE(int(w->ChannelsUpDown->Position()), 12);
  QCOMPARE(Analyser->GetChannelCount(), 12);
  // Not a number: the position stays, and leaving the edit shows it again.
  w->ChannelsEdit->selectAll();
  QTest::keyClicks(w->ChannelsEdit, "x");
  QCOMPARE(int(w->ChannelsUpDown->Position()), 12);
  QCOMPARE(Analyser->GetChannelCount(), 12);
  // Taking the focus away is what puts the kept position back in place of the "x".
  w->Button2->setFocus();
  QCOMPARE(w->ChannelsEdit->text(), QString("12"));
  // Past the range: the nearest end.
  w->SampleBufferEdit->setFocus();
  w->SampleBufferEdit->selectAll();
  // Digit by digit the number grows from 5 to 50, 500 and 5000; the last is above the maximum, so
  // the position becomes 3000. The Down key then steps from that position, not from the typed
  // 5000, and the edit reads 2999.
  QTest::keyClicks(w->SampleBufferEdit, "5000");
  QCOMPARE(int(w->SampleBufferUD->Position()), 3000);
  // The arrow keys in the edit work the arrows.
  QTest::keyClick(w->SampleBufferEdit, Qt::Key_Down);
  QCOMPARE(w->SampleBufferEdit->text(), QString("2999"));
}

void MainControlsTest::arrowsReportChangingBeforeTheMove() {
  TestWindow w;
  QList<int> atChanging;
  QList<int> atClick;
  // Both lambdas record the position at the moment of their signal. One click from 7 must log 7
  // for Changing and 8 for Click, which proves that the first comes before the move and the second
  // after it.
  connect(w->SPIBytesCountUpDown, &TUpDown::Changing, this,
          [&] { atChanging << w->SPIBytesCountUpDown->Position(); });
  connect(w->SPIBytesCountUpDown, &TUpDown::Click, this,
          [&] { atClick << w->SPIBytesCountUpDown->Position(); });
  w->SPIBytesCountUpDown->SetPosition(7);  // from code: neither
  QTest::mouseClick(w->SPIBytesCountUpDown->UpButton(), Qt::LeftButton);
  QCOMPARE(atChanging, QList<int>({7}));
  QCOMPARE(atClick, QList<int>({8}));
  QCOMPARE(w->SPIBytesCountEdit->text(), QString("8"));
  // 1499 is the top of this range, so the following click on the up arrow changes nothing.
  w->SPIBytesCountUpDown->SetPosition(1499);
  QTest::mouseClick(w->SPIBytesCountUpDown->UpButton(), Qt::LeftButton);
  QCOMPARE(int(w->SPIBytesCountUpDown->Position()), 1499);
  QCOMPARE(w->SPIBytesCountEdit->text(), QString("1499"));  // no thousands separator
}

void MainControlsTest::radioGroupClicksWhenItsItemChanges() {
  TestWindow w;
  QSignalSpy clicks(w->SPIClkPhRG, &TRadioGroup::Click);
  w->SPIClkPhRG->SetItemIndex(0);  // the item it has
  QCOMPARE(clicks.count(), 0);
  w->SPIClkPhRG->SetItemIndex(1);
  QCOMPARE(clicks.count(), 1);
  // A radio button reacts only over its indicator and label, while mouseClick aims at the widget's
  // centre by default. A point 6 pixels from the left edge hits the indicator even when the button
  // is much wider than its label.
  QTest::mouseClick(w->SPIClkPhRG->Button(0), Qt::LeftButton, {}, QPoint(6, w->SPIClkPhRG->Button(0)->height() / 2));
  QCOMPARE(clicks.count(), 2);
  QCOMPARE(w->SPIClkPhRG->ItemIndex(), 0);
  w->SPIClkPhRG->SetItemIndex(-1);  // none: no click
  QCOMPARE(clicks.count(), 2);
  QCOMPARE(w->SPIClkPhRG->ItemIndex(), -1);
  // An index past the end is taken as the last item: with two buttons 7 becomes 1. As the group
  // had no item selected before, this counts as a change and clicks.
  w->SPIClkPhRG->SetItemIndex(7);
  QCOMPARE(clicks.count(), 3);
  QCOMPARE(w->SPIClkPhRG->ItemIndex(), 1);
}

void MainControlsTest::activationRunsTheHandlersOfChangedControlsOnly() {
  // The INI text gives the form stored values that differ from the defaults. FormActivate loads
  // them again, and the spies show which controls really changed.
  TestWindow w("[AnalyzerSettings]\nChannelsToShow=5\n[SPILoggerSettings]\nSPIClockPhase=1\nSPIClockRate=2\n");
  QSignalSpy channels(w->ChannelsEdit, &QLineEdit::textChanged);
  QSignalSpy phase(w->SPIClkPhRG, &TRadioGroup::Click);
  QSignalSpy mode(w->SPIModeRG, &TRadioGroup::Click);
  QSignalSpy rate(w->SPIClkRateCB, &QComboBox::activated);
  QSignalSpy track(w->SampleTimeTrkB, &QSlider::valueChanged);
  w->SPIClkPhRG->SetItemIndex(0);
  // Moving the phase to 0 has already clicked once. Clearing the spy leaves only what FormActivate
  // causes.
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

void MainControlsTest::sampleTimeArrowsRunOnlyOnClick() {
  TestWindow w;
  QSignalSpy clicks(w->STimeUD, &TUpDown::Click);
  w->SampleTimeTrkB->setValue(500);  // code moves STimeUD without a click
  QCOMPARE(int(w->STimeUD->Position()), 500);
  QCOMPARE(w->SampleTimeEdit->text(), QString("500 us"));
  QCOMPARE(Config->GetSampleTimeSec(), 0.0005f);
  QCOMPARE(clicks.count(), 0);
  // Here the way is reversed: the arrow moves STimeUD from 500 to 501, and its Click handler
  // passes the step on to the track bar. Two clicks down then lead from 501 to 499.
  QTest::mouseClick(w->STimeUD->UpButton(), Qt::LeftButton);
  QCOMPARE(clicks.count(), 1);
  QCOMPARE(w->SampleTimeTrkB->value(), 501);
  QCOMPARE(w->SampleTimeEdit->text(), QString("501 us"));
  QTest::mouseClick(w->STimeUD->DownButton(), Qt::LeftButton);
  QTest::mouseClick(w->STimeUD->DownButton(), Qt::LeftButton);
  QCOMPARE(w->SampleTimeTrkB->value(), 499);
  QCOMPARE(int(w->STimeUD->Position()), 499);
}

void MainControlsTest::sampleTimeArrowsAtBothEnds() {
  TestWindow w;
  QSignalSpy changes(w->SampleTimeTrkB, &QSlider::valueChanged);
  w->SampleTimeTrkB->setValue(2010);
  // setValue has just reported a change of its own, so the spy is emptied before the handler is
  // called. The handler runs directly with STimeUD already at 2010, and the track bar must neither
  // move nor signal.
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

// The code holds both unit and number: below 1000 it counts microseconds, from 1000 milliseconds
// above 1000, and from 2000 seconds above 2000. So 1999 is 999 ms, and 1000 and 2000 themselves
// mean zero. 2011 lies past the last code and gives a plain "0".
void MainControlsTest::sampleTimeText_data() {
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

void MainControlsTest::sampleTimeText() {
  QFETCH(int, code);
  QFETCH(QString, text);
  QFETCH(float, seconds);
  QCOMPARE(QString::fromStdString(SampleTimeText(code)), text);
  QCOMPARE(float(SampleTimeSeconds(code)), seconds);
  // The track bar ends at 2010, so a higher code can be checked only through the two free
  // functions.
  if (code > 2010) return;
  TestWindow w;
  w->SampleTimeTrkB->setValue(code);
  QCOMPARE(w->SampleTimeEdit->text(), text);
  QCOMPARE(Config->GetSampleTimeSec(), seconds);
}

void MainControlsTest::timePerDivision_data() {
  QTest::addColumn<double>("samplesPerDivision");
  QTest::addColumn<float>("seconds");
  QTest::addColumn<QString>("text");
  QTest::newRow("50 x 10 us") << 50.0 << 0.00001f << "0.000500000";
  QTest::newRow("0.5 x 1 s") << 0.5 << 1.0f << "0.500000000";
  // A float cannot hold 0.3 exactly; it stores about 0.3000000119. Times 50 that is 15.000000596,
  // and nine decimals make the difference visible. The expected text changes if the time is passed
  // as a double.
  QTest::newRow("50 x 300 ms") << 50.0 << 0.3f << "15.000000596";
  QTest::newRow("none") << 0.0 << 0.0f << "0.000000000";
}

void MainControlsTest::timePerDivision() {
  QFETCH(double, samplesPerDivision);
  QFETCH(float, seconds);
  QFETCH(QString, text);
  QCOMPARE(TMainForm::TimePerDivisionText(samplesPerDivision, seconds), text);
}

void MainControlsTest::sendButtonsWithThePortClosed_data() {
  QTest::addColumn<int>("button");
  QTest::addColumn<int>("maxSamples");  // what the capture model holds afterwards
  // The model starts with 20 samples. "Set" and "Set Timer" leave that number alone, while "Set
  // Samples" and "Set All" take over the 300 from the Samples control.
  QTest::newRow("Set") << 0 << 20;
  QTest::newRow("Set Timer") << 1 << 20;
  QTest::newRow("Set Samples") << 2 << 300;
  QTest::newRow("Set All") << 3 << 300;
}

void MainControlsTest::sendButtonsWithThePortClosed() {
  QFETCH(int, button);
  QFETCH(int, maxSamples);
  TestWindow w;
  w->SPICommunicatorCB->setChecked(true);
  w->SampleTimeTrkB->setValue(1100);
  // The order must match the button numbers in the data rows.
  QPushButton* buttons[] = {w->Button1, w->SetTimerButton, w->SetBufferButton, w->Button2};
  QTest::mouseClick(buttons[button], Qt::LeftButton);
  QVERIFY(w.IniExists());
  QCOMPARE(IniInt(w, "AnalyzerSettings", "Timer"), 1100);
  // The file gets 300 in every row, even where the model stays at 20: each button stores all these
  // settings, whatever it sends.
  QCOMPARE(IniInt(w, "AnalyzerSettings", "MaxSamples"), 300);
  QCOMPARE(Analyser->GetMaxSamples(), maxSamples);
  // The capture is armed although no port is open, so the state does not depend on a packet having
  // gone out.
  QCOMPARE(Analyser->GetCaptureState(), CaptureArmed);
  w->RefreschTimerTimer();
  QCOMPARE(w->StatusPanels[1]->text(), QString("Armed"));
  QVERIFY(w->LogicAnalyzerCB->isChecked());
  QVERIFY(!w->SPICommunicatorCB->isChecked());
}

void MainControlsTest::transferTextIsLatin1WithCrLf() {
  TestWindow w;
  // The e with an accent exists in Latin-1 and becomes the single byte E9; the euro sign does not
  // and becomes a question mark. The text "$41" passes through unchanged.
  w->SPITransferMemo->setPlainText(QString::fromUtf8("caf\xc3\xa9\n\xe2\x82\xac$41"));
  QCOMPARE(w->TransferText(), std::string("caf\xe9\r\n?$41"));
  // CR LF, a lone CR and a lone LF each count as one line break. Reading the text back turns all
  // three into CR LF, so the round trip evens out line ends but keeps the byte FF.
  w->SetTransferText("one\r\ntwo\rthree\nfour\xff");
  QCOMPARE(w->SPITransferMemo->toPlainText(), QString::fromUtf8("one\ntwo\nthree\nfour\xc3\xbf"));
  QCOMPARE(w->TransferText(), std::string("one\r\ntwo\r\nthree\r\nfour\xff"));
  w->Button2Click();
  QCOMPARE(Config->GetTxString(), std::string("one\r\ntwo\r\nthree\r\nfour\xff"));
}

void MainControlsTest::zoom_data() {
  QTest::addColumn<int>("shown");
  QTest::addColumn<int>("samples");
  QTest::addColumn<bool>("zoomIn");
  QTest::addColumn<QList<int>>("after");  // SamplesToShow after each click
  QTest::newRow("out 20 by 2") << 20 << 100 << false << QList<int>{22};
  // The limit is checked before the step: 95 is below 100, so a click adds 11 and overshoots to
  // 106. The next click finds the view above the limit and sets it to 100, where it stays.
  QTest::newRow("out 95 past the limit, back to it") << 95 << 100 << false << QList<int>{106, 100, 100};
  QTest::newRow("out from above the limit") << 150 << 100 << false << QList<int>{100};
  QTest::newRow("in 3 stops at 2") << 3 << 100 << true << QList<int>{2, 2};
  QTest::newRow("in from 1 goes to 2") << 1 << 100 << true << QList<int>{2};
  // The step follows the current view and matches an eighth of it, rounded down: 100 / 8 gives 12
  // and leaves 88, then 88 / 8 gives 11 and leaves 77.
  QTest::newRow("in 100 by 12") << 100 << 300 << true << QList<int>{88, 77};
}

void MainControlsTest::zoom() {
  QFETCH(int, shown);
  QFETCH(int, samples);
  QFETCH(bool, zoomIn);
  QFETCH(QList<int>, after);
  TestWindow w;
  w->SampleBufferUD->SetPosition(samples);
  Analyser->SetSamplesToShow(shown);
  w->RefreschTimerTimer();  // a layout pass sets the zoom step
  // The flag is set by hand so that the second timer call draws with the new number of samples and
  // brings the zoom step up to date.
  Analyser->SetNeedsRedraw(true);
  w->RefreschTimerTimer();
  for (int expected : after) {
    QTest::mouseClick(zoomIn ? w->ZoomInSB : w->ZoomOutSB, Qt::LeftButton);
    QCOMPARE(Analyser->GetSamplesToShow(), expected);
    QVERIFY(Analyser->GetNeedsRedraw());
    // With 100 samples and 106 shown the sum is -5, so the maximum is held at 0; with 100 shown it
    // is 1.
    QCOMPARE(w->AnalyzeScrollBar->maximum(), qMax(0, samples - expected + 1));
    // Each click needs a fresh layout pass, or the next one would still use the step of the
    // previous view.
    w->RefreschTimerTimer();
  }
}

void MainControlsTest::scrollRangeRule() {
  TestWindow w;
  w->SampleBufferUD->SetPosition(100);
  Analyser->SetSamplesToShow(20);
  // UpdateScrollRange copies the Samples control to the model as well as setting the bar. For 100
  // samples with 20 shown the maximum is 100 - 20 + 1 = 81; for 10 samples the result would be
  // negative and becomes 0.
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

void MainControlsTest::loweringTheScrollMaximumMovesThePosition() {
  TestWindow w;
  w->SampleBufferUD->SetPosition(300);
  Analyser->SetSamplesToShow(20);
  w->UpdateScrollRange();
  w->AnalyzeScrollBar->setValue(200);
  QCOMPARE(Analyser->GetScrollPos(), 200);
  // Clearing the flag first makes sure that the redraw seen below comes from the moved scroll
  // position.
  Analyser->SetNeedsRedraw(false);
  w->SampleBufferUD->SetPosition(100);
  // The maximum falls from 281 to 81, and Qt pulls the value of 200 down with it. The bar's change
  // signal carries the new position to Analyser.
  w->UpdateScrollRange();
  QCOMPARE(w->AnalyzeScrollBar->value(), 81);
  QCOMPARE(Analyser->GetScrollPos(), 81);
  QVERIFY(Analyser->GetNeedsRedraw());
  // A click beside the thumb moves by a view.
  w->AnalyzeScrollBar->setValue(0);
  w->AnalyzeScrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  QCOMPARE(Analyser->GetScrollPos(), 20);
}

void MainControlsTest::channelCountRedraws() {
  TestWindow w;
  // The first drawing has to be over, or its flag could be mistaken for the one the channel change
  // sets.
  QTRY_VERIFY(!Analyser->GetNeedsRedraw());
  w->ChannelsUpDown->SetPosition(16);
  QCOMPARE(Analyser->GetChannelCount(), 16);
  QVERIFY(Analyser->GetNeedsRedraw());
  QTRY_VERIFY(!Analyser->GetNeedsRedraw());
  const QImage shown = Shown(w);
  QCOMPARE(shown, Reference(StartupPattern, 20, 16, 100, shown.size()));
}

void MainControlsTest::resizingRedrawsAtOnce() {
  TestWindow w;
  w->RefreschTimer->stop();  // only the resize draws
  const QSize before = w->ScreenImage->Bitmap().GetImage().size();
  QCOMPARE(before, w->ScreenImage->size());
  w->resize(w->width() + 200, w->height() + 100);
  // Delivers the pending layout and resize events now, without waiting for the event loop.
  QApplication::sendPostedEvents();
  const QSize after = w->ScreenImage->size();
  // The picture takes up all the extra room, so the other controls keep their share of the window.
  QCOMPARE(after, before + QSize(200, 100));
  const QImage shown = Shown(w);
  QCOMPARE(shown.size(), after);
  QCOMPARE(shown, Reference(StartupPattern, 20, 8, 100, after));
}

void MainControlsTest::theViewShowsTheWholePicture_data() {
  QTest::addColumn<int>("channels");
  QTest::addColumn<QSize>("grow");  // added to the window's first size
  QTest::newRow("1 channel") << 1 << QSize(0, 0);
  QTest::newRow("4 channels") << 4 << QSize(0, 0);
  QTest::newRow("8 channels") << 8 << QSize(0, 0);
  QTest::newRow("16 channels") << 16 << QSize(0, 0);
  QTest::newRow("8 channels, grown") << 8 << QSize(131, 57);
  QTest::newRow("8 channels, shrunk") << 8 << QSize(-97, -61);
}

void MainControlsTest::theViewShowsTheWholePicture() {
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
  // Images of different formats do not compare equal, so both sides are converted to RGB32. The
  // size check after it holds only at a device pixel ratio of 1, as grab returns device pixels.
  const QImage seen = w->ScreenImage->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QCOMPARE(seen.size(), size);
  QCOMPARE(seen, Reference(StartupPattern, 20, channels, 100, size).convertToFormat(QImage::Format_RGB32));
}

void MainControlsTest::activeCheckBoxesExcludeEachOther() {
  TestWindow w;
  QTest::mouseClick(w->SPICommunicatorCB, Qt::LeftButton);
  QVERIFY(w->SPICommunicatorCB->isChecked());
  QVERIFY(!w->LogicAnalyzerCB->isChecked());
  // Clicking the checked box unchecks it, and the other one takes over, so one of the two stays
  // active.
  QTest::mouseClick(w->SPICommunicatorCB, Qt::LeftButton);
  QVERIFY(!w->SPICommunicatorCB->isChecked());
  QVERIFY(w->LogicAnalyzerCB->isChecked());
  w->LogicAnalyzerCB->setChecked(false);  // from code as well
  QVERIFY(w->SPICommunicatorCB->isChecked());
}

void MainControlsTest::captureFramesFollowTheActiveBox() {
  TestWindow w;
  const std::vector<uint8_t> capture = {0x10, 0x20, 0x30};
  w->SPICommunicatorCB->setChecked(true);
  w->DispatchFrame(1, capture);  // the analyzer is not active: dropped
  // 20 is the size of the start-up pattern, which shows that the three capture bytes were not
  // loaded.
  QCOMPARE(Analyser->GetSampleCount(), 20);
  w->DispatchFrame(2, {0x41});  // goes to the SPI panel, not to the capture
  QCOMPARE(Analyser->GetSampleCount(), 20);
  w->LogicAnalyzerCB->setChecked(true);
  w->DispatchFrame(1, capture);
  QCOMPARE(Analyser->GetSampleCount(), 3);
  // Each byte of the frame is one sample here, so index 2 holds the third byte.
  QCOMPARE(Analyser->GetSample(2), uint16_t(0x30));
  QCOMPARE(Analyser->GetCaptureState(), CaptureTriggered);
  w->DispatchFrame(3, capture);
  QCOMPARE(Analyser->GetSampleCount(), 3);
}

// Supplies main with a QApplication. The moc file has to be included after it because the class
// with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(MainControlsTest)
#include "tst_maincontrols.moc"
