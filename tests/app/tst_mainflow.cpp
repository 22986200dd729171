// The main window on a real line: a pseudo-terminal the test reads itself, and the device
// simulator on a pty of its own, both named as COM1 in the "Ports" section of the INI
// file in a temporary folder.
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <unistd.h>

#include <QRadioButton>
#include <cstring>

#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "link/CommThreadUnit.h"
#include "platform/IniFile.h"
#include "platform/SerialPort.h"
#include "protocol/Commprotocollunit.h"
#include "settings/ComPortSettingsUnit.h"
#include "settings/Configunit.h"
#include "tests/app/AppTestSupport.h"

namespace {

QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(v));
  return out;
}

void Connect(TestWindow& w) {
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTRY_COMPARE(w->StatusPanels[0]->text(), QString("Com port 1 opened"));
}

// Closes the settings dialog as soon as it is shown.
void CloseDialogWhenShown() {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll] {
    if (CPortSettingsForm && CPortSettingsForm->isVisible()) {
      CPortSettingsForm->reject();
      poll->deleteLater();
    }
  });
  poll->start(10);
}

}  // namespace

class MainFlowTest final : public QObject {
  Q_OBJECT

 private slots:
  void setAllPutsTheExactPacketOnTheLine();
  void sendButtonsPutTheirCodeOnTheLine_data();
  void sendButtonsPutTheirCodeOnTheLine();
  void setAllAgainstTheSimulator();
  void connectAndDisconnectTwice();
  void unpluggedLineShowsClosed();
  void busyPortBoxSaysWhatToDo();
  void missingPortGivesOneBox();
  void closingTheDialogKeepsARealCapture_data();
  void closingTheDialogKeepsARealCapture();
  void anEmptyFrameIsShownButNotKeptAtActivation_data();
  void anEmptyFrameIsShownButNotKeptAtActivation();
  void leavingAndReturningToTheWindowIsNoActivation();
  void framesQueuedAtTeardownAreDropped();
  void aboutBoxIsUnownedAndSingle();
  void closingTheWindowDuringAboutEndsTheProgram();
};

void MainFlowTest::setAllPutsTheExactPacketOnTheLine() {
  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w(PortsSection(line.SlavePath()));
  Connect(w);
  QCOMPARE(w->ConnectTB->ImageIndex(), 2);
  line.Drain();

  QTest::mouseClick(w->Button2, Qt::LeftButton);
  // The read defaults: trigger channel 1, no trigger, repeat, 300 samples, 10 us.
  QCOMPARE(line.Read(11), Bytes({0xAA, 0xFF, 0x61, 0xFF, 0x01, 0x00, 0x02, 0x01, 0x2C, 0x01, 0x00}));
  QCOMPARE(line.Drain(50), QByteArray());
  QCOMPARE(Analyser->GetCaptureState(), CaptureArmed);
  w->RefreschTimerTimer();
  QCOMPARE(w->StatusPanels[1]->text(), QString("Armed"));
  QTRY_VERIFY(w->StatusMemo->toPlainText().contains("CommThread -> "));
  // The INI file was written before the packet went out.
  IniFile ini(w.IniPath().toStdString());
  QCOMPARE(ini.ReadInteger("AnalyzerSettings", "MaxSamples", -1), 300);
  QCOMPARE(ini.ReadInteger("AnalyzerSettings", "Timer", -1), 10);
  QCOMPARE(ini.ReadInteger("AnalyzerSettings", "Trigger", -1), 2);
  QCOMPARE(ini.ReadString("Ports", "COM1", ""), line.SlavePath().toStdString());
  // The dialog's COM 1 names the same device.
  QVERIFY(CPortSettingsForm->PortComboBox->itemData(0, Qt::ToolTipRole).toString().startsWith(line.SlavePath()));
  QCOMPARE(Analyser->GetMaxSamples(), 300);

  // The device's answer comes back through the reader thread.
  const QByteArray frame = Bytes({0xAA, 0xEF, 0xAA, 0x55, 0x01, 0x03, 0x00, 0x10, 0x20, 0x30});
  QCOMPARE(::write(line.Fd(), frame.data(), size_t(frame.size())), ssize_t(frame.size()));
  QTRY_COMPARE(Analyser->GetSampleCount(), 3);
  QCOMPARE(Analyser->GetSample(1), uint16_t(0x20));
  QTRY_COMPARE(w->StatusPanels[1]->text(), QString("Triggered"));
}

