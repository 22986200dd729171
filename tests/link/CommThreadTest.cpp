// The link on a pseudo-terminal: its start line, opening and what opening refuses.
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

// Runs TCommunication on a pseudo-terminal whose other end plays the device, and on a fake port
// whose calls can be made to fail. A test builds the link, opens it, and then compares the
// settings and bytes at the other end, or the status lines, frames and error boxes collected by
// the Owner. Lines and frames reach the owner some time later, so tests wait with RunUntil or
// WaitFrames before reading them. A refused open has to leave the link closed and the port free
// for the next open.
TEST_F(LinkOnPty, FirstStatusLineNamesTheReaderThread) {
  Create();
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return !owner.Lines.empty(); }));
  std::smatch m;
  // regex_match accepts the whole line or nothing, so the log text has to stay exactly this,
  // "startet" included, with the id as eight upper-case hex digits.
  ASSERT_TRUE(std::regex_match(owner.Lines[0], m, std::regex("Communication Thread startet\\. Thread Id: 0x([0-9A-F]{8})")))
      << owner.Lines[0];
  // Reads the hex digits back as a number: the logged id must be the one GetThreadID returns, and
  // not that of the thread running the test.
  EXPECT_EQ(std::stoul(m[1].str(), nullptr, 16), link->GetThreadID());
  EXPECT_NE(link->GetThreadID(), static_cast<uint32_t>(::gettid()));
  EXPECT_FALSE(owner.OffThread);
}


// A line setting to open with, and the bits the device's end of the pty must show afterwards.
struct LineCase {
  const char* name;
  LineSettings line;
  tcflag_t parityBits;  // PARODD and CMSPAR; a pty keeps them (it clears PARENB)
  bool twoStopBits;
};

// LinkOnPty is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class OpenAppliesSettings : public LinkOnPty, public ::testing::WithParamInterface<LineCase> {};

// Follows a setting through two stages: the CommState the link hands to the port, and the termios2
// the pty then runs. In the "mark" row, MARKPARITY must arrive unchanged in the first and appear
// as PARODD | CMSPAR in the second.
TEST_P(OpenAppliesSettings, TheOtherEndSeesThem) {
  const LineCase& c = GetParam();
  auto counting = std::make_unique<CountingPort>();
  // Taken before the move below, after which the link owns the port. The pointer is good only as
  // long as the link keeps that port.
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
  // BOTHER makes the driver take the speed as a plain number from c_ospeed and c_ispeed. That is
  // how 36600 and 128000, which have no speed constant of their own, can run exactly; a rate
  // rounded to a neighbour would fail the two checks above.
  EXPECT_EQ(tio.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER));
  // Even parity and no parity both give 0 here, so only asked.Parity above tells those rows apart.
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

// The lambda makes the row's name the end of the test's name, so names must be unique and fit for
// an identifier.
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

// Inwards the values travel as the payload of one SpiData frame, which the link has to unpack;
// outwards WriteData sends them with nothing put round them. A port that is not raw would fail
// here, for example by turning CR into LF or by taking XOFF as a command to stop.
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

