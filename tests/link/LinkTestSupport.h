#pragma once
// A queue that stands in for the user-interface thread, the window's part as the link's owner,
// and fake ports for the faults a pty cannot show; the pseudo-terminal is tests/support's.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "link/CommThreadUnit.h"
#include "platform/SerialPort.h"
#include "protocol/Commprotocollunit.h"
#include "protocol/WireFormat.h"
#include "tests/support/Pty.h"

namespace linktest {

using testsupport::Bytes;
using testsupport::Pattern;
using testsupport::Pty;
using namespace std::chrono_literals;

inline Bytes Frame(uint8_t kind, const Bytes& payload) {
  Bytes f(wire::Preamble, wire::Preamble + 4);
  f.push_back(kind);
  f.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
  f.push_back(static_cast<uint8_t>(payload.size() >> 8));
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

// Stands in for the user-interface thread: posted closures run when the test drains it.
class UiQueue {
 public:
  void Post(std::function<void()> f) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(f));
    }
    cond_.notify_all();
  }

  void RunPending() {
    for (;;) {
      std::function<void()> f;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) return;
        f = std::move(queue_.front());
        queue_.pop_front();
      }
      f();
    }
  }

  // Runs closures as they come until done() holds; false on time-out.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      RunPending();
      if (done()) return true;
      std::unique_lock<std::mutex> lock(mutex_);
      if (std::chrono::steady_clock::now() >= deadline) return false;
      cond_.wait_for(lock, 5ms, [&] { return !queue_.empty(); });
    }
  }

  // Waits, running nothing, until count closures are queued.
  bool WaitQueued(size_t count, std::chrono::milliseconds timeout = 5000ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, timeout, [&] { return queue_.size() >= count; });
  }

  size_t Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<std::function<void()>> queue_;
};

// Hands the bytes to the link's writer and runs the queue until it tells the outcome:
// whether every byte went out (false too when the link did not take them).
inline bool WriteAndWait(TCommunication& link, UiQueue& ui, const uint8_t* data, uint16_t count,
                         std::chrono::milliseconds timeout = 20000ms) {
  int outcome = -1;
  if (!link.WriteData(data, count, [&outcome](bool written) { outcome = written ? 1 : 0; })) return false;
  if (!ui.RunUntil([&] { return outcome >= 0; }, timeout)) throw std::runtime_error("the writer never told the outcome");
  return outcome == 1;
}