void MainFlowTest::sendButtonsPutTheirCodeOnTheLine_data() {
  QTest::addColumn<int>("button");
  QTest::addColumn<QByteArray>("packet");
  // Rising edge on channel 3, no repeat, 1500 samples, 100 ms.
  const QByteArray tail = Bytes({0x58, 0x9E, 0x03, 0x02, 0x01, 0x00, 0xDC, 0x05, 0x00});
  QTest::newRow("Set") << 0 << Bytes({0xAA, 0x01}) + tail;
  QTest::newRow("Set Timer") << 1 << Bytes({0xAA, 0x02}) + tail;
  QTest::newRow("Set Samples") << 2 << Bytes({0xAA, 0x03}) + tail;
}

void MainFlowTest::sendButtonsPutTheirCodeOnTheLine() {
  QFETCH(int, button);
  QFETCH(QByteArray, packet);
  PtyReader line;
  TestWindow w(PortsSection(line.SlavePath()));
  Connect(w);
  line.Drain();
  w->TriggerChannelUD->SetPosition(3);
  w->RisingEdgeRB->setChecked(true);
  w->RepeatCB->setChecked(false);
  w->SampleBufferUD->SetPosition(1500);
  w->SampleTimeTrkB->setValue(1100);
  w->SPICommunicatorCB->setChecked(true);
  QPushButton* buttons[] = {w->Button1, w->SetTimerButton, w->SetBufferButton};
  QTest::mouseClick(buttons[button], Qt::LeftButton);
  QCOMPARE(line.Read(11), packet);
  QVERIFY(w->LogicAnalyzerCB->isChecked());
  QVERIFY(!w->SPICommunicatorCB->isChecked());
  QCOMPARE(IniFile(w.IniPath().toStdString()).ReadInteger("AnalyzerSettings", "Trigger", -1), 1);
}

void MainFlowTest::setAllAgainstTheSimulator() {
  Devsim device;
  QVERIFY2(device.Ok(), "wavebrook-devsim did not start");
  TestWindow w(PortsSection(device.LinePath()));
  Connect(w);
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(Analyser->GetSampleCount(), 300, 5000);
  QTRY_VERIFY(!Analyser->GetNeedsRedraw());
  QTRY_COMPARE(w->StatusPanels[1]->text(), QString("Triggered"));
  // Channel 1 is a clock at half the sample rate.
  QVERIFY((Analyser->GetSample(0) & 1) != (Analyser->GetSample(1) & 1));
  const QImage shown = w->ScreenImage->Bitmap().GetImage().copy();
  QCOMPARE(shown, HeldCaptureReference(8, 100, shown.size()));
  const double perDivision = double(Analyser->GetGridPitch()) / Analyser->GetPixelsPerSample();
  QCOMPARE(w->TimeDivEdit->text(), TMainForm::TimePerDivisionText(perDivision, 0.00001f));
  QVERIFY(w->TimeDivEdit->text() != "0.000000000");
}

void MainFlowTest::connectAndDisconnectTwice() {
  PtyReader line;
  TestWindow w(PortsSection(line.SlavePath()));
  for (int round = 0; round < 2; ++round) {
    QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
    QVERIFY(Communication->IsPortOpen());
    // The button does not change itself; the port-state timer shows it within 500 ms.
    QTRY_COMPARE_WITH_TIMEOUT(w->StatusPanels[0]->text(), QString("Com port 1 opened"), 5000);
    QCOMPARE(w->ConnectTB->ImageIndex(), 2);
    QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
    QVERIFY(!Communication->IsPortOpen());
    QTRY_COMPARE_WITH_TIMEOUT(w->StatusPanels[0]->text(), QString("Com port 1 closed"), 5000);
    QCOMPARE(w->ConnectTB->ImageIndex(), 0);
  }
}

