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

LineSettings Line(uint32_t baud = 19200, uint8_t bits = 8, uint8_t parity = NOPARITY, uint8_t stop = ONESTOPBIT) {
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

TEST_F(LinkOnPty, FirstStatusLineNamesTheReaderThread) {
  Create();
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return !owner.Lines.empty(); }));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(owner.Lines[0], m, std::regex("Communication Thread startet\\. Thread Id: 0x([0-9A-F]{8})")))
      << owner.Lines[0];
  EXPECT_EQ(std::stoul(m[1].str(), nullptr, 16), link->GetThreadID());
  EXPECT_NE(link->GetThreadID(), static_cast<uint32_t>(::gettid()));
  EXPECT_FALSE(owner.OffThread);
}

// ---- Opening -----------------------------------------------------------------

struct LineCase {
  const char* name;
  LineSettings line;
  tcflag_t parityBits;  // PARODD and CMSPAR; a pty keeps them (it clears PARENB)
  bool twoStopBits;
};

class OpenAppliesSettings : public LinkOnPty, public ::testing::WithParamInterface<LineCase> {};

TEST_P(OpenAppliesSettings, TheOtherEndSeesThem) {
  const LineCase& c = GetParam();
  auto counting = std::make_unique<CountingPort>();
  CountingPort* port = counting.get();
  Create(std::move(counting));
  Open(c.line);
  EXPECT_TRUE(owner.Boxes.empty());

  // What the link asks of the port: the four values unchanged, no flow control, the
  // modem lines held inactive. (The termios2 they become is checked in platform_tests:
  // a pty forces 8 data bits and no parity, so the other end cannot show those two.)
  const CommState& asked = port->LastState;
  EXPECT_EQ(asked.BaudRate, c.line.LineBaudRate);
  EXPECT_EQ(asked.ByteSize, c.line.LineByteSize);
  EXPECT_EQ(asked.Parity, c.line.LineParity);
  EXPECT_EQ(asked.StopBits, c.line.LineStopBits);
  EXPECT_TRUE(asked.fBinary);
  EXPECT_FALSE(asked.fOutxCtsFlow || asked.fOutxDsrFlow || asked.fDsrSensitivity || asked.fOutX || asked.fInX ||
               asked.fErrorChar || asked.fNull);
  EXPECT_TRUE(asked.fTXContinueOnXoff);
  EXPECT_EQ(asked.fDtrControl, DTR_CONTROL_DISABLE);
  EXPECT_EQ(asked.fRtsControl, RTS_CONTROL_DISABLE);

  // What the line runs, read from the device's end.
  struct termios2 tio = pty.Settings();
  EXPECT_EQ(tio.c_ospeed, c.line.LineBaudRate);
  EXPECT_EQ(tio.c_ispeed, c.line.LineBaudRate);
  EXPECT_EQ(tio.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER));
  EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR), c.parityBits);
  EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStopBits);
  // No flow control, no carrier to wait for, the receiver on.
  EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY), 0u);
  EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
  EXPECT_NE(tio.c_cflag & CREAD, 0u);
  // Raw: nothing translated, echoed or taken as a signal or a line.
  EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | IGNBRK | BRKINT | INPCK), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OpenAppliesSettings,
    ::testing::Values(LineCase{"b1200", Line(1200), 0, false}, LineCase{"b9600", Line(9600), 0, false},
                      LineCase{"b19200", Line(19200), 0, false}, LineCase{"b36600", Line(36600), 0, false},
                      LineCase{"b38400", Line(38400), 0, false}, LineCase{"b57600", Line(57600), 0, false},
                      LineCase{"b115200", Line(115200), 0, false}, LineCase{"b128000", Line(128000), 0, false},
                      LineCase{"odd", Line(9600, 8, ODDPARITY), PARODD, false},
                      LineCase{"even", Line(9600, 8, EVENPARITY), 0, false},
                      LineCase{"mark", Line(9600, 8, MARKPARITY), PARODD | CMSPAR, false},
                      LineCase{"twoStopBits", Line(9600, 8, NOPARITY, TWOSTOPBITS), 0, true},
                      LineCase{"sevenBitsEven", Line(9600, 7, EVENPARITY), 0, false},
                      LineCase{"fiveBitsTwoStop", Line(9600, 5, NOPARITY, TWOSTOPBITS), 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkOnPty, EveryByteValueCrossesUnchangedBothWays) {
  Create();
  Open();
  // NUL, CR, LF, XON, XOFF, ^C, DEL, 0xFF...: all 256 values, in a frame and on their own.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  pty.Write(Frame(SpiData, all));
  ASSERT_TRUE(owner.WaitFrames(1));
  EXPECT_EQ(owner.Frames[0].Kind, SpiData);
  EXPECT_EQ(owner.Frames[0].Payload, all);

  ASSERT_TRUE(link->WriteData(all.data(), 256));
  EXPECT_EQ(pty.Read(256), all);
  EXPECT_TRUE(pty.Read(1, 100ms).empty()) << "no byte added on the way out";
}

TEST_F(LinkOnPty, OpeningAgainAppliesChangedSettings) {
  Create();
  Open(Line(9600));
  Open(Line(57600, 8, ODDPARITY, TWOSTOPBITS));
  EXPECT_EQ(pty.Settings().c_ospeed, 57600u);
  EXPECT_NE(pty.Settings().c_cflag & PARODD, 0u);
  EXPECT_NE(pty.Settings().c_cflag & CSTOPB, 0u);
  EXPECT_TRUE(owner.Boxes.empty());
}

// Settings a port cannot run are refused, the link left Closed: never a silent fallback.
TEST_F(LinkOnPty, RejectedSettingsLeaveThePortClosed) {
  Create();
  for (LineSettings line : {Line(9600, 8, NOPARITY, ONE5STOPBITS), Line(9600, 9), Line(9600, 4), Line(9600, 8, 4),
                            Line(9600, 8, NOPARITY, 3), Line(0)}) {
    owner.Boxes.clear();
    EXPECT_FALSE(link->OpenPort(0, line));
    EXPECT_FALSE(link->IsPortOpen());
    ASSERT_EQ(owner.Boxes.size(), 1u);
    EXPECT_EQ(owner.Boxes[0].Caption, "Eror");
    EXPECT_EQ(owner.Boxes[0].Text, "Error on setting port state");
    EXPECT_NE(owner.Boxes[0].Detail.find(pty.Slave), std::string::npos) << owner.Boxes[0].Detail;
  }
  // The failed attempts released the port: it opens now.
  Open();
}

TEST_F(LinkOnPty, OneAndAHalfStopBitsAreNamedInTheDetail) {
  Create();
  EXPECT_FALSE(link->OpenPort(0, Line(9600, 8, NOPARITY, ONE5STOPBITS)));
  ASSERT_EQ(owner.Boxes.size(), 1u);
  EXPECT_NE(owner.Boxes[0].Detail.find("1.5 stop bits"), std::string::npos) << owner.Boxes[0].Detail;
}

TEST_F(LinkOnPty, SecondOpenOfTheSamePortFails) {
  // Another program holds the port (root ignores TIOCEXCL, so this is the lock's work).
  auto other = MakePosixSerialPort();
  ASSERT_TRUE(other->Open(pty.Slave).Ok());
  Create();
  EXPECT_FALSE(link->OpenPort(0, Line()));
  EXPECT_FALSE(link->IsPortOpen());
  ASSERT_EQ(owner.Boxes.size(), 1u);
  EXPECT_EQ(owner.Boxes[0].Caption, "Eror");
  EXPECT_EQ(owner.Boxes[0].Text, "Error Opening Com Port");
  EXPECT_NE(owner.Boxes[0].Detail.find("COM1 (" + pty.Slave + ")"), std::string::npos) << owner.Boxes[0].Detail;
  other->Close();

  // And the other way round: while the link holds it, nobody else opens it.
  Open();
  auto third = MakePosixSerialPort();
  SerialStatus s = third->Open(pty.Slave);
  EXPECT_FALSE(s.Ok());
  EXPECT_FALSE(s.Reason.empty());
  EXPECT_FALSE(third->IsOpen());
}

struct MissingCase {
  const char* name;
  std::map<std::string, std::string> ports;
  int index;
  const char* detailHas;
};

TEST_F(LinkOnPty, APortThatDoesNotExist) {
  char dir[] = "/tmp/wb-link-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  std::string plainFile = std::string(dir) + "/not-a-tty";
  ::close(::open(plainFile.c_str(), O_CREAT | O_WRONLY, 0600));

  const MissingCase cases[] = {
      {"no such device", {{"COM1", std::string(dir) + "/gone"}}, 0, "No such file or directory"},
      {"not a terminal", {{"COM2", plainFile}}, 1, "not a serial port"},
      {"index beyond COM9, no Ports entry", {}, 11, "COM12 names no device"},
      {"negative index, no Ports entry", {}, -1, "COM0 names no device"},
      // Only COM1 to COM9 name a device, whatever the "Ports" section says.
      {"index beyond COM9, named in Ports", {{"COM10", pty.Slave}}, 9, "COM10 names no device"},
      {"negative index, named in Ports", {{"COM0", pty.Slave}}, -1, "COM0 names no device"},
      {"largest stored index", {{"COM-2147483648", pty.Slave}}, INT32_MAX, "COM2147483648 names no device"},
      {"smallest stored index", {}, INT32_MIN, "COM-2147483647 names no device"},
  };
  Create();
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.name);
    owner.Ports = c.ports;
    owner.Boxes.clear();
    EXPECT_FALSE(link->OpenPort(c.index, Line()));
    EXPECT_FALSE(link->IsPortOpen());
    ASSERT_EQ(owner.Boxes.size(), 1u);
    EXPECT_EQ(owner.Boxes[0].Caption, "Eror");
    EXPECT_EQ(owner.Boxes[0].Text, "Error Opening Com Port");
    EXPECT_NE(owner.Boxes[0].Detail.find(c.detailHas), std::string::npos) << owner.Boxes[0].Detail;
  }
  ::unlink(plainFile.c_str());
  ::rmdir(dir);
}

