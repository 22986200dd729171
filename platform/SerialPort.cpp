/*
 * Runs a Linux tty through termios2, translating between its flag bits and CommState in both
 * directions. Open publishes the descriptor in fd_, the other calls load it from there, and Close
 * takes it out again; -1 means closed and makes the calls that return a status fail with EBADF.
 * Read and Write work on a non-blocking descriptor and do their waiting in poll, each against a
 * deadline fixed at entry. Interrupt reaches a waiting Read through a separate eventfd. Close lets
 * the output drain for a bounded time before it releases the port.
 */
#include "platform/SerialPort.h"
#include "platform/SerialTermios.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

SerialStatus Fail(SerialResult result, const std::string& reason) { return SerialStatus{result, reason}; }
// Keeps the number beside its text, so a caller can tell errors apart; Fail leaves Errno at 0.
SerialStatus FailErrno(int err) { return SerialStatus{SerialResult::Failed, std::strerror(err), err}; }

// The errors taken to mean that the device or the other end is gone. Read and Write report these
// as HungUp instead of Failed.
bool IsHangUpErrno(int err) { return err == EIO || err == ENXIO || err == ENODEV || err == EPIPE; }

// A deadline that has passed gives 0, because poll takes a negative time-out as "wait for ever".
// Part of a millisecond is cut off, so 0.6 ms left also counts as 0.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// Leaves fDtrControl and fRtsControl alone: termios does not hold the modem lines, so GetState
// asks for them separately.
void ReadCommState(const struct termios2& tio, CommState& state) {
  state.BaudRate = tio.c_ospeed;
  switch (tio.c_cflag & CSIZE) {
    case CS5: state.ByteSize = 5; break;
    case CS6: state.ByteSize = 6; break;
    case CS7: state.ByteSize = 7; break;
    default: state.ByteSize = 8; break;
  }
  if (!(tio.c_cflag & PARENB))
    state.Parity = NOPARITY;
  else if (tio.c_cflag & CMSPAR)
    state.Parity = (tio.c_cflag & PARODD) ? MARKPARITY : 4;  // 4: space, which we never set
  else
    state.Parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  state.StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
  state.fBinary = true;
  state.fParity = (tio.c_iflag & INPCK) != 0;
  state.fOutxCtsFlow = (tio.c_cflag & CRTSCTS) != 0;
  state.fOutxDsrFlow = false;
  state.fDsrSensitivity = false;
  state.fOutX = (tio.c_iflag & IXON) != 0;
  state.fInX = (tio.c_iflag & IXOFF) != 0;
  state.fTXContinueOnXoff = true;
  state.fErrorChar = false;
  state.fNull = false;
}

