// The SPI Logger tab in the main window: the packets on a pty the test reads itself, the
// answers of the device simulator (loopback and flash chip), the flags and the INI file in a
// temporary folder.
#include <poll.h>
#include <unistd.h>

#include <QFile>
#include <thread>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "app/MainUnit.h"
#include "app/SpiReceiveMemo.h"
#include "capture/Analyserunit.h"
#include "platform/IniFile.h"
#include "settings/Configunit.h"
#include "tests/app/AppTestSupport.h"

namespace {

QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(v));
  return out;
}

QByteArray SpiFrame(const QByteArray& payload) {
  return Bytes({0xAA, 0xEF, 0xAA, 0x55, 0x02, int(payload.size() & 0xFF), int(payload.size() >> 8)}) +
         payload;
}

// AA 04 mode phase polarity order rate 00 count-lo count-hi 00
QByteArray Setup(int mode, int phase, int polarity, int order, int rate, int count) {
  return Bytes({0xAA, 0x04, mode, phase, polarity, order, rate, 0x00, count & 0xFF, count >> 8, 0x00});
}

QByteArray Transfer(const QByteArray& payload) { return Bytes({0xAA, 0x05}) + payload; }

void Connect(TestWindow& w) {
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTRY_COMPARE(w->StatusPanels[0]->text(), QString("Com port 1 opened"));
}

void Write(PtyReader& line, const QByteArray& bytes) {
  QCOMPARE(::write(line.Fd(), bytes.data(), size_t(bytes.size())), ssize_t(bytes.size()));
}

int IniValue(TestWindow& w, const char* key) {
  return IniFile(w.IniPath().toStdString()).ReadInteger("SPILoggerSettings", key, -1);
}

void SetByteCount(TestWindow& w, const QString& text) {
  w->SPIBytesCountEdit->selectAll();
  QTest::keyClicks(w->SPIBytesCountEdit, text);
}

// Reads the settings file the moment the first bytes reach the line, on a thread of its
// own: a file written after the packet is seen still old.
class FileAtFirstBytes {
 public:
  FileAtFirstBytes(int lineFd, const QString& path)
      : Thread([this, lineFd, path] {
          pollfd ready{lineFd, POLLIN, 0};
          if (::poll(&ready, 1, 5000) != 1) return;
          char buffer[512];
          const ssize_t n = ::read(lineFd, buffer, sizeof buffer);
          QFile file(path);
          if (file.open(QIODevice::ReadOnly)) Text = file.readAll();
          if (n > 0) First = QByteArray(buffer, int(n));
        }) {}
  ~FileAtFirstBytes() { Join(); }
  void Join() {
    if (Thread.joinable()) Thread.join();
  }
  QByteArray First;
  QByteArray Text;

 private:
  std::thread Thread;
};

