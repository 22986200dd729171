// SPI flash commands read off the SPI decoder's bytes, one command per selection.
#include <gtest/gtest.h>

#include "decoders/SpiDecoder.h"
#include "tests/decoders/ItemCheck.h"
#include "tests/decoders/Waveforms.h"

using decoders::DecodedItem;
using decoders::DecoderConfig;
using decoders::ItemKind;

namespace {

const waves::SpiLines Lines;  // CLK 1, MOSI 2, MISO 3, CS 4

struct Transfer {
  std::vector<uint8_t> Out, In;  // MOSI, and MISO (0 where shorter)
};

// Each transfer in its own selection, select active low, mode 0.
waves::Trace Conversation(const std::vector<Transfer>& transfers, bool selectedAtStart = false) {
  waves::Trace t;
  t.Set(Lines.Cs, !selectedAtStart);
  t.Hold(6);
  for (const Transfer& x : transfers) {
    t.Set(Lines.Cs, false);
    t.Hold(3);
    for (size_t k = 0; k < x.Out.size(); ++k)
      waves::SpiWord(t, Lines, 0, 0, false, x.Out[k], k < x.In.size() ? x.In[k] : 0, 2);
    t.Hold(3);
    t.Set(Lines.Cs, true);
    t.Hold(6);
  }
  return t;
}

DecoderConfig Flash(int cs = Lines.Cs, int miso = Lines.Miso) {
  const decoders::Descriptor* flash = decoders::FindProtocol("spiflash");
  DecoderConfig c = decoders::DefaultConfig(*flash);
  decoders::SpiSettings spi;
  spi.Clk = Lines.Clk;
  spi.Mosi = Lines.Mosi;
  spi.Miso = miso;
  spi.Cs = cs;
  c.Below = std::make_shared<const DecoderConfig>(decoders::ConfigOf(spi));
  return c;
}

// The table's items, and none of them ending before it starts.
void ExpectItems(const std::vector<DecodedItem>& items, const std::vector<itemcheck::Expected>& want) {
  itemcheck::ExpectItems(items, want);
  if (::testing::Test::HasFatalFailure()) return;
  for (size_t k = 0; k < items.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_LE(items[k].Start, items[k].End);
  }
}

}  // namespace

TEST(SpiFlashDecoder, ReadsEachCommandWithItsAddressAndData) {
  const waves::Trace t = Conversation({
      {{0x9F, 0, 0, 0}, {0xFF, 0xEF, 0x40, 0x17}},
      {{0x05, 0}, {0xFF, 0x03}},
      {{0x03, 0x01, 0x20, 0x30, 0, 0}, {0, 0, 0, 0, 0xDE, 0xAD}},
      {{0x06}, {}},
      {{0x02, 0x00, 0x01, 0x00, 0x55, 0xAA}, {}},
      {{0x20, 0x00, 0x10, 0x00}, {}},
      {{0xD8, 0x01, 0x00, 0x00}, {}},
      {{0xC7}, {}},
      {{0x5A}, {}},  // a command it does not know: named by its byte
  });
  const decoders::DecodeResult r = decoders::Decode(t.Span(), Flash());
  ASSERT_TRUE(r.Refused.empty()) << r.Refused;
  ExpectItems(r.Items, {
                           {ItemKind::Operation, 0x9F, "Read ID"},
                           {ItemKind::DeviceId, 0xEF4017, "ID EF 40 17"},
                           {ItemKind::Operation, 0x05, "Read status"},
                           {ItemKind::Status, 0x03, "Status 03"},
                           {ItemKind::Operation, 0x03, "Read"},
                           {ItemKind::MemoryAddress, 0x012030, "Address 012030"},
                           {ItemKind::Data, 0xDE, "DE"},
                           {ItemKind::Data, 0xAD, "AD"},
                           {ItemKind::Operation, 0x06, "Write enable"},
                           {ItemKind::Operation, 0x02, "Page program"},
                           {ItemKind::MemoryAddress, 0x000100, "Address 000100"},
                           {ItemKind::Data, 0x55, "55"},
                           {ItemKind::Data, 0xAA, "AA"},
                           {ItemKind::Operation, 0x20, "Sector erase"},
                           {ItemKind::MemoryAddress, 0x001000, "Address 001000"},
                           {ItemKind::Operation, 0xD8, "Block erase"},
                           {ItemKind::MemoryAddress, 0x010000, "Address 010000"},
                           {ItemKind::Operation, 0xC7, "Chip erase"},
                           {ItemKind::Operation, 0x5A, "Command 5A"},
                       });
  // The stacked row is drawn in the lane of the SPI decoder's first row, under it.
  const auto lanes = decoders::AnnotationLines(Flash());
  ASSERT_EQ(lanes.size(), 1u);
  EXPECT_EQ(lanes[0].Channel, Lines.Mosi);
}

