// Stored values, read from a real INI file, against what the window's controls would
// send for them: the packets and the line, out-of-range values included.
#include "settings/ControlRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/Configunit.h"
#include "tests/support/TestFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

// BuildCommand fills a vector that starts out empty, so a comparison with the result covers the
// whole packet: its length as well as its bytes.
Bytes Packet(CommandCode code, const CommandInputs& in) {
  Bytes packet;
  BuildCommand(code, in, packet);
  return packet;
}

// GoogleTest builds a new fixture, and so a new directory, for each TEST_F. The cases inside one
// test share that directory and go through Store one after another.
class ControlRulesTest : public ::testing::Test {
 protected:
  // A store over an INI file holding the given text.
  TConfig& Store(const std::string& ini) {
    // The text has to be on disk before the store is built over the path. The assignment below
    // then destroys the store of the previous call, so a returned reference holds only until Store
    // is called again.
    WriteFile(path, ini);
    config = std::make_unique<TConfig>(path);
    return *config;
  }

  // The order of these members matters: path is initialised from dir, and config, declared last,
  // is destroyed first, while the directory object still exists.
  TempDir dir;
  std::string path = dir / "wavebrook.INI";
  std::unique_ptr<TConfig> config;
};

struct PacketCase {
  const char* what;
  const char* ini;
  CommandCode code;
  Bytes expected;
};

// Multi-byte counts go out low byte first: MaxSamples=5000 is held to 3000, 0x0BB8, and sent as
// 0xB8, 0x0B, 0x00. The channel is sent counted from zero, so 3 becomes 0x02, and 99 is held to
// the sixteenth, 0x0F.
TEST_F(ControlRulesTest, StoredValuesGiveThePacketsTheControlsSend) {
  // In the SPI setup packets the phase byte comes before the polarity byte, unlike the keys in the
  // text: with phase 0 and polarity -4 they are 0x00, 0x01. A count of 3000 is held to 1499,
  // 0x05DB. In the transfer case $41 becomes the byte 0x41 and $$ a single dollar sign; the text
  // makes five bytes, and a zero fills it up to the count of 6.
  const PacketCase cases[] = {
      {"in range",
       "[AnalyzerSettings]\nTriggerChannel=3\nTrigger=1\nTriggerRepeat=0\nTimer=10\nMaxSamples=100\n",
       CommandCode::SetAll, {0xAA, 0xFF, 0x61, 0xFF, 0x01, 0x02, 0x01, 0x00, 0x64, 0x00, 0x00}},
      {"channel 0, trigger 5, repeat 2, timer 0, samples 0 are held to the controls' ends",
       "[AnalyzerSettings]\nTriggerChannel=0\nTrigger=5\nTriggerRepeat=2\nTimer=0\nMaxSamples=0\n",
       CommandCode::SetTrigger, {0xAA, 0x01, 0xB1, 0xFF, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00}},
      {"channel 99, falling, timer 9999, samples 5000",
       "[AnalyzerSettings]\nTriggerChannel=99\nTrigger=0\nTriggerRepeat=1\nTimer=9999\nMaxSamples=5000\n",
       CommandCode::SetAll, {0xAA, 0xFF, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x01, 0xB8, 0x0B, 0x00}},
      {"a trigger of -1 is none",
       "[AnalyzerSettings]\nTrigger=-1\nTriggerRepeat=0\nTimer=1100\nMaxSamples=3000\n",
       CommandCode::SetAll, {0xAA, 0xFF, 0x58, 0x9E, 0x03, 0x00, 0x02, 0x00, 0xB8, 0x0B, 0x00}},
      {"SPI items past the last select the last; a clock rate of 9 selects nothing",
       "[SPILoggerSettings]\nSPIPeripheryMode=5\nSPIClockPolarity=1\nSPIClockPhase=7\nSPIBitMode=0\n"
       "SPIClockRate=9\nSPIBytesCount=3000\n",
       CommandCode::SpiSetup, {0xAA, 0x04, 0x01, 0x01, 0x01, 0x00, 0xFF, 0x00, 0xDB, 0x05, 0x00}},
      {"SPI items below 0 select none, sent as the second item; count 0 is 1",
       "[SPILoggerSettings]\nSPIPeripheryMode=-1\nSPIClockPolarity=-4\nSPIClockPhase=0\nSPIBitMode=-1\n"
       "SPIClockRate=-1\nSPIBytesCount=0\n",
       CommandCode::SpiSetup, {0xAA, 0x04, 0x01, 0x00, 0x01, 0x01, 0xFF, 0x00, 0x01, 0x00, 0x00}},
      {"clock-rate item 7 is 64(D)",
       "[SPILoggerSettings]\nSPIClockRate=7\nSPIBytesCount=16\n",
       CommandCode::SpiSetup, {0xAA, 0x04, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x10, 0x00, 0x00}},
      {"the transfer text's lines are joined by CR LF",
       "[SPILoggerSettings]\nSPIBytesCount=6\nTxString=$41\nTxString2=B$$\n",
       CommandCode::SpiTransfer, {0xAA, 0x05, 0x41, 0x0D, 0x0A, 0x42, 0x24, 0x00}},
  };
  for (const PacketCase& c : cases) {
    SCOPED_TRACE(c.what);
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing case, each
    // under its trace.
    EXPECT_EQ(Packet(c.code, ControlRules::InputsFromStored(Store(c.ini))), c.expected);
  }
}