// The text as the device sees it: the memo's lines joined by CR LF.
QString Received(TestWindow& w) { return w->SPIReceiveMemo->LogicalText(); }

}  // namespace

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
  QCOMPARE(IniValue(w, key.toLatin1()), -1);

  if (change == "phase") QTest::mouseClick(w->SPIClkPhRG->Button(1), Qt::LeftButton);
  if (change == "mode") QTest::mouseClick(w->SPIModeRG->Button(1), Qt::LeftButton);
  if (change == "polarity") QTest::mouseClick(w->SPIClkPolRG->Button(1), Qt::LeftButton);
  if (change == "order") QTest::mouseClick(w->SPIBitModeRG->Button(1), Qt::LeftButton);
  if (change == "rate") {
    w->SPIClkRateCB->setFocus();
    QTest::keyClick(w->SPIClkRateCB, Qt::Key_Down);
  }
  if (change == "arrow") QTest::mouseClick(w->SPIBytesCountUpDown->UpButton(), Qt::LeftButton);
  if (change == "typed") SetByteCount(w, "12");
  QVERIFY(w->SpiParamsDirty);

  FileAtFirstBytes atSetup(line.Fd(), w.IniPath());
  QTest::mouseClick(w->SPITransferButton, Qt::LeftButton);
  atSetup.Join();
  QVERIFY(!atSetup.First.isEmpty());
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
  QTest::newRow("Latin-1, and what it has not") << QString::fromUtf8("é€") << "2" << Bytes({0xE9, 0x3F});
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
  for (int b = 0; b < 256; ++b) {
    if (b == '\r' || b == '\n') continue;
    stored += b == '$' ? std::string("$$") : std::string(1, char(b));
    sent += char(b);
    if (b == 0x80) {
      stored += "\r\n";
      sent += "\r\n";
    }
  }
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
  QTest::keyClicks(w->SPITransferMemo, QString::fromLatin1("C\xA0" "D"));
  QCOMPARE(w->TransferText(), std::string("A\r\nB\r\nC\xA0" "D"));
}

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
  w->SpiParamsDirty = false;

  // The whole text at once, as a paste brings it.
  w->SPIBytesCountEdit->selectAll();
  w->SPIBytesCountEdit->insert(text);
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
  QCOMPARE(line.Read(16), Setup(1, 1, 0, 0, 3, 3) + Transfer("ABC"));
  QVERIFY(w->SPIResendTimer->isActive());
}

void SpiPanelTest::clockRateFromTheFileIsNoChange() {
  // A clock rate set from code runs no handler: the stored one alone does not count as a
  // change, so the first "Tranfer" sends no setup.
  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w(PortsSection(line.SlavePath()) + "[SPILoggerSettings]\nSPIClockRate=3\n");
  QCOMPARE(w->SPIClkRateCB->currentIndex(), 3);
  QVERIFY(!w->SpiParamsDirty);
  Connect(w);
  line.Drain();
  QTest::mouseClick(w->SPITransferButton, Qt::LeftButton);
  QCOMPARE(line.Read(3), Transfer("S"));
  QCOMPARE(line.Drain(50), QByteArray());
}

void SpiPanelTest::continuousSendingAgainstTheLoopback() {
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

void SpiPanelTest::everyAnswerCountsForTheCycle_data() {
  QTest::addColumn<bool>("show");
  QTest::addColumn<QByteArray>("answer");
  QTest::addColumn<QString>("shown");

  QTest::newRow("shown") << true << QByteArray("x") << "x";
  QTest::newRow("not shown") << false << QByteArray("x") << "";
  QTest::newRow("empty") << true << QByteArray() << "";
}

void SpiPanelTest::everyAnswerCountsForTheCycle() {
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

void SpiPanelTest::answersShownInHexAndCharacters() {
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

void SpiPanelTest::flashJedecIdInHex() {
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

void SpiPanelTest::clearRxWhileBytesAreAppended_data() {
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

void SpiPanelTest::clearRxWhileBytesAreAppended() {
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

void SpiPanelTest::framesReachTheMemoOnTheRefreshTick_data() {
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

void SpiPanelTest::framesReachTheMemoOnTheRefreshTick() {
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
void SpiPanelTest::frameShownWhenTheRefreshHandlerReturns() {
  TestWindow w;
  w->SPICommunicatorCB->setChecked(true);
  w->SPIRXAsHexCB->setChecked(true);
  w->DispatchFrame(2, {0x41, 0x42});
  w->RefreschTimerTimer();
  QCOMPARE(w->SPIReceiveMemo->document()->toPlainText(), QString(" 41 42"));
  QVERIFY(!w->SPIReceiveMemo->HasPending());
}

void SpiPanelTest::burstShownWholeAndInOrder() {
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

void SpiPanelTest::receivedDataKeepsItsLast4MillionCharacters() {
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

void SpiPanelTest::activeBoxesExcludeEachOther() {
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

QTEST_MAIN(SpiPanelTest)
#include "tst_spipanel.moc"
