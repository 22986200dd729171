/*
 * Runs the program's forms against files, a pseudo-terminal and a child process that the test
 * controls. TestWindow puts its files on disk before it creates the forms, and a ports section
 * naming a PtyReader's slave or a Devsim's line gives them a serial partner. PtyReader and
 * BoxWatcher lean on Qt's event loop, so the program's own timers keep firing while a test waits
 * in Read. HeldCaptureReference reads the global Analyser, so a capture must be held there first.
 */
#include "tests/app/AppTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <vector>

#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "forms/QtCanvas.h"

TestWindow::TestWindow(const QByteArray& ini, const QByteArray& state) {
  if (!ini.isEmpty()) {
    QFile file(IniPath());
    if (file.open(QIODevice::WriteOnly)) file.write(ini);
  }
  if (!state.isEmpty()) {
    // Opening a QFile creates no folders, so the state file's parent has to exist first.
    QDir().mkpath(QFileInfo(StatePath()).path());
    QFile file(StatePath());
    if (file.open(QIODevice::WriteOnly)) file.write(state);
  }
  Form = CreateForms(IniPath().toStdString(), StatePath().toStdString());
  Form->show();
}

TestWindow::~TestWindow() { DestroyForms(); }

bool TestWindow::IniExists() const { return QFile::exists(IniPath()); }

QByteArray TestWindow::StateText() const {
  QFile file(StatePath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray TestWindow::IniText() const {
  QFile file(IniPath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestWindow::Tick() const {
  Form->MainTimerTimer();
  Form->RefreschTimerTimer();
}

PtyReader::PtyReader() {
  // O_NONBLOCK makes a read of an empty line return at once, which lets Read keep events running
  // between tries.
  Master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (Master < 0) return;
  if (grantpt(Master) != 0 || unlockpt(Master) != 0) {
    ::close(Master);
    Master = -1;
    return;
  }
  Slave = QString::fromLocal8Bit(ptsname(Master));
  // The slave keeps our raw settings until the program sets its own.
  int slave = ::open(ptsname(Master), O_RDWR | O_NOCTTY);
  if (slave >= 0) {
    // In the default cooked mode the terminal would echo input and turn a written newline into CR
    // LF, altering binary frames.
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    ::close(slave);
  }
}

PtyReader::~PtyReader() {
  if (Master >= 0) ::close(Master);
}

QByteArray PtyReader::Read(int count, int timeoutMs) {
  QByteArray got;
  QElapsedTimer clock;
  clock.start();
  // Chunks are appended whole, so the result can exceed count: asking for 4 with 10 waiting gives
  // 10. A time-out returns what came so far.
  while (got.size() < count && clock.elapsed() < timeoutMs) {
    char buffer[512];
    const ssize_t n = ::read(Master, buffer, sizeof buffer);
    if (n > 0)
      got.append(buffer, int(n));
    else
      QTest::qWait(5);
  }
  return got;
}

QByteArray PtyReader::Drain(int waitMs) {
  QTest::qWait(waitMs);
  return Read(1 << 20, 0);
}

Devsim::Devsim(const QStringList& extraArguments) {
  Process.setProgram(WB_DEVSIM_PATH);
  Process.setArguments(extraArguments);
  Process.setProcessChannelMode(QProcess::SeparateChannels);
  Process.start();
  // On a failed start, or no output within five seconds, Line stays empty and Ok() is false.
  if (!Process.waitForStarted(5000)) return;
  QElapsedTimer clock;
  clock.start();
  while (!Process.canReadLine() && clock.elapsed() < 5000) Process.waitForReadyRead(100);
  Line = QString::fromLocal8Bit(Process.readLine()).trimmed();
}

Devsim::~Devsim() {
  if (Process.state() != QProcess::NotRunning) {
    Process.terminate();
    if (!Process.waitForFinished(3000)) Process.kill();
    Process.waitForFinished(1000);
  }
}

BoxWatcher::BoxWatcher() {
  connect(&Timer, &QTimer::timeout, this, &BoxWatcher::Look);
  Timer.start(20);
}

void BoxWatcher::Look() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    // The property marks a box already noted, as one left open is met again every 20 ms.
    if (!box || !box->isVisible() || box->property("wbSeen").toBool()) continue;
    box->setProperty("wbSeen", true);
    Boxes.append({box->windowTitle(), box->text(), box->detailedText(), box->icon(), box->informativeText()});
    // Queued, so the box closes after this loop has finished with it; with the box as context, the
    // call is dropped if it is destroyed first.
    if (Answer) QMetaObject::invokeMethod(box, [box] { box->done(QMessageBox::Ok); }, Qt::QueuedConnection);
  }
}

QByteArray PortsSection(const QString& com1Path) { return "[Ports]\nCOM1=" + com1Path.toLocal8Bit() + "\n"; }

QImage HeldCaptureReference(int channels, int samplesToShow, QSize size) {
  std::vector<uint8_t> samples(size_t(Analyser->GetSampleCount()));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(Analyser->GetSample(int(i)));
  QtCanvas canvas(size.width(), size.height());
  // A separate model leaves the window's own untouched. Its scroll position is not set, so the
  // view compared must be at the initial one.
  TAnalyser model;
  model.SetImage(&canvas);
  model.SetChannelCount(channels);
  model.SetSamplesToShow(samplesToShow);
  model.LoadSamples(samples.data(), uint16_t(samples.size()));
  model.DrawFrame();
  model.DrawTraces();
  return canvas.GetImage().copy();
}