TEST_F(LinkOnPty, PortIndexNamesComOneHigher) {
  owner.Ports.clear();
  owner.Ports["COM3"] = pty.Slave;
  Create();
  ASSERT_TRUE(link->OpenPort(2, Line()));
  EXPECT_EQ(link->GetPortPath(), pty.Slave);
}

TEST_F(LinkOnPty, ErrorBoxOfTheCallerReplacesTheOwners) {
  owner.Ports["COM1"] = "/nonexistent/port";
  Create();
  std::vector<std::string> dialogBoxes;
  link->OpenPort(0, Line(), [&](const std::string& caption, const std::string& text, const std::string&,
                                const std::string&) {
    dialogBoxes.push_back(caption + "|" + text);
  });
  EXPECT_TRUE(owner.Boxes.empty());
  EXPECT_EQ(dialogBoxes, std::vector<std::string>{"Eror|Error Opening Com Port"});
}

// ---- A port that fails where a pty cannot ----------------------------------

struct FailingCallCase {
  const char* call;
  SerialStatus FakeSerialPort::*result;
  const char* text;
};

class OpenFailsAtACall : public ::testing::TestWithParam<FailingCallCase> {};

TEST_P(OpenFailsAtACall, BoxWhileHeldThenReleased) {
  const FailingCallCase& c = GetParam();
  Owner owner;
  owner.Ports["COM1"] = "/dev/fake";
  auto fake = std::make_unique<FakeSerialPort>();
  FakeSerialPort* port = fake.get();
  port->*c.result = SerialStatus{SerialResult::Failed, "Invalid argument"};
  TCommunication link(false, owner.Make(std::move(fake)));
  owner.BoxProbe = [&] { return port->IsOpen() && !link.IsPortOpen(); };

  EXPECT_FALSE(link.OpenPort(0, Line()));
  ASSERT_EQ(owner.Boxes.size(), 1u);
  EXPECT_EQ(owner.Boxes[0].Caption, "Eror");
  EXPECT_EQ(owner.Boxes[0].Text, c.text);
  EXPECT_EQ(owner.Boxes[0].Detail, "COM1 (/dev/fake): Invalid argument");
  EXPECT_TRUE(owner.Boxes[0].PortHeldDuringBox) << "the handle is released only after the box";
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(port->Closes, 1);
  EXPECT_FALSE(link.IsPortOpen());
  // Closing a closed link releases nothing twice.
  link.ClosePort();
  EXPECT_EQ(port->Closes, 1);
}