void MainFlowTest::unpluggedLineShowsClosed() {
  Devsim device({"--hangup-after", "100"});
  QVERIFY(device.Ok());
  TestWindow w(PortsSection(device.LinePath()));
  Connect(w);
  QTest::mouseClick(w->Button2, Qt::LeftButton);  // the answer is cut after 100 bytes
  QTRY_COMPARE_WITH_TIMEOUT(w->StatusPanels[0]->text(), QString("Com port 1 closed"), 5000);
  QCOMPARE(w->ConnectTB->ImageIndex(), 0);
  QCOMPARE(Analyser->GetSampleCount(), 20);  // no half capture
}

// What to do about a busy port is read in the box without a click; the details keep the
// reason alone.
void MainFlowTest::busyPortBoxSaysWhatToDo() {
  PtyReader line;
  QVERIFY(line.Ok());
  auto holder = MakePosixSerialPort();
  QVERIFY(holder->Open(line.SlavePath().toStdString()).Ok());
  TestWindow w(PortsSection(line.SlavePath()));
  BoxWatcher boxes;
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(boxes.Boxes.size(), 1, 5000);
  QCOMPARE(boxes.Boxes[0].Caption, QString("Eror"));
  QCOMPARE(boxes.Boxes[0].Text, QString("Error Opening Com Port"));
  const QString advice = boxes.Boxes[0].Advice;
  // The holder is this process, which the search for holders leaves out.
  QVERIFY2(advice.startsWith("The port is in use by another program"), qPrintable(advice));
  QCOMPARE(boxes.Boxes[0].Detail, "COM1 (" + line.SlavePath() + "): the port is in use by another program");
}

void MainFlowTest::missingPortGivesOneBox() {
  QTemporaryDir dir;
  TestWindow w(PortsSection(dir.filePath("no-such-tty")));
  BoxWatcher boxes;
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTest::qWait(100);
  QCOMPARE(boxes.Boxes.size(), 1);
  QCOMPARE(boxes.Boxes[0].Caption, QString("Eror"));
  QCOMPARE(boxes.Boxes[0].Text, QString("Error Opening Com Port"));
  QCOMPARE(boxes.Boxes[0].Icon, QMessageBox::Critical);
  QVERIFY(!boxes.Boxes[0].Detail.isEmpty());
  w.Tick();
  QCOMPARE(w->StatusPanels[0]->text(), QString("Com port 1 closed"));
  QCOMPARE(w->ConnectTB->ImageIndex(), 0);
}

void MainFlowTest::closingTheDialogKeepsARealCapture_data() {
  QTest::addColumn<int>("source");  // 0 none, 1 a frame from the device, 2 loaded as from a file
  QTest::addColumn<bool>("armed");  // "Set Timer" clicked after it, so the state is "Armed"
  QTest::newRow("start-up pattern") << 0 << false;
  QTest::newRow("start-up pattern, armed") << 0 << true;
  QTest::newRow("device capture") << 1 << false;
  QTest::newRow("device capture, armed") << 1 << true;
  QTest::newRow("file capture") << 2 << false;
}

