// The link's reader on a pseudo-terminal: frames across reads, closing while bytes stream,
// hang-ups and read failures.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "link/CommThreadUnit.h"
#include "protocol/Commprotocollunit.h"
#include "platform/SerialPort.h"
#include "platform/SerialTermios.h"
#include "tests/link/LinkTestSupport.h"

using namespace linktest;

namespace {


TEST_F(LinkOnPty, FrameArrivingOverManyReads) {
  Create();
  Open();
  Bytes payload = Pattern(700);
  Bytes frame = Frame(CaptureData, payload);
  // A few bytes at a time with pauses, so the reader sees many short reads.
  for (size_t i = 0; i < frame.size();) {
    size_t n = std::min<size_t>(1 + i % 37, frame.size() - i);
    pty.Write(frame.data() + i, n);
    i += n;
    if (i < 40 || i % 5 == 0) std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(owner.WaitFrames(1));
  EXPECT_EQ(owner.Frames[0].Kind, CaptureData);
  EXPECT_EQ(owner.Frames[0].Payload, payload);
  EXPECT_FALSE(owner.OffThread) << "frames are delivered on the user-interface thread";
}

TEST_F(LinkOnPty, FramesBackToBackComeOutInOrder) {
  Create();
  Open();
  Bytes stream;
  for (unsigned i = 0; i < 20; ++i) {
    Bytes f = Frame(i % 2 ? SpiData : CaptureData, Pattern(1 + i * 97, i));
    stream.insert(stream.end(), f.begin(), f.end());
  }
  pty.Write(stream);
  ASSERT_TRUE(owner.WaitFrames(20));
  for (unsigned i = 0; i < 20; ++i) {
    EXPECT_EQ(owner.Frames[i].Kind, i % 2 ? SpiData : CaptureData);
    EXPECT_EQ(owner.Frames[i].Payload, Pattern(1 + i * 97, i)) << i;
  }
}

TEST_F(LinkOnPty, ClosingKeepsTheFrameInProgress) {
  Create();
  Open();
  Bytes first = Frame(SpiData, Pattern(10, 1));
  Bytes second = Frame(CaptureData, Pattern(200, 2));
  // The first frame and half the second in one go: once the first is out, the half is read.
  Bytes head = first;
  head.insert(head.end(), second.begin(), second.begin() + 100);
  pty.Write(head);
  ASSERT_TRUE(owner.WaitFrames(1));
  std::this_thread::sleep_for(100ms);
  link->ClosePort();
  EXPECT_FALSE(link->IsPortOpen());
  Open();
  pty.Write(Bytes(second.begin() + 100, second.end()));
  ASSERT_TRUE(owner.WaitFrames(2));
  EXPECT_EQ(owner.Frames[1].Payload, Pattern(200, 2));
}

TEST_F(LinkOnPty, ClosingAndReopeningWhileBytesStream) {
  Create();
  Open();
  std::atomic<bool> stop{false};
  std::atomic<unsigned> sent{0};
  std::thread device([&] {
    while (!stop) {
      unsigned i = sent;
      try {
        pty.Write(Frame(CaptureData, Pattern(64, i)));
      } catch (...) {
        return;
      }
      sent = i + 1;
      std::this_thread::sleep_for(1ms);
    }
  });
  for (int round = 0; round < 5; ++round) {
    owner.Ui.RunUntil([&] { return false; }, 60ms);
    auto start = std::chrono::steady_clock::now();
    link->ClosePort();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "closing must not hang on a busy line";
    EXPECT_FALSE(link->IsPortOpen());
    Open();
  }
  stop = true;
  device.join();
  // The line keeps what arrives while the port is closed, so every frame comes through,
  // whole and in order: a close never loses or tears a byte the reader had read.
  ASSERT_TRUE(owner.WaitFrames(sent));
  ASSERT_EQ(owner.Frames.size(), sent.load());
  for (unsigned i = 0; i < sent; ++i) ASSERT_EQ(owner.Frames[i].Payload, Pattern(64, i)) << i;
}

// What a device that reads at the pace of baud (bits per character given) gets from the
// pty before the line goes quiet or closes. Runs until max bytes or the time-out.
Bytes ReadPaced(Pty& pty, uint32_t baud, unsigned bitsPerChar, size_t max, std::chrono::milliseconds timeout) {
  Bytes got;
  auto start = std::chrono::steady_clock::now();
  uint8_t buf[256];
  while (got.size() < max && std::chrono::steady_clock::now() - start < timeout) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    size_t due = std::min(max, static_cast<size_t>(seconds * baud / bitsPerChar));
    if (due > got.size()) {
      ssize_t n = ::read(pty.Master, buf, std::min(sizeof buf, due - got.size()));
      if (n > 0) got.insert(got.end(), buf, buf + n);
      if (n < 0 && errno == EIO) break;  // the other end closed and nothing is left
    }
    std::this_thread::sleep_for(2ms);
  }
  return got;
}

// A 1499-byte transfer at 9600 baud takes 1.56 s on the line; closing right after the
// write must not throw away what the device has not read yet.
TEST_F(LinkOnPty, ClosingRightAfterATransferLosesNoByte) {
  Create();
  Open(Line(9600));
  Bytes spi = Pattern(1499, 8);
  Bytes received;
  std::thread device([&] { received = ReadPaced(pty, 9600, 10, spi.size(), 4000ms); });
  EXPECT_TRUE(link->WriteData(spi.data(), 1499));
  link->ClosePort();
  EXPECT_FALSE(link->IsPortOpen());
  device.join();
  EXPECT_EQ(received.size(), spi.size()) << "bytes that reached the device";
  EXPECT_EQ(received, spi);
}

TEST_F(LinkOnPty, DestroyingWhileOpenEndsTheThreadAndReleasesThePort) {
  Create();
  Open();
  std::atomic<bool> stop{false};
  std::thread device([&] {
    while (!stop) {
      try {
        pty.Write(Pattern(100));
      } catch (...) {
        return;
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  std::this_thread::sleep_for(50ms);
  auto start = std::chrono::steady_clock::now();
  link.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  stop = true;
  device.join();
  EXPECT_TRUE(MakePosixSerialPort()->Open(pty.Slave).Ok()) << "the port is closed";
  // What the reader posted before it ended may still run: it touches no dead link.
  owner.Ui.RunPending();
}

TEST(LinkHangUp, MidFrameEndsClosedAndTheNextFrameAfterReconnectingIsWhole) {
  Owner owner;
  auto first = std::make_unique<Pty>();
  owner.Ports["COM1"] = first->Slave;
  auto counting = std::make_unique<CountingPort>();
  CountingPort* port = counting.get();
  TCommunication link(false, owner.Make(std::move(counting)));
  ASSERT_TRUE(link.OpenPort(0, Line()));

  // A frame, then the start of one that declares 3000 bytes; then the cable goes.
  Bytes sync = Frame(SpiData, Pattern(5));
  Bytes begun = Frame(CaptureData, Pattern(3000));
  begun.resize(40);
  sync.insert(sync.end(), begun.begin(), begun.end());
  first->Write(sync);
  ASSERT_TRUE(owner.WaitFrames(1));
  std::this_thread::sleep_for(100ms);
  first->HangUp();

  // The reader stops reading at once, before the user-interface thread has closed.
  ASSERT_TRUE(owner.Ui.WaitQueued(1)) << "the reader asks for the close";
  EXPECT_TRUE(link.IsPortOpen()) << "only the user-interface thread closes";
  int reads = port->Reads;
  auto cpu = ThreadCpu(link.GetThreadID());
  std::this_thread::sleep_for(300ms);
  EXPECT_LE(port->Reads - reads, 1) << "the reader still reads a hung-up line";
  EXPECT_LT((ThreadCpu(link.GetThreadID()) - cpu).count(), 100) << "the reader spins on a hung-up line";
  // The close it asked for runs on the user-interface thread.
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return !link.IsPortOpen(); }));
  EXPECT_FALSE(port->IsOpen());
  EXPECT_TRUE(owner.Boxes.empty());

  // The device is back on another line: its first frame is whole, not swallowed by the
  // 3000 bytes the broken one still wanted.
  Pty second;
  owner.Ports["COM1"] = second.Slave;
  ASSERT_TRUE(link.OpenPort(0, Line()));
  Bytes payload = Pattern(30, 9);
  second.Write(Frame(SpiData, payload));
  ASSERT_TRUE(owner.WaitFrames(2));
  EXPECT_EQ(owner.Frames[1].Kind, SpiData);
  EXPECT_EQ(owner.Frames[1].Payload, payload);
  EXPECT_EQ(owner.Frames.size(), 2u);
}

// The status log says why, in one line, while the port still shows open. A pty's hang-up
// comes without an errno (the read gives 0); a fake gives the errno an unplugged adapter
// can give.
TEST(LinkHangUp, SaysWhyBeforeThePortShowsClosed) {
  struct Case {
    const char* name;
    bool onPty;
    const char* line;
  } cases[] = {
      {"pty", true, "CommThread -> Device gone, port closed (the line hung up)"},
      {"errno", false, "CommThread -> Device gone, port closed (No such device)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owner owner;
    Pty pty;
    owner.Ports["COM1"] = pty.Slave;
    std::unique_ptr<SerialPort> port;
    std::atomic<bool> unplugged{false};
    if (!c.onPty) {
      auto fake = std::make_unique<FakeSerialPort>();
      fake->OnRead = [&unplugged](uint8_t*, size_t, size_t& got) {
        got = 0;
        std::this_thread::sleep_for(5ms);
        return unplugged ? SerialStatus{SerialResult::HungUp, std::strerror(ENODEV)} : SerialStatus{};
      };
      port = std::move(fake);
    }
    TCommunicationOwner parts = owner.Make(std::move(port));
    TCommunication* seen = nullptr;
    std::vector<std::pair<std::string, bool>> lines;  // each line, and whether the port was open
    parts.Status = [&](const std::string& line) { lines.emplace_back(line, seen && seen->IsPortOpen()); };
    TCommunication link(false, std::move(parts));
    seen = &link;
    ASSERT_TRUE(link.OpenPort(0, Line()));
    pty.HangUp();
    unplugged = true;
    ASSERT_TRUE(owner.Ui.RunUntil([&] { return !link.IsPortOpen(); }));
    owner.Ui.RunPending();
    std::vector<std::pair<std::string, bool>> gone;
    for (const auto& l : lines)
      if (l.first.find("Device gone") != std::string::npos) gone.push_back(l);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].first, c.line);
    EXPECT_TRUE(gone[0].second) << "logged after the port showed closed";
  }
}

TEST(LinkHangUp, LateCloseRequestLeavesANewConnectionAlone) {
  Owner owner;
  auto first = std::make_unique<Pty>();
  Pty second;
  owner.Ports["COM1"] = first->Slave;
  TCommunication link(false, owner.Make());
  ASSERT_TRUE(link.OpenPort(0, Line()));
  first->HangUp();
  // The close request is queued behind the start line; before it runs the user
  // reconnects elsewhere.
  ASSERT_TRUE(owner.Ui.WaitQueued(2));
  owner.Ports["COM1"] = second.Slave;
  ASSERT_TRUE(link.OpenPort(0, Line()));
  owner.Ui.RunPending();
  EXPECT_TRUE(link.IsPortOpen());
  second.Write(Frame(SpiData, Pattern(3)));
  ASSERT_TRUE(owner.WaitFrames(1));
  for (const std::string& line : owner.Lines)
    EXPECT_EQ(line.find("Device gone"), std::string::npos) << "nothing was closed: " << line;
}

TEST(LinkHangUp, DestroyedBeforeItsCloseRequestRuns) {
  Owner owner;
  Pty pty;
  owner.Ports["COM1"] = pty.Slave;
  auto link = std::make_unique<TCommunication>(false, owner.Make());
  ASSERT_TRUE(link->OpenPort(0, Line()));
  pty.HangUp();
  ASSERT_TRUE(owner.Ui.WaitQueued(2));
  link.reset();
  owner.Ui.RunPending();  // the queued close finds the link gone
}

// Closing races the reader's look at the port: no read may start on a port that a
// close has begun to take down.
TEST(LinkClosing, NoReadRunsOnAClosedPort) {
  Owner owner;
  owner.Ports["COM1"] = "/dev/fake";
  auto fake = std::make_unique<FakeSerialPort>();
  FakeSerialPort* port = fake.get();
  std::atomic<int> readsWhileClosed{0};
  port->OnRead = [port, &readsWhileClosed](uint8_t*, size_t, size_t& got) {
    if (!port->Opened) ++readsWhileClosed;
    got = 0;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return SerialStatus{};
  };
  // The reader's look at the port takes a while, so a close can fall between the look and
  // the read.
  std::thread::id ui = std::this_thread::get_id();
  port->OnIsOpen = [ui] {
    if (std::this_thread::get_id() != ui) std::this_thread::sleep_for(std::chrono::microseconds(500));
  };
  TCommunication link(false, owner.Make(std::move(fake)));
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(link.OpenPort(0, Line()));
    std::this_thread::sleep_for(std::chrono::microseconds(i % 1000));
    link.ClosePort();
    std::this_thread::sleep_for(std::chrono::microseconds(700));  // a late read would find it closed
  }
  EXPECT_EQ(readsWhileClosed, 0);
  EXPECT_GT(port->Reads, 100) << "the reader did read in between";
}

TEST(LinkReadFailure, DoesNotSpin) {
  Owner owner;
  owner.Ports["COM1"] = "/dev/fake";
  auto fake = std::make_unique<FakeSerialPort>();
  FakeSerialPort* port = fake.get();
  port->OnRead = [](uint8_t*, size_t, size_t& got) {
    got = 0;
    return SerialStatus{SerialResult::Failed, "Input/output error, at once"};
  };
  TCommunication link(false, owner.Make(std::move(fake)));
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return link.GetThreadID() != 0; }));
  auto cpu = ThreadCpu(link.GetThreadID());
  ASSERT_TRUE(link.OpenPort(0, Line()));
  std::this_thread::sleep_for(500ms);
  EXPECT_LE(port->Reads, 10) << "about one read per 100 ms";
  EXPECT_LT((ThreadCpu(link.GetThreadID()) - cpu).count(), 150);
  EXPECT_GE(port->Reads, 1);
  EXPECT_TRUE(link.IsPortOpen()) << "a failed read is no hang-up";
}

}  // namespace