INSTANTIATE_TEST_SUITE_P(Calls, OpenFailsAtACall,
                         ::testing::Values(FailingCallCase{"GetCommState", &FakeSerialPort::GetStateResult,
                                                           "Error on retrieving port state"},
                                           FailingCallCase{"SetCommState", &FakeSerialPort::SetStateResult,
                                                           "Error on setting port state"},
                                           FailingCallCase{"SetCommTimeouts", &FakeSerialPort::SetTimeoutsResult,
                                                           "Error on setting port timeouts"}),
                         [](const auto& info) { return std::string(info.param.call); });

TEST(LinkFailedOpen, EndsTheConnectionThatWasOpen) {
  Pty pty;
  Owner owner;
  owner.Ports["COM1"] = pty.Slave;
  TCommunication link(false, owner.Make());
  ASSERT_TRUE(link.OpenPort(0, Line()));
  EXPECT_FALSE(link.OpenPort(0, Line(9600, 8, NOPARITY, ONE5STOPBITS)));
  EXPECT_FALSE(link.IsPortOpen());
  // Released: another program can take the port now.
  EXPECT_TRUE(MakePosixSerialPort()->Open(pty.Slave).Ok());
}

// ---- Reading -------------------------------------------------------------------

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

// ---- Writing -------------------------------------------------------------------

