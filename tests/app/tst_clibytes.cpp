// The window and wavebrook-cli from the same settings file: the bytes each puts on a pty
// for every command the command line sends, in-range and out-of-range values alike.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

#include <fstream>

#include "app/MainUnit.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/CliProcess.h"

namespace {

// The payload's length goes in two bytes, low byte first: 200 samples give C8 00, and 300 give 2C
// 01.
QByteArray Frame(uint8_t kind, const QByteArray& payload) {
  QByteArray frame("\xAA\xEF\xAA\x55", 4);
  frame.append(char(kind));
  frame.append(char(payload.size() & 0xFF));
  frame.append(char(payload.size() >> 8));
  return frame + payload;
}

// Bytes 8 and 9 of the packet, low byte first. The casts matter where char is signed: C8 00 must
// give 200, not a sign-extended negative number.
int SampleCount(const QByteArray& acquisition) {
  return uint8_t(acquisition[8]) | uint8_t(acquisition[9]) << 8;
}

// A failed QCOMPARE here marks the test failed but returns only from this helper, so the caller
// runs on.
void Answer(PtyReader& line, const QByteArray& bytes) {
  QCOMPARE(::write(line.Fd(), bytes.data(), size_t(bytes.size())), ssize_t(bytes.size()));
}

}  // namespace

// No expected bytes are written down: what the window sends is recorded first, and the command
// line has to send the same.
class CliBytesTest final : public QObject {
  Q_OBJECT

 private slots:
  void sameBytesAsTheWindow_data();
  void sameBytesAsTheWindow();
};

void CliBytesTest::sameBytesAsTheWindow_data() {
  QTest::addColumn<QByteArray>("settings");
  QTest::newRow("in range") << QByteArray(
      "[AnalyzerSettings]\nTriggerChannel=3\nTrigger=1\nTriggerRepeat=0\nTimer=1100\nMaxSamples=200\n"
      "[SPILoggerSettings]\nSPIPeripheryMode=1\nSPIClockPolarity=0\nSPIClockPhase=1\nSPIBitMode=0\n"
      "SPIClockRate=3\nSPIBytesCount=4\nTxString=$9F$00AB\n");
  // The escape \xA0 ends at the z, which is no hex digit, so TxString2 holds two bytes above ASCII
  // and a letter.
  QTest::newRow("above the ranges") << QByteArray(
      "[AnalyzerSettings]\nTriggerChannel=40\nTrigger=7\nTriggerRepeat=3\nTimer=9999\nMaxSamples=5000\n"
      "[SPILoggerSettings]\nSPIPeripheryMode=9\nSPIClockPolarity=4\nSPIClockPhase=5\nSPIBitMode=2\n"
      "SPIClockRate=12\nSPIBytesCount=2000\nTxString=a$$b$4\nTxString2=\xE9\xA0z\n");
  QTest::newRow("below the ranges, repeat on") << QByteArray(
      "[CommSettings]\nBaudRateNum=-3\nByteSize=2\nParityNum=9\nStopBitNum=-1\n"
      "[AnalyzerSettings]\nTriggerChannel=-5\nTrigger=0\nTriggerRepeat=1\nTimer=0\nMaxSamples=-1\n"
      "[SPILoggerSettings]\nSPIPeripheryMode=-1\nSPIClockPolarity=-2\nSPIClockPhase=-1\nSPIBitMode=-9\n"
      "SPIClockRate=-1\nSPIBytesCount=0\nTxString=$\n");
}

