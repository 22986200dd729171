// The link's writer thread and what it keeps off the caller's thread: a write that waits
// for the line, the drain before the port is released, and the reader's idle waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "link/CommThreadUnit.h"
#include "platform/SerialPort.h"
#include "protocol/Commprotocollunit.h"
#include "tests/link/LinkTestSupport.h"

using namespace linktest;

namespace {

// A one-way gate between the test and a thread of the link; it gives way by itself after
// 10 s, so that a link that waits on it where it must not shows as a failure, not a hang.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    cond_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait_for(lock, 10s, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool open_ = false;
};

// What the test sets and sees of the line; it outlives the port, which the link owns.
struct SlowLine {
  std::atomic<bool> HoldWrites{false};
  Gate WriteGate, LineSent;
  std::atomic<size_t> Queued{0};
  std::atomic<int> Reads{0}, WritesDone{0};
  std::atomic<bool> CloseBegun{false}, Released{false};
};

// The real port on a pty, whose writes wait at a gate (a line that takes nothing yet) and
// whose close lets "queued" bytes out only when the test says the line has sent them. A
// pty drains nothing itself (its bytes are at the other end at once), so the drain of a
// real serial line is played here.
class SlowLinePort final : public ForwardingSerialPort {
 public:
  explicit SlowLinePort(SlowLine& line) : ForwardingSerialPort(MakePosixSerialPort()), Line(line) {}

  SerialStatus Read(uint8_t* data, size_t size, size_t& got) override {
    ++Line.Reads;
    return ForwardingSerialPort::Read(data, size, got);
  }
  SerialStatus Write(const uint8_t* data, size_t size, size_t& put) override {
    if (Line.HoldWrites) Line.WriteGate.Wait();
    SerialStatus status = ForwardingSerialPort::Write(data, size, put);
    ++Line.WritesDone;
    return status;
  }
  size_t OutputQueued() override { return Line.Queued.load(); }
  void Close() override {
    if (!IsOpen()) return;
    Line.CloseBegun = true;
    if (Line.Queued.load() > 0) Line.LineSent.Wait();
    Line.Queued = 0;
    ForwardingSerialPort::Close();
    Line.Released = true;
  }

 private:
  SlowLine& Line;
};

class LinkWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    owner.Ports["COM1"] = pty.Slave;
    link = std::make_unique<TCommunication>(false, owner.Make(std::make_unique<SlowLinePort>(line)));
    ASSERT_TRUE(link->OpenPort(0, LineSettings{}));
  }
  void TearDown() override {
    // Whatever a test left shut gives way, so the link can end.
    line.WriteGate.Open();
    line.LineSent.Open();
    link.reset();
    owner.Ui.RunPending();
  }
  bool HasLine(const std::string& text) {
    return std::find(owner.Lines.begin(), owner.Lines.end(), text) != owner.Lines.end();
  }

  Pty pty;
  Owner owner;
  SlowLine line;
  SlowLine* port = &line;
  std::unique_ptr<TCommunication> link;
};

// The click that finds the line full returns at once; the log shows the write begun while
// it still waits, and its outcome follows once the line takes the bytes.
TEST_F(LinkWriter, AWriteThatWaitsForTheLineDoesNotHoldTheCaller) {
  port->HoldWrites = true;
  Bytes packet = Pattern(11);
  int outcome = -1;
  ASSERT_TRUE(link->WriteData(packet.data(), 11, [&](bool written) { outcome = written; }));
  EXPECT_EQ(port->WritesDone, 0) << "WriteData waited for the write";
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return HasLine("CommThread -> writing 11 bytes to ComPort"); }))
      << "the write shows while the line is full";
  EXPECT_EQ(outcome, -1);
  port->WriteGate.Open();
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return outcome != -1; }));
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(pty.Read(11), packet);
  std::vector<std::string> writes;
  for (const std::string& l : owner.Lines)
    if (l.rfind("CommThread -> ", 0) == 0) writes.push_back(l);
  EXPECT_EQ(writes, (std::vector<std::string>{"CommThread -> writing 11 bytes to ComPort", "CommThread -> 11 bytes writed"}))
      << "the outcome comes after the packet's lines";
}

