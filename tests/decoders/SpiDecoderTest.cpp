#include <gtest/gtest.h>

#include "decoders/SpiDecoder.h"
#include "tests/decoders/Waveforms.h"

using decoders::DecodedItem;
using decoders::ItemKind;
using decoders::SpiSettings;

namespace {

const std::vector<uint8_t> Mosi = {0xA5, 0x3C, 0x00, 0xFF, 0x81, 0x7E};
const std::vector<uint8_t> Miso = {0x5A, 0xC3, 0xFF, 0x00, 0x18, 0x01};

struct Span {
  size_t From, To;  // the samples of one word, To exclusive
};

std::vector<DecodedItem> OnLine(const std::vector<DecodedItem>& items, int line) {
  std::vector<DecodedItem> out;
  for (const auto& i : items)
    if (i.Line == line) out.push_back(i);
  return out;
}

void ExpectWords(const std::vector<DecodedItem>& items, const std::vector<uint8_t>& bytes,
                 const std::vector<Span>& spans) {
  ASSERT_EQ(items.size(), bytes.size());
  for (size_t k = 0; k < items.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(items[k].Kind, ItemKind::Data);
    EXPECT_EQ(items[k].Value, bytes[k]);
    EXPECT_EQ(items[k].Text, decoders::Hex(bytes[k]));
    EXPECT_GE(items[k].Start, static_cast<int64_t>(spans[k].From));
    EXPECT_LT(items[k].End, static_cast<int64_t>(spans[k].To));
    EXPECT_LE(items[k].Start, items[k].End);
  }
}

}  // namespace

// Every mode, both bit orders, with and without select, select of either polarity.
TEST(SpiDecoder, EveryModeBitOrderAndSelect) {
  for (int mode = 0; mode < 4; ++mode)
    for (bool lsb : {false, true})
      for (int cs : {-1, 0, 1}) {  // none, active low, active high
        SCOPED_TRACE("mode " + std::to_string(mode) + (lsb ? " lsb" : " msb") + " cs " +
                     std::to_string(cs));
        const int cpol = mode >> 1, cpha = mode & 1;
        const waves::SpiLines l;
        waves::Trace t;
        t.Set(l.Clk, cpol);
        const bool active = cs == 1;
        t.Set(l.Cs, !active);
        t.Hold(5);
        std::vector<Span> spans;
        for (size_t k = 0; k < Mosi.size(); ++k) {
          const size_t from = t.Size();
          if (cs >= 0) t.Set(l.Cs, active);
          t.Hold(3);
          waves::SpiWord(t, l, cpol, cpha, lsb, Mosi[k], Miso[k], 3);
          t.Hold(2);
          if (cs >= 0) {
            t.Set(l.Cs, !active);
            t.Hold(2);
          }
          spans.push_back({from, t.Size()});
        }
        t.Hold(4);
        SpiSettings s;
        s.Clk = l.Clk;
        s.Mosi = l.Mosi;
        s.Miso = l.Miso;
        s.Cs = cs >= 0 ? l.Cs : -1;
        s.CsActiveHigh = active;
        s.Cpol = cpol;
        s.Cpha = cpha;
        s.LsbFirst = lsb;
        const auto r = decoders::DecodeSpi(t.Span(), s);
        EXPECT_TRUE(r.Refused.empty());
        ExpectWords(OnLine(r.Items, 0), Mosi, spans);
        ExpectWords(OnLine(r.Items, 1), Miso, spans);
      }
}

// Reading with the wrong edge gives other bytes: the mode really matters.
TEST(SpiDecoder, WrongPhaseReadsOtherBytes) {
  const waves::SpiLines l;
  waves::Trace t;
  t.Set(l.Cs, true);
  t.Hold(4);
  t.Set(l.Cs, false);
  t.Hold(2);
  for (uint8_t b : Mosi) waves::SpiWord(t, l, 0, 0, false, b, 0, 2);
  t.Hold(2);
  t.Set(l.Cs, true);
  t.Hold(2);
  SpiSettings s;
  s.Cs = l.Cs;
  s.Cpha = 1;
  const auto r = decoders::DecodeSpi(t.Span(), s);
  std::vector<uint32_t> read;
  for (const auto& i : r.Items)
    if (i.Kind == ItemKind::Data) read.push_back(i.Value);
  EXPECT_NE(read, std::vector<uint32_t>(Mosi.begin(), Mosi.end()));
}

