#pragma once
// A small client of wavebrook-devsim for the tests: starts it as a child process, opens
// its line like the program would, writes packets encoded here from the wire tables and
// reads frames with a decoder of its own, as strict as the program's.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace devsim_test {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// Host-to-device packets.
Bytes Acquisition(uint8_t code, uint16_t reload, uint8_t prescaler, uint8_t triggerChannel, uint8_t edge,
                  bool repeat, uint16_t samples);
// SetAll etc. at 10 us (reload FF61, prescaler 1).
Bytes Acquisition(uint8_t code, uint8_t triggerChannel, uint8_t edge, bool repeat, uint16_t samples);
Bytes SpiSetup(uint16_t byteCount);
Bytes SpiTransfer(const Bytes& payload);

struct Frame {
  uint8_t Kind = 0;
  Bytes Payload;
};

// Device-to-host frames. A byte that breaks the preamble is consumed, as in the program:
// so stray bytes that leave a reader half-way into a preamble lose the next frame here too.
class FrameDecoder {
 public:
  void Feed(uint8_t b);
  std::vector<Frame> Take();
  uint64_t BytesFed() const { return Fed; }

 private:
  int State = 0;
  int LengthSeen = 0;
  int Length = 0;
  Frame Current;
  std::vector<Frame> Done;
  uint64_t Fed = 0;
};

class Devsim {
 public:
  Devsim() = default;
  // Another program that plays the device the same way (prints its line's path first);
  // empty is the simulator.
  explicit Devsim(std::string program) : Program(std::move(program)) {}
  Devsim(const Devsim&) = delete;
  Devsim& operator=(const Devsim&) = delete;
  ~Devsim();

  // Starts the simulator with these options and reads the line's path from its stdout.
  bool Start(const std::vector<std::string>& args);
  // Sends the signal and waits for the exit; returns the wait status.
  int Stop(int signal);
  // Waits for the process to end by itself; nothing on time-out.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  const std::string& Path() const { return LinePath; }
  std::string Stderr() const;
  pid_t Pid() const { return Child; }

 private:
  std::string Program;
  pid_t Child = -1;
  std::string LinePath;
  std::string StderrFile;
};

class Port {
 public:
  Port() = default;
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  ~Port() { Close(); }

  // Opens the line raw, at the given speed (a termios B constant) and stop bits.
  bool Open(const std::string& path, unsigned speed = 0, bool twoStopBits = false);
  // Takes over a descriptor opened elsewhere (the master side of a pty made by a test).
  void Adopt(int fd);
  void Close();
  bool Write(const Bytes& bytes);
  // Reads until `count` frames have come or the time-out passes.
  std::vector<Frame> ReadFrames(std::size_t count, std::chrono::milliseconds timeout);
  // Frames that arrive within the window.
  std::vector<Frame> ReadFor(std::chrono::milliseconds window) { return ReadFrames(SIZE_MAX, window); }
  // Raw bytes until the other end hangs up or the time-out passes; sets hungUp.
  Bytes ReadUntilHangup(std::chrono::milliseconds timeout, bool& hungUp);
  uint64_t BytesRead() const { return Decoder.BytesFed(); }

 private:
  int Fd = -1;
  FrameDecoder Decoder;
  std::vector<Frame> Ready;
};

}  // namespace devsim_test