TEST_F(LinkOnPty, ElevenBytesWithThePortClosedWriteNothing) {
  Create();
  Bytes packet = Pattern(11);
  EXPECT_FALSE(link->WriteData(packet.data(), 11));
  EXPECT_TRUE(WriteLines().empty());
}

TEST_F(LinkOnPty, ElevenBytesGoOutInOneCallWithTwoLines) {
  Create();
  Open();
  Bytes packet = Pattern(11);
  EXPECT_TRUE(WriteAndWait(*link, owner.Ui, packet.data(), 11));
  EXPECT_EQ(pty.Read(11), packet);
  EXPECT_EQ(WriteLines(), (std::vector<std::string>{"CommThread -> writing 11 bytes to ComPort",
                                                    "CommThread -> 11 bytes writed"}));
}

TEST_F(LinkOnPty, ManyBytesAgainstAFullLineGoOutInSeveralCallsEachOnceInOrder) {
  // Fill the line towards the device first: the first write calls find no room and the
  // link's bytes go out once the device starts taking bytes. (A pty frees room in pieces
  // bigger than 1501 bytes, so the falling counts are shown with a fake below.)
  int filler = ::open(pty.Slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  // Raw as the link will make it: a cooked line reports full early and frees room late.
  struct termios2 tio {};
  ASSERT_EQ(::ioctl(filler, TCGETS2, &tio), 0);
  CommState raw;
  raw.fOutX = raw.fInX = false;
  ASSERT_TRUE(ApplyCommState(raw, tio).Ok());
  ASSERT_EQ(::ioctl(filler, TCSETS2, &tio), 0);
  size_t filled = 0;
  uint8_t block[64] = {};
  for (size_t round = 1; round > 0;) {
    round = 0;
    for (ssize_t n; (n = ::write(filler, block, sizeof block)) > 0;) round += static_cast<size_t>(n);
    filled += round;
    std::this_thread::sleep_for(20ms);  // the kernel may move some on; top up
  }
  ASSERT_GT(filled, 0u);
  Create();
  Open();

  Bytes received;
  const size_t total = filled + 1501;
  std::thread device([&] {
    // A device that is busy for a while, then takes everything.
    std::this_thread::sleep_for(120ms);
    Bytes got = pty.Read(total);
    received.insert(received.end(), got.begin(), got.end());
  });
  Bytes spi = Pattern(1501, 3);
  bool ok = WriteAndWait(*link, owner.Ui, spi.data(), 1501);
  device.join();
  ::close(filler);
  EXPECT_TRUE(ok);
  ASSERT_EQ(received.size(), total);
  EXPECT_EQ(Bytes(received.begin() + static_cast<long>(filled), received.end()), spi);

  std::vector<std::string> lines = WriteLines();
  ASSERT_GE(lines.size(), 4u) << "several calls";
  ASSERT_EQ(lines.size() % 2, 0u);
  unsigned left = 1501;
  for (size_t i = 0; i < lines.size(); i += 2) {
    EXPECT_EQ(lines[i], "CommThread -> writing " + std::to_string(left) + " bytes to ComPort");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i + 1], m, std::regex("CommThread -> (\\d+) bytes writed"))) << lines[i + 1];
    unsigned put = static_cast<unsigned>(std::stoul(m[1].str()));
    ASSERT_LE(put, left);
    left -= put;
  }
  EXPECT_EQ(left, 0u);
}