void CliBytesTest::sameBytesAsTheWindow() {
  QFETCH(QByteArray, settings);
  // The window rewrites its file at each send, so each side starts from its own copy.
  PtyReader windowLine;
  QVERIFY(windowLine.Ok());
  QByteArray windowSet, windowSetAll, windowSpiSetup, windowTransfer;
  // Taken from the check box, so the window decides whether a value such as TriggerRepeat=3 counts
  // as on.
  bool repeat = false;
  {
    TestWindow w(PortsSection(windowLine.SlavePath()) + settings);
    QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
    QTRY_COMPARE(w->StatusPanels[0]->text(), QString("Com port 1 opened"));
    // Drops whatever connecting sent, so that the next read starts at the first byte of a packet.
    windowLine.Drain();
    repeat = w->RepeatCB->isChecked();
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    windowSetAll = windowLine.Read(11);
    // The command line stops a repeat with "Set" and repeat off.
    w->RepeatCB->setChecked(false);
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    windowSet = windowLine.Read(11);
    QTest::mouseClick(w->SPISetButton, Qt::LeftButton);
    windowSpiSetup = windowLine.Read(11);
    // The count comes from the packet, not the settings, as an out-of-range SPIBytesCount need not
    // be sent as it stands. The transfer is two bytes longer than its data: 04 00 here means
    // reading 6 bytes.
    const int count = uint8_t(windowSpiSetup[8]) | uint8_t(windowSpiSetup[9]) << 8;
    QTest::mouseClick(w->SPITransferButton, Qt::LeftButton);
    windowTransfer = windowLine.Read(count + 2);
    QCOMPARE(windowTransfer.size(), count + 2);
    QCOMPARE(windowLine.Drain(50), QByteArray());
  }

  QTemporaryDir dir;
  PtyReader cliLine;
  QVERIFY(cliLine.Ok());
  const std::string ini = dir.filePath("wavebrook.INI").toStdString();
  {
    // Binary, so the bytes above ASCII and the line ends reach the file unchanged.
    std::ofstream file(ini, std::ios::binary);
    const QByteArray text = PortsSection(cliLine.SlavePath()) + settings;
    file.write(text.data(), text.size());
  }
  const std::string home = dir.filePath("config").toStdString();

  // A capture: "Set All", and with repeat on two captures and the "Set" that stops them.
  cli_test::CliProcess capture;
  std::vector<std::string> args{"capture", "--ini", ini, "-o", dir.filePath("c.csv").toStdString()};
  if (repeat) args.insert(args.end(), {"--captures", "2"});
  QVERIFY(capture.Start(args, home));
  const QByteArray setAll = cliLine.Read(11);
  QCOMPARE(setAll.toHex(' '), windowSetAll.toHex(' '));
  // As many samples as the packet just compared asks for; their value plays no part in the checks.
  const QByteArray samples(SampleCount(setAll), '\x5A');
  Answer(cliLine, Frame(1, samples));
  if (repeat) {
    // With --captures 2 the second frame completes the run, and only then is the stopping packet
    // read.
    Answer(cliLine, Frame(1, samples));
    QCOMPARE(cliLine.Read(11).toHex(' '), windowSet.toHex(' '));
  }
  cli_test::CliResult done = capture.Wait();
  QVERIFY2(done.Exited(0), done.Err.c_str());
  QCOMPARE(cliLine.Drain(50), QByteArray());

  // An SPI transfer: the setup, then the transfer.
  cli_test::CliProcess spi;
  QVERIFY(spi.Start({"spi", "--ini", ini}, home));
  // Compared as one run of bytes, so the order counts too, and a stray byte between the packets
  // would show.
  const QByteArray window = windowSpiSetup + windowTransfer;
  QCOMPARE(cliLine.Read(int(window.size())).toHex(' '), window.toHex(' '));
  // The data is sent back without its two leading bytes, as a device with its output wired to its
  // input would, so the printed hex must equal what was sent.
  Answer(cliLine, Frame(2, windowTransfer.mid(2)));
  done = spi.Wait();
  QVERIFY2(done.Exited(0), done.Err.c_str());
  QCOMPARE(QByteArray::fromStdString(done.Out).trimmed(), windowTransfer.mid(2).toHex(' ').toUpper());
}

QTEST_MAIN(CliBytesTest)
#include "tst_clibytes.moc"
