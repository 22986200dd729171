#include <gtest/gtest.h>

#include <cmath>

#include "decoders/UartDecoder.h"
#include "tests/decoders/Waveforms.h"

using decoders::ItemKind;
using decoders::UartParity;
using decoders::UartSettings;

namespace {

constexpr int Rx = 5;
constexpr double Period = 10e-6;  // 100 kHz sampling

UartSettings SettingsFor(const waves::UartFrame& f, uint32_t baud) {
  UartSettings s;
  s.Rx = Rx;
  s.Baud = baud;
  s.DataBits = f.DataBits;
  s.Parity = f.Parity == 0 ? UartParity::None : f.Parity == 1 ? UartParity::Odd : UartParity::Even;
  s.StopBits = f.StopBits;
  s.Inverted = f.Inverted;
  return s;
}

waves::Trace Line(const waves::UartFrame& f, const std::vector<uint32_t>& values, int perBit,
                  int gap) {
  waves::Trace t;
  t.Set(Rx, !f.Inverted);
  t.Hold(7);
  for (uint32_t v : values) {
    waves::UartByte(t, Rx, f, v, perBit);
    t.Hold(gap);
  }
  t.Hold(5);
  return t;
}

}  // namespace

// Every frame format, at a few bit lengths, back to back and with idle gaps.
TEST(UartDecoder, EveryFrameFormat) {
  for (int bits = 5; bits <= 8; ++bits)
    for (int parity = 0; parity <= 2; ++parity)
      for (int stop = 1; stop <= 2; ++stop)
        for (bool inverted : {false, true})
          for (int perBit : {3, 4, 10}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, parity " + std::to_string(parity) +
                         ", stop " + std::to_string(stop) + (inverted ? ", inverted" : "") +
                         ", " + std::to_string(perBit) + " samples per bit");
            waves::UartFrame f;
            f.DataBits = bits;
            f.Parity = parity;
            f.StopBits = stop;
            f.Inverted = inverted;
            const uint32_t mask = (1u << bits) - 1;
            const std::vector<uint32_t> values = {0x41 & mask, 0x00, mask, 0x35 & mask, 0x0A & mask};
            const waves::Trace t = Line(f, values, perBit, perBit % 2);
            const auto baud = static_cast<uint32_t>(1.0 / (perBit * Period) + 0.5);
            const auto r = decoders::DecodeUart(t.Span(Period), SettingsFor(f, baud));
            ASSERT_TRUE(r.Refused.empty()) << r.Refused;
            ASSERT_EQ(r.Items.size(), values.size());
            const int frame = (1 + bits + (parity ? 1 : 0) + stop) * perBit;
            for (size_t k = 0; k < values.size(); ++k) {
              SCOPED_TRACE(k);
              EXPECT_EQ(r.Items[k].Kind, ItemKind::Data);
              EXPECT_EQ(r.Items[k].Value, values[k]);
              EXPECT_EQ(r.Items[k].End - r.Items[k].Start + 1, frame);
            }
          }
}

TEST(UartDecoder, TextsNameTheCharacter) {
  const waves::UartFrame f;
  const waves::Trace t = Line(f, {'A', 0x0A, '~', 0x7F}, 4, 0);
  const auto r = decoders::DecodeUart(t.Span(Period), SettingsFor(f, 25000));
  ASSERT_EQ(r.Items.size(), 4u);
  EXPECT_EQ(r.Items[0].Text, "41 'A'");
  EXPECT_EQ(r.Items[1].Text, "0A");
  EXPECT_EQ(r.Items[2].Text, "7E '~'");
  EXPECT_EQ(r.Items[3].Text, "7F");
}

