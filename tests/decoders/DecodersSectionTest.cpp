// The "Decoders" section in a real INI file in a temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "decoders/DecodersSection.h"
#include "decoders/I2cDecoder.h"
#include "decoders/SpiDecoder.h"
#include "decoders/UartDecoder.h"

using decoders::DecoderConfig;

namespace {

class DecodersSection : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/wb-decoders-ini-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    Dir = dir;
    Path = Dir + "/wavebrook.INI";
  }
  void TearDown() override { (void)!std::system(("rm -rf '" + Dir + "'").c_str()); }
  void Put(const std::string& text) { std::ofstream(Path, std::ios::binary) << text; }
  std::string Text() const {
    std::ifstream in(Path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Dir, Path;
};

std::vector<DecoderConfig> Three() {
  return {decoders::ConfigOf(decoders::SpiSettings{2, 3, -1, 4, false, 1, 0, true}),
          decoders::ConfigOf(decoders::UartSettings{5, 0, 7, decoders::UartParity::Even, 2, true}),
          decoders::ConfigOf(decoders::I2cSettings{6, 7})};
}

}  // namespace

// The store's sections and lines we do not know stay as they were; ours follows them.
TEST_F(DecodersSection, WritesItsOwnSectionAndKeepsTheRest) {
  Put("[CommSettings]\r\nBaudRate=9600\r\n; a comment\r\n[Decoders]\r\nCount=9\r\nOld=1\r\n[SPILoggerSettings]\r\nMode=0\r\n");
  ASSERT_TRUE(WriteDecoders(Path, Three()));
  EXPECT_EQ(Text(),
            "[CommSettings]\r\nBaudRate=9600\r\n; a comment\r\n[Decoders]\r\nCount=3\r\n"
            "Decoder1Kind=SPI\r\nDecoder1Clock=3\r\nDecoder1Mosi=4\r\nDecoder1Miso=0\r\n"
            "Decoder1Select=5\r\nDecoder1SelectActiveHigh=0\r\nDecoder1Polarity=1\r\n"
            "Decoder1Phase=0\r\nDecoder1LsbFirst=1\r\n"
            "Decoder2Kind=UART\r\nDecoder2Rx=6\r\nDecoder2Baud=0\r\nDecoder2DataBits=7\r\n"
            "Decoder2Parity=2\r\nDecoder2StopBits=2\r\nDecoder2Inverted=1\r\n"
            "Decoder3Kind=I2C\r\nDecoder3Scl=7\r\nDecoder3Sda=8\r\n"
            "[SPILoggerSettings]\r\nMode=0\r\n");
  EXPECT_EQ(ReadDecoders(Path), Three());
}

TEST_F(DecodersSection, RoundTripsAndRemovals) {
  std::vector<DecoderConfig> four = Three();
  four.push_back(four[1]);
  four[3] = decoders::ConfigOf(decoders::UartSettings{5, 115200, 7, decoders::UartParity::Odd, 2, true});
  const std::vector<std::vector<DecoderConfig>> lists = {four, Three(), {Three()[2]}, {}};
  for (const auto& list : lists) {
    SCOPED_TRACE(list.size());
    ASSERT_TRUE(WriteDecoders(Path, list));
    EXPECT_EQ(ReadDecoders(Path), list);
  }
  // Removing them all is remembered as none, not as "never set".
  EXPECT_NE(Text().find("[Decoders]\nCount=0\n"), std::string::npos) << Text();
}

