/*
 * Brings up the program's window over a temporary settings file, makes a raw pseudo-terminal for
 * its serial line, and reads the process's memory use. The pty has to exist first, because the
 * window takes the slave path when it is built. The window's constructor then runs the event loop
 * until the port opens or 5 s pass, and PortOpen tells which.
 */
#include "bench/spi/BenchWindow.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <fstream>
#include <string>

#include "app/MainUnit.h"
#include "link/CommThreadUnit.h"

BenchWindow::BenchWindow(const QString& com1Path, const QByteArray& extraIni) {
  QFile file(Dir.filePath("wavebrook.INI"));
  if (file.open(QIODevice::WriteOnly)) file.write("[Ports]\nCOM1=" + com1Path.toLocal8Bit() + "\n" + extraIni);
  // Closing flushes the text to disk before the path is handed to CreateForms.
  file.close();
  Form = CreateForms(Dir.filePath("wavebrook.INI").toStdString());
  Form->resize(1041, 599);
  Form->show();
  Form->MainPageControl->setCurrentWidget(Form->SPILoggerTabSheet);
  QApplication::processEvents();
  Form->ConnectTBClick();
  QElapsedTimer clock;
  clock.start();
  while (!PortOpen() && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

BenchWindow::~BenchWindow() { DestroyForms(); }

bool BenchWindow::PortOpen() const { return Communication && Communication->IsPortOpen(); }

BenchPty::BenchPty() {
  Master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (Master < 0) return;
  if (grantpt(Master) != 0 || unlockpt(Master) != 0) {
    ::close(Master);
    Master = -1;
    return;
  }
  Slave = QString::fromLocal8Bit(ptsname(Master));
  // Opened just to set raw mode: a terminal's default mode would echo input and translate line
  // ends, altering binary frames.
  const int slave = ::open(ptsname(Master), O_RDWR | O_NOCTTY);
  if (slave >= 0) {
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    ::close(slave);
  }
}

BenchPty::~BenchPty() {
  if (Master >= 0) ::close(Master);
}

bool BenchPty::WriteAll(const QByteArray& bytes) const {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(Master, bytes.constData() + done, size_t(bytes.size() - done));
    if (n > 0) {
      done += n;
      continue;
    }
    pollfd room{Master, POLLOUT, 0};
    // The 5 s limit is for each wait, not for the whole write.
    if (::poll(&room, 1, 5000) != 1) return false;
  }
  return true;
}

double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}