// A bad stop bit is a framing error, a bad parity bit a parity error, and a frame with both
// says both; the frames around them still decode.
TEST(UartDecoder, FramingAndParityErrors) {
  struct Case {
    const char* Name;
    int Parity;
    int StopBits;
    bool BadParity, BadStop;
    ItemKind Expected;
    const char* Text;
  };
  const Case cases[] = {
      {"odd parity wrong", 1, 1, true, false, ItemKind::ParityError, "Parity error 32 '2'"},
      {"even parity wrong", 2, 1, true, false, ItemKind::ParityError, "Parity error 32 '2'"},
      {"stop bit low", 0, 1, false, true, ItemKind::FramingError, "Framing error 32 '2'"},
      {"second stop bit low", 0, 2, false, true, ItemKind::FramingError, "Framing error 32 '2'"},
      {"both wrong", 2, 1, true, true, ItemKind::ParityAndFramingError, "Parity and framing error 32 '2'"},
      {"both wrong, two stop bits", 1, 2, true, true, ItemKind::ParityAndFramingError,
       "Parity and framing error 32 '2'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    waves::UartFrame good;
    good.Parity = c.Parity;
    good.StopBits = c.StopBits;
    waves::UartFrame bad = good;
    bad.BadParity = c.BadParity;
    bad.BadStop = c.BadStop;
    waves::Trace t;
    t.Set(Rx, true);
    t.Hold(6);
    waves::UartByte(t, Rx, good, 0x31, 5);
    t.Hold(5);
    waves::UartByte(t, Rx, bad, 0x32, 5);
    t.Hold(12);
    waves::UartByte(t, Rx, good, 0x33, 5);
    t.Hold(6);
    const auto r = decoders::DecodeUart(t.Span(Period), SettingsFor(good, 20000));
    ASSERT_EQ(r.Items.size(), 3u);
    EXPECT_EQ(r.Items[0].Kind, ItemKind::Data);
    EXPECT_EQ(r.Items[1].Kind, c.Expected);
    EXPECT_EQ(r.Items[1].Value, 0x32u);
    EXPECT_TRUE(decoders::IsFault(r.Items[1].Kind));
    EXPECT_EQ(r.Items[1].Text, c.Text);
    EXPECT_EQ(r.Items[2].Kind, ItemKind::Data);
    EXPECT_EQ(r.Items[2].Value, 0x33u);
  }
}

// Without a rate, the bit is what every pulse is a whole number of: the decoder says what it
// found and from how many pulses.
TEST(UartDecoder, AutoBaudFromThePulseWidths) {
  struct Case {
    int PerBit;
    double Period;
    const char* Note;
  };
  const Case cases[] = {
      {4, 10e-6, "Baud rate found from the pulses: 25000 (4 samples per bit; all 12 pulses fit)"},
      {10, 1e-6, "Baud rate found from the pulses: 100000 (10 samples per bit; all 12 pulses fit)"},
      {8, 0, "Bit found from the pulses: 8 samples (all 12 pulses fit)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.PerBit);
    const waves::UartFrame f;
    // 0x55 has single-bit pulses.
    const waves::Trace t = Line(f, {0x55, 'h', 'i'}, c.PerBit, 3);
    UartSettings s = SettingsFor(f, 0);
    const auto r = decoders::DecodeUart(t.Span(c.Period), s);
    ASSERT_TRUE(r.Refused.empty()) << r.Refused;
    EXPECT_EQ(r.Note, c.Note);
    ASSERT_EQ(r.Items.size(), 3u);
    EXPECT_EQ(r.Items[1].Value, static_cast<uint32_t>('h'));
  }
}

// A bit of 5.03 samples (20000 baud at 9.9375 us) gives pulses of 4 to 6 samples for one bit:
// the shortest says 25000 baud and wrong bytes, all of them together say 20000. Text without
// a single-bit pulse still has its bit found, and a glitch makes the estimate doubtful.
TEST(UartDecoder, AutoBaudWhenBitsAreNotWholeSamples) {
  const waves::UartFrame f;
  const std::vector<uint32_t> text = {'W', 'a', 'v', 'e', 0x55, 'b', 'r', 'o', 'o', 'k', 0x00, 0xFF, '!'};
  for (double perBit : {5.03, 4.6, 6.4, 3.3}) {
    for (double phase : {0.0, 0.37, 0.81}) {
      SCOPED_TRACE(std::to_string(perBit) + " samples per bit, phase " + std::to_string(phase));
      const waves::Trace t = waves::SampledUart(Rx, f, text, perBit, phase, 7, 1);
      const auto r = decoders::DecodeUart(t.Span(Period), SettingsFor(f, 0));
      ASSERT_TRUE(r.Refused.empty()) << r.Refused;
      std::vector<uint32_t> values;
      for (const auto& item : r.Items) values.push_back(item.Value);
      EXPECT_EQ(values, text) << r.Note;
      EXPECT_NE(r.Note.find("pulses fit)"), std::string::npos) << r.Note;
      EXPECT_EQ(r.Note.find("doubtful"), std::string::npos) << r.Note;
    }
  }
  // No active pulse of one bit: 0x3C and 0xCC are low for 3 bits (the start bit and two) and
  // for 2.
  const std::vector<uint32_t> wide = {0x3C, 0xCC, 0x3C};
  const waves::Trace t = waves::SampledUart(Rx, f, wide, 6.0, 0.0, 7, 2);
  const auto r = decoders::DecodeUart(t.Span(Period), SettingsFor(f, 0));
  ASSERT_TRUE(r.Refused.empty()) << r.Refused;
  EXPECT_NE(r.Note.find("(6 samples per bit"), std::string::npos) << r.Note;
  std::vector<uint32_t> values;
  for (const auto& item : r.Items) values.push_back(item.Value);
  EXPECT_EQ(values, wide);

  // A one-sample glitch in a quiet stretch fits no whole number of bits.
  waves::Trace glitched = waves::SampledUart(Rx, f, text, 5.03, 0.37, 7, 1);
  glitched.Set(Rx, true);
  glitched.Hold(40);
  glitched.Set(Rx, false);
  glitched.Hold(2);
  glitched.Set(Rx, true);
  glitched.Hold(40);
  const auto g = decoders::DecodeUart(glitched.Span(Period), SettingsFor(f, 0));
  EXPECT_NE(g.Note.find("doubtful"), std::string::npos) << g.Note << g.Refused;
}

// Down to 2 samples per bit the bytes are read from the bit after each edge, also from a
// sender whose clock is a few per cent off, and the note says that they are doubtful.
TEST(UartDecoder, TwoSamplesPerBitWhereTheEdgesAllow) {
  const waves::UartFrame f;
  const std::vector<uint32_t> text = {'W', 0x55, 0xA5, 'a', 'v', 'e', 0x81, '!'};
  for (double perBit : {2.0, 2.3, 2.6, 2.9})
    for (double off : {1.0, 1.03, 0.97}) {
      if (perBit * off < 2.0) continue;  // the sender's bits are shorter than two samples
      for (double phase : {0.0, 0.45, 0.9}) {
      SCOPED_TRACE(std::to_string(perBit) + " samples per bit, sender " + std::to_string(off) + ", phase " +
                   std::to_string(phase));
      const waves::Trace t = waves::SampledUart(Rx, f, text, perBit * off, phase, 5, 1);
      const auto baud = static_cast<uint32_t>(std::lround(1.0 / (perBit * Period)));
      const auto r = decoders::DecodeUart(t.Span(Period), SettingsFor(f, baud));
      ASSERT_TRUE(r.Refused.empty()) << r.Refused;
      std::vector<uint32_t> values;
      for (const auto& item : r.Items) values.push_back(item.Value);
      EXPECT_EQ(values, text);
      EXPECT_NE(r.Note.find("doubtful"), std::string::npos) << r.Note;
    }
  }
}

// Fewer than 2 samples per bit cannot be read; the reason is given, nothing is decoded.
TEST(UartDecoder, RefusesWhatItCannotRead) {
  const waves::UartFrame f;
  const waves::Trace fast = Line(f, {0x55, 0x55}, 2, 0);
  const waves::Trace fastest = Line(f, {0x55, 0x55}, 1, 0);
  struct Case {
    const char* Name;
    const waves::Trace* Line;
    double Period;
    UartSettings Settings;
    const char* Reason;
  };
  UartSettings given = SettingsFor(f, 66667);  // 1.5 samples per bit at 10 us
  UartSettings givenOne = SettingsFor(f, 100000);
  UartSettings automatic = SettingsFor(f, 0);
  UartSettings badBits = given;
  badBits.DataBits = 9;
  waves::Trace flat;
  flat.Set(Rx, true);
  flat.Hold(50);
  const Case cases[] = {
      {"given rate too fast", &fast, Period, given,
       "Baud rate too fast for the sample time: 1.5 samples per bit, fewer than 2"},
      {"found rate too fast", &fastest, Period, automatic,
       "Baud rate too fast for the sample time: 1 sample per bit, fewer than 2"},
      {"one sample a bit", &fastest, Period, givenOne,
       "Baud rate too fast for the sample time: 1 sample per bit, fewer than 2"},
      {"no pulse", &flat, Period, automatic, "No whole pulse to find the baud rate from"},
      {"rate without a time base", &fast, 0, given,
       "The capture has no sample time to apply a baud rate to"},
      {"nine data bits", &fast, Period, badBits, "Data bits must be 5 to 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto r = decoders::DecodeUart(c.Line->Span(c.Period), c.Settings);
    EXPECT_EQ(r.Refused, c.Reason);
    EXPECT_TRUE(r.Items.empty());
    EXPECT_TRUE(r.Note.empty());
  }
}

// A frame the capture's end cuts is incomplete, never a byte; the data bits that came stand
// in their places, all eight when only the stop bit was cut.
TEST(UartDecoder, FrameCutByTheEnd) {
  const waves::UartFrame f;
  waves::Trace t = Line(f, {'o', 'k'}, 4, 2);
  waves::UartByte(t, Rx, f, 'X', 4);  // 40 samples, bit b's middle 6 + 4b samples in
  struct Case {
    size_t Cut;
    int Bits;
    const char* Text;
  };
  const Case cases[] = {{3, 8, "Incomplete (8 bits)"}, {10, 6, "Incomplete (6 bits)"},
                        {30, 1, "Incomplete (1 bit)"}, {38, 0, "Incomplete (0 bits)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Cut);
    waves::Trace shorter = t;
    shorter.Samples.resize(t.Size() - c.Cut);
    const auto r = decoders::DecodeUart(shorter.Span(Period), SettingsFor(f, 25000));
    ASSERT_EQ(r.Items.size(), 3u);
    EXPECT_EQ(r.Items[1].Value, static_cast<uint32_t>('k'));
    EXPECT_EQ(r.Items[2].Kind, ItemKind::Incomplete);
    EXPECT_EQ(r.Items[2].End, static_cast<int64_t>(shorter.Size()) - 1);
    EXPECT_EQ(r.Items[2].Bits, c.Bits);
    EXPECT_EQ(r.Items[2].Value, 'X' & ((1u << c.Bits) - 1));
    EXPECT_EQ(r.Items[2].Text, c.Text);
  }
}
