// The SPI Logger tab in the main window, what comes back: the answers of the device simulator
// (loopback and flash chip), continuous sending, and the received-data memo.
#include "tests/app/SpiPanelSupport.h"

class SpiAnswersTest final : public QObject {
  Q_OBJECT

 private slots:
  void continuousSendingAgainstTheLoopback();
  void everyAnswerCountsForTheCycle_data();
  void everyAnswerCountsForTheCycle();
  void answersShownInHexAndCharacters();
  void flashJedecIdInHex();
  void clearRxWhileBytesAreAppended_data();
  void clearRxWhileBytesAreAppended();
  void framesReachTheMemoOnTheRefreshTick_data();
  void framesReachTheMemoOnTheRefreshTick();
  void frameShownWhenTheRefreshHandlerReturns();
  void burstShownWholeAndInOrder();
  void receivedDataKeepsItsLast4MillionCharacters();
  void activeBoxesExcludeEachOther();
};

void SpiAnswersTest::continuousSendingAgainstTheLoopback() {
  Devsim sim;
  QVERIFY(sim.Ok());
  TestWindow w(PortsSection(sim.LinePath()));
  Connect(w);
  SetByteCount(w, "4");
  w->SPITransferMemo->setPlainText("ABCD");
  w->SPITransferContinuouslyCB->setChecked(true);

  QTest::mouseClick(w->SPITransferButton, Qt::LeftButton);
  // Each answer starts the next transfer.
  QTRY_VERIFY_WITH_TIMEOUT(Received(w).size() >= 4 * 50, 20000);

  w->SPITransferContinuouslyCB->setChecked(false);
  const int atUncheck = Received(w).size();
  // Wait until nothing more comes.
  int stopped = atUncheck;
  for (int quiet = 0; quiet < 2;) {
    QTest::qWait(300);
    const int now = Received(w).size();
    quiet = now == stopped ? quiet + 1 : 0;
    stopped = now;
  }
  // At most the answer in flight came after.
  QVERIFY2(stopped - atUncheck <= 4, qPrintable(QString("%1 -> %2").arg(atUncheck).arg(stopped)));
  QCOMPARE(Received(w), QString("ABCD").repeated(stopped / 4));

  // Checking it again does not start anything by itself.
  w->SPITransferContinuouslyCB->setChecked(true);
  QVERIFY(!w->SPIResendTimer->isActive());
  QTest::qWait(300);
  QCOMPARE(Received(w).size(), stopped);

  QTest::mouseClick(w->SPITransferButton, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(Received(w).size() >= stopped + 4 * 20, 20000);
  w->SPITransferContinuouslyCB->setChecked(false);
}

void SpiAnswersTest::everyAnswerCountsForTheCycle_data() {
  QTest::addColumn<bool>("show");
  QTest::addColumn<QByteArray>("answer");
  QTest::addColumn<QString>("shown");

  QTest::newRow("shown") << true << QByteArray("x") << "x";
  QTest::newRow("not shown") << false << QByteArray("x") << "";
  QTest::newRow("empty") << true << QByteArray() << "";
}

void SpiAnswersTest::everyAnswerCountsForTheCycle() {
  QFETCH(bool, show);
  QFETCH(QByteArray, answer);
  QFETCH(QString, shown);

  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w(PortsSection(line.SlavePath()));
  Connect(w);
  line.Drain();
  w->ShowReceivedDataCB->setChecked(show);
  w->SPITransferContinuouslyCB->setChecked(true);

  QTest::mouseClick(w->SPITransferButton, Qt::LeftButton);
  QCOMPARE(line.Read(3), Transfer("S"));
  for (int round = 1; round <= 3; ++round) {
    QTextCursor start = w->SPIReceiveMemo->textCursor();
    start.movePosition(QTextCursor::Start);
    w->SPIReceiveMemo->setTextCursor(start);
    Write(line, SpiFrame(answer));
    // The answer, shown or not, empty or not, brings the next transfer.
    QCOMPARE(line.Read(3), Transfer("S"));
    QCOMPARE(Received(w), shown.repeated(round));
    if (show) QVERIFY(w->SPIReceiveMemo->textCursor().atEnd());
  }
  w->SPITransferContinuouslyCB->setChecked(false);
  Write(line, SpiFrame(answer));
  QTRY_VERIFY(!w->SpiReplyPending);  // the timer still takes the answer in
  QCOMPARE(line.Drain(100), QByteArray());
}

void SpiAnswersTest::answersShownInHexAndCharacters() {
  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w(PortsSection(line.SlavePath()));
  Connect(w);
  QTest::mouseClick(w->SPITransferButton, Qt::LeftButton);
  line.Read(3);

  w->SPIRXAsHexCB->setChecked(true);
  Write(line, SpiFrame("AB"));
  QTRY_COMPARE(Received(w), QString(" 41 42"));
  Write(line, SpiFrame("\xFF"));
  QTRY_COMPARE(Received(w), QString(" 41 42 FF"));

  QTest::mouseClick(w->SPIClearRXButton, Qt::LeftButton);
  QCOMPARE(Received(w), QString());
  w->SPIRXAsHexCB->setChecked(false);
  Write(line, SpiFrame(QByteArray("H\0i\r", 4)));
  QTRY_COMPARE(Received(w), QString("H.i\r"));
  Write(line, SpiFrame("\nok"));
  QTRY_COMPARE(Received(w), QString("H.i\r\nok"));
  QCOMPARE(w->SPIReceiveMemo->document()->blockCount(), 2);

  // With the logic analyzer active, SPI answers are dropped.
  QTest::mouseClick(w->LogicAnalyzerCB, Qt::LeftButton);
  QVERIFY(!w->SPICommunicatorCB->isChecked());
  w->SpiReplyPending = false;
  Write(line, SpiFrame("zz"));
  // A capture behind it shows that the frame before has been dealt with.
  Write(line, Bytes({0xAA, 0xEF, 0xAA, 0x55, 0x01, 0x03, 0x00, 0x10, 0x20, 0x30}));
  QTRY_COMPARE(Analyser->GetSampleCount(), 3);
  QCOMPARE(Received(w), QString("H.i\r\nok"));
  QVERIFY(!w->SpiReplyPending);
}

void SpiAnswersTest::flashJedecIdInHex() {
  Devsim sim({"--spi", "flash"});
  QVERIFY(sim.Ok());
  TestWindow w(PortsSection(sim.LinePath()));
  Connect(w);
  w->SPIRXAsHexCB->setChecked(true);
  SetByteCount(w, "4");
  w->SPITransferMemo->setPlainText("$9F$00$00$00");

  QTest::mouseClick(w->SPITransferButton, Qt::LeftButton);
  // Nothing drives the line while the instruction goes out; then the ID.
  QTRY_COMPARE_WITH_TIMEOUT(Received(w), QString(" FF EF 40 17"), 10000);
}

void SpiAnswersTest::clearRxWhileBytesAreAppended_data() {
  QTest::addColumn<bool>("busy");
  QTest::addColumn<QByteArray>("next");
  QTest::addColumn<QString>("afterClick");
  QTest::addColumn<QString>("afterNext");
  QTest::addColumn<bool>("stillRequested");

  QTest::newRow("idle: at once") << false << QByteArray("CD") << ""
                                 << "CD" << false;
  QTest::newRow("busy: before the next byte shown") << true << QByteArray("CD") << "AB"
                                                    << "CD" << false;
  QTest::newRow("busy, then an empty frame") << true << QByteArray() << "AB"
                                             << "AB" << true;
}

void SpiAnswersTest::clearRxWhileBytesAreAppended() {
  QFETCH(bool, busy);
  QFETCH(QByteArray, next);
  QFETCH(QString, afterClick);
  QFETCH(QString, afterNext);
  QFETCH(bool, stillRequested);

  TestWindow w;
  const uint8_t ab[] = {'A', 'B'};
  w->ShowReceivedData(ab, 2);
  QCOMPARE(Received(w), QString("AB"));

  RxDisplayBusy = busy;
  QTest::mouseClick(w->SPIClearRXButton, Qt::LeftButton);
  RxDisplayBusy = false;
  QCOMPARE(w->ClearRxRequested, busy);
  QCOMPARE(Received(w), afterClick);

  w->ShowReceivedData(reinterpret_cast<const uint8_t*>(next.constData()), uint16_t(next.size()));
  QCOMPARE(Received(w), afterNext);
  QCOMPARE(w->ClearRxRequested, stillRequested);
  QVERIFY(!RxDisplayBusy);
}

void SpiAnswersTest::framesReachTheMemoOnTheRefreshTick_data() {
  // Steps between two frames, each decided as the frame arrives: the mode ("hex", "chars"),
  // "Show received data" ("hide", "show"), "clear" ("Clear RX").
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<QByteArrayList>("frames");
  QTest::addColumn<QString>("shown");

  QTest::newRow("characters") << QStringList{"chars", "chars"} << QByteArrayList{"AB", "C"} << "ABC";
  QTest::newRow("hex, then characters") << QStringList{"hex", "chars"} << QByteArrayList{"A", "B"} << " 41B";
  QTest::newRow("characters, then hex") << QStringList{"chars", "hex"} << QByteArrayList{"A", "B"} << "A 42";
  QTest::newRow("CR and LF in two frames") << QStringList{"chars", "chars"} << QByteArrayList{"x\r", "\ny"}
                                           << "x\r\ny";
  QTest::newRow("hidden, then shown") << QStringList{"hide", "show"} << QByteArrayList{"A", "B"} << "B";
  QTest::newRow("shown, then hidden") << QStringList{"show", "hide"} << QByteArrayList{"A", "B"} << "A";
  QTest::newRow("Clear RX between") << QStringList{"chars", "clear"} << QByteArrayList{"AB", "C"} << "C";
}

void SpiAnswersTest::framesReachTheMemoOnTheRefreshTick() {
  QFETCH(QStringList, steps);
  QFETCH(QByteArrayList, frames);
  QFETCH(QString, shown);

  TestWindow w;
  w->SPICommunicatorCB->setChecked(true);
  TSpiReceiveMemo* memo = w->SPIReceiveMemo;
  // The frames come one right after the other, as the hand-over delivers a burst.
  for (int i = 0; i < frames.size(); ++i) {
    if (steps[i] == "hex" || steps[i] == "chars") w->SPIRXAsHexCB->setChecked(steps[i] == "hex");
    if (steps[i] == "hide" || steps[i] == "show") w->ShowReceivedDataCB->setChecked(steps[i] == "show");
    if (steps[i] == "clear") QTest::mouseClick(w->SPIClearRXButton, Qt::LeftButton);
    w->SpiReplyPending = false;
    w->DispatchFrame(2, std::vector<uint8_t>(frames[i].begin(), frames[i].end()));
    QVERIFY(w->SpiReplyPending);  // the resend timer may act on it at once
  }
  // The settings of the frames' time hold, whatever they are now.
  w->SPIRXAsHexCB->setChecked(!w->SPIRXAsHexCB->isChecked());
  w->ShowReceivedDataCB->setChecked(!w->ShowReceivedDataCB->isChecked());
  QCOMPARE(memo->document()->characterCount(), 1);

  // The refresh tick brings them all at once, the caret to the end.
  memo->moveCursor(QTextCursor::Start);
  QTRY_VERIFY(!memo->HasPending());
  QVERIFY(memo->textCursor().atEnd());
  QCOMPARE(Received(w), shown);
}

// Whoever reads the memo's document after the refresh handler (not through LogicalText,
// which appends first) sees the frame, with no tick of the timer in between.
void SpiAnswersTest::frameShownWhenTheRefreshHandlerReturns() {
  TestWindow w;
  w->SPICommunicatorCB->setChecked(true);
  w->SPIRXAsHexCB->setChecked(true);
  w->DispatchFrame(2, {0x41, 0x42});
  w->RefreschTimerTimer();
  QCOMPARE(w->SPIReceiveMemo->document()->toPlainText(), QString(" 41 42"));
  QVERIFY(!w->SPIReceiveMemo->HasPending());
}

void SpiAnswersTest::burstShownWholeAndInOrder() {
  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w(PortsSection(line.SlavePath()));
  Connect(w);
  w->MainPageControl->setCurrentWidget(w->SPILoggerTabSheet);
  w->SPICommunicatorCB->setChecked(true);
  // 200 answers of 1500 characters, each line ending in CR LF except every third.
  QByteArray burst;
  QString expected;
  for (int f = 0; f < 200; ++f) {
    QByteArray payload(1500, '\0');
    for (int i = 0; i < payload.size(); ++i) payload[i] = char(0x20 + (i * 7 + f) % 95);
    if (f % 3) payload.replace(1498, 2, "\r\n");
    burst += SpiFrame(payload);
    expected += QString::fromLatin1(payload);
  }
  // The line takes a burst in pieces: a writer of its own, as a device would be.
  std::thread device([&line, &burst] {
    for (qsizetype done = 0; done < burst.size();) {
      const ssize_t n = ::write(line.Fd(), burst.constData() + done, size_t(burst.size() - done));
      pollfd room{line.Fd(), POLLOUT, 0};
      if (n > 0)
        done += n;
      else if (::poll(&room, 1, 5000) != 1)
        return;
    }
  });
  // Wait for the text without reading it, which would append what is queued at once.
  TSpiReceiveMemo* memo = w->SPIReceiveMemo;
  QTRY_VERIFY_WITH_TIMEOUT(memo->document()->characterCount() >= 200 * 1500 - 2 * 133 && !memo->HasPending(),
                           20000);
  device.join();
  QVERIFY(memo->textCursor().atEnd());
  QCOMPARE(Received(w), expected);
  int longest = 0;
  for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
    longest = std::max(longest, block.length() - 1);
  QVERIFY2(longest < 4 * 2048, qPrintable(QString::number(longest)));
}

void SpiAnswersTest::receivedDataKeepsItsLast4MillionCharacters() {
  TestWindow w;
  w->MainPageControl->setCurrentWidget(w->SPILoggerTabSheet);
  w->SPICommunicatorCB->setChecked(true);
  // An hour of answers in a minute: 3000 lines of 1500 characters.
  QString expected;
  for (int f = 0; f < 3000; ++f) {
    std::vector<uint8_t> payload(1500);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(0x20 + (i * 7 + f) % 95);
    payload[1498] = '\r';
    payload[1499] = '\n';
    w->DispatchFrame(2, payload);
    expected += QString::fromLatin1(reinterpret_cast<const char*>(payload.data()), 1500);
    if (f % 100 == 0) QCoreApplication::processEvents();  // the refresh ticks of a real run
  }
  TSpiReceiveMemo* memo = w->SPIReceiveMemo;
  const QString kept = Received(w);
  QVERIFY2(memo->document()->characterCount() <= 4000000, qPrintable(QString::number(memo->document()->characterCount())));
  QVERIFY(kept.size() > 3000000);
  QCOMPARE(memo->DroppedChars() + kept.size(), expected.size());
  QVERIFY(kept == expected.mid(int(memo->DroppedChars())));
  QCOMPARE(memo->DroppedChars() % 1500, 0);  // whole lines
  auto* notice = memo->findChild<QLabel*>("SPIReceiveDroppedLabel");
  QVERIFY(notice && notice->isVisible());
  QCOMPARE(notice->text(), QString("Earlier data dropped: %L1 characters").arg(memo->DroppedChars()));
}

void SpiAnswersTest::activeBoxesExcludeEachOther() {
  TestWindow w;
  QVERIFY(w->LogicAnalyzerCB->isChecked());
  QVERIFY(!w->SPICommunicatorCB->isChecked());

  struct Step {
    QCheckBox* box;
    bool byUser;
    bool spiAfter;
  };
  const Step steps[] = {
      {w->SPICommunicatorCB, true, true},  {w->SPICommunicatorCB, true, false},
      {w->LogicAnalyzerCB, true, true},    {w->LogicAnalyzerCB, true, false},
      {w->SPICommunicatorCB, false, true}, {w->LogicAnalyzerCB, false, false},
  };
  for (const Step& step : steps) {
    if (step.byUser)
      QTest::mouseClick(step.box, Qt::LeftButton);
    else
      step.box->setChecked(!step.box->isChecked());
    QCOMPARE(w->SPICommunicatorCB->isChecked(), step.spiAfter);
    QCOMPARE(w->LogicAnalyzerCB->isChecked(), !step.spiAfter);
  }

  // The SPI buttons take the SPI side, the analyzer's send buttons the other.
  QTest::mouseClick(w->SPISetButton, Qt::LeftButton);
  QVERIFY(w->SPICommunicatorCB->isChecked());
  QVERIFY(!w->LogicAnalyzerCB->isChecked());
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QVERIFY(!w->SPICommunicatorCB->isChecked());
  QVERIFY(w->LogicAnalyzerCB->isChecked());
}


QTEST_MAIN(SpiAnswersTest)
#include "tst_spianswers.moc"
