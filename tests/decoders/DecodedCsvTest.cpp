#include <gtest/gtest.h>

#include <iterator>

#include "decoders/DecodedCsv.h"
#include "decoders/I2cDecoder.h"
#include "decoders/SpiDecoder.h"
#include "tests/decoders/Waveforms.h"

using decoders::DecoderConfig;

TEST(DecodedCsv, OneLinePerItemWithTimesKindsAndValues) {
  // One SPI word on MOSI and MISO, then an I2C address that nobody acknowledges.
  waves::Trace t;
  t.Set(3, true);
  t.Hold(2);
  t.Set(3, false);
  waves::SpiWord(t, {0, 1, 2, 3}, 0, 0, false, 0xA5, 0x0F, 1);
  t.Set(3, true);
  waves::I2cBus bus{t, 4, 5, 1};
  bus.Idle(2);
  bus.Start();
  bus.Byte(0x21 << 1 | 1, false);
  bus.Stop();

  std::vector<decoders::DecoderOutput> outputs(2);
  outputs[0].Number = 1;
  outputs[0].Config = decoders::ConfigOf(decoders::SpiSettings{0, 1, 2, 3, false, 0, 0, false});
  outputs[1].Number = 2;
  outputs[1].Config = decoders::ConfigOf(decoders::I2cSettings{4, 5});
  for (auto& o : outputs) o.Result = decoders::Decode(t.Span(), o.Config);

  // 1 us a sample. Select falls at 2; the clock rises at 3, 5, ..., 17, the box holds the
  // last bit for half a bit more. The bus idles from 18, SDA falls at 21, the address's
  // first clock rises at 24 and its NACK clock at 40, for one sample; the stop at 44.
  EXPECT_EQ(decoders::DecodedCsv(outputs, 1e-6),
            "decoder,start time,end time,kind,value,bits\n"
            "1: SPI MOSI,0.000003,0.000018,Data,A5,\n"
            "1: SPI MISO,0.000003,0.000018,Data,0F,\n"
            "2: I2C SDA,0.000021,0.000021,Start,,\n"
            "2: I2C SDA,0.000024,0.000039,Address,21 R,\n"
            "2: I2C SDA,0.00004,0.00004,NACK,,\n"
            "2: I2C SDA,0.000044,0.000044,Stop,,\n");
  // Without a time base the times stay empty.
  const std::string none = decoders::DecodedCsv(outputs, 0);
  EXPECT_NE(none.find("\n1: SPI MOSI,,,Data,A5,\n"), std::string::npos) << none;
}

TEST(DecodedCsv, SecondsAreWrittenPlainly) {
  struct Case {
    double Seconds;
    const char* Text;
  };
  const Case cases[] = {{0, "0"}, {1.5, "1.5"}, {9.9375e-6, "0.0000099375"}, {3000 * 10.0, "30000"},
                        {2.5e-7, "0.00000025"}};
  for (const Case& c : cases) EXPECT_EQ(decoders::SecondsText(c.Seconds), c.Text) << c.Seconds;
}

// A decoder that decodes nothing says why in a line of its own, where its items would be;
// a reason with a comma is quoted.
TEST(DecodedCsv, ARefusedDecoderSaysWhy) {
  std::vector<decoders::DecoderOutput> outputs(2);
  outputs[0].Number = 1;
  outputs[0].Config = decoders::ConfigOf(decoders::I2cSettings{4, 4});
  outputs[0].Result.Refused = "SCL and SDA must be two channels";
  outputs[1].Number = 2;
  outputs[1].Config = decoders::ConfigOf(decoders::SpiSettings{0, 1, 2, 3, false, 0, 0, false});
  outputs[1].Result.Refused = "A \"reason\", with a comma";
  EXPECT_EQ(decoders::DecodedCsv(outputs, 1e-6),
            "decoder,start time,end time,kind,value,bits\n"
            "1: I2C SDA,,,Refused,SCL and SDA must be two channels,\n"
            "2: SPI MOSI,,,Refused,\"A \"\"reason\"\", with a comma\",\n");
}

