// The simulator's signals read by our decoders: what --help promises is what a decoder
// finds on the channels.
#include <gtest/gtest.h>

#include "decoders/I2cDecoder.h"
#include "decoders/SpiDecoder.h"
#include "decoders/UartDecoder.h"
#include "decoders/Decoder.h"
#include "tools/devsim/Signal.h"

using decoders::DecodedItem;
using decoders::ItemKind;
using devsim::SignalGenerator;
using devsim::SignalKind;
using L = devsim::SignalLayout;

namespace {

constexpr int Count = 3000;
constexpr double Period = 10e-6;

std::vector<uint32_t> Values(const std::vector<DecodedItem>& items, ItemKind kind, int64_t from = 0) {
  std::vector<uint32_t> out;
  for (const auto& i : items)
    if (i.Kind == kind && i.Start >= from) out.push_back(i.Value);
  return out;
}

struct Expected {
  int64_t First = -1;  // where the first of them starts
  std::vector<uint32_t> Values;
};

// Occurrence k of a feature repeating every `period` samples with the given phase occupies
// [period k - phase + from, period k - phase + to): the ones wholly in the capture, where
// sample 0 counts as no edge.
template <typename ByteOf>
Expected WhollyInside(uint64_t phase, int period, int from, int to, ByteOf byteOf) {
  Expected out;
  for (int64_t k = 0;; ++k) {
    const int64_t start = period * k - static_cast<int64_t>(phase) + from;
    const int64_t end = period * k - static_cast<int64_t>(phase) + to;
    if (end > Count) break;
    if (start < 1) continue;
    if (out.First < 0) out.First = start;
    out.Values.push_back(byteOf(k));
  }
  return out;
}

decoders::DecoderConfig SpiOnChannels3To5() {
  decoders::SpiSettings s;
  s.Clk = 2;
  s.Mosi = 3;
  s.Cs = 4;
  return decoders::ConfigOf(s);
}

decoders::DecoderConfig UartOnChannel6(uint32_t baud) {
  decoders::UartSettings s;
  s.Rx = 5;
  s.Baud = baud;
  return decoders::ConfigOf(s);
}

}  // namespace

TEST(SimulatorSignal, SpiAndUartCarryTheirBytes) {
  struct Case {
    SignalKind Kind;
    uint64_t Seed;
  };
  const Case cases[] = {{SignalKind::Default, 1}, {SignalKind::Default, 99},
                        {SignalKind::I2c, 5}, {SignalKind::Known, 1}, {SignalKind::Known, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.Kind)) + " seed " + std::to_string(c.Seed));
    const SignalGenerator signal(c.Seed, c.Kind);
    const std::vector<uint8_t> samples = signal.Capture(0, Count);
    const decoders::SampleSpan span{samples.data(), samples.size(), Period};

    // A burst counts when its eight rising clock edges are in the capture.
    const auto spi = decoders::Decode(span, SpiOnChannels3To5());
    EXPECT_EQ(Values(spi.Items, ItemKind::Data),
              WhollyInside(signal.SpiOffset(), L::SpiPeriod, L::SpiFirstBit + 2,
                           L::SpiFirstBit + 8 * L::SpiBitLength - 1,
                           [&](int64_t k) { return signal.SpiByte(static_cast<uint64_t>(k)); })
                  .Values);

    const int frame = L::UartStart + 10 * L::UartBitLength;
    const auto uartExpected =
        WhollyInside(signal.UartOffset(), L::UartPeriod, L::UartStart, frame,
                     [&](int64_t k) { return signal.UartByte(static_cast<uint64_t>(k)); });
    // Given 1/(4 T) baud, and found from the pulse widths. A capture that starts inside
    // a frame reads whatever edge comes first as a start bit: only whole frames count.
    for (uint32_t baud : {25000u, 0u}) {
      const auto uart = decoders::Decode(span, UartOnChannel6(baud));
      EXPECT_TRUE(uart.Refused.empty()) << uart.Refused;
      EXPECT_EQ(Values(uart.Items, ItemKind::Data, uartExpected.First), uartExpected.Values) << baud;
    }
  }
}

TEST(SimulatorSignal, KnownBytesFromTheFirstSample) {
  const SignalGenerator signal(3, SignalKind::Known);
  const std::vector<uint8_t> samples = signal.Capture(0, Count);
  const decoders::SampleSpan span{samples.data(), samples.size(), Period};
  const auto spi = Values(decoders::Decode(span, SpiOnChannels3To5()).Items, ItemKind::Data);
  ASSERT_EQ(spi.size(), static_cast<size_t>((Count - L::SpiSelectHigh) / L::SpiPeriod + 1));
  for (size_t k = 0; k < spi.size(); ++k) EXPECT_EQ(spi[k], devsim::KnownSpiBytes[k % 8]) << k;
  std::string text;
  for (uint32_t v : Values(decoders::Decode(span, UartOnChannel6(25000)).Items, ItemKind::Data))
    text += static_cast<char>(v);
  // Frame k starts at 160 k + 20 and is 40 samples long.
  const std::string documented = "Wavebrook\r\n";
  std::string expected;
  for (int k = 0; L::UartPeriod * k + L::UartStart + 40 <= Count; ++k)
    expected += documented[k % documented.size()];
  EXPECT_EQ(text, expected);
}

