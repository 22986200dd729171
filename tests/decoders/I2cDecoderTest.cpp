/*
 * Plays I2C traffic into a sampled trace and checks the items the decoder makes of it. A table
 * pairs a function that drives the bus with the items expected from it, and one loop builds a
 * fresh trace for each case, decodes it and compares item by item. The cases run from whole
 * transfers to bytes cut by a stop or by the capture's end. A separate test checks that clock and
 * data on one channel are refused.
 */
#include <gtest/gtest.h>

#include "decoders/I2cDecoder.h"
#include "tests/decoders/Waveforms.h"

using decoders::ItemKind;

namespace {

struct Expect {
  ItemKind Kind;
  uint32_t Value;
  const char* Text;
};

void ExpectItems(const decoders::DecodeResult& r, const std::vector<Expect>& expected) {
  // A wrong count leaves this helper at once, so the indexing below stays in range; the caller's
  // loop still goes on to its next case.
  ASSERT_EQ(r.Items.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(r.Items[k].Kind, expected[k].Kind);
    EXPECT_EQ(r.Items[k].Value, expected[k].Value);
    EXPECT_EQ(r.Items[k].Text, expected[k].Text);
    // The table has no bit count, so Bits is checked through the text it must appear in.
    if (r.Items[k].Kind == ItemKind::Incomplete) {
      EXPECT_EQ("Incomplete (" + std::to_string(r.Items[k].Bits) + " bits)", r.Items[k].Text);
    }
    // End is the item's last sample, so two neighbours may not share even one.
    if (k > 0) {
      EXPECT_GT(r.Items[k].Start, r.Items[k - 1].End);
    }
  }
}

decoders::I2cSettings Lines() {
  decoders::I2cSettings s;
  s.Scl = 0;
  s.Sda = 1;
  return s;
}

}  // namespace

TEST(I2cDecoder, Transfers) {
  using K = ItemKind;
  struct Case {
    const char* Name;
    void (*Play)(waves::I2cBus&);
    std::vector<Expect> Items;
  };
  const Case cases[] = {
      {"write of two bytes",
       [](waves::I2cBus& b) {
         b.Start();
         // 0x50 << 1 is 0xA0 with the R/W bit 0: the item's value is the whole byte, its text the
         // 7-bit address and the direction.
         b.Byte(0x50 << 1, true);
         b.Byte(0x12, true);
         b.Byte(0xFE, false);
         b.Stop();
       },
       {{K::Start, 0, "S"}, {K::Address, 0xA0, "50 W"}, {K::Ack, 0, "A"}, {K::Data, 0x12, "12"},
        {K::Ack, 0, "A"}, {K::Data, 0xFE, "FE"}, {K::Nack, 1, "N"}, {K::Stop, 0, "P"}}},
      {"register read with a repeated start",
       [](waves::I2cBus& b) {
         b.Start();
         b.Byte(0x68 << 1, true);
         b.Byte(0x75, true);
         b.RepeatedStart();
         b.Byte(0x68 << 1 | 1, true);
         b.Byte(0x71, false);
         b.Stop();
       },
       {{K::Start, 0, "S"}, {K::Address, 0xD0, "68 W"}, {K::Ack, 0, "A"}, {K::Data, 0x75, "75"},
        {K::Ack, 0, "A"}, {K::RepeatedStart, 0, "Sr"}, {K::Address, 0xD1, "68 R"},
        {K::Ack, 0, "A"}, {K::Data, 0x71, "71"}, {K::Nack, 1, "N"}, {K::Stop, 0, "P"}}},
      {"address nobody answers",
       [](waves::I2cBus& b) {
         b.Start();
         b.Byte(0x3C << 1, false);
         b.Stop();
       },
       {{K::Start, 0, "S"}, {K::Address, 0x78, "3C W"}, {K::Nack, 1, "N"}, {K::Stop, 0, "P"}}},
      {"two transfers, traffic before the first start is ignored",
       [](waves::I2cBus& b) {
         b.Byte(0xFF, true, 5);
         b.Stop();
         b.Idle(3);
         b.Start();
         b.Byte(0x01 << 1, true);
         b.Stop();
         b.Start();
         b.Byte(0x02 << 1 | 1, true);
         b.Stop();
       },
       {{K::Start, 0, "S"}, {K::Address, 0x02, "01 W"}, {K::Ack, 0, "A"}, {K::Stop, 0, "P"},
        {K::Start, 0, "S"}, {K::Address, 0x05, "02 R"}, {K::Ack, 0, "A"}, {K::Stop, 0, "P"}}},
      {"a stop cuts a byte",
       [](waves::I2cBus& b) {
         b.Start();
         b.Byte(0x50 << 1, true);
         // Only four bits are clocked. They keep their places in the byte, so 1111 gives 0xF0 and
         // not 0x0F.
         b.Byte(0xF0, true, 4);
         b.Stop();
       },
       {{K::Start, 0, "S"}, {K::Address, 0xA0, "50 W"}, {K::Ack, 0, "A"},
        {K::Incomplete, 0xF0, "Incomplete (4 bits)"}, {K::Stop, 0, "P"}}},
      {"the capture ends inside a byte",
       [](waves::I2cBus& b) {
         b.Start();
         b.Byte(0x50 << 1, true);
         // The first three bits of 0xAA are 101, which at the top of the byte make 0xA0.
         b.Byte(0xAA, true, 3);
       },
       {{K::Start, 0, "S"}, {K::Address, 0xA0, "50 W"}, {K::Ack, 0, "A"},
        {K::Incomplete, 0xA0, "Incomplete (3 bits)"}}},
      {"the capture ends before the acknowledge",
       [](waves::I2cBus& b) {
         b.Start();
         // All eight address bits are there, but without the acknowledge clock the byte is
         // expected as Incomplete, not as an Address.
         b.Byte(0x50 << 1, true, 8);
         b.T.Samples.resize(b.T.Samples.size() - 2 * b.Half - 1);  // the ninth clock
       },
       {{K::Start, 0, "S"}, {K::Incomplete, 0xA0, "Incomplete (8 bits)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    waves::Trace t;
    waves::I2cBus bus{t};
    bus.Idle(4);
    c.Play(bus);
    const auto r = decoders::DecodeI2c(t.Span(), Lines());
    EXPECT_TRUE(r.Refused.empty());
    ExpectItems(r, c.Items);
    for (const auto& i : r.Items) {
      EXPECT_GE(i.Start, 0);
      EXPECT_LT(i.End, static_cast<int64_t>(t.Size()));
    }
  }
}

TEST(I2cDecoder, RefusesOneChannelForBoth) {
  waves::Trace t;
  // Some samples are there, so the refusal cannot come from an empty capture.
  t.Hold(4);
  decoders::I2cSettings s;
  s.Scl = s.Sda = 2;
  EXPECT_FALSE(decoders::DecodeI2c(t.Span(), s).Refused.empty());
}
