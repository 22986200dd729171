/*
 * Checks the bytes of outgoing command packets, the text escape used for SPI transfers and the
 * timer values worked out from a sample time code. Packet tests start from a fully filled set of
 * inputs, override the fields under test and pass the result through one helper that also compares
 * the packet's size with the announced length. The expected bytes are mostly worked by hand, while
 * the sweep over the timer codes recomputes them in double precision. The tests share no mutable
 * state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "protocol/Commprotocollunit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Inputs whose every field is set to something unusual, so a packet that picks up a field
// it should not shows it.
CommandInputs Busy() {
  CommandInputs in;
  in.TriggerChannel = 9;
  in.Edge = TriggerEdge::Falling;
  in.Repeat = true;
  in.SampleCount = 2222;
  in.SampleTimeCode = 1100;
  in.SpiModeIndex = 1;
  in.SpiClockPhaseIndex = 1;
  in.SpiClockPolarityIndex = 1;
  in.SpiBitOrderIndex = 1;
  in.SpiClockRateIndex = 5;
  in.SpiByteCount = 7;
  in.TransferText = "zzzzzzzzzz";
  return in;
}

CommandInputs Acquisition(int channel, TriggerEdge edge, bool repeat, int samples, int timeCode) {
  // The SPI fields and the transfer text keep their odd values from Busy, so an acquisition packet
  // that read one of them would miss its expected bytes.
  CommandInputs in = Busy();
  in.TriggerChannel = channel;
  in.Edge = edge;
  in.Repeat = repeat;
  in.SampleCount = samples;
  in.SampleTimeCode = timeCode;
  return in;
}

CommandInputs Spi(int mode, int phase, int polarity, int order, int rate, int count, std::string text = "") {
  // Here the trigger, sample and time fields keep the values from Busy: a sample count of 2222
  // leaking into an SPI packet would show up as AE 08.
  CommandInputs in = Busy();
  in.SpiModeIndex = mode;
  in.SpiClockPhaseIndex = phase;
  in.SpiClockPolarityIndex = polarity;
  in.SpiBitOrderIndex = order;
  in.SpiClockRateIndex = rate;
  in.SpiByteCount = count;
  in.TransferText = std::move(text);
  return in;
}

Bytes Build(CommandCode code, const CommandInputs& in) {
  Bytes packet;
  BuildCommand(code, in, packet);
  // Ties CommandPacketLength to BuildCommand for each packet that is built through this helper,
  // whatever else the calling test compares.
  EXPECT_EQ(packet.size(), CommandPacketLength(code, in));
  return packet;
}

struct PacketCase {
  const char* name;
  CommandCode code;
  CommandInputs in;
  Bytes expected;
};

TEST(BuildCommand, Vectors) {
  // Acquisition packets hold AA, the code, the timer reload with its low byte first, the prescaler
  // code, the channel less one, the edge, the repeat flag, the sample count with its low byte
  // first and a 0. Channel 16, Falling, repeat and 3000 samples thus end in 0F 00 01 B8 0B 00. SPI
  // setup puts its byte count in the same two places, so 1499 becomes DB 05. With nothing selected
  // (-1) the first four settings are sent as 1 and the clock rate as FF.
  const PacketCase cases[] = {
      {"SetAll", CommandCode::SetAll, Acquisition(1, TriggerEdge::Rising, false, 100, 10),
       {0xAA, 0xFF, 0x61, 0xFF, 0x01, 0x00, 0x01, 0x00, 0x64, 0x00, 0x00}},
      {"SetTrigger no triggering", CommandCode::SetTrigger, Acquisition(1, TriggerEdge::None, false, 100, 10),
       {0xAA, 0x01, 0x61, 0xFF, 0x01, 0x00, 0x02, 0x00, 0x64, 0x00, 0x00}},
      {"SetTimer 10 s fits no prescaler", CommandCode::SetTimer, Acquisition(16, TriggerEdge::Falling, true, 3000, 2010),
       {0xAA, 0x02, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x01, 0xB8, 0x0B, 0x00}},
      {"SetSamples", CommandCode::SetSamples, Acquisition(5, TriggerEdge::Rising, true, 1, 1100),
       {0xAA, 0x03, 0x58, 0x9E, 0x03, 0x04, 0x01, 0x01, 0x01, 0x00, 0x00}},
      {"SpiSetup first items", CommandCode::SpiSetup, Spi(0, 0, 0, 0, 0, 1),
       {0xAA, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}},
      {"SpiSetup second items, 64(D)", CommandCode::SpiSetup, Spi(1, 1, 1, 1, 7, 1499),
       {0xAA, 0x04, 0x01, 0x01, 0x01, 0x01, 0x07, 0x00, 0xDB, 0x05, 0x00}},
      {"SpiSetup nothing selected", CommandCode::SpiSetup, Spi(-1, -1, -1, -1, -1, 2),
       {0xAA, 0x04, 0x01, 0x01, 0x01, 0x01, 0xFF, 0x00, 0x02, 0x00, 0x00}},
      {"SpiTransfer escapes", CommandCode::SpiTransfer, Spi(0, 0, 0, 0, 0, 5, "$$A$4142"),
       {0xAA, 0x05, 0x24, 0x41, 0x41, 0x34, 0x32}},
      {"SpiTransfer short text padded", CommandCode::SpiTransfer, Spi(0, 0, 0, 0, 0, 4, "AB"),
       {0xAA, 0x05, 0x41, 0x42, 0x00, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(Build(c.code, c.in), c.expected) << c.name;
}

TEST(BuildCommand, AcquisitionCodesShareOneLayout) {
  const CommandInputs in = Acquisition(3, TriggerEdge::Rising, false, 300, 1263);
  const Bytes all = Build(CommandCode::SetAll, in);
  for (CommandCode code : {CommandCode::SetTrigger, CommandCode::SetTimer, CommandCode::SetSamples}) {
    Bytes packet = Build(code, in);
    EXPECT_EQ(packet[1], uint8_t(code));
    // The code of SetAll is FF, so once byte 1 is overwritten the two packets have to match in
    // full.
    packet[1] = 0xFF;
    EXPECT_EQ(packet, all);
  }
}

TEST(BuildCommand, ReusedBufferKeepsNothingOfThePreviousPacket) {
  Bytes packet;
  BuildCommand(CommandCode::SpiTransfer, Spi(0, 0, 0, 0, 0, 1499, std::string(1499, 'x')), packet);
  ASSERT_EQ(packet.size(), 1501u);
  // The long packet filled the buffer with 'x'. The two zeros after 0x41 show that padding is
  // written afresh, and the size of 5 shows that the buffer shrinks.
  BuildCommand(CommandCode::SpiTransfer, Spi(0, 0, 0, 0, 0, 3, "A"), packet);
  EXPECT_EQ(packet, (Bytes{0xAA, 0x05, 0x41, 0x00, 0x00}));
  BuildCommand(CommandCode::SetAll, Acquisition(1, TriggerEdge::None, false, 1, 2010), packet);
  EXPECT_EQ(packet, (Bytes{0xAA, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00}));
}

TEST(BuildCommand, TransferLengthFollowsByteCountWithinTheWireLimit) {
  // Two header bytes precede the data, so a count of 1 gives 3 bytes and 1499 gives 1501. A count
  // of 60000 is cut to 1499, and -3 is treated as 0, which leaves the bare header.
  EXPECT_EQ(Build(CommandCode::SpiTransfer, Spi(0, 0, 0, 0, 0, 1)).size(), 3u);
  EXPECT_EQ(Build(CommandCode::SpiTransfer, Spi(0, 0, 0, 0, 0, 1499)).size(), 1501u);
  EXPECT_EQ(Build(CommandCode::SpiTransfer, Spi(0, 0, 0, 0, 0, 60000)).size(), 1501u);
  EXPECT_EQ(Build(CommandCode::SpiTransfer, Spi(0, 0, 0, 0, 0, -3)), (Bytes{0xAA, 0x05}));
}

TEST(BuildCommand, FullTransferOfEscapesRoundTrips) {
  std::string text;
  Bytes expected = {0xAA, 0x05};
  // The limit of 1501 includes the two header bytes already in expected. The line-break case is
  // tested first, so i = 299, which is a multiple of 13 as well, adds a line break and not "$$".
  for (int i = 0; expected.size() < 1501; ++i) {
    const uint8_t value = uint8_t(i * 7);
    char hex[4];
    if (i % 50 == 49) {
      text += "\r\n";  // line breaks are sent as they stand
      expected.insert(expected.end(), {0x0D, 0x0A});
    } else if (i % 13 == 0) {
      text += "$$";
      expected.push_back('$');
    } else {
      // Odd rounds write lower-case digits and even ones upper case: i = 31 has the value 217 and
      // gives "$d9", i = 30 has 210 and gives "$D2". The array has room for the dollar sign, two
      // digits and the closing null.
      std::snprintf(hex, sizeof hex, i % 2 ? "$%02x" : "$%02X", value);
      text += hex;
      expected.push_back(value);
    }
  }
  expected.resize(1501);  // what the text holds beyond 1499 bytes is not sent
  EXPECT_EQ(Build(CommandCode::SpiTransfer, Spi(0, 0, 0, 0, 0, 1499, text)), expected);
}

// ---- TxText escape --------------------------------------------------------------------

TEST(DecodeTxText, Table) {
  struct Row {
    std::string text;
    Bytes expected;  // its size is the byte count
  };
  // An escape is a dollar sign with two hex digits, or a doubled dollar sign for the character
  // itself. Decoding runs from left to right, so "$$$41" is a dollar sign followed by 0x41. Text
  // that is too short is padded with 0, and text beyond the byte count is ignored.
  const Row rows[] = {
      {"AB", {0x41, 0x42, 0x00, 0x00}},
      {"$4", {0x00, 0x00}},  // cut-off escape gives 0, then the text is used up
      {"$", {0x00}},
      {"$G1", {0x01}},       // a non-digit counts as 0
      {"$4$", {0x40}},       // the low digit is taken whatever it is
      {"$aB", {0xAB}},
      {"$ff$FF$0a", {0xFF, 0xFF, 0x0A}},
      {"A\r\nB", {0x41, 0x0D, 0x0A, 0x42}},
      {"ABCDEF", {0x41, 0x42}},
      {"", {0x00, 0x00, 0x00}},
      {"$$", {0x24, 0x00}},
      {"$$$$$", {0x24, 0x24, 0x00}},
      {"$$$41", {0x24, 0x41}},
      {"$0", {0x00}},
      {"\xE9\x80\xFF", {0xE9, 0x80, 0xFF}},  // 8-bit characters stand for themselves
  };
  for (const Row& r : rows) {
    Bytes out(r.expected.size(), 0x5A);  // every byte must be written, 0 included
    DecodeTxText(r.text.data(), r.text.size(), out.data(), out.size());
    EXPECT_EQ(out, r.expected) << '"' << r.text << '"';
  }
}

TEST(DecodeTxText, NeverReadsPastTheGivenLength) {
  const char buffer[] = "$41AB";
  struct Row {
    std::size_t length;
    Bytes expected;
  };
  // With length 2 the digit '1' still follows in memory; reading it would give 0x41 where the
  // cut-off escape must give 0. With length 3 the escape is complete, and the second byte has to
  // be padding, not the 'A' behind it.
  const Row rows[] = {{1, {0x00, 0x00}}, {2, {0x00, 0x00}}, {3, {0x41, 0x00}}, {4, {0x41, 0x41}}};
  for (const Row& r : rows) {
    Bytes out(2, 0x5A);
    DecodeTxText(buffer, r.length, out.data(), out.size());
    EXPECT_EQ(out, r.expected) << "length " << r.length;
  }
  Bytes none(3, 0x5A);
  // A null pointer is accepted together with length 0, and the output is still filled with zeros.
  DecodeTxText(nullptr, 0, none.data(), none.size());
  EXPECT_EQ(none, (Bytes{0, 0, 0}));
}

TEST(DecodeTxText, BytesAWholeTextStandsFor) {
  const struct {
    std::string text;
    std::size_t bytes;
  } rows[] = {
      {"", 0},     {"hello", 5}, {"A\r\nB", 4}, {"$$", 1},  {"$41", 1}, {"A$42$$", 3},
      {"$", 1},    {"$4", 1},    {"$4$", 1},      {"$$$", 2}, {"$$$$$", 3},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(TxTextByteCount(r.text.data(), r.text.size()), r.bytes) << '"' << r.text << '"';
    // One byte more than the text stands for is a 0 byte: the text was used up.
    Bytes out(r.bytes + 1, 0x5A);
    // "A$42$$" stands for 3 bytes, so 4 are asked for and come out as 41 42 24 00. Too low a count
    // would leave a character of the text in the last place.
    DecodeTxText(r.text.data(), r.text.size(), out.data(), out.size());
    EXPECT_EQ(out.back(), 0) << '"' << r.text << '"';
  }
}

TEST(HexDigitValue, EveryCharacter) {
  for (int c = 0; c < 256; ++c) {
    // Characters that are no hex digit keep the 0. The loop runs up to 255, so where char is
    // signed the upper half reaches the function as negative values.
    int expected = 0;
    if (c >= '0' && c <= '9') expected = c - '0';
    if (c >= 'a' && c <= 'f') expected = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') expected = c - 'A' + 10;
    EXPECT_EQ(HexDigitValue(char(c)), expected) << "character " << c;
  }
}

// ---- TimerSetting ---------------------------------------------------------------------

TEST(ComputeTimerSetting, Table) {
  struct Row {
    int code;
    int count;
    Bytes bytes;  // packet bytes 2, 3, 4
  };
  // The count is the sample time in 16 MHz ticks, divided by the first of 1, 8, 64, 256 and 1024
  // that makes it fit 16 bits. Code 1263 is 263 ms or 4208000 ticks: 64 gives 65750, too many, so
  // 256 is used and 16437.5 is cut to 16437. Codes 1000 and 2000 stand for a time of 0.
  const Row rows[] = {
      {5, 79, {0xB1, 0xFF, 0x01}},      {10, 159, {0x61, 0xFF, 0x01}},    {100, 1599, {0xC1, 0xF9, 0x01}},
      {500, 8000, {0xC0, 0xE0, 0x01}},  {1000, 0, {0x00, 0x00, 0x01}},    {1004, 64000, {0x00, 0x06, 0x01}},
      {1005, 9999, {0xF1, 0xD8, 0x02}}, {1033, 8249, {0xC7, 0xDF, 0x03}}, {1100, 25000, {0x58, 0x9E, 0x03}},
      {1262, 65499, {0x25, 0x00, 0x03}}, {1263, 16437, {0xCB, 0xBF, 0x04}}, {2000, 0, {0x00, 0x00, 0x01}},
      {2001, 62500, {0xDC, 0x0B, 0x04}}, {2002, 31250, {0xEE, 0x85, 0x05}}, {2004, 62500, {0xDC, 0x0B, 0x05}},
      // Here the tick's rounding to single precision decides: in double each count is one less.
      {8, 128, {0x80, 0xFF, 0x01}},     {1147, 36750, {0x72, 0x70, 0x03}}, {1294, 18375, {0x39, 0xB8, 0x04}},
  };
  for (const Row& r : rows) {
    const auto setting = ComputeTimerSetting(r.code);
    ASSERT_TRUE(setting.has_value()) << "code " << r.code;
    // The timer counts up from the reload value, which is therefore 65536 less the count: 79 gives
    // 65457, sent as B1 FF. The modulo makes a count of 0 come out as 0 when the reload has
    // wrapped round to 0.
    EXPECT_EQ((65536 - setting->Reload) % 65536, r.count) << "code " << r.code;
    const Bytes packet = Build(CommandCode::SetAll, Acquisition(1, TriggerEdge::Rising, false, 1, r.code));
    EXPECT_EQ(Bytes(packet.begin() + 2, packet.begin() + 5), r.bytes) << "code " << r.code;
  }
  // From 5 s on even the largest divisor is too small: 80000000 / 1024 is 78125. There is no
  // setting then, and the three timer bytes are sent as 0.
  for (int code = 2005; code <= 2010; ++code) {
    EXPECT_FALSE(ComputeTimerSetting(code).has_value()) << "code " << code;
    const Bytes packet = Build(CommandCode::SetTimer, Acquisition(1, TriggerEdge::Rising, false, 1, code));
    EXPECT_EQ(Bytes(packet.begin() + 2, packet.begin() + 5), (Bytes{0, 0, 0})) << "code " << code;
  }
}

int ExpectedPrescalerCode(int code) {
  // Code 2000 is listed here because it means 0 s; the other codes go up in steps as the time
  // grows. The 0 at the end stands for no setting.
  if (code <= 1004 || code == 2000) return 1;
  if (code <= 1032) return 2;
  if (code <= 1262) return 3;
  if (code <= 1999 || code == 2001) return 4;
  if (code <= 2004) return 5;
  return 0;
}

double SampleSeconds(int code) {
  // Codes below 1000 are microseconds, those from 1000 milliseconds and those from 2000 seconds,
  // each counted from the start of its range: 1263 is 0.263 s.
  if (code < 1000) return code * 1e-6;
  if (code < 2000) return (code - 1000) * 1e-3;
  return code - 2000;
}

TEST(ComputeTimerSetting, PrescalerRangesOverAllCodes) {
  const double divisors[] = {1, 8, 64, 256, 1024};
  for (int code = 5; code <= 2010; ++code) {
    const auto setting = ComputeTimerSetting(code);
    const int expected = ExpectedPrescalerCode(code);
    ASSERT_EQ(setting ? setting->PrescalerCode : 0, expected) << "code " << code;
    if (!setting) continue;
    // The count is the exact tick count, truncated, give or take the float rounding.
    const int count = (65536 - setting->Reload) % 65536;
    // Prescaler codes start at 1 and the array at 0, hence the index less one. Code 5 shows why
    // the lower bound allows slightly more than one tick: exactly 80 ticks may come out as 79.
    const double exact = SampleSeconds(code) * 16e6 / divisors[expected - 1];
    EXPECT_LE(count, exact + 0.01) << "code " << code;
    EXPECT_GT(count, exact - 1.01) << "code " << code;
    // And no smaller divisor would have kept the count within the 16-bit timer.
    if (expected > 1) {
      EXPECT_GT(SampleSeconds(code) * 16e6 / divisors[expected - 2], 65534.9) << "code " << code;
    }
  }
}

}  // namespace