TEST(SimulatorSignal, I2cWriteOnChannels7And8) {
  for (uint64_t seed : {1u, 42u}) {
    const SignalGenerator signal(seed, SignalKind::I2c);
    const std::vector<uint8_t> samples = signal.Capture(0, Count);
    const decoders::DecoderConfig c = decoders::ConfigOf(decoders::I2cSettings{6, 7});
    const auto r = decoders::Decode({samples.data(), samples.size(), Period}, c);
    std::string seen;
    for (const auto& i : r.Items) seen += i.Text + " ";
    std::string one = "S ";
    char part[8];
    std::snprintf(part, sizeof part, "%02X W A ", devsim::KnownI2cBytes[0] >> 1);
    one += part;
    for (int k = 1; k < 4; ++k) {
      std::snprintf(part, sizeof part, "%02X A ", devsim::KnownI2cBytes[k]);
      one += part;
    }
    one += "P ";
    // Every period whose stop lies in the capture.
    std::string expected;
    for (int k = 0; k * L::I2cPeriod + L::I2cStop < Count; ++k) expected += one;
    EXPECT_EQ(seen, expected);
  }
}

// The slow buses of --signal onewire, ir, dht and pwm, each at the sample time its help
// names, read by the decoder the window proposes for them (its channel where the
// simulator wires it) from anywhere in the repeating train: whole frames, and no fault
// but the frames the capture's ends cut.
TEST(SimulatorSignal, TheSlowBusesDecodeWhereTheHelpSaysTheyAre) {
  struct Bus {
    SignalKind Kind;
    const char* Decoder;
    double PeriodSec;
    ItemKind Shows;
  };
  const Bus buses[] = {{SignalKind::OneWire, "onewire", 5e-6, ItemKind::RomCommand},
                       {SignalKind::Ir, "ir_nec", 50e-6, ItemKind::Command},
                       {SignalKind::Ir, "ir_rc5", 50e-6, ItemKind::Command},
                       {SignalKind::Dht, "am230x", 5e-6, ItemKind::Humidity},
                       {SignalKind::Pwm, "pwm", 10e-6, ItemKind::Period}};
  for (const Bus& b : buses)
    for (uint64_t start : {0u, 1234u, 7777u, 20000u}) {
      SCOPED_TRACE(std::string(b.Decoder) + " from sample " + std::to_string(start));
      const std::vector<uint8_t> samples = SignalGenerator(1, b.Kind).Capture(start, Count);
      const decoders::Descriptor& d = *decoders::FindProtocol(b.Decoder);
      const decoders::DecoderConfig c = decoders::SuggestedConfig(d, {});
      const auto r = decoders::Decode({samples.data(), samples.size(), b.PeriodSec}, c);
      ASSERT_TRUE(r.Refused.empty()) << r.Refused;
      EXPECT_FALSE(Values(r.Items, b.Shows).empty());
      for (size_t k = 0; k < r.Items.size(); ++k) {
        const auto& i = r.Items[k];
        const bool atAnEnd = i.Start == 0 || i.End == Count - 1 || k == 0 || k + 1 == r.Items.size();
        if (!atAnEnd) {
          EXPECT_FALSE(decoders::IsFault(i.Kind)) << i.Text << " at " << i.Start;
        }
      }
    }
}

// --signal spiflash read by the SPI decoder on channels 3 to 5 and 7 and the flash decoder on
// it: the conversation its help names, from the first sample and again where it repeats.
TEST(SimulatorSignal, SpiFlashConversationOnTheSpiChannels) {
  const SignalGenerator signal(7, SignalKind::SpiFlash);
  const std::vector<uint8_t> samples = signal.Capture(0, Count);
  const decoders::ParsedDecoder flash = decoders::ParseDecoder("spi:Clock=3:Mosi=4:Miso=7:Select=5,spiflash");
  ASSERT_EQ(flash.Error, "");
  const auto r = decoders::Decode({samples.data(), samples.size(), Period}, flash.Config);
  ASSERT_EQ(r.Refused, "");
  std::string seen;
  for (const auto& i : r.Items) seen += i.Text + "|";
  const std::string one =
      "Read ID|ID EF 40 17|Read status|Status 00|Read|Address 000100|57|61|76|65|Write enable|"
      "Page program|Address 000100|62|72|6F|6F|Sector erase|Address 001000|";
  // 3000 samples hold two whole conversations and the start of a third.
  EXPECT_EQ(seen.substr(0, 2 * one.size()), one + one);
  // The channels the default signal keeps: the clocks and the UART.
  const SignalGenerator plain(7, SignalKind::Default);
  for (int i = 0; i < Count; ++i) ASSERT_EQ(samples[size_t(i)] & 0x23, plain.SampleAt(uint64_t(i)) & 0x23) << i;
}
