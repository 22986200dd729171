// The communication settings dialog's choices: what picking, "Try open" and "Save" do to the
// link's line and the store.
#include "tests/settings/ComPortSettingsFixture.h"

class TestComPortSettingsLine final : public ComPortSettingsFixture {
  Q_OBJECT

 private slots:
  void pickingBaudRate_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<uint>("baud");
    const uint rates[] = {1200, 9600, 19200, 36600, 38400, 57600, 115200, 128000};
    for (int i = 0; i < 8; ++i) QTest::addRow("%u", rates[i]) << i << rates[i];
  }

  void pickingBaudRate() {
    QFETCH(int, index);
    QFETCH(uint, baud);
    MakeStore();
    Dialog->show();
    Pick(Dialog->BRComboBox, index);
    QCOMPARE(Dialog->BRComboBox->currentText(), QString::number(baud));
    QCOMPARE(Dialog->LineBaudRate, uint32_t(baud));
    QCOMPARE(Config->GetBaudRateNum(), index);
    // In memory only until "Save".
    QVERIFY(!QFile::exists(IniPath()));
  }

  void pickingPortGoesToStoreOnly() {
    MakeStore();
    WriteFile(IniPath(), "[CommSettings]\nComPortNum=0\n");
    Dialog->show();
    Pick(Dialog->PortComboBox, 2);
    QCOMPARE(Config->GetComPortNum(), 2);
    QCOMPARE(IniValue("CommSettings", "ComPortNum"), std::string("0"));
  }

  // "Try open" opens the port just picked, saved or not.
  void tryOpenUsesPickedPort() {
    WriteFile(IniPath(), "[Ports]\nCOM1=" + Dir->filePath("no-such-tty").toStdString() + "\nCOM3=" +
                             Pty->SlavePath() + "\n");
    MakeStore();
    MakeLink();
    Dialog->show();
    Pick(Dialog->PortComboBox, 2);
    BoxWatcher boxes;
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QCOMPARE(int(boxes.Boxes.size()), 0);
    QVERIFY(Communication->IsPortOpen());
    QCOMPARE(Communication->GetPortPath(), Pty->SlavePath());
  }

  // Lists set from code run no handler; radio groups do.
  void valuesSetFromCode() {
    MakeStore();
    Dialog->show();
    Dialog->BRComboBox->setCurrentIndex(6);
    Dialog->PortComboBox->setCurrentIndex(5);
    QCOMPARE(Dialog->LineBaudRate, uint32_t(9600));
    QCOMPARE(Config->GetBaudRateNum(), 1);
    QCOMPARE(Config->GetComPortNum(), 0);
    Dialog->ParityRG->SetItemIndex(3);
    QCOMPARE(int(Dialog->LineParity), int(ODDPARITY));
    Dialog->StopBitsRG->SetItemIndex(2);
    QCOMPARE(int(Dialog->LineStopBits), int(TWOSTOPBITS));
    // The store is not told of either.
    QCOMPARE(Config->GetParityNum(), 2);
    QCOMPARE(Config->GetStopBitNum(), 0);
  }

  // Values in the file that the controls do not have.
  void storedValuesOutOfRange_data() {
    QTest::addColumn<QString>("comm");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("baudItem");
    QTest::addColumn<int>("byteSize");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<uint>("lineBaud");
    QTest::addColumn<int>("lineParity");
    QTest::addColumn<int>("lineStop");

    // A baud index the list lacks selects none and leaves the line's baud rate as it
    // was: 19200 from construction at a first showing.
    QTest::newRow("baud 9") << "BaudRateNum=9" << 0 << -1 << 8 << "1 stop bit" << "No parity" << 19200u << 0 << 0;
    QTest::newRow("baud 8") << "BaudRateNum=8" << 0 << -1 << 8 << "1 stop bit" << "No parity" << 19200u << 0 << 0;
    QTest::newRow("baud -1") << "BaudRateNum=-1" << 0 << -1 << 8 << "1 stop bit" << "No parity" << 19200u << 0 << 0;
    QTest::newRow("port 9") << "ComPortNum=9" << -1 << 1 << 8 << "1 stop bit" << "No parity" << 9600u << 0 << 0;
    QTest::newRow("port -2") << "ComPortNum=-2" << -1 << 1 << 8 << "1 stop bit" << "No parity" << 9600u << 0 << 0;
    // Up-downs show the nearest value of their range.
    QTest::newRow("bytes 0") << "ByteSize=0" << 0 << 1 << 1 << "1 stop bit" << "No parity" << 9600u << 0 << 0;
    QTest::newRow("bytes 99999") << "ByteSize=99999" << 0 << 1 << 8 << "1 stop bit" << "No parity" << 9600u << 0
                                 << 0;
    // A radio group past its items selects the last, below 0 none.
    QTest::newRow("parity 7") << "ParityNum=7" << 0 << 1 << 8 << "1 stop bit" << "Odd" << 9600u << 1 << 0;
    QTest::newRow("parity -3") << "ParityNum=-3" << 0 << 1 << 8 << "1 stop bit" << "" << 9600u << 0 << 0;
    QTest::newRow("stop 3") << "StopBitNum=3" << 0 << 1 << 8 << "2 stop bits" << "No parity" << 9600u << 0 << 2;
    QTest::newRow("stop -1") << "StopBitNum=-1" << 0 << 1 << 8 << "" << "No parity" << 9600u << 0 << 0;
  }

  void storedValuesOutOfRange() {
    QFETCH(QString, comm);
    QFETCH(int, port);
    QFETCH(int, baudItem);
    QFETCH(int, byteSize);
    QFETCH(QString, stop);
    QFETCH(QString, parity);
    QFETCH(uint, lineBaud);
    QFETCH(int, lineParity);
    QFETCH(int, lineStop);
    WriteFile(IniPath(), "[CommSettings]\n" + comm.toStdString() + "\n");
    MakeStore();
    Dialog->show();
    QCOMPARE(Dialog->PortComboBox->currentIndex(), port);
    QCOMPARE(Dialog->BRComboBox->currentIndex(), baudItem);
    QCOMPARE(int(Dialog->BSUpDown->Position()), byteSize);
    QCOMPARE(Dialog->BSEdit->text(), QString::number(byteSize));
    QCOMPARE(CheckedText(Dialog->StopBitsRG), stop);
    QCOMPARE(CheckedText(Dialog->ParityRG), parity);
    // The up-down shows 1 to 8; the line runs no fewer than the port's 5 data bits.
    CheckLine(lineBaud, uint8_t(byteSize < 5 ? 5 : byteSize), uint8_t(lineParity), uint8_t(lineStop));
  }

  // The baud list's handler writes its "none" back into the store, and a save keeps it.
  void storedBaudIndexNine() {
    WriteFile(IniPath(), "[CommSettings]\nBaudRateNum=9\n");
    MakeStore();
    Dialog->show();
    QCOMPARE(Dialog->BRComboBox->currentIndex(), -1);
    QCOMPARE(Dialog->LineBaudRate, uint32_t(19200));
    QCOMPARE(Config->GetBaudRateNum(), -1);
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QCOMPARE(IniValue("CommSettings", "BaudRateNum"), std::string("-1"));

    // Later on the line keeps the rate it had before, not the first one.
    Pick(Dialog->BRComboBox, 6);
    QCOMPARE(Dialog->LineBaudRate, uint32_t(115200));
    Config->SetBaudRateNum(9);
    ShowAgain();
    QCOMPARE(Dialog->BRComboBox->currentIndex(), -1);
    QCOMPARE(Dialog->LineBaudRate, uint32_t(115200));
  }

  // "Try open" configures the real line with what the dialog shows, unsaved or not.
  void tryOpenAppliesLine_data() {
    QTest::addColumn<int>("parityItem");
    QTest::addColumn<int>("stopItem");
    QTest::addColumn<int>("baudItem");
    QTest::addColumn<int>("downClicks");  // on the byte-size arrows
    QTest::addColumn<int>("parity");      // the codes asked of the port
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("bits");
    QTest::addColumn<uint>("baud");

    QTest::newRow("odd") << 3 << 0 << 1 << 0 << int(ODDPARITY) << int(ONESTOPBIT) << 8 << 9600u;
    QTest::newRow("even") << 0 << 0 << 1 << 0 << int(EVENPARITY) << int(ONESTOPBIT) << 8 << 9600u;
    QTest::newRow("mark") << 1 << 0 << 1 << 0 << int(MARKPARITY) << int(ONESTOPBIT) << 8 << 9600u;
    QTest::newRow("none, 2 stop bits") << 2 << 2 << 1 << 0 << int(NOPARITY) << int(TWOSTOPBITS) << 8 << 9600u;
    QTest::newRow("36600") << 2 << 0 << 3 << 0 << int(NOPARITY) << int(ONESTOPBIT) << 8 << 36600u;
    QTest::newRow("128000, 7 bits, odd") << 3 << 0 << 7 << 1 << int(ODDPARITY) << int(ONESTOPBIT) << 7 << 128000u;
    QTest::newRow("1200, 5 bits") << 2 << 0 << 0 << 3 << int(NOPARITY) << int(ONESTOPBIT) << 5 << 1200u;
  }

  void tryOpenAppliesLine() {
    QFETCH(int, parityItem);
    QFETCH(int, stopItem);
    QFETCH(int, baudItem);
    QFETCH(int, downClicks);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(int, bits);
    QFETCH(uint, baud);
    WriteFile(IniPath(), "[Ports]\nCOM1=" + Pty->SlavePath() + "\n");
    MakeStore();
    MakeLink();
    Dialog->show();

    if (parityItem != Dialog->ParityRG->ItemIndex()) ClickItem(Dialog->ParityRG, parityItem);
    if (stopItem != Dialog->StopBitsRG->ItemIndex()) ClickItem(Dialog->StopBitsRG, stopItem);
    if (baudItem != Dialog->BRComboBox->currentIndex()) Pick(Dialog->BRComboBox, baudItem);
    for (int i = 0; i < downClicks; ++i) QTest::mouseClick(Dialog->BSUpDown->DownButton(), Qt::LeftButton);
    QCOMPARE(Dialog->BSEdit->text(), QString::number(bits));

    BoxWatcher boxes;
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QCOMPARE(int(boxes.Boxes.size()), 0);
    QVERIFY(Communication->IsPortOpen());
    QCOMPARE(Communication->GetPortPath(), Pty->SlavePath());

    QCOMPARE(int(Asked.size()), 1);
    QCOMPARE(int(Asked[0].Parity), parity);
    QCOMPARE(int(Asked[0].StopBits), stopBits);
    QCOMPARE(int(Asked[0].ByteSize), bits);
    QCOMPARE(Asked[0].BaudRate, uint32_t(baud));

    // What the pty itself keeps of it: the rate, the stop bits and the parity's sense
    // (the kernel drops PARENB and the byte size on a pty, but keeps PARODD and CMSPAR).
    PtyLineState state;
    QVERIFY(Pty->State(state));
    QCOMPARE(state.BaudRate, uint32_t(baud));
    QCOMPARE(state.TwoStopBits, stopBits == TWOSTOPBITS);
    QCOMPARE(state.ParityOdd, parity == ODDPARITY || parity == MARKPARITY);
    QCOMPARE(state.Mark, parity == MARKPARITY);

    QTest::mouseClick(Dialog->CloseButton, Qt::LeftButton);
    QVERIFY(!Communication->IsPortOpen());
  }

  // The dialog and the file keep a byte size of 1 to 4; the line runs 5, so the port opens.
  void byteSizeBelowFiveOpensAtFive_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("line");
    for (int bits = 1; bits <= 4; ++bits) QTest::newRow(qPrintable(QString::number(bits))) << bits << 5;
    QTest::newRow("5") << 5 << 5;
    QTest::newRow("7") << 7 << 7;
  }

  void byteSizeBelowFiveOpensAtFive() {
    QFETCH(int, stored);
    QFETCH(int, line);
    WriteFile(IniPath(), "[Ports]\nCOM1=" + Pty->SlavePath() + "\n[CommSettings]\nByteSize=" +
                             std::to_string(stored) + "\n");
    MakeStore();
    MakeLink();
    Dialog->show();
    QCOMPARE(Dialog->BSEdit->text(), QString::number(stored));
    QCOMPARE(int(Dialog->LineByteSize), line);

    BoxWatcher boxes;
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QCOMPARE(int(boxes.Boxes.size()), 0);
    QVERIFY(Communication->IsPortOpen());
    QCOMPARE(int(Asked.size()), 1);
    QCOMPARE(int(Asked[0].ByteSize), line);

    // Typed, the same: the edit shows what was typed, the line runs what the port can.
    Dialog->BSEdit->setFocus();
    Dialog->BSEdit->selectAll();
    QTest::keyClicks(Dialog->BSEdit, QString::number(stored));
    QCOMPARE(int(Dialog->LineByteSize), line);
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QCOMPARE(IniValue("CommSettings", "ByteSize"), std::to_string(stored));
  }

  // An unsaved parity lasts for the showing only: the next one brings back the stored one.
  void unsavedParityIsGoneAtNextShowing() {
    WriteFile(IniPath(), "[Ports]\nCOM1=" + Pty->SlavePath() + "\n");
    MakeStore();
    MakeLink();
    Dialog->show();
    ClickItem(Dialog->ParityRG, 3);
    QCOMPARE(int(Dialog->LineParity), int(ODDPARITY));
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    ShowAgain();
    QCOMPARE(CheckedText(Dialog->ParityRG), QStringLiteral("No parity"));
    QCOMPARE(int(Dialog->LineParity), int(NOPARITY));
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QVERIFY(Communication->IsPortOpen());
    QCOMPARE(int(Asked.size()), 2);
    QCOMPARE(int(Asked[0].Parity), int(ODDPARITY));
    QCOMPARE(int(Asked[1].Parity), int(NOPARITY));
    PtyLineState state;
    QVERIFY(Pty->State(state));
    QVERIFY(!state.ParityOdd);
  }

  // A port that is not there: one box from the dialog, and the dialog as it was.
  void tryOpenMissingPort() {
    WriteFile(IniPath(), "[Ports]\nCOM1=" + Dir->filePath("no-such-tty").toStdString() + "\n");
    MakeStore();
    MakeLink();
    Dialog->show();
    ClickItem(Dialog->ParityRG, 3);

    BoxWatcher boxes;
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QCOMPARE(int(boxes.Boxes.size()), 1);
    const BoxRecord& box = boxes.Boxes[0];
    QCOMPARE(box.Caption, QStringLiteral("Eror"));
    QCOMPARE(box.Text, QStringLiteral("Error Opening Com Port"));
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QCOMPARE(box.Parent, static_cast<QWidget*>(Dialog.get()));
    QVERIFY(box.Modal);
    QVERIFY2(box.Detail.contains(QStringLiteral("No such file or directory")), qPrintable(box.Detail));
    QVERIFY(!Communication->IsPortOpen());

    // The box closing is no new showing: the unsaved "Odd" is still there.
    QVERIFY(Dialog->isVisible());
    QCOMPARE(CheckedText(Dialog->ParityRG), QStringLiteral("Odd"));
    QCOMPARE(int(Dialog->LineParity), int(ODDPARITY));
  }

  // A setting the port rejects: the box names it, and the port ends up closed even
  // when it was open before.
  void tryOpenRejectedSetting() {
    WriteFile(IniPath(), "[Ports]\nCOM1=" + Pty->SlavePath() + "\n");
    MakeStore();
    MakeLink();
    Dialog->show();
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QVERIFY(Communication->IsPortOpen());
    ClickItem(Dialog->StopBitsRG, 1);
    QCOMPARE(int(Dialog->LineStopBits), int(ONE5STOPBITS));

    BoxWatcher boxes;
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QCOMPARE(int(boxes.Boxes.size()), 1);
    QCOMPARE(boxes.Boxes[0].Text, QStringLiteral("Error on setting port state"));
    QCOMPARE(boxes.Boxes[0].Caption, QStringLiteral("Eror"));
    QVERIFY(!Communication->IsPortOpen());
  }

  void saveThenShowAgain() {
    WriteFile(IniPath(), "[Ports]\nCOM1=/dev/null\n");
    MakeStore();
    Dialog->show();
    Pick(Dialog->PortComboBox, 2);
    Pick(Dialog->BRComboBox, 5);
    QTest::mouseClick(Dialog->BSUpDown->DownButton(), Qt::LeftButton);
    ClickItem(Dialog->StopBitsRG, 2);
    ClickItem(Dialog->ParityRG, 0);
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QVERIFY(Dialog->isVisible());

    QCOMPARE(IniValue("CommSettings", "ComPortNum"), std::string("2"));
    QCOMPARE(IniValue("CommSettings", "BaudRateNum"), std::string("5"));
    QCOMPARE(IniValue("CommSettings", "ByteSize"), std::string("7"));
    QCOMPARE(IniValue("CommSettings", "StopBitNum"), std::string("2"));
    QCOMPARE(IniValue("CommSettings", "ParityNum"), std::string("0"));
    // Our own section is left alone.
    QCOMPARE(IniValue("Ports", "COM1"), std::string("/dev/null"));

    // Shown again with the same store, and after a restart with a store read afresh.
    for (int round = 0; round < 2; ++round) {
      if (round == 1) {
        Dialog->hide();
        MakeStore();
      }
      ShowAgain();
      QCOMPARE(Dialog->PortComboBox->currentText(), QStringLiteral("COM 3"));
      QCOMPARE(Dialog->BRComboBox->currentText(), QStringLiteral("57600"));
      QCOMPARE(Dialog->BSEdit->text(), QStringLiteral("7"));
      QCOMPARE(CheckedText(Dialog->StopBitsRG), QStringLiteral("2 stop bits"));
      QCOMPARE(CheckedText(Dialog->ParityRG), QStringLiteral("Even"));
      CheckLine(57600, 7, EVENPARITY, TWOSTOPBITS);
    }
  }

  // A byte size typed into the edit counts like one set with the arrows.
  void byteSizeTyped() {
    MakeStore();
    Dialog->show();
    Dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Dialog.get()));
    Dialog->BSEdit->setFocus();
    Dialog->BSEdit->selectAll();
    QTest::keyClicks(Dialog->BSEdit, QStringLiteral("6"));
    QCOMPARE(int(Dialog->BSUpDown->Position()), 6);
    QCOMPARE(int(Dialog->LineByteSize), 6);
    // Outside 1..8 the edit refuses the key; an emptied edit shows the position again
    // once it loses the focus.
    QTest::keyClicks(Dialog->BSEdit, QStringLiteral("9"));
    QCOMPARE(Dialog->BSEdit->text(), QStringLiteral("6"));
    QTest::keyClick(Dialog->BSEdit, Qt::Key_Backspace);
    QCOMPARE(Dialog->BSEdit->text(), QString());
    Dialog->SaveButton->setFocus();
    QCOMPARE(Dialog->BSEdit->text(), QStringLiteral("6"));
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QCOMPARE(IniValue("CommSettings", "ByteSize"), std::string("6"));
  }

  // The arrows stop at both ends and do not wrap.
  void byteSizeArrowsStopAtTheEnds() {
    Dialog->show();
    QTest::mouseClick(Dialog->BSUpDown->UpButton(), Qt::LeftButton);
    QCOMPARE(Dialog->BSEdit->text(), QStringLiteral("8"));
    for (int i = 0; i < 10; ++i) QTest::mouseClick(Dialog->BSUpDown->DownButton(), Qt::LeftButton);
    QCOMPARE(Dialog->BSEdit->text(), QStringLiteral("1"));
    QCOMPARE(int(Dialog->LineByteSize), 5);
    Dialog->BSEdit->setFocus();
    QTest::keyClick(Dialog->BSEdit, Qt::Key_Up);
    QCOMPARE(Dialog->BSEdit->text(), QStringLiteral("2"));
  }

  // "Save" writes the store's other values as it holds them in memory, not as anything
  // else shows them; and it keeps keys of the analyzer section that it does not know.
  void saveWritesStoredValuesOfOtherSections() {
    WriteFile(IniPath(),
              "[AnalyzerSettings]\nChannelsToShow=12\nMyNote=kept\n[SPILoggerSettings]\nTxString=from file\n");
    MakeStore();
    // What the last send stored, since the file was read.
    Config->SetChannelsToShow(3);
    Config->SetTxString("stored text");
    Dialog->show();
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QCOMPARE(IniValue("AnalyzerSettings", "ChannelsToShow"), std::string("3"));
    QCOMPARE(IniValue("AnalyzerSettings", "MyNote"), std::string("kept"));
    QCOMPARE(IniValue("AnalyzerSettings", "MaxSamples"), std::string("300"));
    QCOMPARE(IniValue("SPILoggerSettings", "TxString"), std::string("stored text"));
    QCOMPARE(IniValue("CommSettings", "BaudRateNum"), std::string("1"));
  }

  // The close button ends a modal showing, and the next one reloads the store.
  void closeEndsModalShowing() {
    MakeStore();
    int result = -1;
    QTimer::singleShot(0, Dialog.get(), [this] {
      Pick(Dialog->BRComboBox, 0);
      ClickItem(Dialog->ParityRG, 0);
      QTest::mouseClick(Dialog->Button1, Qt::LeftButton);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, Dialog.get(), &QDialog::reject);
    watchdog.start(10000);
    result = Dialog->exec();
    QVERIFY(watchdog.isActive());
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(!Dialog->isVisible());
    QCOMPARE(Config->GetBaudRateNum(), 0);

    QTimer::singleShot(0, Dialog.get(), [this] { QTest::mouseClick(Dialog->Button1, Qt::LeftButton); });
    Dialog->exec();
    // The baud rate was in the store, the parity was not.
    QCOMPARE(Dialog->BRComboBox->currentText(), QStringLiteral("1200"));
    QCOMPARE(CheckedText(Dialog->ParityRG), QStringLiteral("No parity"));
    CheckLine(1200, 8, NOPARITY, ONESTOPBIT);
  }

  // The store's ApplyToSettingsForm reaches the dialog (the main window's connect button).
  void storeAppliesItselfToDialog() {
    WriteFile(IniPath(), "[CommSettings]\nBaudRateNum=4\nParityNum=1\nStopBitNum=2\nByteSize=6\n");
    MakeStore();
    Config->ApplyToSettingsForm();
    QVERIFY(!Dialog->isVisible());
    CheckLine(38400, 6, MARKPARITY, TWOSTOPBITS);
    const LineSettings line = Dialog->GetLineSettings();
    QCOMPARE(line.LineBaudRate, uint32_t(38400));
    QCOMPARE(int(line.LineByteSize), 6);
    QCOMPARE(int(line.LineParity), int(MARKPARITY));
    QCOMPARE(int(line.LineStopBits), int(TWOSTOPBITS));
  }

  // Without a resolver of its own, the tool tips follow the store's file.
  void portToolTipsFromStoresFile() {
    WriteFile(IniPath(), "[Ports]\nCOM2=" + Pty->SlavePath() + "\n");
    MakeStore();
    Dialog->show();
    const QString tip = Dialog->PortComboBox->itemData(1, Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains(QString::fromStdString(Pty->SlavePath())), qPrintable(tip));
  }

  // Each port item's tool tip names the device it resolves to.
  void portToolTips() {
    WriteFile(IniPath(), "[Ports]\nCOM1=" + Pty->SlavePath() + "\n");
    MakeStore();
    SystemDevices = {{"/dev/ttyUSB6", "USB serial: First adapter"}, {"/dev/ttyUSB7", "USB serial: Test adapter"}};
    Dialog->SetPortSystem(System());
    Dialog->show();
    const QString first = Dialog->PortComboBox->itemData(0, Qt::ToolTipRole).toString();
    const QString second = Dialog->PortComboBox->itemData(1, Qt::ToolTipRole).toString();
    QVERIFY2(first.contains(QString::fromStdString(Pty->SlavePath())), qPrintable(first));
    QVERIFY2(second.contains(QStringLiteral("/dev/ttyUSB7")), qPrintable(second));
    QVERIFY2(second.contains(QStringLiteral("USB serial: Test adapter")), qPrintable(second));
    for (int i = 2; i < 9; ++i)
      QVERIFY(!Dialog->PortComboBox->itemData(i, Qt::ToolTipRole).toString().isEmpty());

    // A port named later in the file shows at the next showing.
    WriteFile(IniPath(), "[Ports]\nCOM1=" + Pty->SlavePath() + "\nCOM3=/dev/ttyFake3\n");
    ShowAgain();
    QVERIFY(Dialog->PortComboBox->itemData(2, Qt::ToolTipRole).toString().contains("/dev/ttyFake3"));
  }

  // "Save" with a port that only the system's order names pins it to the adapter's
  // stable name, so "Try open" still opens that adapter once another one comes first.
  void savePinsThePortToItsStableName() {
    const QString link = QDir(ByIdRoot()).filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A5XK3RJT-if00-port0"));
    QVERIFY(QFile::link(QString::fromStdString(Pty->SlavePath()), link));
    PtyLine other;
    QVERIFY(other.Ok());
    SystemDevices = {{"/dev/ttyUSB0", "USB serial: Other adapter"}, {Pty->SlavePath(), "USB serial: FTDI"}};
    WriteFile(IniPath(), "[Ports]\nCOM5=/dev/pts/99\n");
    MakeStore();
    MakeLink();
    Dialog->SetPortSystem(System());
    Dialog->show();
    Pick(Dialog->PortComboBox, 1);
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QCOMPARE(IniValue("Ports", "COM2"), link.toStdString());
    QCOMPARE(IniValue("Ports", "COM5"), std::string("/dev/pts/99"));
    QCOMPARE(IniValue("CommSettings", "ComPortNum"), std::string("1"));
    QVERIFY2(Dialog->PortComboBox->itemData(1, Qt::ToolTipRole).toString().startsWith(link), "the tool tip follows");

    // Another adapter now lists second: COM2 still opens the pinned one.
    SystemDevices = {{"/dev/ttyUSB0", "USB serial: Other adapter"}, {other.SlavePath(), "USB serial: New"}};
    Dialog->SetPortSystem(System());
    MakeLink();
    BoxWatcher boxes;
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QCOMPARE(int(boxes.Boxes.size()), 0);
    QVERIFY(Communication->IsPortOpen());
    QCOMPARE(Communication->GetPortPath(), link.toStdString());
    QCOMPARE(QFileInfo(link).canonicalFilePath().toStdString(), Pty->SlavePath());

    // A port the section names is never rewritten; nor is one without a stable name.
    Pick(Dialog->PortComboBox, 4);
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QCOMPARE(IniValue("Ports", "COM5"), std::string("/dev/pts/99"));
    Pick(Dialog->PortComboBox, 0);
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QCOMPARE(IniValue("Ports", "COM1"), std::string("<missing>"));
    QCOMPARE(IniValue("CommSettings", "ComPortNum"), std::string("0"));
  }
};

QTEST_MAIN(TestComPortSettingsLine)
#include "tst_comportsettings_line.moc"
