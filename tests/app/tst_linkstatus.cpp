// What the main window tells the user about the line: the port number in the status bar
// for any stored value, the status log's notes on a timer the device cannot run and on a
// device that went away. Real widgets over an INI file in a temporary folder, a pty the
// test reads itself and the device simulator.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "app/MainUnit.h"
#include "link/CommThreadUnit.h"
#include "tests/app/AppTestSupport.h"

namespace {

const QString TooLong = "CommThread -> Sample time too long for the device timer";

int CountLines(const QPlainTextEdit* memo, const QString& line) {
  return int(memo->toPlainText().split('\n').count(line));
}

}  // namespace

class LinkStatusTest final : public QObject {
  Q_OBJECT

 private slots:
  void storedPortNumber_data();
  void storedPortNumber();
  void sampleTimeTooLongForTheTimer_data();
  void sampleTimeTooLongForTheTimer();
  void sampleTimeTooLongIsNotLoggedWhenNothingIsWritten();
  void deviceGoneIsLoggedBeforeThePortShowsClosed();
};

void LinkStatusTest::storedPortNumber_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("status");
  QTest::newRow("largest") << "2147483647" << "Com port 2147483648 closed";
  QTest::newRow("smallest") << "-2147483648" << "Com port -2147483647 closed";
  QTest::newRow("one beyond COM9") << "9" << "Com port 10 closed";
  QTest::newRow("one below COM1") << "-1" << "Com port 0 closed";
}

// The number is formed without overflow, and a number outside 1..9 opens nothing, even
// where the "Ports" section names a device for it (or for the number an overflow makes).
void LinkStatusTest::storedPortNumber() {
  QFETCH(QString, stored);
  QFETCH(QString, status);
  PtyReader line;
  QVERIFY(line.Ok());
  const QByteArray path = line.SlavePath().toUtf8();
  TestWindow w("[CommSettings]\nComPortNum=" + stored.toUtf8() + "\n[Ports]\nCOM10=" + path + "\nCOM0=" + path +
               "\nCOM-2147483648=" + path + "\nCOM-2147483647=" + path + "\n");
  w.Tick();
  QCOMPARE(w->StatusPanels[0]->text(), status);

  BoxWatcher boxes;
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTRY_COMPARE(boxes.Boxes.size(), 1);
  QCOMPARE(boxes.Boxes[0].Caption, QString("Eror"));
  QCOMPARE(boxes.Boxes[0].Text, QString("Error Opening Com Port"));
  w.Tick();
  QCOMPARE(w->StatusPanels[0]->text(), status);
  QCOMPARE(w->ConnectTB->ImageIndex(), 0);
}

void LinkStatusTest::sampleTimeTooLongForTheTimer_data() {
  // button: 0 "Set", 1 "Set Timer", 2 "Set Samples", 3 "Set All".
  QTest::addColumn<int>("button");
  QTest::addColumn<int>("code");
  QTest::addColumn<int>("notes");
  QTest::newRow("Set Timer 5 s") << 1 << 2005 << 1;
  QTest::newRow("Set Timer 10 s") << 1 << 2010 << 1;
  QTest::newRow("Set All 7 s") << 3 << 2007 << 1;
  QTest::newRow("Set Timer 4 s fits") << 1 << 2004 << 0;
  QTest::newRow("Set All 999 ms fits") << 3 << 1999 << 0;
  QTest::newRow("Set Trigger sends no timer") << 0 << 2010 << 0;
  QTest::newRow("Set Samples sends no timer") << 2 << 2010 << 0;
}

// The packet still goes out with bytes 2 to 4 at 0; the log says so once per packet.
void LinkStatusTest::sampleTimeTooLongForTheTimer() {
  QFETCH(int, button);
  QFETCH(int, code);
  QFETCH(int, notes);
  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w(PortsSection(line.SlavePath()));
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTRY_COMPARE(w->StatusPanels[0]->text(), QString("Com port 1 opened"));
  line.Drain();
  w->SampleTimeTrkB->setValue(code);
  QPushButton* send = QVector<QPushButton*>{w->Button1, w->SetTimerButton, w->SetBufferButton, w->Button2}[button];

  for (int click = 1; click <= 2; ++click) {
    QTest::mouseClick(send, Qt::LeftButton);
    const QByteArray packet = line.Read(11);
    QCOMPARE(packet.size(), 11);
    if (notes) QCOMPARE(packet.mid(2, 3), QByteArray(3, '\0'));
    QTRY_VERIFY(CountLines(w->StatusMemo, "CommThread -> 11 bytes writed") == click);
    QTest::qWait(20);
    QCOMPARE(CountLines(w->StatusMemo, TooLong), notes * click);
  }
  if (notes) {
    const QStringList lines = w->StatusMemo->toPlainText().split('\n');
    QCOMPARE(lines.last(), TooLong);
    QCOMPARE(lines[lines.size() - 2], QString("CommThread -> 11 bytes writed"));
  }
}

// Nothing went out, so there is nothing to warn about.
void LinkStatusTest::sampleTimeTooLongIsNotLoggedWhenNothingIsWritten() {
  TestWindow w;
  w->SampleTimeTrkB->setValue(2010);
  QTest::mouseClick(w->SetTimerButton, Qt::LeftButton);
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QTest::qWait(50);
  QCOMPARE(CountLines(w->StatusMemo, TooLong), 0);
}

void LinkStatusTest::deviceGoneIsLoggedBeforeThePortShowsClosed() {
  Devsim device({"--hangup-after", "100"});
  QVERIFY(device.Ok());
  TestWindow w(PortsSection(device.LinePath()));
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTRY_COMPARE(w->StatusPanels[0]->text(), QString("Com port 1 opened"));
  QTest::mouseClick(w->Button2, Qt::LeftButton);  // the answer is cut after 100 bytes
  // The line is there as soon as the port is closed, and only once.
  QTRY_VERIFY_WITH_TIMEOUT(!Communication->IsPortOpen(), 5000);
  const QStringList lines = w->StatusMemo->toPlainText().split('\n');
  const QStringList gone = lines.filter("CommThread -> Device gone, port closed (");
  QCOMPARE(gone.size(), 1);
  QVERIFY2(gone[0].endsWith(')') && !gone[0].endsWith("()"), qPrintable(gone[0]));
  w.Tick();
  QCOMPARE(w->StatusPanels[0]->text(), QString("Com port 1 closed"));
}

QTEST_MAIN(LinkStatusTest)
#include "tst_linkstatus.moc"
