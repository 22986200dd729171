/*
 * Readies a window for SPI traffic and writes bytes to a descriptor that may be full. ReadyForSpi
 * asks for the connection, then turns the event loop until the port opens or 5 s pass.
 */
#include "bench/spi/SpiBenchSupport.h"

#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTabWidget>

#include "app/MainUnit.h"
#include "link/CommThreadUnit.h"

bool ReadyForSpi(TestWindow& w) {
  w->resize(1041, 599);
  w->MainPageControl->setCurrentWidget(w->SPILoggerTabSheet);
  w->SPICommunicatorCB->setChecked(true);
  w->ConnectTBClick();
  QElapsedTimer clock;
  clock.start();
  auto open = [] { return Communication && Communication->IsPortOpen(); };
  while (!open() && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  return open();
}

bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n > 0) {
      // A partial write advances done, so the next call resumes after the bytes already taken.
      done += n;
      continue;
    }
    pollfd room{fd, POLLOUT, 0};
    if (::poll(&room, 1, 5000) != 1) return false;
  }
  return true;
}
