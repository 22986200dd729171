// The SPI Logger tab in the main window, what it sends: the packets on a pty the test reads
// itself, the flags and the INI file in a temporary folder.
#include "tests/app/SpiPanelSupport.h"

// Drives the SPI tab of a real main window by clicks and keys and compares what arrives on a pty
// byte for byte with expected packets. Each wire test opens the pty first, because its path goes
// into the window's INI text, then connects, drains what connecting sent, changes something and
// clicks transfer. SpiParamsDirty links the cases: a parameter change sets it, and a transfer then
// saves the settings and sends the 11-byte setup ahead of the data. While it is false, the
// transfer goes alone and the INI file is left untouched.
class SpiPanelTest final : public QObject {
  Q_OBJECT

 private slots:
  void parameterChangeSendsTheSetupFirst_data();
  void parameterChangeSendsTheSetupFirst();
  void transferWithNothingChanged();
  void transferTextAsTheDeviceSeesIt_data();
  void transferTextAsTheDeviceSeesIt();
  void everyLatin1ByteSentAndSavedBack();
  void lineBreaksTypedIntoTheTransferMemo();
  void clearTxSendsZeros();
  void byteCountTypedIntoItsEdit_data();
  void byteCountTypedIntoItsEdit();
  void activationRestoresStoredParameters();
  void clockRateFromTheFileIsNoChange();
};

// The arguments of Setup are, in order, mode, phase, polarity, bit order, clock rate index and
// byte count, so each row differs from the layout's 0, 0, 0, 0, 0, 1 in a single place. The last
// two columns are the INI key and the value expected under it after the transfer.
void SpiPanelTest::parameterChangeSendsTheSetupFirst_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<QByteArray>("setup");
  QTest::addColumn<QByteArray>("transfer");
  QTest::addColumn<QString>("key");
  QTest::addColumn<int>("stored");

  // The first start: the layout's parameters, the stored text "SPI Logger".
  QTest::newRow("Clock Phase") << "phase" << Setup(0, 1, 0, 0, 0, 1) << Transfer("S") << "SPIClockPhase" << 1;
  QTest::newRow("Peripheral Mode") << "mode" << Setup(1, 0, 0, 0, 0, 1) << Transfer("S") << "SPIPeripheryMode"
                                   << 1;
  QTest::newRow("Clock Polarity") << "polarity" << Setup(0, 0, 1, 0, 0, 1) << Transfer("S")
                                  << "SPIClockPolarity" << 1;
  QTest::newRow("Bit Mode") << "order" << Setup(0, 0, 0, 1, 0, 1) << Transfer("S") << "SPIBitMode" << 1;
  QTest::newRow("Clock Rate picked") << "rate" << Setup(0, 0, 0, 0, 1, 1) << Transfer("S") << "SPIClockRate"
                                     << 1;
  QTest::newRow("Bytes Count arrow") << "arrow" << Setup(0, 0, 0, 0, 0, 2) << Transfer("SP")
                                     << "SPIBytesCount" << 2;
  // The byte count decides how much of the text goes out: 2 takes "SP", and 12 takes all ten
  // characters of "SPI Logger" and fills up with two zeros.
  QTest::newRow("Bytes Count typed") << "typed" << Setup(0, 0, 0, 0, 0, 12)
                                     << Transfer(QByteArray("SPI Logger\0\0", 12)) << "SPIBytesCount" << 12;
}

