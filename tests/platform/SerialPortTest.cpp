/*
 * Tests the serial port at three levels. The PosixPort fixture opens the slave end of a
 * pseudo-terminal, sets it up with short time-outs, and lets each test play the other side through
 * the Pty object. What a pty cannot keep, such as data bits and parity, is tested on termios2
 * structures alone through ApplyCommState and ReadCommState. Draining before a close runs against
 * PacedOutput, a simulated transmit queue, and DrainTime gives the limit that those tests measure
 * against. Several tests depend on real time, so their bounds leave room for a busy machine.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "platform/SerialPort.h"
#include "platform/SerialTermios.h"
#include "tests/support/Pty.h"

using namespace testsupport;

namespace {

class PosixPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(port->Open(pty.Slave).Ok());
    // The state is read first and then altered, so the fields not named below keep what the
    // terminal reported.
    CommState state;
    ASSERT_TRUE(port->GetState(state).Ok());
    state.BaudRate = 115200;
    state.fOutX = state.fInX = false;  // a fresh tty has XON/XOFF on
    state.fDtrControl = DTR_CONTROL_DISABLE;
    state.fRtsControl = RTS_CONTROL_DISABLE;
    ASSERT_TRUE(port->SetState(state).Ok());
    CommTimeouts t;
    // 50 ms is the wait that the timing tests rely on; they accept 45 ms and up, to leave room for
    // clock rounding.
    t.ReadTotalTimeoutConstant = 50;
    t.WriteTotalTimeoutConstant = 50;
    ASSERT_TRUE(port->SetTimeouts(t).Ok());
  }

  // Gathers at least count bytes, or gives up after 100 reads, about 5 seconds on a silent line at
  // 50 ms each. It can return more than count, since each read takes up to 300 bytes; a short
  // result shows up in the caller's comparison.
  Bytes ReadAll(size_t count) {
    Bytes got;
    uint8_t buf[300];
    for (int tries = 0; got.size() < count && tries < 100; ++tries) {
      size_t n = 0;
      EXPECT_TRUE(port->Read(buf, sizeof buf, n).Ok());
      got.insert(got.end(), buf, buf + n);
    }
    return got;
  }

  // Members are destroyed in reverse order, so the port goes before the pty it is connected to.
  Pty pty;
  std::unique_ptr<SerialPort> port = MakePosixSerialPort();
};

TEST_F(PosixPort, ReadTimesOutEmptyOnASilentLine) {
  uint8_t buf[300];
  // Starts at a value that no silent read could give, so the check for 0 proves that Read sets the
  // count itself.
  size_t got = 99;
  auto start = std::chrono::steady_clock::now();
  SerialStatus s = port->Read(buf, sizeof buf, got);
  EXPECT_TRUE(s.Ok());
  EXPECT_EQ(got, 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms) << "it waits for its time-out, it does not spin";
}

// Closing and writing end the reader's wait at once instead of at its time-out, so a
// read time-out far longer than the link's shows whether the wake-up works.
TEST_F(PosixPort, InterruptEndsAWaitingReadAndOnlyThatOne) {
  CommTimeouts t;
  t.ReadTotalTimeoutConstant = 20000;
  ASSERT_TRUE(port->SetTimeouts(t).Ok());
  uint8_t buf[300];
  size_t got = 99;
  std::atomic<bool> returned{false};
  std::thread reader([&] {
    EXPECT_TRUE(port->Read(buf, sizeof buf, got).Ok());
    returned = true;
  });
  std::this_thread::sleep_for(50ms);  // let it wait in poll
  auto start = std::chrono::steady_clock::now();
  // The sleep does not guarantee that the reader is waiting by now. If it is late, the wake-up
  // stays pending and ends its read as soon as it starts, so the test holds either way.
  port->Interrupt();
  // The join must come before got is looked at, as the reader thread writes it.
  reader.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the read ran to its time-out";
  EXPECT_EQ(got, 0u);

  // One wake-up ends one read; with none waiting it ends the next one, and after that the
  // line is read as before.
  port->Interrupt();
  // Two interrupts with no reader waiting count as one. Were both kept, the read after pty.Write
  // would also come back empty instead of with its five bytes.
  port->Interrupt();
  EXPECT_TRUE(port->Read(buf, sizeof buf, got).Ok());
  EXPECT_EQ(got, 0u);
  pty.Write(Pattern(5));
  EXPECT_TRUE(port->Read(buf, sizeof buf, got).Ok());
  EXPECT_EQ(Bytes(buf, buf + got), Pattern(5));
}

TEST_F(PosixPort, ReadTakesAtMostWhatFits) {
  Bytes sent = Pattern(1000);
  pty.Write(sent);
  uint8_t buf[300];
  size_t got = 0;
  ASSERT_TRUE(port->Read(buf, sizeof buf, got).Ok());
  EXPECT_GT(got, 0u);
  EXPECT_LE(got, 300u);
  Bytes all(buf, buf + got);
  // The first read may return fewer than 300 bytes, so the rest is counted from what really
  // arrived: after 300, another 700 are awaited.
  Bytes rest = ReadAll(1000 - got);
  all.insert(all.end(), rest.begin(), rest.end());
  EXPECT_EQ(all, sent);
}

// Only what a pty keeps: it forces 8 data bits and no parity (CommStateToTermios has those).
TEST_F(PosixPort, GetStateReadsBackWhatWasSet) {
  CommState state;
  ASSERT_TRUE(port->GetState(state).Ok());
  // 36600 is not one of the standard termios speeds, so it reads back exactly only if the rate is
  // stored as a number and not rounded to the nearest constant.
  state.BaudRate = 36600;
  state.StopBits = TWOSTOPBITS;
  ASSERT_TRUE(port->SetState(state).Ok());
  CommState back;
  ASSERT_TRUE(port->GetState(back).Ok());
  EXPECT_EQ(back.BaudRate, 36600u);
  EXPECT_EQ(back.StopBits, TWOSTOPBITS);
  EXPECT_FALSE(back.fOutX);
  EXPECT_FALSE(back.fInX);
  EXPECT_FALSE(back.fOutxCtsFlow);
}

TEST_F(PosixPort, HangUpIsReportedOnEveryCall) {
  // The hang-up is a lasting state: the first report does not use it up, and a write meets it as
  // well as a read.
  pty.HangUp();
  uint8_t buf[300];
  size_t got = 0;
  EXPECT_EQ(port->Read(buf, sizeof buf, got).Result, SerialResult::HungUp);
  EXPECT_EQ(port->Read(buf, sizeof buf, got).Result, SerialResult::HungUp) << "and again, without waiting";
  size_t put = 0;
  EXPECT_EQ(port->Write(buf, 3, put).Result, SerialResult::HungUp);
}

TEST_F(PosixPort, WriteStopsAtItsTimeOutOnAFullLine) {
  Bytes big = Pattern(64 * 1024);
  size_t put = 0;
  auto start = std::chrono::steady_clock::now();
  SerialStatus s = port->Write(big.data(), big.size(), put);
  // Running out of time is not an error: the status is Ok and put tells how much was taken, so a
  // caller must check the count and not the status alone.
  EXPECT_TRUE(s.Ok());
  EXPECT_GT(put, 0u);
  EXPECT_LT(put, big.size()) << "a pty cannot hold 64 KiB";
  EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
  // Nothing more fits: the next call writes nothing, and says so without failing.
  size_t more = 99;
  EXPECT_TRUE(port->Write(big.data(), 100, more).Ok());
  EXPECT_EQ(more, 0u);
  // The count must be exact: the other end gets precisely the first put bytes, in order, so a
  // caller can go on from that offset without loss or repetition.
  EXPECT_EQ(pty.Read(put, 5000ms), Bytes(big.begin(), big.begin() + static_cast<long>(put)));
}

TEST_F(PosixPort, ClosedPortRefusesIOAndClosesOnce) {
  port->Close();
  EXPECT_FALSE(port->IsOpen());
  // A second Close does nothing, and calls on a closed port return Failed, not HungUp, which is
  // kept for a line that went away.
  port->Close();
  uint8_t buf[4];
  size_t n = 0;
  EXPECT_EQ(port->Read(buf, 4, n).Result, SerialResult::Failed);
  EXPECT_EQ(port->Write(buf, 4, n).Result, SerialResult::Failed);
  // Released: it opens again.
  EXPECT_TRUE(port->Open(pty.Slave).Ok());
}

TEST_F(PosixPort, ClosingWithUnsentBytesDoesNotWait) {
  Bytes big = Pattern(64 * 1024);
  size_t put = 0;
  // The test never reads from the other end, so the accepted bytes stay where they are and a close
  // that waited for a reader would not return in time.
  port->Write(big.data(), big.size(), put);
  auto start = std::chrono::steady_clock::now();
  port->Close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// cflag is the expected value of the masked bits listed beside it, not of the whole control word.
struct TermiosCase {
  const char* name;
  uint8_t byteSize, parity, stopBits;
  tcflag_t cflag;  // CSIZE, PARENB, PARODD, CMSPAR, CSTOPB
};

class CommStateToTermios : public ::testing::TestWithParam<TermiosCase> {};

TEST_P(CommStateToTermios, SetsTheLineBitsAndReadsThemBack) {
  const TermiosCase& c = GetParam();
  CommState state;
  // There is no termios constant for 128000, so the rate has to go through BOTHER, with the number
  // itself in c_ispeed and c_ospeed.
  state.BaudRate = 128000;
  state.ByteSize = c.byteSize;
  state.Parity = c.parity;
  state.StopBits = c.stopBits;
  state.fOutX = state.fInX = false;
  // Start from a cooked terminal with every flag the link must clear.
  struct termios2 tio {};
  tio.c_iflag = ICRNL | IXON | IXOFF | IXANY | ISTRIP | INLCR | IGNCR | PARMRK | BRKINT | INPCK;
  tio.c_oflag = OPOST | ONLCR;
  tio.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  tio.c_cflag = B9600 | CS8 | CRTSCTS | HUPCL;
  ASSERT_TRUE(ApplyCommState(state, tio).Ok());
  // Comparing under the full mask also catches bits left behind: the starting CS8 must be gone
  // when the case asks for CS5.
  EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.cflag);
  EXPECT_EQ(tio.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER));
  EXPECT_EQ(tio.c_ospeed, 128000u);
  EXPECT_EQ(tio.c_ispeed, 128000u);
  EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
  EXPECT_NE(tio.c_cflag & (CLOCAL | CREAD), 0u);
  EXPECT_NE(tio.c_cflag & HUPCL, 0u) << "flags the link does not name are left alone";
  EXPECT_EQ(tio.c_iflag, 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  // With VMIN at 1, a read in non-canonical mode counts as ready from the first byte.
  EXPECT_EQ(tio.c_cc[VMIN], 1);

  CommState back;
  // The way back starts from the termios2 alone, so it shows that the line settings survive in its
  // bits.
  ReadCommState(tio, back);
  EXPECT_EQ(back.BaudRate, 128000u);
  EXPECT_EQ(back.ByteSize, c.byteSize);
  EXPECT_EQ(back.Parity, c.parity);
  EXPECT_EQ(back.StopBits, c.stopBits);
  EXPECT_FALSE(back.fOutX || back.fInX || back.fOutxCtsFlow || back.fParity);
}

// Mark parity is odd parity with CMSPAR added, which holds the parity bit at 1; that is why
// fiveMark expects PARODD as well.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommStateToTermios,
    ::testing::Values(TermiosCase{"eightNone", 8, NOPARITY, ONESTOPBIT, CS8},
                      TermiosCase{"sevenOdd", 7, ODDPARITY, ONESTOPBIT, CS7 | PARENB | PARODD},
                      TermiosCase{"sixEven", 6, EVENPARITY, TWOSTOPBITS, CS6 | PARENB | CSTOPB},
                      TermiosCase{"fiveMark", 5, MARKPARITY, TWOSTOPBITS, CS5 | PARENB | PARODD | CMSPAR | CSTOPB}),
    [](const auto& info) { return std::string(info.param.name); });

// The reason is compared word for word, so a changed message in ApplyCommState needs a change here
// too.
struct RejectCase {
  const char* name;
  uint32_t baud;
  uint8_t byteSize, parity, stopBits;
  const char* reason;
};

class CommStateRejected : public ::testing::TestWithParam<RejectCase> {};

TEST_P(CommStateRejected, AsUnsupportedLeavingTheTerminalAlone) {
  const RejectCase& c = GetParam();
  CommState state;
  state.BaudRate = c.baud;
  state.ByteSize = c.byteSize;
  state.Parity = c.parity;
  state.StopBits = c.stopBits;
  struct termios2 tio {};
  // A recognisable starting state: ApplyCommState has to check its input before it touches the
  // structure, or one of these words would come back altered.
  tio.c_cflag = B9600 | CS8;
  tio.c_lflag = ICANON;
  SerialStatus s = ApplyCommState(state, tio);
  EXPECT_EQ(s.Result, SerialResult::Unsupported);
  EXPECT_EQ(s.Reason, c.reason);
  EXPECT_EQ(tio.c_cflag, static_cast<tcflag_t>(B9600 | CS8));
  EXPECT_EQ(tio.c_lflag, static_cast<tcflag_t>(ICANON));
}

// 4 and 9 data bits lie just outside the accepted range of 5 to 8. 1.5 stop bits has a message of
// its own, while an unknown stop bits code such as 3 is named by its number.
INSTANTIATE_TEST_SUITE_P(
    Settings, CommStateRejected,
    ::testing::Values(RejectCase{"oneAndAHalfStopBits", 9600, 8, NOPARITY, ONE5STOPBITS,
                                 "1.5 stop bits are not supported on this system"},
                      RejectCase{"stopBitsCode3", 9600, 8, NOPARITY, 3, "stop bits code 3 is not supported"},
                      RejectCase{"nineBits", 9600, 9, NOPARITY, ONESTOPBIT, "9 data bits are not supported"},
                      RejectCase{"fourBits", 9600, 4, NOPARITY, ONESTOPBIT, "4 data bits are not supported"},
                      RejectCase{"spaceParity", 9600, 8, 4, ONESTOPBIT, "parity code 4 is not supported"},
                      RejectCase{"zeroBaud", 0, 8, NOPARITY, ONESTOPBIT, "a baud rate of 0 is not supported"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PosixPortOpen, DoesNotBlockAndRefusesWhatIsNotATerminal) {
  auto port = MakePosixSerialPort();
  // /dev/null can be opened like a file, so the refusal comes from finding that it is no terminal;
  // the missing path below fails in the open itself and carries the system's text.
  SerialStatus s = port->Open("/dev/null");
  EXPECT_EQ(s.Result, SerialResult::Failed);
  EXPECT_EQ(s.Reason, "not a serial port");
  EXPECT_FALSE(port->IsOpen());
  s = port->Open("/nonexistent/ttyUSB0");
  EXPECT_EQ(s.Result, SerialResult::Failed);
  EXPECT_EQ(s.Reason, "No such file or directory");
}

// The count includes the descriptor that the iterator itself holds on the folder. That one is in
// both the earlier and the later count, so comparing them still works.
long OpenDescriptors() {
  auto fds = std::filesystem::directory_iterator("/proc/self/fd");
  return std::distance(begin(fds), end(fds));
}

// Every way an open is refused gives its descriptor back: a program that retries a bad
// port must not run out of them.
TEST(PosixPortOpen, RefusedOpensLeaveNoDescriptorBehind) {
  char dir[] = "/tmp/wb-port-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string folder = dir;
  const std::string file = folder + "/plain", fifo = folder + "/fifo";
  ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The missing path gives no descriptor at all, while a plain file or /dev/null can be opened and
  // is refused afterwards, which is when a descriptor has to be given back.
  const std::string refused[] = {file, folder, fifo, "/dev/null", folder + "/missing"};

  auto port = MakePosixSerialPort();
  const long before = OpenDescriptors();
  // 100 rounds over five paths make 500 refused opens, so even a path that lost one descriptor
  // each time would add 100 to the count.
  for (int round = 0; round < 100; ++round)
    for (const std::string& path : refused) {
      SCOPED_TRACE(path);
      ASSERT_FALSE(port->Open(path).Ok());
      ASSERT_FALSE(port->IsOpen());
    }
  EXPECT_EQ(OpenDescriptors(), before);
  ::unlink(file.c_str());
  ::unlink(fifo.c_str());
  ::rmdir(dir);
}

// A UART's output queue: bytes leave at the line's pace from the moment they were
// queued, or not at all on a stopped line. A pty cannot show this: it reports nothing
// queued.
class PacedOutput final : public OutputQueue {
 public:
  // The pace is the baud rate divided by the bits of one character: 9600 baud at 10 bits sends 960
  // bytes a second. A stopped line has a pace of 0, so its queue never shrinks by itself.
  PacedOutput(size_t bytes, uint32_t baud, unsigned bitsPerChar, bool stopped)
      : bytes_(bytes), bytesPerSecond_(stopped ? 0.0 : double(baud) / bitsPerChar) {}
  size_t Queued() override { return bytes_ - Sent(); }
  // The remainder must be added to Dropped before bytes_ is cut to what has left. After that Sent
  // stays at bytes_, so Queued returns 0 from then on.
  void Flush() override {
    Dropped += Queued();
    bytes_ = Sent();
    ++Flushes;
  }
  // Worked out from the elapsed time at each call, with no thread behind it: at 960 bytes a
  // second, 480 have left after half a second. The minimum stops it at the number queued.
  size_t Sent() const {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return std::min(bytes_, static_cast<size_t>(seconds * bytesPerSecond_));
  }
  size_t Dropped = 0;
  int Flushes = 0;

 private:
  size_t bytes_;
  double bytesPerSecond_;
  // The clock starts when the object is made, so it should be created just before the drain it is
  // used for.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

CommState LineOf(uint32_t baud, uint8_t byteSize, uint8_t parity, uint8_t stopBits) {
  CommState line;
  line.BaudRate = baud;
  line.ByteSize = byteSize;
  line.Parity = parity;
  line.StopBits = stopBits;
  return line;
}

// 1499 bytes in 8N1 are 14990 bits, 1561.5 ms at 9600 baud, rounded up to 1562, plus 100. With
// parity and two stop bits a character takes 12 bits, which gives 1874. The cap covers the sum:
// 2765 bytes give 2981 ms and stay below it, while 2785 give 2902 + 100 = 3002 and are cut to
// 3000. A rate of 0 allows no division and gets the cap too.
TEST(DrainTime, IsTheLineTimeOfWhatIsQueuedPlusATenthCappedAtThreeSeconds) {
  struct Case {
    size_t queued;
    CommState line;
    long ms;
  } cases[] = {
      {1499, LineOf(9600, 8, NOPARITY, ONESTOPBIT), 1562 + 100},  // 14990 bits
      {1499, LineOf(9600, 8, EVENPARITY, TWOSTOPBITS), 1874 + 100},
      {11, LineOf(115200, 7, ODDPARITY, ONESTOPBIT), 1 + 100},
      {1, LineOf(300, 5, NOPARITY, ONESTOPBIT), 24 + 100},
      {0, LineOf(9600, 8, NOPARITY, ONESTOPBIT), 100},
      {2765, LineOf(9600, 8, NOPARITY, ONESTOPBIT), 2881 + 100},
      {2785, LineOf(9600, 8, NOPARITY, ONESTOPBIT), 3000},
      {65535, LineOf(115200, 8, NOPARITY, ONESTOPBIT), 3000},
      {SIZE_MAX / 1000000, LineOf(4000000, 8, NOPARITY, ONESTOPBIT), 3000},
      {11, LineOf(0, 8, NOPARITY, ONESTOPBIT), 3000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DrainTime(c.queued, c.line).count(), c.ms) << c.queued << " bytes at " << c.line.BaudRate;
}

struct DrainCase {
  const char* name;
  size_t queued;
  uint8_t parity, stopBits;
  bool stopped;
};

class DrainOutputOnClose : public ::testing::TestWithParam<DrainCase> {};

// What closing a 9600-baud line right after a write lets through, and how long it takes.
TEST_P(DrainOutputOnClose, LetsTheQueueOutThenDropsOnlyWhatIsLeft) {
  const DrainCase& c = GetParam();
  const CommState line = LineOf(9600, 8, c.parity, c.stopBits);
  // A character has one start bit, eight data bits, a parity bit if there is one, and one or two
  // stop bits: 10 for 8N1 and 12 for 8E2.
  const unsigned bits = 1 + 8 + (c.parity != NOPARITY) + (c.stopBits == TWOSTOPBITS ? 2 : 1);
  PacedOutput out(c.queued, 9600, bits, c.stopped);
  const auto limit = DrainTime(c.queued, line);
  auto start = std::chrono::steady_clock::now();
  DrainOutput(out, line);
  auto took = std::chrono::steady_clock::now() - start;
  // A stopped line must use up the whole limit, 1662 ms for 1499 bytes, and then lose everything
  // in a single flush. A moving one needs about 1561 ms for the same bytes, so it empties within
  // that limit and is not flushed.
  if (c.stopped) {
    EXPECT_EQ(out.Dropped, c.queued);
    EXPECT_EQ(out.Flushes, 1);
    EXPECT_GE(took, limit) << "it gave up before the line time";
  } else {
    EXPECT_EQ(out.Sent(), c.queued) << "bytes that went out on the line";
    EXPECT_EQ(out.Dropped, 0u);
    EXPECT_EQ(out.Flushes, 0) << "nothing was left to drop";
  }
  // Generous beyond the limit: only a busy machine makes the last sleep run long.
  EXPECT_LT(took, limit + 1500ms) << "closing held the caller";
}

// The packet case has 11 bytes, about 11.5 ms on the line against a limit of 112 ms. 100000 bytes
// would need over 100 seconds, so on a stopped line that case shows the close giving up at the
// three-second cap.
INSTANTIATE_TEST_SUITE_P(
    Lines, DrainOutputOnClose,
    ::testing::Values(DrainCase{"transfer8N1", 1499, NOPARITY, ONESTOPBIT, false},
                      DrainCase{"transfer8E2", 1499, EVENPARITY, TWOSTOPBITS, false},
                      DrainCase{"packet", 11, NOPARITY, ONESTOPBIT, false},
                      DrainCase{"stoppedLine", 1499, NOPARITY, ONESTOPBIT, true},
                      DrainCase{"stoppedLineBeyondTheCap", 100000, NOPARITY, ONESTOPBIT, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