// Packets go out one after the other in the order handed over, each told in that order.
TEST_F(LinkWriter, PacketsHandedOverTogetherGoOutInOrder) {
  port->HoldWrites = true;
  std::vector<int> told;
  Bytes wire;
  for (int i = 0; i < 5; ++i) {
    Bytes packet = Pattern(11 + i, static_cast<unsigned>(i));
    wire.insert(wire.end(), packet.begin(), packet.end());
    ASSERT_TRUE(link->WriteData(packet.data(), uint16_t(packet.size()), [&told, i](bool written) {
      if (written) told.push_back(i);
    }));
  }
  port->WriteGate.Open();
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return told.size() == 5; }));
  EXPECT_EQ(told, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(pty.Read(wire.size()), wire);
}

// Closing shows the port closed at once and reads and takes nothing more; the descriptor
// stays held until the line has sent what was queued. An open meanwhile waits for that,
// off the caller's thread, and then opens.
TEST_F(LinkWriter, ClosingLetsTheLineDrainOffTheCallersThread) {
  Bytes packet = Pattern(11);
  ASSERT_TRUE(WriteAndWait(*link, owner.Ui, packet.data(), 11));
  EXPECT_EQ(pty.Read(11), packet);
  port->Queued = 200;  // still on its way down the line

  link->ClosePort();
  EXPECT_FALSE(link->IsPortOpen());
  EXPECT_FALSE(link->WriteData(packet.data(), 11)) << "no new packet is taken";
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return port->CloseBegun.load(); }));
  EXPECT_FALSE(port->Released) << "released before the line drained";
  EXPECT_FALSE(MakePosixSerialPort()->Open(pty.Slave).Ok()) << "the descriptor is still held";
  const int reads = port->Reads;

  EXPECT_FALSE(link->OpenPort(0, LineSettings{})) << "opened while the last connection drains";
  EXPECT_TRUE(link->IsOpenPending());
  EXPECT_FALSE(link->IsPortOpen());
  owner.Ui.RunUntil([] { return false; }, 100ms);
  EXPECT_FALSE(link->IsPortOpen());
  EXPECT_LE(port->Reads - reads, 0) << "read a port that shows closed";

  port->LineSent.Open();
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return link->IsPortOpen(); })) << "the open that waited never ran";
  EXPECT_TRUE(port->Released);
  EXPECT_FALSE(link->IsOpenPending());
  EXPECT_TRUE(owner.Boxes.empty());
  Bytes payload = Pattern(20, 4);
  pty.Write(Frame(SpiData, payload));
  ASSERT_TRUE(owner.WaitFrames(1));
  EXPECT_EQ(owner.Frames[0].Payload, payload);
}

// A close asked for while an open waits for the drain undoes that open.
TEST_F(LinkWriter, ClosingAgainWhileAnOpenWaitsCancelsIt) {
  port->Queued = 200;
  link->ClosePort();
  EXPECT_FALSE(link->OpenPort(0, LineSettings{}));
  link->ClosePort();
  EXPECT_FALSE(link->IsOpenPending());
  port->LineSent.Open();
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return port->Released.load(); }));
  owner.Ui.RunUntil([] { return false; }, 100ms);
  EXPECT_FALSE(link->IsPortOpen());
}

// Quitting: the link ends once what was handed over is out and the line has drained, and
// the bytes all reach the device.
TEST_F(LinkWriter, DestroyingSendsWhatWasHandedOverAndWaitsForTheDrain) {
  port->HoldWrites = true;
  port->Queued = 200;
  Bytes spi = Pattern(1499, 2);
  ASSERT_TRUE(link->WriteData(spi.data(), 1499));
  Bytes received;
  std::thread device([&] { received = pty.Read(spi.size(), 15000ms); });
  std::thread sender([&] {
    std::this_thread::sleep_for(100ms);
    port->WriteGate.Open();
    std::this_thread::sleep_for(100ms);
    port->LineSent.Open();
  });
  link.reset();
  EXPECT_TRUE(port->Released) << "the link ended before the drain";
  sender.join();
  device.join();
  EXPECT_EQ(received, spi);
}