// A hand-edited file: values out of range fall back, unknown kinds and more than eight are
// left out, a missing file or section gives no decoders.
TEST_F(DecodersSection, ReadsWhatItCanOfAnEditedFile) {
  EXPECT_TRUE(ReadDecoders(Path).empty());
  Put("[Decoders]\nCount=10\nDecoder1Kind=CAN\nDecoder2Kind=UART\nDecoder2Rx=12\nDecoder2DataBits=9\n"
      "Decoder2Parity=7\nDecoder2StopBits=0\nDecoder2Baud=-5\nDecoder3Kind=SPI\nDecoder3Miso=0\n"
      "Decoder3Select=9\nDecoder3Polarity=2\nDecoder4Kind=I2C\nDecoder4Scl=1\nDecoder4Sda=2\n"
      "Decoder9Kind=I2C\n");
  const auto read = ReadDecoders(Path);
  ASSERT_EQ(read.size(), 3u);
  ASSERT_EQ(read[0].Protocol, &decoders::UartProtocol);
  EXPECT_EQ(decoders::UartSettingsOf(read[0]), decoders::UartSettings{});
  ASSERT_EQ(read[1].Protocol, &decoders::SpiProtocol);
  EXPECT_EQ(decoders::SpiSettingsOf(read[1]).Miso, -1);
  EXPECT_EQ(decoders::SpiSettingsOf(read[1]).Cs, decoders::SpiSettings{}.Cs);
  EXPECT_EQ(decoders::SpiSettingsOf(read[1]).Cpol, 0);
  ASSERT_EQ(read[2].Protocol, &decoders::I2cProtocol);
  EXPECT_EQ(decoders::I2cSettingsOf(read[2]).Scl, 0);
  EXPECT_EQ(decoders::I2cSettingsOf(read[2]).Sda, 1);
}

// A stacked decoder keeps the number of the decoder it reads; one that reads nothing it can
// stack on (a number out of range, a decoder of another kind) is left out.
TEST_F(DecodersSection, KeepsWhichDecoderAStackedOneReads) {
  std::vector<DecoderConfig> list = Three();
  const decoders::ParsedDecoder flash = decoders::ParseDecoder("spi:Clock=3:Mosi=4:Select=5,spiflash");
  ASSERT_EQ(flash.Error, "");
  list.insert(list.begin(), *flash.Config.Below);
  list.push_back(flash.Config);
  ASSERT_TRUE(WriteDecoders(Path, list));
  EXPECT_NE(Text().find("Decoder5Kind=SPI flash\nDecoder5Reads=1\n"), std::string::npos) << Text();
  EXPECT_EQ(ReadDecoders(Path), list);

  Put("[Decoders]\nCount=5\nDecoder1Kind=SPI\nDecoder2Kind=SPI flash\nDecoder2Reads=1\n"
      "Decoder3Kind=SPI flash\nDecoder3Reads=4\nDecoder4Kind=I2C\nDecoder5Kind=SPI flash\nDecoder5Reads=4\n");
  const auto read = ReadDecoders(Path);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[1].Protocol, decoders::FindProtocol("spiflash"));
  ASSERT_NE(read[1].Below, nullptr);
  EXPECT_EQ(*read[1].Below, read[0]);
  EXPECT_EQ(read[2].Protocol, &decoders::I2cProtocol);
}

// The single-line decoders, each setting away from its default, under their descriptors'
// keys: written byte for byte and read back the same.
TEST_F(DecodersSection, TheSingleLineDecodersUnderTheirKeys) {
  struct Case {
    const char* Protocol;
    std::vector<int> Values;  // in the descriptor's order; channels as bits
  };
  const Case cases[] = {{"onewire", {1}}, {"ir_nec", {2, 1}}, {"ir_rc5", {3, 1, 1}}, {"am230x", {4}}, {"pwm", {5, 1}}};
  std::vector<DecoderConfig> list;
  for (const Case& c : cases) {
    DecoderConfig config = decoders::DefaultConfig(*decoders::FindProtocol(c.Protocol));
    ASSERT_EQ(config.Values.size(), c.Values.size()) << c.Protocol;
    for (size_t k = 0; k < c.Values.size(); ++k) EXPECT_NE(config.Values[k], c.Values[k]) << c.Protocol << " " << k;
    config.Values = c.Values;
    list.push_back(config);
  }
  ASSERT_TRUE(WriteDecoders(Path, list));
  EXPECT_EQ(Text(),
            "[Decoders]\nCount=5\n"
            "Decoder1Kind=1-Wire\nDecoder1Line=2\n"
            "Decoder2Kind=IR NEC\nDecoder2Line=3\nDecoder2ActiveHigh=1\n"
            "Decoder3Kind=IR RC-5\nDecoder3Line=4\nDecoder3ActiveHigh=1\nDecoder3Extended=1\n"
            "Decoder4Kind=AM230x/DHT22\nDecoder4Line=5\n"
            "Decoder5Kind=PWM\nDecoder5Line=6\nDecoder5ActiveLow=1\n");
  EXPECT_EQ(ReadDecoders(Path), list);
}