// A cut word's value is the bits that came, in their places, and the bits column says how many.
TEST(DecodedCsv, ACutWordSaysHowManyBitsCame) {
  decoders::DecoderOutput o;
  o.Config = decoders::ConfigOf(decoders::SpiSettings{0, 1, -1, -1, false, 0, 0, false});
  decoders::DecodedItem cut;
  cut.Start = 2;
  cut.End = 9;
  cut.Kind = decoders::ItemKind::Incomplete;
  cut.Value = 0x60;
  cut.Bits = 3;
  o.Result.Items = {cut};
  EXPECT_EQ(decoders::DecodedCsv({o}, 0),
            "decoder,start time,end time,kind,value,bits\n"
            "1: SPI MOSI,,,Incomplete,60,3\n");
}

// The slow buses' values that are no byte are written as their rows say them, without the
// label; markers carry none.
TEST(DecodedCsv, TheSlowBusesValuesAsTheScreenSaysThem) {
  using decoders::ItemKind;
  struct Case {
    ItemKind Kind;
    uint32_t Value;
    const char* Text;
    const char* Csv;  // the value column
  };
  const Case cases[] = {
      {ItemKind::RomCode, 0x28, "ROM 9F00000A1B2C3D28", "9F00000A1B2C3D28"},
      {ItemKind::Humidity, 456, "Humidity 45.6 %", "45.6 %"},
      {ItemKind::Temperature, static_cast<uint32_t>(-101), "Temperature -10.1 \xC2\xB0" "C", "-10.1 \xC2\xB0" "C"},
      {ItemKind::Period, 51, "467.3 Hz 23.8 % 510 us", "467.3 Hz 23.8 % 510 us"},
      {ItemKind::Presence, 0, "No presence", "0"},
      {ItemKind::Toggle, 1, "Toggle 1", "1"},
      {ItemKind::RomCommand, 0x55, "ROM command 55 Match ROM", "55"},
      {ItemKind::DeviceAddress, 0x12B7, "Address 12B7", "12B7"},
      {ItemKind::ChecksumError, 0xC7, "Checksum C7, the bytes add up to 59", "C7"},
      {ItemKind::Reset, 0, "Reset", ""},
      {ItemKind::Leader, 0, "Leader", ""},
  };
  for (const Case& c : cases) {
    std::vector<decoders::DecoderOutput> outputs(1);
    outputs[0].Number = 1;
    outputs[0].Config = decoders::DefaultConfig(*decoders::FindProtocol("onewire"));
    decoders::DecodedItem item;
    item.Kind = c.Kind;
    item.Value = c.Value;
    item.Text = c.Text;
    outputs[0].Result.Items = {item};
    const std::string csv = decoders::DecodedCsv(outputs, 0);
    EXPECT_EQ(csv.substr(csv.find('\n') + 1),
              std::string("1: 1-Wire,,,") + decoders::KindName(c.Kind) + "," + c.Csv + ",\n")
        << c.Text;
  }
}

// Each protocol's rows by the name the CSV, the readout and the shell's text give them: a
// line named after a word of its decoder's name is not said twice.
TEST(DecodedCsv, RowNamesSayEachNameOnce) {
  struct Case {
    const char* Protocol;
    int Line;
    const char* Name;
  };
  const Case cases[] = {
      {"spi", 0, "3: SPI MOSI"},          {"spi", 1, "3: SPI MISO"},  {"uart", 0, "3: UART RX"},
      {"i2c", 0, "3: I2C SDA"},           {"onewire", 0, "3: 1-Wire"}, {"ir_nec", 0, "3: IR NEC"},
      {"ir_rc5", 0, "3: IR RC-5"},        {"am230x", 0, "3: AM230x/DHT22 Data"},
      {"pwm", 0, "3: PWM"},               {"spiflash", 0, "3: SPI flash"},
      {"eeprom24xx", 0, "3: 24xx EEPROM"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decoders::RowName(3, decoders::DefaultConfig(*decoders::FindProtocol(c.Protocol)), c.Line), c.Name)
        << c.Protocol;
  // Every protocol is in the table.
  EXPECT_EQ(decoders::Protocols().size(), std::size(cases) - 1);
}