// Clock edges while select is off belong to another device; a word that select cuts,
// or that the capture's end cuts, is incomplete and no byte.
TEST(SpiDecoder, SelectGapsAndCutWords) {
  struct Case {
    const char* Name;
    int CutBits;     // bits of the second word before select goes (8: a whole word)
    bool EndInside;  // the capture ends inside the third word
  };
  const Case cases[] = {
      {"whole words", 8, false},
      {"select cuts after 5 bits", 5, false},
      {"select cuts after 1 bit", 1, false},
      {"capture ends inside a word", 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const waves::SpiLines l;
    waves::Trace t;
    t.Set(l.Cs, true);
    t.Hold(3);
    // Traffic for someone else: the clock runs while select is off.
    waves::SpiWord(t, l, 0, 0, false, 0xFF, 0, 2);
    t.Set(l.Cs, false);
    t.Hold(2);
    waves::SpiWord(t, l, 0, 0, false, 0x12, 0, 2);
    t.Set(l.Cs, true);
    t.Hold(3);
    t.Set(l.Cs, false);
    t.Hold(2);
    waves::SpiWord(t, l, 0, 0, false, 0x34, 0, 2, c.CutBits);
    t.Set(l.Cs, true);
    t.Hold(3);
    waves::SpiWord(t, l, 0, 0, false, 0xFF, 0, 2, 3);  // ignored again
    t.Set(l.Cs, false);
    t.Hold(2);
    waves::SpiWord(t, l, 0, 0, false, 0x56, 0, 2, c.EndInside ? 3 : 8);
    if (!c.EndInside) {
      t.Hold(2);
      t.Set(l.Cs, true);
      t.Hold(2);
    }
    SpiSettings s;
    s.Cs = l.Cs;
    const auto r = decoders::DecodeSpi(t.Span(), s);
    ASSERT_EQ(r.Items.size(), 3u);
    EXPECT_EQ(r.Items[0].Kind, ItemKind::Data);
    EXPECT_EQ(r.Items[0].Value, 0x12u);
    EXPECT_EQ(r.Items[1].Kind, c.CutBits == 8 ? ItemKind::Data : ItemKind::Incomplete);
    if (c.CutBits == 8) EXPECT_EQ(r.Items[1].Value, 0x34u);
    else EXPECT_EQ(r.Items[1].Text, "Incomplete (" + std::to_string(c.CutBits) + (c.CutBits == 1 ? " bit)" : " bits)"));
    // The bits received stand where the whole word has them.
    EXPECT_EQ(r.Items[1].Value, 0x34u & (0xFFu << (8 - c.CutBits)) & 0xFFu);
    EXPECT_EQ(r.Items[1].Bits, c.CutBits == 8 ? 0 : c.CutBits);
    EXPECT_EQ(r.Items[2].Kind, c.EndInside ? ItemKind::Incomplete : ItemKind::Data);
    if (c.EndInside) EXPECT_EQ(r.Items[2].End, static_cast<int64_t>(t.Size()) - 1);
    else EXPECT_EQ(r.Items[2].Value, 0x56u);
    for (const auto& i : r.Items) EXPECT_EQ(i.Line, 0);
  }
}

// Without select every edge counts, from the capture's start; a last short word is cut.
TEST(SpiDecoder, NoSelectCutAtTheEnd) {
  const waves::SpiLines l;
  waves::Trace t;
  t.Set(l.Clk, true);  // mode 3 idles high
  t.Hold(3);
  waves::SpiWord(t, l, 1, 1, true, 0xC4, 0, 3);
  waves::SpiWord(t, l, 1, 1, true, 0x09, 0, 3);
  waves::SpiWord(t, l, 1, 1, true, 0x0F, 0, 3, 6);
  SpiSettings s;
  s.Cpol = 1;
  s.Cpha = 1;
  s.LsbFirst = true;
  const auto r = decoders::DecodeSpi(t.Span(), s);
  ASSERT_EQ(r.Items.size(), 3u);
  EXPECT_EQ(r.Items[0].Value, 0xC4u);
  EXPECT_EQ(r.Items[1].Value, 0x09u);
  EXPECT_EQ(r.Items[2].Kind, ItemKind::Incomplete);
  EXPECT_EQ(r.Items[2].Text, "Incomplete (6 bits)");
  EXPECT_EQ(r.Items[2].Value, 0x0Fu);  // LSB first: the first six bits in their places
  EXPECT_EQ(r.Items[2].Bits, 6);
  EXPECT_LT(r.Items[0].End, r.Items[1].Start);
  EXPECT_LT(r.Items[1].End, r.Items[2].Start);
}

TEST(SpiDecoder, RefusesMissingChannelsAndEmptyCaptures) {
  SpiSettings s;
  s.Mosi = -1;
  waves::Trace t;
  t.Hold(10);
  EXPECT_FALSE(decoders::DecodeSpi(t.Span(), s).Refused.empty());
  s.Mosi = 8;  // channels 9..16 carry nothing
  EXPECT_FALSE(decoders::DecodeSpi(t.Span(), s).Refused.empty());
  s.Mosi = 1;
  EXPECT_TRUE(decoders::DecodeSpi(t.Span(), s).Items.empty());
  EXPECT_TRUE(decoders::DecodeSpi({nullptr, 0, 0}, s).Items.empty());
}