// The real port, with the writing thread held up a little after each write, as a busy
// machine may hold it: the device's answer is on the line before the write has returned.
class LateWriterPort final : public ForwardingSerialPort {
 public:
  LateWriterPort() : ForwardingSerialPort(MakePosixSerialPort()) {}
  SerialStatus Write(const uint8_t* data, size_t size, size_t& put) override {
    SerialStatus status = ForwardingSerialPort::Write(data, size, put);
    std::this_thread::sleep_for(3ms);
    return status;
  }
};

// The outcome of a packet reaches the owner before the frame that answers it, however
// fast the device answers: the capture's time base is taken from the packet it answers.
TEST(LinkWriterOrder, TheOutcomeComesBeforeTheAnswer) {
  Pty pty;
  Owner owner;
  owner.Ports["COM1"] = pty.Slave;
  std::vector<std::string> events;
  TCommunicationOwner parts = owner.Make(std::make_unique<LateWriterPort>());
  parts.Frame = [&events](uint8_t, Bytes payload) { events.push_back("frame " + std::to_string(payload[0])); };
  TCommunication link(false, std::move(parts));
  ASSERT_TRUE(link.OpenPort(0, LineSettings{}));
  constexpr int Rounds = 100;
  std::atomic<bool> stop{false};
  std::thread device([&] {
    // Answers each 11-byte packet the moment its last byte is in.
    for (int i = 0; i < Rounds && !stop; ++i) {
      if (pty.Read(11, 10000ms).size() < 11) return;
      pty.Write(Frame(CaptureData, Bytes{uint8_t(i)}));
    }
  });
  for (int i = 0; i < Rounds; ++i) {
    Bytes packet = Pattern(11, static_cast<unsigned>(i));
    ASSERT_TRUE(link.WriteData(packet.data(), 11, [&events, i](bool written) {
      events.push_back((written ? "sent " : "failed ") + std::to_string(uint8_t(i)));
    }));
    const size_t want = events.size() + 2;
    ASSERT_TRUE(owner.Ui.RunUntil([&] { return events.size() >= want; }, 10000ms)) << i;
  }
  stop = true;
  device.join();
  for (int i = 0; i < Rounds; ++i) {
    ASSERT_EQ(events[2 * i], "sent " + std::to_string(uint8_t(i))) << "round " << i;
    ASSERT_EQ(events[2 * i + 1], "frame " + std::to_string(uint8_t(i))) << "round " << i;
  }
}

// Wake-ups the kernel counts for a thread: each time it went to sleep of its own accord.
long VoluntarySwitches(uint32_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string key;
  long value = -1;
  while (in >> key)
    if (key == "voluntary_ctxt_switches:") {
      in >> value;
      break;
    }
  return value;
}

// With the port closed the reader sleeps until it is opened, instead of looking every
// 100 ms; the open wakes it at once.
TEST(LinkReaderIdle, SleepsWhileThePortIsClosedAndWakesOnOpen) {
  Pty pty;
  Owner owner;
  owner.Ports["COM1"] = pty.Slave;
  TCommunication link(false, owner.Make());
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return !owner.Lines.empty(); }));
  const uint32_t tid = link.GetThreadID();
  std::this_thread::sleep_for(50ms);
  const long before = VoluntarySwitches(tid);
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(600ms);
  EXPECT_LE(VoluntarySwitches(tid) - before, 1) << "the reader woke while the port was closed";

  ASSERT_TRUE(link.OpenPort(0, LineSettings{}));
  pty.Write(Frame(SpiData, Pattern(3)));
  ASSERT_TRUE(owner.WaitFrames(1));
  link.ClosePort();
  std::this_thread::sleep_for(50ms);
  const long closed = VoluntarySwitches(tid);
  std::this_thread::sleep_for(600ms);
  EXPECT_LE(VoluntarySwitches(tid) - closed, 1) << "the reader woke after the port was closed";
}

}  // namespace