// Makes all its checks before the first change, so a refused state leaves tio as it was. Flags it
// does not name keep their values, so tio should come from the port's current settings. The DTR
// and RTS fields are not looked at here; SetState handles them.
SerialStatus ApplyCommState(const CommState& state, struct termios2& tio) {
  if (state.BaudRate == 0) return Fail(SerialResult::Unsupported, "a baud rate of 0 is not supported");
  // This range also guards the Sizes lookup below: 5 to 8 become indexes 0 to 3.
  if (state.ByteSize < 5 || state.ByteSize > 8)
    return Fail(SerialResult::Unsupported, std::to_string(state.ByteSize) + " data bits are not supported");
  if (state.Parity > MARKPARITY)
    return Fail(SerialResult::Unsupported, "parity code " + std::to_string(state.Parity) + " is not supported");
  if (state.StopBits == ONE5STOPBITS)
    return Fail(SerialResult::Unsupported, "1.5 stop bits are not supported on this system");
  if (state.StopBits != ONESTOPBIT && state.StopBits != TWOSTOPBITS)
    return Fail(SerialResult::Unsupported, "stop bits code " + std::to_string(state.StopBits) + " is not supported");
  if (!state.fBinary || state.fOutxDsrFlow || state.fDsrSensitivity || state.fErrorChar || state.fNull)
    return Fail(SerialResult::Unsupported, "a line option this system does not have was asked for");

  // Raw: every byte passes unchanged, NUL, CR, LF, XON and XOFF included.
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                        IXANY | IUCLC | IMAXBEL | INPCK | IGNPAR);
  if (state.fParity) tio.c_iflag |= INPCK;
  if (state.fOutX) tio.c_iflag |= IXON;
  if (state.fInX) tio.c_iflag |= IXOFF;
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
  // The old rate codes for both directions must be cleared before BOTHER goes in, or their bits
  // would mix with it. BOTHER makes the driver take the rate as a plain number from c_ispeed and
  // c_ospeed.
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT) | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB |
                                        CRTSCTS);
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT) | CREAD | CLOCAL;
  tio.c_ispeed = tio.c_ospeed = state.BaudRate;
  static constexpr tcflag_t Sizes[] = {CS5, CS6, CS7, CS8};
  tio.c_cflag |= Sizes[state.ByteSize - 5];
  switch (state.Parity) {
    case ODDPARITY: tio.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: tio.c_cflag |= PARENB; break;
    case MARKPARITY: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    default: break;
  }
  if (state.StopBits == TWOSTOPBITS) tio.c_cflag |= CSTOPB;
  if (state.fOutxCtsFlow) tio.c_cflag |= CRTSCTS;
  // VMIN 1: with O_NONBLOCK an empty read is EAGAIN, so a read of 0 means hang-up.
  tio.c_cc[VMIN] = 1;
  // No timer in the driver; the time-outs come from poll in Read and Write.
  tio.c_cc[VTIME] = 0;
  return {};
}

std::chrono::milliseconds DrainTime(size_t queued, const CommState& line) {
  constexpr std::chrono::milliseconds cap(3000);
  // Without a rate there is nothing to divide by, so the full cap applies.
  if (line.BaudRate == 0) return cap;
  // Start bit, data bits, parity bit if there is one, and stop bits; one and a half stop bits
  // count as two.
  const uint64_t bits = 1u + line.ByteSize + (line.Parity != NOPARITY ? 1u : 0u) + (line.StopBits == ONESTOPBIT ? 1u : 2u);
  // Rounded up to a whole millisecond. 100 bytes at 9600 baud with 8 data bits, even parity and 2
  // stop bits take 12 bits each: 1200 bits, 125 ms, and 225 ms with the margin.
  const uint64_t ms = (uint64_t{queued} * bits * 1000u + line.BaudRate - 1) / line.BaudRate + 100u;
  return ms < static_cast<uint64_t>(cap.count()) ? std::chrono::milliseconds(ms) : cap;
}

void DrainOutput(OutputQueue& out, const CommState& line) {
  size_t queued = out.Queued();
  if (queued == 0) return;  // a flush now could only drop what the other end has not read
  const auto deadline = Clock::now() + DrainTime(queued, line);
  // The queue is read before the clock, so queued holds a fresh count when the loop ends, and the
  // flush below depends on it. Each sleep is 5 ms or what is left until the deadline, if that is
  // shorter.
  while ((queued = out.Queued()) > 0 && Clock::now() < deadline)
    std::this_thread::sleep_until(std::min(deadline, Clock::now() + std::chrono::milliseconds(5)));
  if (queued > 0) out.Flush();
}

namespace {

// TIOCOUTQ and TCFLSH on a tty. A pty reports nothing queued: its bytes are already in
// the other end's input.
class FdOutput final : public OutputQueue {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  size_t Queued() override {
    int queued = 0;
    // A failed query counts as empty, so DrainOutput then neither waits nor flushes.
    return ::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 ? static_cast<size_t>(queued) : 0;
  }
  // TCOFLUSH drops the output side only; received bytes stay.
  void Flush() override { ::ioctl(fd_, TCFLSH, TCOFLUSH); }

 private:
  int fd_;
};

class PosixSerialPort final : public SerialPort {
 public:
  // Without an eventfd the port still works: Read polls the line alone and Interrupt does nothing.
  PosixSerialPort() : wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~PosixSerialPort() override {
    Close();
    if (wake_ >= 0) ::close(wake_);
  }