void MainFlowTest::closingTheDialogKeepsARealCapture() {
  QFETCH(int, source);
  QFETCH(bool, armed);
  TestWindow w("[AnalyzerSettings]\nChannelsToShow=6\nSamplesToShow=100\n");
  const std::vector<uint8_t> capture(200, 0x55);
  if (source == 1) w->DispatchFrame(CaptureData, capture);
  if (source == 2) {
    Analyser->LoadSamples(capture.data(), uint16_t(capture.size()));
    w->SetHoldsRealCapture(true);
  }
  if (armed) w->SetTimerButtonClick();
  QTest::mouseClick(w->ZoomInSB, Qt::LeftButton);  // zoomed, never sent
  const int zoomed = Analyser->GetSamplesToShow();
  QVERIFY(zoomed < 100);
  w->ChannelsUpDown->SetPosition(2);  // changed, never sent
  Analyser->SetNeedsRedraw(false);
  CloseDialogWhenShown();
  w->Commport1->trigger();
  // The controls come back from the store in every case.
  QCOMPARE(w->ChannelsEdit->text(), QString("6"));
  QVERIFY(Analyser->GetNeedsRedraw());
  w->RefreschTimerTimer();
  if (source == 0) {
    QCOMPARE(Analyser->GetSampleCount(), 20);
    QCOMPARE(Analyser->GetSample(6), uint16_t(0xB2));
    QCOMPARE(Analyser->GetSamplesToShow(), 100);
    QCOMPARE(w->StatusPanels[1]->text(), QString("Triggered"));
  } else {
    QCOMPARE(Analyser->GetSampleCount(), 200);
    QCOMPARE(Analyser->GetSample(6), uint16_t(0x55));
    QCOMPARE(Analyser->GetSamplesToShow(), zoomed);
    QCOMPARE(w->StatusPanels[1]->text(), QString(armed ? "Armed" : "Triggered"));
  }
  const QImage shown = w->ScreenImage->Bitmap().GetImage().copy();
  QCOMPARE(shown, HeldCaptureReference(6, Analyser->GetSamplesToShow(), shown.size()));

  // A message box closing is no activation.
  w->DispatchFrame(CaptureData, std::vector<uint8_t>(50, 0x01));
  BoxWatcher boxes;
  QTimer::singleShot(0, [] { QMessageBox::information(MainForm, "x", "y"); });
  QTRY_COMPARE(boxes.Boxes.size(), 1);
  QTest::qWait(50);
  QCOMPARE(Analyser->GetSampleCount(), 50);
}

void MainFlowTest::anEmptyFrameIsShownButNotKeptAtActivation_data() {
  QTest::addColumn<bool>("realCaptureFirst");
  QTest::newRow("after the start-up pattern") << false;
  QTest::newRow("after a real capture") << true;
}

void MainFlowTest::anEmptyFrameIsShownButNotKeptAtActivation() {
  QFETCH(bool, realCaptureFirst);
  TestWindow w;
  if (realCaptureFirst) w->DispatchFrame(CaptureData, std::vector<uint8_t>(50, 0x0F));
  w->SetTimerButtonClick();
  w->RefreschTimerTimer();
  QCOMPARE(w->StatusPanels[1]->text(), QString("Armed"));
  // Loaded as ever: no samples, "Triggered".
  w->DispatchFrame(CaptureData, {});
  w->RefreschTimerTimer();
  QCOMPARE(Analyser->GetSampleCount(), 0);
  QCOMPARE(w->StatusPanels[1]->text(), QString("Triggered"));
  // What closing the settings dialog runs: nothing worth keeping, so the start-up pattern.
  w->FormActivate();
  w->RefreschTimerTimer();
  QCOMPARE(Analyser->GetSampleCount(), 20);
  QCOMPARE(Analyser->GetSample(6), uint16_t(0xB2));
}

void MainFlowTest::leavingAndReturningToTheWindowIsNoActivation() {
  TestWindow w;
  w->DispatchFrame(CaptureData, std::vector<uint8_t>(64, 0x03));
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  QApplication::setActiveWindow(w.Get());
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(w.Get(), &activate);
  QTest::qWait(20);
  QCOMPARE(Analyser->GetSampleCount(), 64);
}

void MainFlowTest::framesQueuedAtTeardownAreDropped() {
  PtyReader line;
  QByteArray frames;
  for (int i = 0; i < 200; ++i)
    frames += Bytes({0xAA, 0xEF, 0xAA, 0x55, 0x01, 0x04, 0x00, 0x01, 0x02, 0x03, i & 0xFF});
  {
    TestWindow w(PortsSection(line.SlavePath()));
    Connect(w);
    QCOMPARE(::write(line.Fd(), frames.data(), size_t(frames.size())), ssize_t(frames.size()));
    // The reader hands the frames over meanwhile; the window is gone before they are read.
    ::usleep(200 * 1000);
  }
  QTest::qWait(50);  // anything still queued would run now
  QVERIFY(!Analyser && !Communication && !Config);
}

