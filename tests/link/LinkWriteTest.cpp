// The link's writes on a pseudo-terminal: packets whole and in order, a full or stalled
// line, failures, and the link's end.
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