struct LineCase {
  const char* ini;
  LineSettings expected;
};

// The stored numbers for rate, parity and stop bits are item positions, not Win32 constants:
// ParityNum=0 is the first item and gives EVENPARITY, whose own value is 2. ByteSize is the number
// of bits itself, held to 5 through 8, so 12 gives 8 and 0 gives 5.
TEST_F(ControlRulesTest, StoredPortValuesGiveTheLineTheDialogApplies) {
  const LineCase cases[] = {
      {"", {9600, 8, NOPARITY, ONESTOPBIT}},
      {"[CommSettings]\nBaudRateNum=7\nByteSize=7\nParityNum=0\nStopBitNum=2\n", {128000, 7, EVENPARITY, TWOSTOPBITS}},
      {"[CommSettings]\nBaudRateNum=0\nByteSize=5\nParityNum=1\nStopBitNum=1\n", {1200, 5, MARKPARITY, ONE5STOPBITS}},
      // What selects nothing keeps what the line had; past the last radio item is the last.
      {"[CommSettings]\nBaudRateNum=8\nByteSize=12\nParityNum=9\nStopBitNum=-1\n", {19200, 8, ODDPARITY, ONESTOPBIT}},
      {"[CommSettings]\nBaudRateNum=-1\nByteSize=0\nParityNum=-1\nStopBitNum=3\n", {19200, 5, NOPARITY, TWOSTOPBITS}},
      // The port takes 5 to 8 data bits: the dialog's 1 to 4 run the line at 5.
      {"[CommSettings]\nByteSize=2\n", {9600, 5, NOPARITY, ONESTOPBIT}},
      {"[CommSettings]\nByteSize=6\n", {9600, 6, NOPARITY, ONESTOPBIT}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.ini);
    const LineSettings line = ControlRules::LineFromStored(Store(c.ini));
    EXPECT_EQ(line.LineBaudRate, c.expected.LineBaudRate);
    EXPECT_EQ(line.LineByteSize, c.expected.LineByteSize);
    EXPECT_EQ(line.LineParity, c.expected.LineParity);
    EXPECT_EQ(line.LineStopBits, c.expected.LineStopBits);
  }
}

// The second argument supplies the line to fall back on. Its values differ from the 19200, 8, no
// parity and one stop bit that the one-argument call falls back on, so a mix-up of the two would
// show.
TEST_F(ControlRulesTest, AnIndexThatSelectsNothingKeepsThePreviousLine) {
  const LineSettings previous{57600, 7, EVENPARITY, TWOSTOPBITS};
  const LineSettings line = ControlRules::LineFromStored(
      Store("[CommSettings]\nBaudRateNum=40\nByteSize=3\nParityNum=-2\nStopBitNum=-2\n"), previous);
  EXPECT_EQ(line.LineBaudRate, 57600u);
  // The byte size has no such fallback: 3 is raised to 5, and the previous 7 is not used.
  EXPECT_EQ(line.LineByteSize, 5);
  EXPECT_EQ(line.LineParity, EVENPARITY);
  EXPECT_EQ(line.LineStopBits, TWOSTOPBITS);
}

TEST(ControlRules, TheMemoGivesEveryLineBreakBackAsCrLf) {
  // A CR directly followed by LF is one break, while LF then CR is two, so "\r\r\n" also gives
  // two. The last row shows that bytes above 0x7F, a control byte and a dollar sign pass through
  // unchanged.
  const struct {
    std::string stored, expected;
  } cases[] = {
      {"", ""},
      {"A\r\nB", "A\r\nB"},
      {"A\rB\nC", "A\r\nB\r\nC"},
      {"\n\r", "\r\n\r\n"},
      {"\r\r\n", "\r\n\r\n"},
      {std::string("\xE9\xA0\x01$", 4), std::string("\xE9\xA0\x01$", 4)},
  };
  for (const auto& c : cases) EXPECT_EQ(ControlRules::MemoText(c.stored), c.expected) << c.stored;
}

}  // namespace
