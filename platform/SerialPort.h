#pragma once
// The serial port as the link uses it: open exclusively, get and set the line state,
// set the time-outs, read and write with a time-out, close. The real port is POSIX
// termios2; tests substitute a fake where a real line cannot be made to fail.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

// The four line values chosen in the settings dialog, in the Win32 DCB encoding the
// stored settings use: parity 0 none, 1 odd, 2 even, 3 mark; stop bits 0 one,
// 1 one and a half, 2 two.
struct LineSettings {
  uint32_t LineBaudRate = 19200;
  uint8_t LineByteSize = 8;
  uint8_t LineParity = 0;
  uint8_t LineStopBits = 0;
};

enum : uint8_t { NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3 };
enum : uint8_t { ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2 };
enum : uint8_t { DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1 };
enum : uint8_t { RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1 };

// The line state the port is configured from, field for field what the link sets.
struct CommState {
  uint32_t BaudRate = 9600;
  uint8_t ByteSize = 8;
  uint8_t Parity = NOPARITY;
  uint8_t StopBits = ONESTOPBIT;
  bool fBinary = true;
  bool fParity = false;  // check the parity of received bytes
  bool fOutxCtsFlow = false;
  bool fOutxDsrFlow = false;
  uint8_t fDtrControl = DTR_CONTROL_ENABLE;
  bool fDsrSensitivity = false;
  bool fTXContinueOnXoff = true;
  bool fOutX = false;
  bool fInX = false;
  bool fErrorChar = false;
  bool fNull = false;
  uint8_t fRtsControl = RTS_CONTROL_ENABLE;
};

// Milliseconds. Only the constant parts are honoured (the link uses no others): a read
// waits at most ReadTotalTimeoutConstant for its first byte, a write gives up after
// WriteTotalTimeoutConstant with what it has written so far.
struct CommTimeouts {
  uint32_t ReadIntervalTimeout = 0;
  uint32_t ReadTotalTimeoutMultiplier = 0;
  uint32_t ReadTotalTimeoutConstant = 0;
  uint32_t WriteTotalTimeoutMultiplier = 0;
  uint32_t WriteTotalTimeoutConstant = 0;
};

enum class SerialResult {
  Ok,           // a read or write that timed out is Ok with 0 bytes
  Failed,       // the call failed; Reason says why
  Unsupported,  // a line setting this port cannot run
  HungUp,       // the line is gone (adapter unplugged, other end closed)
};

struct SerialStatus {
  SerialResult Result = SerialResult::Ok;
  std::string Reason;  // the operating system's text, for the message box's detail
  int Errno = 0;       // the failing call's errno, 0 when there was none

  bool Ok() const { return Result == SerialResult::Ok; }
};

// Read and Write may run at the same time on two threads (a tty keeps the two
// directions apart). Open, the two state calls, SetTimeouts and Close run on one
// thread at a time, and never while a Read or Write is in progress.
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Opens without blocking, exclusively; fails on a path that is not a terminal.
  virtual SerialStatus Open(const std::string& path) = 0;
  virtual SerialStatus GetState(CommState& state) = 0;
  virtual SerialStatus SetState(const CommState& state) = 0;
  virtual SerialStatus SetTimeouts(const CommTimeouts& timeouts) = 0;
  // Waits up to the read time-out for the first byte, then takes what has arrived, up
  // to size bytes. got is 0 on a time-out.
  virtual SerialStatus Read(uint8_t* data, size_t size, size_t& got) = 0;
  // Writes until all size bytes are out or the write time-out has passed. put is how
  // many went out; 0 when the output queue stayed full.
  virtual SerialStatus Write(const uint8_t* data, size_t size, size_t& put) = 0;
  // Whether the output queue has room now (poll()'s POLLOUT), without waiting. A port
  // that cannot tell says yes, so a stalled write is simply tried again.
  virtual bool Writable() { return true; }
  // Ends a Read that waits for its first byte at once, with nothing read; when none is
  // waiting, the next Read returns so. Any thread. A port that cannot be woken lets its
  // read run to the time-out.
  virtual void Interrupt() {}
  // Bytes written but not yet on the line, which Close waits for; 0 when none or unknown.
  virtual size_t OutputQueued() { return 0; }
  // Lets the queued bytes out (at most DrainTime), then releases the port.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
};

// Hands every call to another port; a wrapper overrides only the calls it watches.
class ForwardingSerialPort : public SerialPort {
 public:
  explicit ForwardingSerialPort(std::unique_ptr<SerialPort> real) : Real(std::move(real)) {}

  SerialStatus Open(const std::string& path) override { return Real->Open(path); }
  SerialStatus GetState(CommState& state) override { return Real->GetState(state); }
  SerialStatus SetState(const CommState& state) override { return Real->SetState(state); }
  SerialStatus SetTimeouts(const CommTimeouts& timeouts) override { return Real->SetTimeouts(timeouts); }
  SerialStatus Read(uint8_t* data, size_t size, size_t& got) override { return Real->Read(data, size, got); }
  SerialStatus Write(const uint8_t* data, size_t size, size_t& put) override { return Real->Write(data, size, put); }
  bool Writable() override { return Real->Writable(); }
  void Interrupt() override { Real->Interrupt(); }
  size_t OutputQueued() override { return Real->OutputQueued(); }
  void Close() override { Real->Close(); }
  bool IsOpen() const override { return Real->IsOpen(); }

 private:
  std::unique_ptr<SerialPort> Real;
};

// The real port on a Linux tty.
std::unique_ptr<SerialPort> MakePosixSerialPort();

// The sending side of a line, as closing sees it.
class OutputQueue {
 public:
  virtual ~OutputQueue() = default;
  // Bytes written but not yet sent; 0 when the driver cannot say.
  virtual size_t Queued() = 0;
  // Drops what is still queued.
  virtual void Flush() = 0;
};

// How long closing waits for queued bytes: their time on the line at the state's baud
// rate and bits per character, plus 100 ms, at most 3 s.
std::chrono::milliseconds DrainTime(size_t queued, const CommState& line);
// Closing: waits until the queue is empty or DrainTime has passed, and drops only what is
// left then, so neither a finished packet is cut nor a stopped line holds the caller.
void DrainOutput(OutputQueue& out, const CommState& line);
