// termios2 lives in <asm/termbits.h>, which clashes with <termios.h>: kept apart here.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "tools/devsim/Line.h"

namespace devsim {

std::optional<LineFormat> ReadLineFormat(int fd) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return std::nullopt;
  LineFormat f;
  f.Baud = t.c_ospeed;
  int data = 8;
  switch (t.c_cflag & CSIZE) {
    case CS5: data = 5; break;
    case CS6: data = 6; break;
    case CS7: data = 7; break;
    default: data = 8; break;
  }
  f.BitsPerChar = 1 + data + ((t.c_cflag & PARENB) ? 1 : 0) + ((t.c_cflag & CSTOPB) ? 2 : 1);
  return f;
}

}  // namespace devsim