TEST(SpiFlashDecoder, CutAndHalfSeenCommands) {
  // A selection under way at the capture's start lost its command byte: left out. A read whose
  // select ends inside its address is cut short.
  const waves::Trace t = Conversation({{{0x03, 0x00, 0x00, 0x00, 0x11}, {}}, {{0x03, 0x12, 0x34}, {}}},
                                      true);
  const decoders::DecodeResult r = decoders::Decode(t.Span(), Flash());
  ExpectItems(r.Items, {{ItemKind::Operation, 0x03, "Read"}, {ItemKind::CutShort, 0, "Cut short"}});
  EXPECT_TRUE(decoders::IsFault(ItemKind::CutShort));
}

TEST(SpiFlashDecoder, RefusedWithoutTheSelectOrTheSpiDecoder) {
  const waves::Trace t = Conversation({{{0x06}, {}}});
  EXPECT_NE(decoders::Decode(t.Span(), Flash(-1)).Refused, "");
  DecoderConfig alone = Flash();
  alone.Below.reset();
  EXPECT_EQ(decoders::Decode(t.Span(), alone).Refused, "Reads no SPI decoder");
  // Without MISO the commands still read; the answers are not there to show.
  const decoders::DecodeResult r = decoders::Decode(Conversation({{{0x9F, 0, 0, 0}, {0, 0xEF, 0x40, 0x17}}}).Span(),
                                                    Flash(Lines.Cs, -1));
  ExpectItems(r.Items, {{ItemKind::Operation, 0x9F, "Read ID"}});
}

TEST(DecoderArguments, ParsesDecodersKeysAndStacks) {
  const decoders::ParsedDecoder p = decoders::ParseDecoder("spi:Clock=1:Mosi=2,Miso=3,Select=4,spiflash");
  ASSERT_EQ(p.Error, "");
  EXPECT_EQ(p.Config, Flash());
  EXPECT_EQ(decoders::ParseDecoder("spi").Config, decoders::DefaultConfig(*decoders::FindProtocol("spi")));
  struct Case {
    const char* Text;
    const char* ErrorHas;
  };
  const Case refused[] = {
      {"can", "unknown decoder \"can\" (decoders: spi, uart, i2c"},
      {"spi:Clk=3", "unknown key \"Clk\" for spi (keys: Clock, Mosi, Miso"},
      {"spi:Clock=9", "spi Clock=9 is out of range"},
      {"spi:Clock=0", "out of range"},  // a required channel cannot be "none"
      {"spi:Clock=x", "no number"},
      {"spiflash", "spiflash reads a spi decoder: give it first"},
      {"uart,spiflash", "reads a spi decoder"},
      {"spi,uart", "uart reads no other decoder"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.Text);
    EXPECT_NE(decoders::ParseDecoder(c.Text).Error.find(c.ErrorHas), std::string::npos)
        << decoders::ParseDecoder(c.Text).Error;
  }
}