void SpiPanelTest::parameterChangeSendsTheSetupFirst() {
  QFETCH(QString, change);
  QFETCH(QByteArray, setup);
  QFETCH(QByteArray, transfer);
  QFETCH(QString, key);
  QFETCH(int, stored);

  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w(PortsSection(line.SlavePath()));
  Connect(w);
  line.Drain();
  QVERIFY(!w->SpiParamsDirty);
  // The key reads as -1 before the change, a value no row expects, so the comparison after the
  // transfer can only pass if this transfer wrote it.
  QCOMPARE(IniValue(w, key.toLatin1()), -1);

  if (change == "phase") QTest::mouseClick(w->SPIClkPhRG->Button(1), Qt::LeftButton);
  if (change == "mode") QTest::mouseClick(w->SPIModeRG->Button(1), Qt::LeftButton);
  if (change == "polarity") QTest::mouseClick(w->SPIClkPolRG->Button(1), Qt::LeftButton);
  if (change == "order") QTest::mouseClick(w->SPIBitModeRG->Button(1), Qt::LeftButton);
  if (change == "rate") {
    // The rate is picked with a key, as a user does it, because setting it from code runs no
    // handler and would leave SpiParamsDirty false.
    w->SPIClkRateCB->setFocus();
    QTest::keyClick(w->SPIClkRateCB, Qt::Key_Down);
  }
  if (change == "arrow") QTest::mouseClick(w->SPIBytesCountUpDown->UpButton(), Qt::LeftButton);
  if (change == "typed") SetByteCount(w, "12");
  QVERIFY(w->SpiParamsDirty);

  // Must be in place before the click: it takes the first bytes off the line and the INI text as
  // it stands at that moment, which shows whether saving came before sending. Join has to come
  // before its results are read.
  FileAtFirstBytes atSetup(line.Fd(), w.IniPath());
  QTest::mouseClick(w->SPITransferButton, Qt::LeftButton);
  atSetup.Join();
  QVERIFY(!atSetup.First.isEmpty());
  // The watcher has already consumed some bytes of the setup, an unknown number, so only the
  // remainder of setup and transfer is read here and put behind them.
  QCOMPARE(atSetup.First + line.Read(setup.size() + transfer.size() - atSetup.First.size()), setup + transfer);
  QCOMPARE(line.Drain(50), QByteArray());
  QVERIFY(!w->SpiParamsDirty);
  // The settings, the new value among them, were on disk before the setup went out.
  QVERIFY2(atSetup.Text.contains(key.toLatin1() + "=" + QByteArray::number(stored)), atSetup.Text.constData());
  QCOMPARE(IniValue(w, key.toLatin1()), stored);
  QVERIFY(w->SPICommunicatorCB->isChecked());
  QVERIFY(!w->LogicAnalyzerCB->isChecked());

  // Nothing changed since: the next "Tranfer" is the transfer alone.
  QTest::mouseClick(w->SPITransferButton, Qt::LeftButton);
  QCOMPARE(line.Read(transfer.size()), transfer);
  QCOMPARE(line.Drain(50), QByteArray());
}

void SpiPanelTest::transferWithNothingChanged() {
  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w(PortsSection(line.SlavePath()));
  Connect(w);
  line.Drain();
  // The whole file is compared rather than single keys, so a write of any setting would show.
  const QByteArray before = w.IniText();

  QTest::mouseClick(w->SPITransferButton, Qt::LeftButton);
  QCOMPARE(line.Read(3), Transfer("S"));
  QCOMPARE(line.Drain(50), QByteArray());
  // No setup, so the settings were not written either.
  QCOMPARE(w.IniText(), before);
  QVERIFY(!w->SPIResendTimer->isActive());

  // "Set SPI Parameters" on its own sends the setup and writes them.
  QTest::mouseClick(w->SPISetButton, Qt::LeftButton);
  QCOMPARE(line.Read(11), Setup(0, 0, 0, 0, 0, 1));
  QCOMPARE(IniValue(w, "SPIBytesCount"), 1);
}

void SpiPanelTest::transferTextAsTheDeviceSeesIt_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("count");
  QTest::addColumn<QByteArray>("payload");

  QTest::newRow("two lines") << "A\nB"
                             << "4" << Bytes({0x41, 0x0D, 0x0A, 0x42});
  // Latin-1 has é as E9 but no euro sign, which goes out as 3F, a question mark. Each character is
  // one byte, hence the count of 2.
  QTest::newRow("Latin-1, and what it has not") << QString::fromUtf8("é€") << "2" << Bytes({0xE9, 0x3F});
  // "$$" gives one 24, "A" stays 41, and "$41" is a byte in hex. The escape ends after two digits,
  // so the "42" behind it goes out as the characters 34 32: five bytes from eight characters.
  QTest::newRow("escapes") << "$$A$4142"
                           << "5" << Bytes({0x24, 0x41, 0x41, 0x34, 0x32});
  QTest::newRow("shorter than the count") << "AB"
                                          << "4" << Bytes({0x41, 0x42, 0x00, 0x00});
}

