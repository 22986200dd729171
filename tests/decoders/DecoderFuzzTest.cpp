// Random captures and random settings, many thousands of them: no decoder may crash, and
// every item lies in the capture, in order, without overlapping the one before on its line.
// Seeded, so a failure repeats; WB_FUZZ_SEED=N runs another seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "decoders/I2cDecoder.h"
#include "decoders/SpiDecoder.h"
#include "decoders/UartDecoder.h"
#include "tests/decoders/Waveforms.h"

using decoders::DecoderConfig;

namespace {

// Builds 0 to 3000 samples, one byte each with a bit per channel, in one of three styles. An empty
// capture is a valid outcome, so the steps below must cope with size zero.
std::vector<uint8_t> RandomCapture(std::mt19937& random) {
  const int count = std::uniform_int_distribution<int>(0, 3000)(random);
  std::vector<uint8_t> samples(static_cast<size_t>(count));
  switch (random() % 3) {
    case 0:  // noise
      for (auto& s : samples) s = static_cast<uint8_t>(random());
      break;
    case 1: {  // every channel in runs of 1 to 12 samples, like slow buses
      for (int c = 0; c < 8; ++c) {
        bool level = random() & 1;
        // The inner loop advances i, and its bounds check cuts the last run at the capture's end.
        for (size_t i = 0; i < samples.size();) {
          const size_t run = 1 + random() % 12;
          for (size_t k = 0; k < run && i < samples.size(); ++k, ++i)
            if (level) samples[i] |= static_cast<uint8_t>(1u << c);
          level = !level;
        }
      }
      break;
    }
    default: {  // real traffic with a few samples flipped
      waves::Trace t;
      // Each bus has channels of its own: SPI 0 to 3, UART 4, I2C 6 and 7.
      waves::I2cBus bus{t, 6, 7, 1 + static_cast<int>(random() % 4)};
      bus.Idle(3);
      while (t.Size() < samples.size()) {
        const int bits = 1 + static_cast<int>(random() % 8);
        waves::SpiWord(t, {0, 1, 2, 3}, random() & 1, random() & 1, random() & 1,
                       static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                       1 + static_cast<int>(random() % 3), bits);
        waves::UartByte(t, 4, waves::UartFrame{}, random() & 0xFF, 3 + static_cast<int>(random() % 3));
        // Start and stop each come only about a third of the time, and a byte may have fewer than
        // 8 bits, so the I2C decoder also meets bytes without a start, repeated starts and stray
        // stops.
        if (random() % 3 == 0) bus.Start();
        bus.Byte(static_cast<uint8_t>(random()), random() & 1, bits);
        if (random() % 3 == 0) bus.Stop();
      }
      // The loop ends at or past the wanted size, so this may cut the last transfer anywhere.
      t.Samples.resize(samples.size());
      samples = t.Samples;
      for (int k = 0; k < 5 && !samples.empty(); ++k)
        samples[random() % samples.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
      break;
    }
  }
  return samples;
}

// Of the 11 draws, 0 to 8 give a channel in range (8 wraps to 0) and 9 gives one from 8 to 15. A
// 10 means none (-1) for an optional role, but channel 2 for a required one.
int Channel(std::mt19937& random, bool optional) {
  // Now and then a channel out of range, to see it refused rather than read.
  const int r = static_cast<int>(random() % 11);
  if (optional && r == 10) return -1;
  return r == 9 ? 8 + static_cast<int>(random() % 8) : r % 8;
}

DecoderConfig RandomConfig(std::mt19937& random) {
  const auto kind = random() % 3;
  decoders::SpiSettings spi;
  spi.Clk = Channel(random, false);
  spi.Mosi = Channel(random, false);
  spi.Miso = Channel(random, true);
  spi.Cs = Channel(random, true);
  spi.CsActiveHigh = random() & 1;
  spi.Cpol = random() & 1;
  spi.Cpha = random() & 1;
  spi.LsbFirst = random() & 1;
  decoders::UartSettings uart;
  uart.Rx = Channel(random, false);
  // 0 asks for the rate to be found from the pulses and comes up in 2 of 9 draws. The extremes
  // count too: at a 1 us period, a bit takes 1000000 samples at 1 baud, longer than any capture
  // here, and a quarter of a sample at 4000000.
  const uint32_t bauds[] = {0, 0, 1, 300, 9600, 25000, 33333, 115200, 4000000};
  uart.Baud = bauds[random() % 9];
  // Gives 4 to 9, one step beyond the offered 5 to 8 at either end.
  uart.DataBits = 4 + static_cast<int>(random() % 6);
  uart.Parity = static_cast<decoders::UartParity>(random() % 3);
  uart.StopBits = static_cast<int>(random() % 3);
  uart.Inverted = random() & 1;
  decoders::I2cSettings i2c;
  i2c.Scl = Channel(random, false);
  i2c.Sda = Channel(random, false);
  if (kind == 0) return decoders::ConfigOf(spi);
  if (kind == 1) return decoders::ConfigOf(uart);
  return decoders::ConfigOf(i2c);
}

}  // namespace

TEST(DecoderFuzz, ItemsStayInTheCaptureAndInOrder) {
  const char* given = std::getenv("WB_FUZZ_SEED");
  // Base 0 lets the seed be given in decimal or as 0x hex.
  const uint32_t seed = given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 0)) : 20261222u;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const double periods[] = {0, 1e-6, 10e-6, 9.9375e-6, 1e-3};
  for (int round = 0; round < 3000; ++round) {
    const std::vector<uint8_t> samples = RandomCapture(random);
    const decoders::SampleSpan span{samples.data(), samples.size(), periods[random() % 5]};
    const DecoderConfig config = RandomConfig(random);
    const auto r = decoders::Decode(span, config);
    if (!r.Refused.empty()) {
      ASSERT_TRUE(r.Items.empty()) << r.Refused;
      continue;
    }
    const int64_t count = static_cast<int64_t>(samples.size());
    // -1 lets the first item on a line start at sample 0. End is the item's last sample: after an
    // item at 10 to 19, the next on that line starts at 20 or later, while one on the other line
    // may start at 10.
    int64_t lastEnd[2] = {-1, -1};
    int64_t lastStart = 0;
    for (const auto& item : r.Items) {
      // This comes first because Line indexes lastEnd below.
      ASSERT_TRUE(item.Line == 0 || item.Line == 1) << round;
      ASSERT_GE(item.Start, 0) << round;
      ASSERT_LE(item.Start, item.End) << round;
      ASSERT_LT(item.End, count) << round;
      ASSERT_GE(item.Start, lastStart) << round;
      ASSERT_GT(item.Start, lastEnd[item.Line]) << round;
      ASSERT_FALSE(item.Text.empty()) << round;
      lastStart = item.Start;
      lastEnd[item.Line] = item.End;
    }
  }
}