TEST(LinkPartialWrites, CountsFallToWhatIsLeftEachByteOnceInOrder) {
  Owner owner;
  owner.Ports["COM1"] = "/dev/fake";
  auto fake = std::make_unique<FakeSerialPort>();
  Bytes wire;
  // A slow line: each call gets 400 bytes out before its time-out.
  fake->OnWrite = [&wire](const uint8_t* data, size_t size, size_t& put) {
    put = std::min<size_t>(size, 400);
    wire.insert(wire.end(), data, data + put);
    return SerialStatus{};
  };
  TCommunication link(false, owner.Make(std::move(fake)));
  ASSERT_TRUE(link.OpenPort(0, Line(1200)));
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return !owner.Lines.empty(); }));
  Bytes spi = Pattern(1501, 5);
  EXPECT_TRUE(WriteAndWait(link, owner.Ui, spi.data(), 1501));
  EXPECT_EQ(wire, spi);
  owner.Ui.RunPending();
  EXPECT_EQ(std::vector<std::string>(owner.Lines.begin() + 1, owner.Lines.end()),
            (std::vector<std::string>{
                "CommThread -> writing 1501 bytes to ComPort", "CommThread -> 400 bytes writed",
                "CommThread -> writing 1101 bytes to ComPort", "CommThread -> 400 bytes writed",
                "CommThread -> writing 701 bytes to ComPort", "CommThread -> 400 bytes writed",
                "CommThread -> writing 301 bytes to ComPort", "CommThread -> 301 bytes writed"}));
}

struct StallCase {
  const char* name;
  int progressAfterCalls;  // calls that write nothing before bytes move again; -1 never
  bool expected;
};

class WriteWithoutProgress : public ::testing::TestWithParam<StallCase> {};

TEST_P(WriteWithoutProgress, GivesUpAfterOneSecond) {
  const StallCase& c = GetParam();
  Owner owner;
  owner.Ports["COM1"] = "/dev/fake";
  auto fake = std::make_unique<FakeSerialPort>();
  FakeSerialPort* port = fake.get();
  std::atomic<int> calls{0};
  int progressAfter = c.progressAfterCalls;
  // A full output queue that answers at once (EAGAIN): nothing written, no waiting.
  port->OnWrite = [&calls, progressAfter](const uint8_t*, size_t size, size_t& put) {
    int call = calls++;
    put = (progressAfter >= 0 && call >= progressAfter) ? size : 0;
    return SerialStatus{};
  };
  TCommunication link(false, owner.Make(std::move(fake)));
  ASSERT_TRUE(link.OpenPort(0, Line()));
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return !owner.Lines.empty(); })) << "the start line first";
  Bytes packet = Pattern(11);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WriteAndWait(link, owner.Ui, packet.data(), 11), c.expected);
  auto took = std::chrono::steady_clock::now() - start;
  owner.Ui.RunPending();
  ASSERT_FALSE(owner.Lines.empty());
  if (c.expected) {
    EXPECT_EQ(owner.Lines.back(), "CommThread -> 11 bytes writed");
  } else {
    EXPECT_EQ(owner.Lines.back(), "CommThread -> Error on writing ComPort");
    EXPECT_GE(took, 1s);
    // Each empty call waits out the write time-out instead of spinning.
    EXPECT_LE(port->Writes, 25);
    EXPECT_TRUE(link.IsPortOpen());
  }
}