void MainFlowTest::aboutBoxIsUnownedAndSingle() {
  TestWindow w;
  struct Seen {
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::Critical;
    bool Owned = true;
    bool ReturnedWhileOpen = true;
    int SamplesAfterZoom = 0;
    int OpenAfterSecondAbout = 0;
  } seen;
  bool returned = false;
  QTimer::singleShot(0, [&] {
    w->About2->trigger();
    returned = true;
  });
  // The box runs a loop of its own; what the user does meanwhile happens inside it.
  QTimer inspect;
  inspect.setInterval(20);
  connect(&inspect, &QTimer::timeout, this, [&] {
    QMessageBox* box = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<QMessageBox*>(top); b && b->isVisible()) box = b;
    if (!box) return;
    inspect.stop();
    seen.Caption = box->windowTitle();
    seen.Text = box->text();
    seen.Icon = box->icon();
    seen.Owned = box->parentWidget() != nullptr;
    // The main window stays usable, and a second About brings back the first.
    QTest::mouseClick(w->ZoomInSB, Qt::LeftButton);
    seen.SamplesAfterZoom = Analyser->GetSamplesToShow();
    w->About2->trigger();
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(top) && top->isVisible()) ++seen.OpenAfterSecondAbout;
    seen.ReturnedWhileOpen = returned;
    box->done(QMessageBox::Ok);
  });
  inspect.start();
  QTRY_VERIFY_WITH_TIMEOUT(returned, 10000);
  QCOMPARE(seen.Caption, QString("About Wavebrook"));
  QCOMPARE(seen.Icon, QMessageBox::NoIcon);
  QVERIFY(!seen.Owned);
  QVERIFY(!seen.ReturnedWhileOpen);
  QCOMPARE(seen.SamplesAfterZoom, 100 - 12);
  QCOMPARE(seen.OpenAfterSecondAbout, 1);
  const QStringList lines = seen.Text.split('\n');
  QCOMPARE(lines.size(), 8);
  QCOMPARE(lines[0], QString());
  QCOMPARE(lines[1], QString("Wavebrook v 2.0"));
  QCOMPARE(lines[2], QString());
  QVERIFY(!lines[3].isEmpty());
  QCOMPARE(lines[4], QString());
  QCOMPARE(lines[5] + lines[6] + lines[7], QString());
}

void MainFlowTest::closingTheWindowDuringAboutEndsTheProgram() {
  QProcess child;
  child.setProgram(QCoreApplication::applicationFilePath());
  QTemporaryDir dir;
  child.setArguments({"--about-then-close", dir.filePath("wavebrook.INI")});
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_STATE_HOME", dir.filePath("state"));
  child.setProcessEnvironment(environment);
  child.start();
  QVERIFY(child.waitForFinished(10000));
  QCOMPARE(child.exitStatus(), QProcess::NormalExit);
  QCOMPARE(child.exitCode(), 0);
  QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("about returned"));
  // Closing kept the window's place in the user's state folder and wrote no settings file.
  QVERIFY(QFile::exists(dir.filePath("state/wavebrook/state.INI")));
  QVERIFY(!QFile::exists(dir.filePath("wavebrook.INI")));
}

// With "--about-then-close INI" the program runs as the real one does, opens the About
// box, then closes the main window; the message loop must end on its own.
int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--about-then-close") == 0) {
    QApplication application(argc, argv);
    CreateForms(argv[2])->show();
    QTimer::singleShot(0, [] {
      MainForm->About1Click();
      std::puts("about returned");
      std::fflush(stdout);
    });
    QTimer::singleShot(200, [] { MainForm->close(); });
    // Should the loop not end, the parent's time-out fails the test.
    application.exec();
    DestroyForms();
    return 0;
  }
  QApplication application(argc, argv);
  MainFlowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_mainflow.moc"
