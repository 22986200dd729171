#pragma once
// A real pseudo-terminal to play the device: the program opens Slave, the test keeps the
// master, writes and reads the line through it and reads the line settings back.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// The device's end of a pseudo-terminal; the program opens Slave.
class Pty {
 public:
  Pty() {
    Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0) throw std::runtime_error("no pty");
    Slave = ::ptsname(Master);
    ::fcntl(Master, F_SETFL, ::fcntl(Master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() { HangUp(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // As an unplugged cable: the program's end sees the line hang up.
  void HangUp() {
    if (Master >= 0) ::close(Master);
    Master = -1;
  }

  void Write(const Bytes& bytes) { Write(bytes.data(), bytes.size()); }
  void Write(const uint8_t* data, size_t size) {
    size_t done = 0;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (done < size && std::chrono::steady_clock::now() < deadline) {
      ssize_t n = ::write(Master, data + done, size - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      struct pollfd p {Master, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
    if (done < size) throw std::runtime_error("pty write stalled");
  }

  // What the program wrote, until count bytes have come or the time is up.
  Bytes Read(size_t count, std::chrono::milliseconds timeout = 5000ms) {
    Bytes got;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    uint8_t buf[4096];
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      size_t want = std::min(sizeof buf, count - got.size());
      ssize_t n = ::read(Master, buf, want);
      if (n > 0) {
        got.insert(got.end(), buf, buf + n);
        continue;
      }
      struct pollfd p {Master, POLLIN, 0};
      ::poll(&p, 1, 10);
    }
    return got;
  }

  // The program's line settings, as the kernel holds them.
  struct termios2 Settings() const {
    struct termios2 tio {};
    ::ioctl(Master, TCGETS2, &tio);
    return tio;
  }

  int Master = -1;
  std::string Slave;
};

inline Bytes Pattern(size_t size, unsigned seed = 0) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>((i * 7 + seed * 13 + i / 256) & 0xFF);
  return b;
}

}  // namespace testsupport
