// 24xx EEPROM reads and writes read off the I2C decoder's items.
#include <gtest/gtest.h>

#include "decoders/I2cDecoder.h"
#include "tests/decoders/ItemCheck.h"
#include "tests/decoders/Waveforms.h"

using decoders::DecodedItem;
using decoders::DecoderConfig;
using decoders::ItemKind;

namespace {

DecoderConfig Eeprom(int addressBytes, int pageSize = 8) {
  const decoders::Descriptor* eeprom = decoders::FindProtocol("eeprom24xx");
  DecoderConfig c = decoders::DefaultConfig(*eeprom);
  c.Values[size_t(eeprom->SettingIndex("AddressBytes"))] = addressBytes;
  c.Values[size_t(eeprom->SettingIndex("PageSize"))] = pageSize;
  c.Below = std::make_shared<const DecoderConfig>(decoders::ConfigOf(decoders::I2cSettings{0, 1}));
  return c;
}

// One transaction: the address byte (7 bits and R/W) of each part, then its bytes.
struct Part {
  uint8_t Device;
  bool Read;
  std::vector<uint8_t> Bytes;
};
void Transaction(waves::I2cBus& bus, const std::vector<Part>& parts) {
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k == 0) bus.Start();
    else bus.RepeatedStart();
    bus.Byte(uint8_t(parts[k].Device << 1 | parts[k].Read), true);
    for (size_t b = 0; b < parts[k].Bytes.size(); ++b)
      bus.Byte(parts[k].Bytes[b], !parts[k].Read || b + 1 < parts[k].Bytes.size());
  }
  bus.Stop();
  bus.Idle(4);
}

using itemcheck::ExpectItems;

}  // namespace

TEST(Eeprom24xxDecoder, WritesReadsAndTheAddressCounter) {
  waves::Trace t;
  waves::I2cBus bus{t};
  bus.Idle(4);
  // A page write past the end of its 8-byte page wraps to the page's start.
  Transaction(bus, {{0x50, false, {0x0E, 0x11, 0x22, 0x33}}});
  Transaction(bus, {{0x20, false, {0x01, 0x02}}});  // another device: not the EEPROM's
  Transaction(bus, {{0x51, false, {0x20}}, {0x51, true, {0xAB, 0xCD}}});  // a random read
  Transaction(bus, {{0x51, true, {0xEF}}});          // reads on where the last read ended
  Transaction(bus, {{0x50, false, {0x30}}});        // sets the counter only
  Transaction(bus, {{0x50, false, {}}});            // no address byte: cut short
  const decoders::DecodeResult r = decoders::Decode(t.Span(), Eeprom(1));
  ASSERT_TRUE(r.Refused.empty()) << r.Refused;
  ExpectItems(r.Items, {
                           {ItemKind::Operation, 0, "Write 50"},
                           {ItemKind::MemoryAddress, 0x0E, "Address 000E, page 1"},
                           {ItemKind::Data, 0x11, "000E: 11"},
                           {ItemKind::Data, 0x22, "000F: 22"},
                           {ItemKind::Data, 0x33, "0008: 33"},
                           {ItemKind::Operation, 1, "Read 51"},
                           {ItemKind::MemoryAddress, 0x20, "Address 0020, page 4"},
                           {ItemKind::Data, 0xAB, "0020: AB"},
                           {ItemKind::Data, 0xCD, "0021: CD"},
                           {ItemKind::Operation, 1, "Read 51"},
                           {ItemKind::Data, 0xEF, "0022: EF"},
                           {ItemKind::Operation, 1, "Set address 50"},
                           {ItemKind::MemoryAddress, 0x30, "Address 0030, page 6"},
                           {ItemKind::CutShort, 0, "Cut short"},
                       });
}

TEST(Eeprom24xxDecoder, TwoAddressBytesAndAReadOfUnknownStart) {
  waves::Trace t;
  waves::I2cBus bus{t};
  bus.Idle(4);
  // Before any address was set the counter is unknown: the bytes come without one.
  Transaction(bus, {{0x50, true, {0x5A}}});
  Transaction(bus, {{0x50, false, {0x01, 0x40, 0x99}}});
  // One address byte where two are needed is cut short.
  Transaction(bus, {{0x50, false, {0x01}}});
  const decoders::DecodeResult r = decoders::Decode(t.Span(), Eeprom(2, 64));
  ExpectItems(r.Items, {
                           {ItemKind::Operation, 1, "Read 50"},
                           {ItemKind::Data, 0x5A, "5A"},
                           {ItemKind::Operation, 0, "Write 50"},
                           {ItemKind::MemoryAddress, 0x0140, "Address 0140, page 5"},
                           {ItemKind::Data, 0x99, "0140: 99"},
                           {ItemKind::CutShort, 0, "Cut short"},
                       });
  // The stacked row goes in SDA's lane, under the I2C row.
  const auto lanes = decoders::AnnotationLines(Eeprom(2));
  ASSERT_EQ(lanes.size(), 1u);
  EXPECT_EQ(lanes[0].Channel, 1);
}