void SpiPanelTest::transferTextAsTheDeviceSeesIt() {
  QFETCH(QString, text);
  QFETCH(QString, count);
  QFETCH(QByteArray, payload);

  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w(PortsSection(line.SlavePath()));
  Connect(w);
  SetByteCount(w, count);
  // Sends the new count on its own first, so that the transfer below has no setup in front of it.
  // The text is set afterwards and does not count as a parameter change.
  QTest::mouseClick(w->SPISetButton, Qt::LeftButton);
  QCOMPARE(line.Read(11).size(), 11);
  w->SPITransferMemo->setPlainText(text);

  QTest::mouseClick(w->SPITransferButton, Qt::LeftButton);
  QCOMPARE(line.Read(payload.size() + 2), Transfer(payload));
}

void SpiPanelTest::everyLatin1ByteSentAndSavedBack() {
  // Every byte value once, CR and LF only as the pair a memo can hold; "$" doubled, which
  // the escape turns back into one.
  std::string stored;
  QByteArray sent;
  // Of the 256 values 254 are added singly, and the CR LF pair after 0x80 makes 256 bytes sent, a
  // count that no longer fits in one byte. The stored text is one longer because of the doubled
  // "$".
  for (int b = 0; b < 256; ++b) {
    if (b == '\r' || b == '\n') continue;
    stored += b == '$' ? std::string("$$") : std::string(1, char(b));
    sent += char(b);
    if (b == 0x80) {
      stored += "\r\n";
      sent += "\r\n";
    }
  }
  // CR and LF were left out of the loop, so this finds the one break. The file holds the text
  // before it under TxString and the text after it under TxString2, and GetTxString joins them
  // with CR LF again.
  const std::size_t br = stored.find("\r\n");
  auto value = [](const std::string& text) { return QByteArray::fromStdString(IniFile::EncodeValue(text)); };

  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w(PortsSection(line.SlavePath()) + "[SPILoggerSettings]\nSPIBytesCount=" +
               QByteArray::number(sent.size()) + "\nTxString=" + value(stored.substr(0, br)) +
               "\nTxString2=" + value(stored.substr(br + 2)) + "\n");
  QCOMPARE(Config->GetTxString(), stored);
  Connect(w);
  line.Drain();

  // The stored count differs from the layout's, so a setup goes first and saves the text.
  QTest::mouseClick(w->SPITransferButton, Qt::LeftButton);
  const QByteArray out = line.Read(11 + 2 + sent.size());
  QCOMPARE(out.left(11), Setup(0, 0, 0, 0, 0, sent.size()));
  QCOMPARE(out.mid(11), Transfer(sent));
  // A second TConfig reads the file anew, so this checks what reached the disk and not what the
  // running program still holds.
  QCOMPARE(TConfig(w.IniPath().toStdString()).GetTxString(), stored);
}

void SpiPanelTest::lineBreaksTypedIntoTheTransferMemo() {
  TestWindow w;
  QTest::mouseClick(w->SPIClearTXButton, Qt::LeftButton);
  w->SPITransferMemo->setFocus();
  QTest::keyClicks(w->SPITransferMemo, "A");
  QTest::keyClick(w->SPITransferMemo, Qt::Key_Return);
  QTest::keyClicks(w->SPITransferMemo, "B");
  QTest::keyClick(w->SPITransferMemo, Qt::Key_Return, Qt::ShiftModifier);  // a line separator
  // The no-break space must stay A0 although Qt's toPlainText would turn it into a blank. The
  // literal is in two pieces because "\xA0D" would be read as a single hex escape.
  QTest::keyClicks(w->SPITransferMemo, QString::fromLatin1("C\xA0" "D"));
  QCOMPARE(w->TransferText(), std::string("A\r\nB\r\nC\xA0" "D"));
}

// An empty memo does not shorten the transfer: the count of 3 still holds and zeros fill all of
// it.
void SpiPanelTest::clearTxSendsZeros() {
  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w(PortsSection(line.SlavePath()));
  Connect(w);
  SetByteCount(w, "3");
  QTest::mouseClick(w->SPISetButton, Qt::LeftButton);
  QCOMPARE(line.Read(11), Setup(0, 0, 0, 0, 0, 3));

  QTest::mouseClick(w->SPIClearTXButton, Qt::LeftButton);
  QCOMPARE(w->SPITransferMemo->toPlainText(), QString());
  QTest::mouseClick(w->SPITransferButton, Qt::LeftButton);
  QCOMPARE(line.Read(5), Transfer(Bytes({0, 0, 0})));
}

