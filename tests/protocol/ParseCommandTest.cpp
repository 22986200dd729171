/*
 * Sends settings through BuildCommand and back through ParseCommand, and checks that the fields
 * return as given or in the form a packet can carry. Round trips alone would pass if builder and
 * parser shared one mistake, so packets typed byte by byte pin the layout separately. Acquisition
 * and SPI setup packets have 11 bytes, the start byte 0xAA and the code first; a transfer is those
 * two bytes and its payload. What is no packet parses to an empty optional.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "protocol/Commprotocollunit.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::optional<ParsedCommand> Parse(const Bytes& packet) { return ParseCommand(packet.data(), packet.size()); }

constexpr CommandCode AcquisitionCodes[] = {CommandCode::SetTrigger, CommandCode::SetTimer, CommandCode::SetSamples,
                                            CommandCode::SetAll};

// Every field of an acquisition packet comes back as the builder took it, whichever of the
// four codes carries it: the trigger classes, the sample counts at the byte boundaries and
// every sample-time code the track bar holds.
TEST(ParseCommand, AcquisitionRoundTrip) {
  const int channels[] = {1, 2, 9, 16};
  const TriggerEdge edges[] = {TriggerEdge::Falling, TriggerEdge::Rising, TriggerEdge::None};
  // The count travels low byte first: 255 is FF 00, 256 is 00 01 and 3000 is B8 0B, so a lost or
  // swapped high byte shows at 256 and 3000.
  const int counts[] = {1, 100, 255, 256, 3000};
  for (CommandCode code : AcquisitionCodes)
    for (int channel : channels)
      for (TriggerEdge edge : edges)
        for (bool repeat : {false, true})
          for (int count : counts) {
            SCOPED_TRACE(testing::Message() << int(code) << " ch" << channel << " edge" << int(edge) << " repeat"
                                            << repeat << " n" << count);
            CommandInputs in;
            in.TriggerChannel = channel;
            in.Edge = edge;
            in.Repeat = repeat;
            in.SampleCount = count;
            in.SampleTimeCode = 1263;
            Bytes packet;
            BuildCommand(code, in, packet);
            const std::optional<ParsedCommand> back = Parse(packet);
            ASSERT_TRUE(back);
            EXPECT_EQ(back->Code, code);
            EXPECT_EQ(back->TriggerChannel, channel);
            EXPECT_EQ(back->Edge, edge);
            EXPECT_EQ(back->Repeat, repeat);
            EXPECT_EQ(back->SampleCount, count);
          }

  for (int timeCode = MinSampleTimeCode; timeCode <= MaxSampleTimeCode; ++timeCode) {
    SCOPED_TRACE(timeCode);
    CommandInputs in;
    in.SampleTimeCode = timeCode;
    Bytes packet;
    BuildCommand(CommandCode::SetAll, in, packet);
    const std::optional<ParsedCommand> back = Parse(packet);
    ASSERT_TRUE(back);
    const std::optional<TimerSetting> sent = ComputeTimerSetting(timeCode);
    // Both sides must agree on whether a timer exists before either is dereferenced. Ten seconds,
    // code 2010, has none: even with the prescaler of 1024 it would take 156250 counts, and the
    // counter holds 65536.
    ASSERT_EQ(back->Timer.has_value(), sent.has_value());
    if (!sent) {
      EXPECT_EQ(back->PeriodFs(), 0u);
      continue;
    }
    EXPECT_EQ(back->Timer->Reload, sent->Reload);
    EXPECT_EQ(back->Timer->PrescalerCode, sent->PrescalerCode);
    EXPECT_EQ(back->PeriodFs(), TimerPeriodFs(sent->Reload, sent->PrescalerCode));
  }
}

// Why the parsed fields hold no sample-time code: two codes make one packet.
TEST(ParseCommand, ZeroMillisecondsAndZeroSecondsSendTheSameBytes) {
  CommandInputs ms, s;
  ms.SampleTimeCode = 1000;
  s.SampleTimeCode = 2000;
  Bytes a, b;
  BuildCommand(CommandCode::SetTimer, ms, a);
  BuildCommand(CommandCode::SetTimer, s, b);
  EXPECT_EQ(a, b);
  // Zero time does not parse as a zero period: it reads as the full 65536 ticks, 4.096 ms at 62.5
  // ns a tick.
  EXPECT_EQ(Parse(a)->PeriodFs(), 65536 * TimerTickFs);
}

TEST(ParseCommand, SpiRoundTrip) {
  // The first six columns are the builder's inputs, the sent ones what must come back. An index of
  // -1 does not survive: the four two-way groups send 1 for it and the rate sends 0xFF.
  struct Row {
    int mode, phase, polarity, order, rate, count;
    int sentMode, sentPhase, sentPolarity, sentOrder, sentRate;  // a group sends 0 or 1
  };
  const Row rows[] = {
      {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
      {1, 1, 1, 1, 7, 1499, 1, 1, 1, 1, 7},
      {1, 0, 1, 0, 4, 256, 1, 0, 1, 0, 4},
      {-1, -1, -1, -1, -1, 255, 1, 1, 1, 1, 0xFF},  // nothing selected
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.count);
    CommandInputs in;
    in.SpiModeIndex = r.mode;
    in.SpiClockPhaseIndex = r.phase;
    in.SpiClockPolarityIndex = r.polarity;
    in.SpiBitOrderIndex = r.order;
    in.SpiClockRateIndex = r.rate;
    in.SpiByteCount = r.count;
    Bytes packet;
    BuildCommand(CommandCode::SpiSetup, in, packet);
    const std::optional<ParsedCommand> back = Parse(packet);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Code, CommandCode::SpiSetup);
    EXPECT_EQ(back->SpiMode, r.sentMode);
    EXPECT_EQ(back->SpiClockPhase, r.sentPhase);
    EXPECT_EQ(back->SpiClockPolarity, r.sentPolarity);
    EXPECT_EQ(back->SpiBitOrder, r.sentOrder);
    EXPECT_EQ(back->SpiClockRate, r.sentRate);
    EXPECT_EQ(back->SpiByteCount, r.count);
  }

  // The byte count, not the text, sets the payload's length: "AB" with 4 is padded with zeros,
  // 1600 characters are cut to 1499 and a count of 0 sends no payload. In the second row "$$"
  // gives 0x24, "A" gives 0x41, "$41" gives 0x41, and "42" stays two characters, 0x34 and 0x32.
  const struct {
    int count;
    std::string text;
    Bytes payload;
  } transfers[] = {
      {4, "AB", {0x41, 0x42, 0x00, 0x00}},
      {5, "$$A$4142", {0x24, 0x41, 0x41, 0x34, 0x32}},
      {1499, std::string(1600, 'x'), Bytes(1499, 'x')},
      {0, "AB", {}},
  };
  for (const auto& t : transfers) {
    SCOPED_TRACE(t.count);
    CommandInputs in;
    in.SpiByteCount = t.count;
    in.TransferText = t.text;
    Bytes packet;
    BuildCommand(CommandCode::SpiTransfer, in, packet);
    const std::optional<ParsedCommand> back = Parse(packet);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Code, CommandCode::SpiTransfer);
    EXPECT_EQ(back->Payload, t.payload);
  }
}

// Packets written out by hand, as the device would get them.
TEST(ParseCommand, HandWrittenPackets) {
  {
    // Bytes 2 and 3 are the reload, low byte first: 61 FF is 0xFF61, or 65377, and from there to
    // 65536 it takes 159 ticks at prescaler 1. Byte 5 is the channel less one, byte 6 the edge,
    // byte 7 the repeat flag, bytes 8 and 9 the count, 64 00 for 100.
    const auto p = Parse({0xAA, 0xFF, 0x61, 0xFF, 0x01, 0x00, 0x01, 0x00, 0x64, 0x00, 0x00});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Code, CommandCode::SetAll);
    ASSERT_TRUE(p->Timer);
    EXPECT_EQ(p->Timer->Reload, 0xFF61);
    EXPECT_EQ(p->Timer->PrescalerCode, 1);
    EXPECT_EQ(p->PeriodFs(), 159 * TimerTickFs);  // 9.9375 us
    EXPECT_EQ(p->TriggerChannel, 1);
    EXPECT_EQ(p->Edge, TriggerEdge::Rising);
    EXPECT_FALSE(p->Repeat);
    EXPECT_EQ(p->SampleCount, 100);
  }
  {
    // 10 s: no prescaler fits, bytes 2 to 4 stay zero.
    const auto p = Parse({0xAA, 0x02, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x01, 0xB8, 0x0B, 0x00});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Code, CommandCode::SetTimer);
    EXPECT_FALSE(p->Timer);
    EXPECT_EQ(p->PeriodFs(), 0u);
    EXPECT_EQ(p->TriggerChannel, 16);
    EXPECT_EQ(p->Edge, TriggerEdge::Falling);
    EXPECT_TRUE(p->Repeat);
    EXPECT_EQ(p->SampleCount, 3000);
  }
  {
    // 4 s: the slowest timer there is.
    const auto p = Parse({0xAA, 0x03, 0xDC, 0x0B, 0x05, 0x07, 0x02, 0x00, 0x01, 0x00, 0x00});
    // DC 0B is 0x0BDC, or 3036, which leaves 65536 - 3036 = 62500 counts; code 5 divides by 1024,
    // and the 64,000,000 ticks make 4 s.
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Code, CommandCode::SetSamples);
    EXPECT_EQ(p->PeriodFs(), 62500ull * 1024 * TimerTickFs);
    EXPECT_EQ(p->TriggerChannel, 8);
    EXPECT_EQ(p->Edge, TriggerEdge::None);
    EXPECT_EQ(p->SampleCount, 1);
  }
  {
    // Bytes no builder writes: a prescaler code past the table, an edge and a repeat
    // byte of none of their values.
    const auto p = Parse({0xAA, 0x01, 0x34, 0x12, 0x06, 0x00, 0x03, 0x02, 0x00, 0x00, 0x00});
    // Odd field values do not reject a packet, they fall back. Prescaler code 6 drops the timer
    // although the reload is 0x1234, edge 3 reads as None and repeat 2 as false.
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->Timer);
    EXPECT_EQ(p->Edge, TriggerEdge::None);
    EXPECT_FALSE(p->Repeat);
    EXPECT_EQ(p->SampleCount, 0);
  }
  {
    // SPI setup has the same length but gives bytes 2 to 6 to the four groups and the rate; the
    // count stays in bytes 8 and 9, where DB 05 is 1499.
    const auto p = Parse({0xAA, 0x04, 0x01, 0x01, 0x01, 0x01, 0x07, 0x00, 0xDB, 0x05, 0x00});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Code, CommandCode::SpiSetup);
    EXPECT_EQ(p->SpiMode, 1);
    EXPECT_EQ(p->SpiClockPhase, 1);
    EXPECT_EQ(p->SpiClockPolarity, 1);
    EXPECT_EQ(p->SpiBitOrder, 1);
    EXPECT_EQ(p->SpiClockRate, 7);
    EXPECT_EQ(p->SpiByteCount, 1499);
  }
  {
    // The payload is taken raw from byte 2 to the end: 0x24 is a plain byte here, as the "$"
    // notation is resolved when the packet is built.
    const auto p = Parse({0xAA, 0x05, 0x24, 0x41, 0x0D, 0x0A});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Code, CommandCode::SpiTransfer);
    EXPECT_EQ(p->Payload, (Bytes{0x24, 0x41, 0x0D, 0x0A}));
  }
}

TEST(ParseCommand, WhatIsNoPacket) {
  const Bytes all = {0xAA, 0xFF, 0x61, 0xFF, 0x01, 0x00, 0x01, 0x00, 0x64, 0x00, 0x00};
  Bytes longer = all;
  longer.push_back(0);
  Bytes noStart = all;
  noStart[0] = 0x55;
  Bytes unknown = all;
  unknown[1] = 0x06;
  Bytes zero = all;
  zero[1] = 0x00;
  // 1502 bytes are the two header bytes and 1500 of payload, one more than a transfer may carry.
  Bytes tooLong(1502, 0x41);
  tooLong[0] = 0xAA;
  tooLong[1] = 0x05;
  const struct {
    const char* name;
    Bytes packet;
  } rows[] = {
      {"empty", {}},
      {"start byte only", {0xAA}},
      {"cut short", Bytes(all.begin(), all.end() - 1)},
      {"a byte too many", longer},
      {"no start byte", noStart},
      {"unknown code 6", unknown},
      {"code 0", zero},
      {"SPI setup cut short", {0xAA, 0x04, 0x00}},
      {"a transfer of 1500 bytes", tooLong},
  };
  for (const auto& r : rows) EXPECT_FALSE(Parse(r.packet)) << r.name;
  EXPECT_FALSE(ParseCommand(nullptr, 11));
  EXPECT_TRUE(Parse(Bytes(tooLong.begin(), tooLong.end() - 1))) << "1499 bytes is the most";
}

// The code alone says which fields of the one layout the device applies.
TEST(ParseCommand, WhatEachCodeApplies) {
  // ParseCommand fills the acquisition fields whatever the code, as the SetTimer packet above
  // shows with its channel 16, so a caller has to ask these predicates before using one.
  struct Row {
    CommandCode code;
    bool acquisition, timer, trigger, samples;
  };
  const Row rows[] = {
      {CommandCode::SetTrigger, true, false, true, false}, {CommandCode::SetTimer, true, true, false, false},
      {CommandCode::SetSamples, true, false, false, true}, {CommandCode::SetAll, true, true, true, true},
      {CommandCode::SpiSetup, false, false, false, false}, {CommandCode::SpiTransfer, false, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.code));
    EXPECT_EQ(IsAcquisition(r.code), r.acquisition);
    EXPECT_EQ(AppliesTimer(r.code), r.timer);
    EXPECT_EQ(AppliesTrigger(r.code), r.trigger);
    EXPECT_EQ(AppliesSampleCount(r.code), r.samples);
  }
}

}  // namespace