INSTANTIATE_TEST_SUITE_P(Stalls, WriteWithoutProgress,
                         ::testing::Values(StallCase{"never", -1, false}, StallCase{"halfASecond", 10, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A device that stops reading: the first write waits out its second and gives up; later
// ones fail at once, logged as a failed write, until the device takes bytes again.
TEST_F(LinkOnPty, StalledLineCostsOneWaitNotOnePerWrite) {
  auto counting = std::make_unique<CountingPort>();
  CountingPort* port = counting.get();
  Create(std::move(counting));
  Open();
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return !owner.Lines.empty(); })) << "the start line first";
  Bytes big = Pattern(65535, 4);
  ASSERT_FALSE(WriteAndWait(*link, owner.Ui, big.data(), 65535)) << "a pty cannot hold 64 KiB";
  owner.Ui.RunPending();
  owner.Lines.clear();

  Bytes packet = Pattern(11, 6);
  for (int click = 0; click < 3; ++click) {
    int writes = port->Writes;
    EXPECT_FALSE(WriteAndWait(*link, owner.Ui, packet.data(), 11));
    EXPECT_EQ(port->Writes, writes) << "it waited on the stalled line again";
  }
  owner.Ui.RunPending();
  std::vector<std::string> expected;
  for (int click = 0; click < 3; ++click) {
    expected.push_back("CommThread -> writing 11 bytes to ComPort");
    expected.push_back("CommThread -> Error on writing ComPort");
  }
  EXPECT_EQ(owner.Lines, expected);
  EXPECT_TRUE(link->IsPortOpen());

  // The device reads again: the line is writable and the next packet goes out whole.
  Bytes flushed = pty.Read(65535, 300ms);
  ASSERT_GT(flushed.size(), 0u);
  EXPECT_TRUE(WriteAndWait(*link, owner.Ui, packet.data(), 11));
  EXPECT_EQ(pty.Read(11), packet);
}

struct StallEndCase {
  const char* name;
  int end;  // 0 the line becomes writable, 1 close then open, 2 open again while open
};

class WriteAfterAStall : public ::testing::TestWithParam<StallEndCase> {};

TEST_P(WriteAfterAStall, TriesThePortAgain) {
  Owner owner;
  owner.Ports["COM1"] = "/dev/fake";
  auto fake = std::make_unique<FakeSerialPort>();
  FakeSerialPort* port = fake.get();
  std::atomic<bool> accepts{false}, writable{false};
  port->OnWrite = [&accepts](const uint8_t*, size_t size, size_t& put) {
    put = accepts ? size : 0;
    return SerialStatus{};
  };
  port->OnWritable = [&writable] { return writable.load(); };
  TCommunication link(false, owner.Make(std::move(fake)));
  ASSERT_TRUE(link.OpenPort(0, Line()));
  Bytes packet = Pattern(11);
  ASSERT_FALSE(WriteAndWait(link, owner.Ui, packet.data(), 11));
  int writes = port->Writes;
  ASSERT_FALSE(WriteAndWait(link, owner.Ui, packet.data(), 11));
  ASSERT_EQ(port->Writes, writes) << "a write after the stall still tried the port";

  switch (GetParam().end) {
    case 0: writable = true; break;
    case 1:
      link.ClosePort();
      ASSERT_TRUE(link.OpenPort(0, Line()));
      break;
    default: ASSERT_TRUE(link.OpenPort(0, Line())); break;
  }
  accepts = true;
  EXPECT_TRUE(WriteAndWait(link, owner.Ui, packet.data(), 11));
  EXPECT_EQ(port->Writes, writes + 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, WriteAfterAStall,
                         ::testing::Values(StallEndCase{"writable", 0}, StallEndCase{"closeThenOpen", 1},
                                           StallEndCase{"openAgain", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LinkWriteFailure, OneErrorLineTheRestNotSentPortStaysOpen) {
  Owner owner;
  owner.Ports["COM1"] = "/dev/fake";
  auto fake = std::make_unique<FakeSerialPort>();
  FakeSerialPort* port = fake.get();
  int call = 0;
  port->OnWrite = [&call](const uint8_t*, size_t size, size_t& put) {
    put = size / 2;
    return call++ == 0 ? SerialStatus{} : SerialStatus{SerialResult::Failed, "Input/output error"};
  };
  TCommunication link(false, owner.Make(std::move(fake)));
  ASSERT_TRUE(link.OpenPort(0, Line()));
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return !owner.Lines.empty(); })) << "the start line first";
  Bytes packet = Pattern(11);
  EXPECT_FALSE(WriteAndWait(link, owner.Ui, packet.data(), 11));
  owner.Ui.RunPending();
  std::vector<std::string> writes(owner.Lines.begin() + 1, owner.Lines.end());
  EXPECT_EQ(writes, (std::vector<std::string>{"CommThread -> writing 11 bytes to ComPort", "CommThread -> 5 bytes writed",
                                              "CommThread -> writing 6 bytes to ComPort",
                                              "CommThread -> Error on writing ComPort"}));
  EXPECT_EQ(port->Writes, 2);
  EXPECT_TRUE(link.IsPortOpen());
}

