/*
 * Starts the simulator as a child process and talks to it over the serial line whose path it
 * prints. Bytes from the packet builders go out through Port::Write; what comes back passes
 * through FrameDecoder, which cuts the stream into frames that ReadFrames hands out. Devsim::Start
 * must succeed before its LinePath can be opened, and Port keeps both the partly decoded frame and
 * the finished ones between reads.
 */
#include "tests/support/DevsimClient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#ifndef DEVSIM_PATH
#error DEVSIM_PATH must name the simulator executable
#endif

namespace devsim_test {

// Both 16-bit values go low byte first: 300 samples is 0x012C and is sent as 0x2C, 0x01. The
// packet is 11 bytes long, as is the one from SpiSetup.
Bytes Acquisition(uint8_t code, uint16_t reload, uint8_t prescaler, uint8_t triggerChannel, uint8_t edge,
                  bool repeat, uint16_t samples) {
  return {0xAA,           code,
          uint8_t(reload), uint8_t(reload >> 8),
          prescaler,      triggerChannel,
          edge,           uint8_t(repeat ? 1 : 0),
          uint8_t(samples), uint8_t(samples >> 8),
          0x00};
}

Bytes Acquisition(uint8_t code, uint8_t triggerChannel, uint8_t edge, bool repeat, uint16_t samples) {
  return Acquisition(code, 0xFF61, 1, triggerChannel, edge, repeat, samples);
}

Bytes SpiSetup(uint16_t byteCount) {
  return {0xAA, 0x04, 0, 0, 0, 0, 0, 0, uint8_t(byteCount), uint8_t(byteCount >> 8), 0};
}

Bytes SpiTransfer(const Bytes& payload) {
  // Sized once: growing a two-byte vector by insert trips a false -Warray-bounds in g++ 12.
  Bytes p(2 + payload.size());
  p[0] = 0xAA;
  p[1] = 0x05;
  std::copy(payload.begin(), payload.end(), p.begin() + 2);
  return p;
}

// State 0 to 3 counts the preamble bytes matched so far, 4 expects the frame type, 5 collects the
// length and 6 the payload. The bytes AA EF AA 55 01 02 00 10 20 thus give one frame of type 1
// with payload 10 20.
void FrameDecoder::Feed(uint8_t b) {
  ++Fed;
  static constexpr uint8_t Preamble[4] = {0xAA, 0xEF, 0xAA, 0x55};
  if (State < 4) {
    State = b == Preamble[State] ? State + 1 : 0;
    return;
  }
  if (State == 4) {
    if (b == 1 || b == 2) {
      Current = Frame{b, {}};
      LengthSeen = 0;
      Length = 0;
      State = 5;
    } else {
      State = 0;
    }
    return;
  }
  if (State == 5) {
    // Low byte first: 0x2C and then 0x01 make 0x2C | 0x100, which is 300.
    Length |= b << (8 * LengthSeen);
    if (++LengthSeen == 2) State = 6;
    return;
  }
  Current.Payload.push_back(b);
  // The test runs after a byte was stored, so a length of 0 still takes one payload byte.
  if (static_cast<int>(Current.Payload.size()) >= std::max(Length, 1)) {
    Done.push_back(std::move(Current));
    Current = Frame{};
    State = 0;
  }
}

std::vector<Frame> FrameDecoder::Take() {
  std::vector<Frame> out;
  out.swap(Done);
  return out;
}

Devsim::~Devsim() {
  if (Child > 0) Stop(SIGKILL);
  if (!StderrFile.empty()) ::unlink(StderrFile.c_str());
}

bool Devsim::Start(const std::vector<std::string>& args) {
  char tmpl[] = "/tmp/devsim-stderr-XXXXXX";
  const int err = ::mkstemp(tmpl);
  if (err < 0) return false;
  StderrFile = tmpl;
  int out[2];
  if (::pipe(out) != 0) return false;
  std::vector<std::string> argvStore{Program.empty() ? std::string(DEVSIM_PATH) : Program};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  Child = ::fork();
  if (Child == 0) {
    ::dup2(out[1], 1);
    ::dup2(err, 2);
    ::close(out[0]);
    ::close(out[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err);
  // The first line on stdout is the path of the line.
  std::string line;
  char c;
  // Each byte may take up to 10 seconds. A child that exits early ends the loop too, because the
  // parent has closed its own copy of the write end and read then returns 0.
  pollfd p{out[0], POLLIN, 0};
  while (::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  LinePath = line;
  return Child > 0 && !LinePath.empty();
}

// Returns the raw waitpid status, not an exit code. On a time-out the child keeps running and
// Child stays set, so the caller can still stop it.
std::optional<int> Devsim::WaitExit(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(Child, &status, WNOHANG);
    if (r == Child) {
      Child = -1;
      return status;
    }
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    ::usleep(5000);
  }
}

// Falls back to SIGKILL when the child outlives the signal by 10 seconds; the returned status
// shows which signal ended it, if one did.
int Devsim::Stop(int signal) {
  if (Child <= 0) return -1;
  ::kill(Child, signal);
  if (auto status = WaitExit(10s)) return *status;
  ::kill(Child, SIGKILL);
  int status = 0;
  ::waitpid(Child, &status, 0);
  Child = -1;
  return status;
}

std::string Devsim::Stderr() const {
  std::ifstream in(StderrFile);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Port::Open(const std::string& path, unsigned speed, bool twoStopBits) {
  Close();
  // Non-blocking, so a full or empty line gives EAGAIN and the methods below wait in poll with a
  // limit of their own.
  Fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) return false;
  termios t{};
  if (tcgetattr(Fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  if (twoStopBits) t.c_cflag |= CSTOPB;
  // A speed of 0 keeps the rate the line already has.
  if (speed) cfsetspeed(&t, speed);
  return tcsetattr(Fd, TCSANOW, &t) == 0;
}

// Takes ownership of the descriptor: the next Close, Open or Adopt closes it.
void Port::Adopt(int fd) {
  Close();
  Fd = fd;
}

void Port::Close() {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
  // Half a frame from the old line must not be joined to bytes from the next one.
  Decoder = FrameDecoder{};
  Ready.clear();
}

bool Port::Write(const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = ::write(Fd, bytes.data() + done, bytes.size() - done);
    if (r > 0) {
      // A write may take only part of the bytes; the loop goes on from there and allows 5 seconds
      // for each wait.
      done += r;
    } else if (r < 0 && errno == EAGAIN) {
      pollfd p{Fd, POLLOUT, 0};
      if (::poll(&p, 1, 5000) <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Returns fewer than count frames on a time-out or hang-up. Surplus frames stay in Ready: if one
// read completes three and count is 1, the other two serve later calls without touching the line.
std::vector<Frame> Port::ReadFrames(std::size_t count, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (Ready.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{Fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    uint8_t buf[4096];
    const ssize_t n = ::read(Fd, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && errno == EAGAIN) continue;
      break;  // hung up
    }
    for (ssize_t i = 0; i < n; ++i) Decoder.Feed(buf[i]);
    for (auto& f : Decoder.Take()) Ready.push_back(std::move(f));
  }
  std::vector<Frame> out;
  const std::size_t n = std::min(count, Ready.size());
  out.assign(std::make_move_iterator(Ready.begin()), std::make_move_iterator(Ready.begin() + n));
  Ready.erase(Ready.begin(), Ready.begin() + n);
  return out;
}

// Gives raw bytes past the decoder, so frames already in Ready are not included.
Bytes Port::ReadUntilHangup(std::chrono::milliseconds timeout, bool& hungUp) {
  Bytes got;
  hungUp = false;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{Fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    uint8_t buf[4096];
    const ssize_t n = ::read(Fd, buf, sizeof buf);
    if (n > 0) {
      // Data is taken before a hang-up is looked at, so bytes still buffered when the other end
      // closes are kept.
      got.insert(got.end(), buf, buf + n);
    } else if (n == 0 || errno == EIO || (p.revents & POLLHUP)) {
      hungUp = true;
      break;
    }
  }
  return got;
}

}  // namespace devsim_test