// CPU time a thread of this process has used, from the kernel's schedstat (ns), else
// from its stat line (clock ticks).
inline std::chrono::milliseconds ThreadCpu(uint32_t tid) {
  std::string task = "/proc/self/task/" + std::to_string(tid);
  std::ifstream sched(task + "/schedstat");
  double ns = -1;
  if (sched >> ns) return std::chrono::milliseconds(static_cast<long>(ns / 1e6));
  std::ifstream stat(task + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return std::chrono::milliseconds((utime + stime) * 1000 / ::sysconf(_SC_CLK_TCK));
}

struct ErrorBoxCall {
  std::string Caption, Text, Detail, Advice;
  bool PortHeldDuringBox = false;
};

struct ReceivedFrame {
  uint8_t Kind;
  Bytes Payload;
};

// What the main window would be: the UI queue, the status memo, the frame dispatch,
// the error boxes and the "Ports" section. Everything it records is touched on the test's
// own thread only (the closures run there).
class Owner {
 public:
  // The program has one parser; a test starts it afresh, whatever the test before left.
  Owner() : uiThread_(std::this_thread::get_id()) { ResetParser(); }

  TCommunicationOwner Make(std::unique_ptr<SerialPort> port = nullptr) {
    TCommunicationOwner o;
    o.Post = [this](std::function<void()> f) { Ui.Post(std::move(f)); };
    o.ErrorBox = [this](const std::string& caption, const std::string& text, const std::string& detail,
                        const std::string& advice) {
      Boxes.push_back({caption, text, detail, advice, BoxProbe ? BoxProbe() : false});
    };
    o.Status = [this](const std::string& line) {
      if (std::this_thread::get_id() != uiThread_) OffThread = true;
      Lines.push_back(line);
    };
    o.Frame = [this](uint8_t kind, Bytes payload) {
      if (std::this_thread::get_id() != uiThread_) OffThread = true;
      Frames.push_back({kind, std::move(payload)});
    };
    o.Ports = [this](const std::string& key) {
      auto it = Ports.find(key);
      return it == Ports.end() ? std::string() : it->second;
    };
    // No real adapters in a test: COMn without a "Ports" entry falls back to /dev/ttyS{n-1}.
    o.Devices = [] { return std::vector<SerialDevice>(); };
    o.Port = std::move(port);
    return o;
  }

  bool WaitFrames(size_t count, std::chrono::milliseconds timeout = 5000ms) {
    return Ui.RunUntil([&] { return Frames.size() >= count; }, timeout);
  }

  UiQueue Ui;
  std::vector<std::string> Lines;
  std::vector<ReceivedFrame> Frames;
  std::vector<ErrorBoxCall> Boxes;
  std::map<std::string, std::string> Ports;
  std::function<bool()> BoxProbe;  // asked while a box is up
  bool OffThread = false;

 private:
  std::thread::id uiThread_;
};

// A port whose every call the test decides. Used where a pty cannot be made to fail.
class FakeSerialPort final : public SerialPort {
 public:
  using ReadFn = std::function<SerialStatus(uint8_t*, size_t, size_t&)>;
  using WriteFn = std::function<SerialStatus(const uint8_t*, size_t, size_t&)>;

  SerialStatus OpenResult, GetStateResult, SetStateResult, SetTimeoutsResult;
  // A silent line by default.
  ReadFn OnRead = [](uint8_t*, size_t, size_t& got) {
    got = 0;
    std::this_thread::sleep_for(50ms);
    return SerialStatus{};
  };
  WriteFn OnWrite = [](const uint8_t*, size_t size, size_t& put) {
    put = size;
    return SerialStatus{};
  };
  // What poll() would say of the output side.
  std::function<bool()> OnWritable = [] { return true; };
  // Runs in every IsOpen, after the answer is taken; set before the link starts.
  std::function<void()> OnIsOpen;
  std::atomic<int> Reads{0}, Writes{0}, Closes{0};
  std::atomic<bool> Opened{false};
  // Outlives the port, which the link destroys with itself.
  std::shared_ptr<std::atomic<int>> ClosedCount = std::make_shared<std::atomic<int>>(0);

  SerialStatus Open(const std::string&) override {
    if (OpenResult.Ok()) Opened = true;
    return OpenResult;
  }
  SerialStatus GetState(CommState&) override { return GetStateResult; }
  SerialStatus SetState(const CommState&) override { return SetStateResult; }
  SerialStatus SetTimeouts(const CommTimeouts&) override { return SetTimeoutsResult; }
  SerialStatus Read(uint8_t* data, size_t size, size_t& got) override {
    ++Reads;
    return OnRead(data, size, got);
  }
  SerialStatus Write(const uint8_t* data, size_t size, size_t& put) override {
    ++Writes;
    return OnWrite(data, size, put);
  }
  bool Writable() override { return OnWritable(); }
  void Close() override {
    if (Opened.exchange(false)) {
      ++Closes;
      ++*ClosedCount;
    }
  }
  bool IsOpen() const override {
    bool open = Opened;
    if (OnIsOpen) OnIsOpen();
    return open;
  }
};

// The real port, with its reads counted (does the reader still read?) and the last
// line state it was given kept.
class CountingPort final : public ForwardingSerialPort {
 public:
  CountingPort() : ForwardingSerialPort(MakePosixSerialPort()) {}

  SerialStatus SetState(const CommState& s) override {
    LastState = s;
    return ForwardingSerialPort::SetState(s);
  }
  SerialStatus Read(uint8_t* data, size_t size, size_t& got) override {
    ++Reads;
    return ForwardingSerialPort::Read(data, size, got);
  }
  SerialStatus Write(const uint8_t* data, size_t size, size_t& put) override {
    ++Writes;
    return ForwardingSerialPort::Write(data, size, put);
  }

  std::atomic<int> Reads{0}, Writes{0};
  CommState LastState;  // user-interface thread only
};


inline LineSettings Line(uint32_t baud = 19200, uint8_t bits = 8, uint8_t parity = NOPARITY, uint8_t stop = ONESTOPBIT) {
  LineSettings s;
  s.LineBaudRate = baud;
  s.LineByteSize = bits;
  s.LineParity = parity;
  s.LineStopBits = stop;
  return s;
}

// The link on a real pseudo-terminal named COM1 in the "Ports" section.
class LinkOnPty : public ::testing::Test {
 protected:
  void SetUp() override { owner.Ports["COM1"] = pty.Slave; }

  void Create(std::unique_ptr<SerialPort> port = nullptr) {
    link = std::make_unique<TCommunication>(false, owner.Make(std::move(port)));
  }
  void Open(const LineSettings& line = Line()) {
    ASSERT_TRUE(link->OpenPort(0, line));
    ASSERT_TRUE(link->IsPortOpen());
  }
  // The status lines that came after the start line.
  std::vector<std::string> WriteLines() {
    owner.Ui.RunPending();
    std::vector<std::string> lines;
    for (const auto& l : owner.Lines)
      if (l.rfind("CommThread -> ", 0) == 0) lines.push_back(l);
    return lines;
  }

  Pty pty;
  Owner owner;
  std::unique_ptr<TCommunication> link;
};

}  // namespace linktest