TEST(LinkReaderDuringWrite, WaitsWithoutSpinning) {
  Owner owner;
  owner.Ports["COM1"] = "/dev/fake";
  auto fake = std::make_unique<FakeSerialPort>();
  FakeSerialPort* port = fake.get();
  // A write that takes 600 ms in 50 ms calls, a byte at a time.
  port->OnWrite = [](const uint8_t*, size_t, size_t& put) {
    std::this_thread::sleep_for(50ms);
    put = 1;
    return SerialStatus{};
  };
  TCommunication link(false, owner.Make(std::move(fake)));
  ASSERT_TRUE(link.OpenPort(0, Line()));
  std::this_thread::sleep_for(60ms);  // let the reader settle into its silent reads
  Bytes packet = Pattern(12);
  int readsBefore = port->Reads;
  auto cpu = ThreadCpu(link.GetThreadID());
  EXPECT_TRUE(WriteAndWait(link, owner.Ui, packet.data(), 12));
  // At most the read that was running when the write began, and no busy waiting.
  EXPECT_LE(port->Reads - readsBefore, 1);
  EXPECT_LT((ThreadCpu(link.GetThreadID()) - cpu).count(), 200) << "the reader spins while the write runs";
  // And reading goes on afterwards.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (port->Reads - readsBefore < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_GE(port->Reads - readsBefore, 3);
}

TEST(LinkLifetime, DestructionClosesThePortAndLogsNothingMore) {
  for (bool open : {false, true}) {
    Owner owner;
    owner.Ports["COM1"] = "/dev/fake";
    auto fake = std::make_unique<FakeSerialPort>();
    auto closed = fake->ClosedCount;
    auto link = std::make_unique<TCommunication>(false, owner.Make(std::move(fake)));
    if (open) {
      ASSERT_TRUE(link->OpenPort(0, Line()));
    }
    ASSERT_TRUE(owner.Ui.RunUntil([&] { return !owner.Lines.empty(); }));
    link.reset();
    EXPECT_EQ(*closed, open ? 1 : 0);
    owner.Ui.RunPending();
    EXPECT_EQ(owner.Lines.size(), 1u) << "only the start line";
  }
}

TEST(LinkLifetime, SuspendedThreadStartsOnRequest) {
  Owner owner;
  TCommunication link(true, owner.Make(std::make_unique<FakeSerialPort>()));
  std::this_thread::sleep_for(50ms);
  owner.Ui.RunPending();
  EXPECT_TRUE(owner.Lines.empty());
  EXPECT_EQ(link.GetThreadID(), 0u);
  link.Start();
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return !owner.Lines.empty(); }));
}

}  // namespace
