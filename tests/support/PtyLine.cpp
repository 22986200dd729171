/*
 * Opens the master end of a pseudo-terminal and decodes the line settings the kernel holds for it;
 * when a step of the constructor fails, Master is -1 and State returns false.
 */
#include "tests/support/PtyLine.h"

// termios2 alone (not <termios.h>): it reports any baud rate.
#include <asm/termbits.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

PtyLine::PtyLine() {
  Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (Master < 0) return;
  if (::grantpt(Master) != 0 || ::unlockpt(Master) != 0) {
    ::close(Master);
    Master = -1;
    return;
  }
  char name[128] = {};
  // ptsname_r writes into the caller's buffer, where ptsname may return static storage that a
  // later call overwrites.
  if (::ptsname_r(Master, name, sizeof name) != 0) {
    ::close(Master);
    Master = -1;
    return;
  }
  Slave = name;
}

PtyLine::~PtyLine() {
  if (Master >= 0) ::close(Master);
}

bool PtyLine::State(PtyLineState& state) const {
  struct termios2 tio {};
  if (Master < 0 || ::ioctl(Master, TCGETS2, &tio) != 0) return false;
  state.BaudRate = tio.c_ospeed;
  state.ParityOdd = (tio.c_cflag & PARODD) != 0;
  state.Mark = (tio.c_cflag & CMSPAR) != 0;
  state.TwoStopBits = (tio.c_cflag & CSTOPB) != 0;
  return true;
}