  SerialStatus Open(const std::string& path) override {
    if (IsOpen()) return Fail(SerialResult::Failed, "the port is already open");
    // O_NONBLOCK: a missing carrier must not hang the open.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FailErrno(errno);
    if (!::isatty(fd)) {
      ::close(fd);
      return Fail(SerialResult::Failed, "not a serial port");
    }
    // TIOCEXCL does not stop root; the lock holds between any two programs that lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Saved first, because close may overwrite errno.
      int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) return SerialStatus{SerialResult::Failed, "the port is in use by another program", err};
      return FailErrno(err);
    }
    ::ioctl(fd, TIOCEXCL);
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) == 0) {
      // Ignores the carrier line from the start, before any SetState. A failure here does not fail
      // the open.
      tio.c_cflag |= CLOCAL;
      ::ioctl(fd, TCSETS2, &tio);
    }
    // Stored last, so an Open that failed on the way leaves the port closed.
    fd_.store(fd);
    return {};
  }

  SerialStatus GetState(CommState& state) override {
    int fd = fd_.load();
    if (fd < 0) return FailErrno(EBADF);
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) return FailErrno(errno);
    ReadCommState(tio, state);
    int lines = 0;
    // Where the query fails, as on a pseudo-terminal, the two fields keep what the caller passed
    // in.
    if (::ioctl(fd, TIOCMGET, &lines) == 0) {
      state.fDtrControl = (lines & TIOCM_DTR) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
      state.fRtsControl = (lines & TIOCM_RTS) ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    }
    return {};
  }

  SerialStatus SetState(const CommState& state) override {
    int fd = fd_.load();
    if (fd < 0) return FailErrno(EBADF);
    struct termios2 tio {};
    // Starts from the current settings so that the flags ApplyCommState does not touch survive. A
    // state it refuses returns before anything reaches the driver.
    if (::ioctl(fd, TCGETS2, &tio) != 0) return FailErrno(errno);
    SerialStatus status = ApplyCommState(state, tio);
    if (!status.Ok()) return status;
    if (::ioctl(fd, TCSETS2, &tio) != 0) return FailErrno(errno);
    int dtr = TIOCM_DTR, rts = TIOCM_RTS;
    // Any value other than DISABLE raises the line. The test stops at the first failure, so errno
    // still belongs to that call.
    if (!SetModemLine(fd, dtr, state.fDtrControl != DTR_CONTROL_DISABLE) ||
        !SetModemLine(fd, rts, state.fRtsControl != RTS_CONTROL_DISABLE))
      return FailErrno(errno);
    return {};
  }

  SerialStatus SetTimeouts(const CommTimeouts& timeouts) override {
    if (fd_.load() < 0) return FailErrno(EBADF);
    // Read and Write load these once at their start, so a change counts from the next call.
    readTimeoutMs_.store(timeouts.ReadTotalTimeoutConstant);
    writeTimeoutMs_.store(timeouts.WriteTotalTimeoutConstant);
    return {};
  }

  SerialStatus Read(uint8_t* data, size_t size, size_t& got) override {
    got = 0;
    int fd = fd_.load();
    if (fd < 0) return FailErrno(EBADF);
    // Fixed once, so retries after a signal or an empty read do not lengthen the wait.
    auto deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs_.load());
    for (;;) {
      struct pollfd p[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
      // With no eventfd only the first entry is polled; the second keeps its zero revents, and the
      // wake test below stays false.
      int ready = ::poll(p, wake_ >= 0 ? 2 : 1, RemainingMs(deadline));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return FailErrno(errno);
      }
      if (ready == 0) return {};
      // Tested before the line, so an interrupted Read returns nothing even when bytes are ready;
      // they wait for the next call. Reading the eventfd sets its counter back to zero, so several
      // Interrupts before this point end just one Read.
      if (p[1].revents & POLLIN) {
        uint64_t count = 0;
        (void)!::read(wake_, &count, sizeof count);
        return {};
      }
      if (p[0].revents & POLLNVAL) return FailErrno(EBADF);
      // Bytes that came before a hang-up are still read; the next call reports it.
      ssize_t n = ::read(fd, data, size);
      if (n > 0) {
        got = static_cast<size_t>(n);
        return {};
      }
      if (n == 0) return Fail(SerialResult::HungUp, "the line hung up");
      int err = errno;
      if (err == EINTR || err == EAGAIN) {
        // Nothing is left to read after the hang-up. Without this test poll would keep returning
        // at once and the loop would spin without reaching its time-out.
        if (p[0].revents & (POLLHUP | POLLERR)) return Fail(SerialResult::HungUp, "the line hung up");
        continue;
      }
      if (IsHangUpErrno(err)) return Fail(SerialResult::HungUp, std::strerror(err));
      return FailErrno(err);
    }
  }

  SerialStatus Write(const uint8_t* data, size_t size, size_t& put) override {
    put = 0;
    int fd = fd_.load();
    if (fd < 0) return FailErrno(EBADF);
    auto deadline = Clock::now() + std::chrono::milliseconds(writeTimeoutMs_.load());
    while (put < size) {
      // Writes before it waits, so even a zero time-out sends what the queue can take now.
      ssize_t n = ::write(fd, data + put, size - put);
      if (n > 0) {
        put += static_cast<size_t>(n);
        continue;
      }
      // A write that took nothing is treated like a full queue.
      int err = n < 0 ? errno : EAGAIN;
      if (err == EINTR) continue;
      if (IsHangUpErrno(err)) return Fail(SerialResult::HungUp, std::strerror(err));
      if (err != EAGAIN) return FailErrno(err);
      int left = RemainingMs(deadline);
      // A time-out is Ok, even after a partial write; the caller must compare put with size.
      if (left == 0) return {};
      struct pollfd p {fd, POLLOUT, 0};
      int ready = ::poll(&p, 1, left);
      // A poll that timed out or was broken by a signal goes round again: one more write is tried
      // before the deadline is checked.
      if (ready < 0 && errno != EINTR) return FailErrno(errno);
      if (ready > 0 && (p.revents & (POLLHUP | POLLERR))) return Fail(SerialResult::HungUp, "the line hung up");
      if (ready > 0 && (p.revents & POLLNVAL)) return FailErrno(EBADF);
    }
    return {};
  }

  bool Writable() override {
    struct pollfd p {fd_.load(), POLLOUT, 0};
    // A closed port answers no, without polling.
    return p.fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
  }

  void Interrupt() override {
    // The counter keeps its value until a Read takes it, so a wake-up sent while none is waiting
    // is not lost.
    if (wake_ >= 0) (void)!::eventfd_write(wake_, 1);
  }

  size_t OutputQueued() override {
    int fd = fd_.load();
    return fd < 0 ? 0 : FdOutput(fd).Queued();
  }

  void Close() override {
    // Taking the descriptor out in one step makes a second Close return at once, and IsOpen is
    // already false while the queue drains.
    int fd = fd_.exchange(-1);
    if (fd < 0) return;
    // A serial driver holds close() for up to 30 s while anything is queued; what the
    // drain leaves is dropped first.
    struct termios2 tio {};
    CommState line;
    // If the settings cannot be read, the drain is timed with CommState's defaults, 9600 baud and
    // 8 data bits.
    if (::ioctl(fd, TCGETS2, &tio) == 0) ReadCommState(tio, line);
    FdOutput out(fd);
    DrainOutput(out, line);
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
  }

  bool IsOpen() const override { return fd_.load() >= 0; }

 private:
  // A pseudo-terminal has no modem lines; that is no failure.
  static bool SetModemLine(int fd, int line, bool on) {
    // These requests set or clear only the bits in the mask they are pointed to, so the other
    // modem lines keep their state.
    if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
    return errno == ENOTTY || errno == EINVAL;
  }

  std::atomic<int> fd_{-1};
  // Wakes a Read (Interrupt); it lives as long as the object, not the descriptor.
  int wake_ = -1;
  // Milliseconds. Until SetTimeouts is called they are 0, and a Read then takes only what is there
  // already.
  std::atomic<uint32_t> readTimeoutMs_{0};
  std::atomic<uint32_t> writeTimeoutMs_{0};
};

}  // namespace

std::unique_ptr<SerialPort> MakePosixSerialPort() { return std::make_unique<PosixSerialPort>(); }
