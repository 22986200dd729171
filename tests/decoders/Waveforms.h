#pragma once
// Synthetic bus traffic for the decoder tests, written from the buses' textbook timing
// (a byte per sample, bit c the level of channel c + 1).
#include <cstdint>
#include <vector>

#include "decoders/DecodedItem.h"

namespace waves {

class Trace {
 public:
  // Appends n samples with the given channel levels; other channels keep their level.
  void Hold(int n) {
    for (int k = 0; k < n; ++k) Samples.push_back(Now);
  }
  void Set(int channel, bool high) {
    Now = high ? static_cast<uint8_t>(Now | (1u << channel))
               : static_cast<uint8_t>(Now & ~(1u << channel));
  }
  size_t Size() const { return Samples.size(); }
  decoders::SampleSpan Span(double period = 1e-6) const {
    return {Samples.data(), Samples.size(), period};
  }
  std::vector<uint8_t> Samples;
  uint8_t Now = 0;
};

struct SpiLines {
  int Clk = 0, Mosi = 1, Miso = 2, Cs = 3;
};

// One SPI word of 8 bits, half a bit is `half` samples; the clock idles at cpol.
// Phase 0 sets data while the clock idles and reads on the leading edge; phase 1 sets
// it on the leading edge and reads on the trailing one.
inline void SpiWord(Trace& t, const SpiLines& l, int cpol, int cpha, bool lsb, uint8_t mosi,
                    uint8_t miso, int half, int bits = 8) {
  for (int b = 0; b < bits; ++b) {
    const int shift = lsb ? b : 7 - b;
    t.Set(l.Mosi, (mosi >> shift) & 1);
    t.Set(l.Miso, (miso >> shift) & 1);
    t.Set(l.Clk, cpha ? !cpol : cpol);
    t.Hold(half);
    t.Set(l.Clk, cpha ? cpol : !cpol);
    t.Hold(half);
  }
  t.Set(l.Clk, cpol);
}

// A UART frame of `perBit` samples per bit; the line idles high unless inverted.
struct UartFrame {
  int DataBits = 8;
  int Parity = 0;  // 0 none, 1 odd, 2 even
  int StopBits = 1;
  bool Inverted = false;
  bool BadParity = false;
  bool BadStop = false;
};
inline void UartByte(Trace& t, int rx, const UartFrame& f, uint32_t value, int perBit) {
  const auto bit = [&](bool level) {
    t.Set(rx, level != f.Inverted);
    t.Hold(perBit);
  };
  bit(false);
  int ones = 0;
  for (int b = 0; b < f.DataBits; ++b) {
    const bool v = (value >> b) & 1;
    ones += v;
    bit(v);
  }
  if (f.Parity) {
    bool p = f.Parity == 1 ? ones % 2 == 0 : ones % 2 == 1;
    bit(p != f.BadParity);
  }
  for (int s = 0; s < f.StopBits; ++s) bit(!(f.BadStop && s == f.StopBits - 1));
  t.Set(rx, !f.Inverted);
}

// UART frames as a sampler sees a sender whose bit lasts `perBit` samples, not a whole number:
// each sample takes the level of the bit it falls in, the first bit starting `phase` samples
// before sample `idle`. Frames follow each other after `gapBits` idle bits.
inline Trace SampledUart(int rx, const UartFrame& f, const std::vector<uint32_t>& values, double perBit,
                         double phase, int idle, int gapBits) {
  std::vector<bool> bits;  // the line's level bit by bit
  for (uint32_t value : values) {
    bits.push_back(false);
    int ones = 0;
    for (int b = 0; b < f.DataBits; ++b) {
      ones += (value >> b) & 1;
      bits.push_back((value >> b) & 1);
    }
    if (f.Parity) bits.push_back(f.Parity == 1 ? ones % 2 == 0 : ones % 2 == 1);
    for (int s = 0; s < f.StopBits + gapBits; ++s) bits.push_back(true);
  }
  Trace t;
  const size_t count = static_cast<size_t>(idle + (static_cast<double>(bits.size()) + 2) * perBit);
  for (size_t i = 0; i < count; ++i) {
    const double at = static_cast<double>(i) - idle + phase;
    const long bit = at < 0 ? -1 : static_cast<long>(at / perBit);
    const bool level = bit < 0 || bit >= static_cast<long>(bits.size()) || bits[static_cast<size_t>(bit)];
    t.Set(rx, level != f.Inverted);
    t.Hold(1);
  }
  return t;
}

// I2C with a clock of 2 * half samples per bit; SDA changes only while SCL is low.
struct I2cBus {
  Trace& T;
  int Scl = 0, Sda = 1, Half = 4;
  void Idle(int n) {
    T.Set(Scl, true);
    T.Set(Sda, true);
    T.Hold(n);
  }
  void Start() {  // from SCL high: SDA falls, then SCL
    T.Set(Scl, true);
    T.Hold(Half);
    T.Set(Sda, false);
    T.Hold(Half);
    T.Set(Scl, false);
    T.Hold(Half);
  }
  void RepeatedStart() {  // SDA up while SCL is low, then a start
    T.Set(Sda, true);
    T.Hold(Half);
    Start();
  }
  void Stop() {  // SDA low under a low SCL, SCL up, then SDA up
    T.Set(Sda, false);
    T.Hold(Half);
    T.Set(Scl, true);
    T.Hold(Half);
    T.Set(Sda, true);
    T.Hold(Half);
  }
  void Bit(bool v) {
    T.Set(Sda, v);
    T.Hold(Half);
    T.Set(Scl, true);
    T.Hold(Half);
    T.Set(Scl, false);
  }
  void Byte(uint8_t v, bool ack, int bits = 8) {
    for (int b = 0; b < bits; ++b) Bit((v >> (7 - b)) & 1);
    if (bits == 8) Bit(!ack);
    T.Hold(1);
  }
};

}  // namespace waves