// There is no ClosePort between the two opens, so the second one must not be refused because of
// the link's own hold on the port.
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
  // Each entry spoils one value of an otherwise valid line: the stop bits, the byte size (9 and 4
  // lie just outside 5 to 8), the parity or the speed.
  for (LineSettings line : {Line(9600, 8, NOPARITY, ONE5STOPBITS), Line(9600, 9), Line(9600, 4), Line(9600, 8, 4),
                            Line(9600, 8, NOPARITY, 3), Line(0)}) {
    // Emptied each round, so that the count of one below means one box for this attempt.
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

// The box text is the same for all the refused settings above, so the detail is the only place
// where the user learns which value was at fault.
TEST_F(LinkOnPty, OneAndAHalfStopBitsAreNamedInTheDetail) {
  Create();
  EXPECT_FALSE(link->OpenPort(0, Line(9600, 8, NOPARITY, ONE5STOPBITS)));
  ASSERT_EQ(owner.Boxes.size(), 1u);
  EXPECT_NE(owner.Boxes[0].Detail.find("1.5 stop bits"), std::string::npos) << owner.Boxes[0].Detail;
}

TEST_F(LinkOnPty, SecondOpenOfTheSamePortFails) {
  // Another program holds the port (root ignores TIOCEXCL, so this is the lock's work).
  auto other = MakePosixSerialPort();
  // Both holders live in this one process, so the lock must also work between two port objects of
  // the same process. A lock that belongs to the process as a whole would let the second one in.
  ASSERT_TRUE(other->Open(pty.Slave).Ok());
  Create();
  EXPECT_FALSE(link->OpenPort(0, Line()));
  EXPECT_FALSE(link->IsPortOpen());
  ASSERT_EQ(owner.Boxes.size(), 1u);
  EXPECT_EQ(owner.Boxes[0].Caption, "Eror");
  EXPECT_EQ(owner.Boxes[0].Text, "Error Opening Com Port");
  EXPECT_NE(owner.Boxes[0].Detail.find("COM1 (" + pty.Slave + ")"), std::string::npos) << owner.Boxes[0].Detail;
  // The link can open the port below only once this holder has let go.
  other->Close();

  // And the other way round: while the link holds it, nobody else opens it.
  Open();
  auto third = MakePosixSerialPort();
  SerialStatus s = third->Open(pty.Slave);
  EXPECT_FALSE(s.Ok());
  EXPECT_FALSE(s.Reason.empty());
  EXPECT_FALSE(third->IsOpen());
}

// Here ports replaces the whole "Ports" section, and index counts from 0 while the message counts
// from 1: index 11 is reported as COM12.
struct MissingCase {
  const char* name;
  std::map<std::string, std::string> ports;
  int index;
  const char* detailHas;
};

TEST_F(LinkOnPty, APortThatDoesNotExist) {
  char dir[] = "/tmp/wb-link-XXXXXX";
  // A fresh directory makes sure that "gone" does not exist and that the plain file is the test's
  // own.
  ASSERT_NE(::mkdtemp(dir), nullptr);
  std::string plainFile = std::string(dir) + "/not-a-tty";
  ::close(::open(plainFile.c_str(), O_CREAT | O_WRONLY, 0600));

  // The extreme rows check the step from index to COM number. INT32_MAX + 1 must be shown as
  // 2147483648, which does not fit in 32 signed bits. A wrapped sum would give COM-2147483648, and
  // that row names the pty under just this name, so a wrong lookup would find a port that opens.
  // INT32_MIN + 1 is -2147483647 and fits.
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
    // Changed after Create, so the link has to look the port's name up at each open and not once
    // when it is built.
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
  // With COM3 as the only entry, index 2 reaches the pty only if it is turned into COM3.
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
  // The two unnamed strings are not compared. One call must arrive here and none at the owner's
  // own box function.
  link->OpenPort(0, Line(), [&](const std::string& caption, const std::string& text, const std::string&,
                                const std::string&) {
    dialogBoxes.push_back(caption + "|" + text);
  });
  EXPECT_TRUE(owner.Boxes.empty());
  EXPECT_EQ(dialogBoxes, std::vector<std::string>{"Eror|Error Opening Com Port"});
}


// One call of the port that is made to fail, and the box text that must name that step.
struct FailingCallCase {
  const char* call;
  // A pointer to a member, so that one test body can set a different result of the fake for each
  // row.
  SerialStatus FakeSerialPort::*result;
  const char* text;
};

// Uses the fake port and no pty, because these calls have to fail on demand after the port itself
// has opened.
class OpenFailsAtACall : public ::testing::TestWithParam<FailingCallCase> {};

TEST_P(OpenFailsAtACall, BoxWhileHeldThenReleased) {
  const FailingCallCase& c = GetParam();
  Owner owner;
  owner.Ports["COM1"] = "/dev/fake";
  auto fake = std::make_unique<FakeSerialPort>();
  FakeSerialPort* port = fake.get();
  // The dot binds tighter than ->*, so this sets the member of the fake that the row chose; the
  // other results stay as they were.
  port->*c.result = SerialStatus{SerialResult::Failed, "Invalid argument"};
  TCommunication link(false, owner.Make(std::move(fake)));
  // Set after the link is built, because it refers to it. It is true only in the state between:
  // the port already open, the link not yet reporting itself open.
  owner.BoxProbe = [&] { return port->IsOpen() && !link.IsPortOpen(); };

  EXPECT_FALSE(link.OpenPort(0, Line()));
  ASSERT_EQ(owner.Boxes.size(), 1u);
  EXPECT_EQ(owner.Boxes[0].Caption, "Eror");
  EXPECT_EQ(owner.Boxes[0].Text, c.text);
  EXPECT_EQ(owner.Boxes[0].Detail, "COM1 (/dev/fake): Invalid argument");
  EXPECT_TRUE(owner.Boxes[0].PortHeldDuringBox) << "the handle is released only after the box";
  EXPECT_FALSE(port->IsOpen());
  // The one close is made by the failed open itself, before anyone calls ClosePort.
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

// A failed second open does not fall back to the connection that worked before. The first open
// succeeds, the second is refused for its 1.5 stop bits, and afterwards the link is closed and the
// port free for another holder.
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

}  // namespace