// Digits alone are accepted and then brought into 1 to 1499. Anything else, including a number
// beyond 32 bits, leaves the position at the 7 set beforehand and does not mark the parameters as
// changed.
void SpiPanelTest::byteCountTypedIntoItsEdit_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("position");
  QTest::addColumn<bool>("dirty");

  QTest::newRow("12") << "12" << 12 << true;
  QTest::newRow("leading zeros") << "0012" << 12 << true;
  QTest::newRow("1499") << "1499" << 1499 << true;
  QTest::newRow("0 is brought up to 1") << "0" << 1 << true;
  QTest::newRow("5000 is brought down to 1499") << "5000" << 1499 << true;
  QTest::newRow("a letter") << "1a" << 7 << false;
  QTest::newRow("empty") << "" << 7 << false;
  QTest::newRow("a blank") << " 12" << 7 << false;
  QTest::newRow("a sign") << "+12" << 7 << false;
  QTest::newRow("a minus") << "-5" << 7 << false;
  QTest::newRow("a thousands separator") << "1,000" << 7 << false;
  QTest::newRow("too large for 32 bits") << "99999999999" << 7 << false;
}

void SpiPanelTest::byteCountTypedIntoItsEdit() {
  QFETCH(QString, text);
  QFETCH(int, position);
  QFETCH(bool, dirty);

  TestWindow w;
  w->SPIBytesCountEdit->setText("7");
  QCOMPARE(int(w->SPIBytesCountUpDown->Position()), 7);
  // Setting the 7 may itself count as a change, so the flag is cleared to let the check at the end
  // see the typed text alone. No accepted row results in 7, so a position of 7 means the text was
  // refused.
  w->SpiParamsDirty = false;

  // The whole text at once, as a paste brings it.
  w->SPIBytesCountEdit->selectAll();
  w->SPIBytesCountEdit->insert(text);
  // The edit keeps what was typed even where the position is clamped: "5000" stays in view over a
  // position of 1499.
  QCOMPARE(w->SPIBytesCountEdit->text(), text);
  QCOMPARE(int(w->SPIBytesCountUpDown->Position()), position);
  QCOMPARE(w->SpiParamsDirty, dirty);
}

void SpiPanelTest::activationRestoresStoredParameters() {
  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w(PortsSection(line.SlavePath()) +
               "[SPILoggerSettings]\nSPIPeripheryMode=1\nSPIClockPhase=1\nSPIClockRate=3\n"
               "SPIBytesCount=3\nSPIContinue=1\nTxString=ABC\n");
  QCOMPARE(w->SPIModeRG->ItemIndex(), 1);
  QCOMPARE(w->SPIClkPhRG->ItemIndex(), 1);
  QCOMPARE(w->SPIClkRateCB->currentText(), QString("128"));
  QCOMPARE(int(w->SPIBytesCountUpDown->Position()), 3);
  QVERIFY(w->SPITransferContinuouslyCB->isChecked());
  // Restoring "Continuously send" stops the timer rather than starting it.
  QVERIFY(!w->SPIResendTimer->isActive());
  QVERIFY(w->SpiParamsDirty);

  Connect(w);
  line.Drain();
  QTest::mouseClick(w->SPITransferButton, Qt::LeftButton);
  // The stored parameters reach the device with the first transfer: 11 bytes of setup and 2 + 3
  // bytes of transfer make 16. That transfer, and not the restored check box, is what starts the
  // resend timer.
  QCOMPARE(line.Read(16), Setup(1, 1, 0, 0, 3, 3) + Transfer("ABC"));
  QVERIFY(w->SPIResendTimer->isActive());
}

void SpiPanelTest::clockRateFromTheFileIsNoChange() {
  // A clock rate set from code runs no handler: the stored one alone does not count as a
  // change, so the first "Tranfer" sends no setup.
  PtyReader line;
  QVERIFY(line.Ok());
  // Only the clock rate is stored. The other parameters keep the layout's values, since restoring
  // a different one of those could set the flag and hide what is tested here.
  TestWindow w(PortsSection(line.SlavePath()) + "[SPILoggerSettings]\nSPIClockRate=3\n");
  QCOMPARE(w->SPIClkRateCB->currentIndex(), 3);
  QVERIFY(!w->SpiParamsDirty);
  Connect(w);
  line.Drain();
  QTest::mouseClick(w->SPITransferButton, Qt::LeftButton);
  QCOMPARE(line.Read(3), Transfer("S"));
  QCOMPARE(line.Drain(50), QByteArray());
}


QTEST_MAIN(SpiPanelTest)
#include "tst_spipanel.moc"
