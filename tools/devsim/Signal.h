#pragma once
// The simulated device's inputs: eight channels of a deterministic synthetic signal.
// A sample is a function of its index and the seed only, so a capture can be checked
// afterwards and the same command sequence gives the same bytes.
#include <cstdint>
#include <optional>
#include <vector>

namespace devsim {

// Where each feature sits in a period of the signal, in samples.
struct SignalLayout {
  static constexpr int SlowClockHalf = 8;     // channel 2: 8 samples high, 8 low
  static constexpr int SpiPeriod = 128;       // channels 3-5: one burst per period
  static constexpr int SpiSelectLow = 8;      // select falls here...
  static constexpr int SpiFirstBit = 12;      // ...the first bit starts here...
  static constexpr int SpiBitLength = 4;      // ...clock low 2, high 2, data valid on the rise
  static constexpr int SpiSelectHigh = 48;    // ...and select rises here
  static constexpr int UartPeriod = 160;      // channel 6: one 8N1 byte per period
  static constexpr int UartStart = 20;        // start bit begins here
  static constexpr int UartBitLength = 4;
  static constexpr int CounterStep = 32;      // channels 7-8 count up every 32 samples
  // --signal i2c: channel 7 SCL, channel 8 SDA, one write per period.
  static constexpr int I2cPeriod = 384;
  static constexpr int I2cStart = 8;          // SDA falls under a high SCL here
  static constexpr int I2cFirstBit = 12;      // then 36 bits of 8 samples: SCL low 4, high 4
  static constexpr int I2cBitLength = 8;
  static constexpr int I2cStop = 308;         // SDA rises under a high SCL here
};

// What the channels carry. Default: the seeded signal. Known: the same channels with no
// seeded phase and fixed bytes (KnownSpiBytes, KnownUartText), so a capture from sample 0
// holds bytes a test or a user can name. I2c: the default signal with an I2C write
// (KnownI2cBytes) in place of the counter on channels 7 and 8. OneWire, Ir, Dht, Pwm: the
// default signal with a slow bus (BusSignals.h) on channel 8, and for Ir and Pwm a second
// one on channel 7, each repeating from sample 0 on.
enum class SignalKind { Default, Known, I2c, OneWire, Ir, Dht, Pwm, SpiFlash };

// The SPI flash conversation's MISO line, channel 7; CLK, MOSI and CS are channels 3 to 5.
constexpr int FlashMisoChannel = 6;

// SPI burst k of the known signal carries KnownSpiBytes[k % 8], UART frame k the
// character KnownUartText[k % 11].
extern const uint8_t KnownSpiBytes[8];
extern const char KnownUartText[12];
// Each I2C period: start, address 0x50 write, then register 0x10 and the data 0x57 0x62,
// each acknowledged, then stop.
extern const uint8_t KnownI2cBytes[4];

class SignalGenerator {
 public:
  // Jitter moves each edge of channel 2 by a seeded amount of -jitter..+jitter samples,
  // at most MaxJitter so that no pulse shrinks below two samples.
  static constexpr int MaxJitter = 3;
  explicit SignalGenerator(uint64_t seed, SignalKind kind = SignalKind::Default, int jitter = 0);

  // Bit c is the level of channel c+1.
  uint8_t SampleAt(uint64_t index) const;
  std::vector<uint8_t> Capture(uint64_t start, int count) const;

  // The first index e > from where channel (0-based, 0..15) goes to the given level,
  // i.e. sample e-1 has the other level. Nothing when the channel never does so
  // (channels 9-16 stay low).
  std::optional<uint64_t> FindEdge(int channel, bool rising, uint64_t from) const;

  // How far edge k of channel 2 (counted from the seeded phase) sits from its place.
  int SlowEdgeShift(uint64_t edge) const;

  // The byte sent in SPI burst k and in UART frame k, so tests can decode the signal.
  uint8_t SpiByte(uint64_t burst) const;
  uint8_t UartByte(uint64_t frame) const;
  // Phase offsets, so index i of the signal is index i + offset of each feature.
  uint64_t SpiOffset() const { return SpiPhase; }
  uint64_t UartOffset() const { return UartPhase; }

 private:
  bool I2cLevel(uint64_t index, bool sda) const;
  bool SlowLevel(uint64_t index) const;

  uint64_t Seed;
  SignalKind Kind;
  int Jitter;
  uint64_t ClockPhase, SlowPhase, SpiPhase, UartPhase, CounterPhase;
};

// A small deterministic generator (splitmix64) for everything seeded.
uint64_t Mix(uint64_t x);

}  // namespace devsim
