#include "tools/devsim/Signal.h"

#include <algorithm>

#include "tools/devsim/BusSignals.h"

namespace devsim {

uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

namespace {
uint64_t Stream(uint64_t seed, uint64_t stream, uint64_t k) {
  return Mix(Mix(seed ^ (stream << 56)) ^ k);
}
}  // namespace

namespace {

// A wave up to the end of its last whole frame (the last item of one of the kinds that end
// one, and the line back at idle after it), then idle: repeated, it starts afresh.
std::vector<bool> Whole(const BusWave& w, bool idle, std::initializer_list<const char*> ends) {
  size_t cut = 0;
  for (const BusTruth& t : w.Truth)
    for (const char* kind : ends)
      if (t.Kind == kind) cut = static_cast<size_t>(t.End + 1);
  while (cut < w.Levels.size() && w.Levels[cut] != idle) ++cut;
  std::vector<bool> line(w.Levels.begin(), w.Levels.begin() + static_cast<long>(cut));
  line.resize(line.size() + 200, idle);
  return line;
}

// 1-Wire: up to the last reset, whose transaction may be cut.
std::vector<bool> BeforeLastReset(const BusWave& w) {
  size_t cut = 0;
  for (const BusTruth& t : w.Truth)
    if (t.Kind == "Reset") cut = static_cast<size_t>(t.Start);
  std::vector<bool> line(w.Levels.begin(), w.Levels.begin() + static_cast<long>(cut));
  line.resize(line.size() + 200, true);
  return line;
}

std::vector<uint8_t> Pattern(const std::vector<bool>& ch8, const std::vector<bool>& ch7) {
  std::vector<uint8_t> out(std::max(ch8.size(), ch7.size()), 0);
  for (size_t i = 0; i < out.size(); ++i) {
    const bool high8 = i < ch8.size() ? ch8[i] : ch8.back();
    const bool high7 = ch7.empty() ? false : i < ch7.size() ? ch7[i] : ch7.back();
    out[i] = static_cast<uint8_t>((high8 ? 0x80 : 0) | (high7 ? 0x40 : 0));
  }
  return out;
}

std::vector<uint8_t> MakePattern(SignalKind kind) {
  const BusFaults none;
  switch (kind) {
    case SignalKind::OneWire: return Pattern(BeforeLastReset(OneWireWave(1, 6000, none)), {});
    case SignalKind::Ir:
      return Pattern(Whole(NecWave(1, 9000, none, 50e-6), true, {"Command", "Repeat"}),
                     Whole(Rc5Wave(1, 9000, none, 50e-6), true, {"Command"}));
    case SignalKind::Dht: return Pattern(Whole(DhtWave(1, 6000, none), true, {"Checksum"}), {});
    case SignalKind::Pwm:
      return Pattern(Whole(PwmWave(2, 6000, true), false, {"Period"}), Whole(PwmWave(1, 6000, false), false, {"Period"}));
    default: return {0};
  }
}

// Channels 7 and 8 (bits 6 and 7 of each byte) of a bus signal, repeated from sample 0
// on; every check in them is right.
const std::vector<uint8_t>& BusPattern(SignalKind kind) {
  static const std::vector<uint8_t> patterns[] = {MakePattern(SignalKind::OneWire), MakePattern(SignalKind::Ir),
                                                  MakePattern(SignalKind::Dht), MakePattern(SignalKind::Pwm)};
  switch (kind) {
    case SignalKind::OneWire: return patterns[0];
    case SignalKind::Ir: return patterns[1];
    case SignalKind::Dht: return patterns[2];
    case SignalKind::Pwm: return patterns[3];
    default: {
      static const std::vector<uint8_t> low = {0};
      return low;
    }
  }
}

// A flash chip's conversation in SPI mode 0 as the known signal's bursts are timed (bits of 4
// samples, the clock low 2 then high 2, select low around each command): read ID, status,
// a read, write enable, a page program, a sector erase. Bits 2, 3, 4 and 6 of each byte.
std::vector<uint8_t> MakeFlashPattern() {
  struct Command {
    std::vector<uint8_t> Out, In;
  };
  const Command commands[] = {
      {{0x9F, 0, 0, 0}, {0xFF, 0xEF, 0x40, 0x17}},
      {{0x05, 0}, {0xFF, 0x00}},
      {{0x03, 0x00, 0x01, 0x00, 0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 'W', 'a', 'v', 'e'}},
      {{0x06}, {0xFF}},
      {{0x02, 0x00, 0x01, 0x00, 'b', 'r', 'o', 'o'}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {{0x20, 0x00, 0x10, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  constexpr uint8_t Clk = 1 << 2, Mosi = 1 << 3, Cs = 1 << 4, Miso = 1 << FlashMisoChannel;
  std::vector<uint8_t> out;
  const auto hold = [&](uint8_t level, int n) { out.insert(out.end(), static_cast<size_t>(n), level); };
  hold(Cs, 16);
  for (const Command& c : commands) {
    hold(0, 4);
    for (size_t k = 0; k < c.Out.size(); ++k)
      for (int b = 7; b >= 0; --b) {
        const uint8_t data =
            static_cast<uint8_t>(((c.Out[k] >> b) & 1 ? Mosi : 0) | ((c.In[k] >> b) & 1 ? Miso : 0));
        hold(data, 2);
        hold(static_cast<uint8_t>(data | Clk), 2);
      }
    hold(0, 4);
    hold(Cs, 24);
  }
  return out;
}

}  // namespace

const uint8_t KnownSpiBytes[8] = {0x9F, 0x05, 0x03, 0x00, 0xA5, 0x5A, 0xFF, 0x3C};
const char KnownUartText[12] = "Wavebrook\r\n";
const uint8_t KnownI2cBytes[4] = {0x50 << 1, 0x10, 0x57, 0x62};

SignalGenerator::SignalGenerator(uint64_t seed, SignalKind kind, int jitter)
    : Seed(seed),
      Kind(kind),
      Jitter(std::clamp(jitter, 0, MaxJitter)),
      ClockPhase(Stream(seed, 1, 0) % 2),
      SlowPhase(Stream(seed, 2, 0) % (2 * SignalLayout::SlowClockHalf)),
      SpiPhase(Stream(seed, 3, 0) % SignalLayout::SpiPeriod),
      UartPhase(Stream(seed, 4, 0) % SignalLayout::UartPeriod),
      CounterPhase(Stream(seed, 5, 0) % (4 * SignalLayout::CounterStep)) {
  if (kind == SignalKind::Known) ClockPhase = SlowPhase = SpiPhase = UartPhase = CounterPhase = 0;
}

uint8_t SignalGenerator::SpiByte(uint64_t burst) const {
  if (Kind == SignalKind::Known) return KnownSpiBytes[burst % sizeof KnownSpiBytes];
  return static_cast<uint8_t>(Stream(Seed, 6, burst));
}

uint8_t SignalGenerator::UartByte(uint64_t frame) const {
  if (Kind == SignalKind::Known)
    return static_cast<uint8_t>(KnownUartText[frame % (sizeof KnownUartText - 1)]);
  // Printable, so a terminal-minded user recognises it in the trace.
  return static_cast<uint8_t>('A' + Stream(Seed, 7, frame) % 26);
}

int SignalGenerator::SlowEdgeShift(uint64_t edge) const {
  if (Jitter == 0) return 0;
  return static_cast<int>(Stream(Seed, 8, edge) % (2 * Jitter + 1)) - Jitter;
}

bool SignalGenerator::SlowLevel(uint64_t index) const {
  using L = SignalLayout;
  const uint64_t p = index + SlowPhase;
  const uint64_t k = p / L::SlowClockHalf;
  if (Jitter == 0) return k & 1;
  // Edge k sets the level k & 1 at k * 8 + shift; a shift under half a period keeps the
  // edges in order, so only edges k - 1, k and k + 1 can decide sample p.
  const auto at = [&](uint64_t e) { return static_cast<int64_t>(e * L::SlowClockHalf) + SlowEdgeShift(e); };
  const auto pos = static_cast<int64_t>(p);
  if (pos >= at(k + 1)) return (k + 1) & 1;
  if (pos >= at(k) || k == 0) return k & 1;
  return (k - 1) & 1;
}

bool SignalGenerator::I2cLevel(uint64_t index, bool sda) const {
  using L = SignalLayout;
  const int m = static_cast<int>(index % L::I2cPeriod);
  constexpr int bits = 4 * 9;
  const int lastBitEnd = L::I2cFirstBit + bits * L::I2cBitLength;
  if (m < L::I2cStart || m >= L::I2cStop) return true;  // idle, and after the stop
  if (m < L::I2cFirstBit) return !sda;                  // the start: SDA low, SCL high
  // The bit a sample belongs to; SDA changes a quarter bit after SCL falls, never with it.
  const int j = (m - L::I2cFirstBit) / L::I2cBitLength;
  const int phase = (m - L::I2cFirstBit) % L::I2cBitLength;
  if (!sda) return phase >= L::I2cBitLength / 2;  // SCL; the stop's clock pulse too
  const auto bitValue = [&](int k) {
    if (k < 0) return false;  // SDA low since the start
    if (k % 9 == 8) return false;  // the receiver acknowledges every byte
    return ((KnownI2cBytes[k / 9] >> (7 - k % 9)) & 1) != 0;
  };
  if (m >= lastBitEnd) return false;  // SDA held low under the stop's clock
  return phase < 2 ? bitValue(j - 1) : bitValue(j);
}

uint8_t SignalGenerator::SampleAt(uint64_t index) const {
  using L = SignalLayout;
  uint8_t s = 0;
  s |= (index + ClockPhase) & 1;
  if (SlowLevel(index)) s |= 1 << 1;

  const uint64_t spi = index + SpiPhase;
  const int m = static_cast<int>(spi % L::SpiPeriod);
  const bool selected = m >= L::SpiSelectLow && m < L::SpiSelectHigh;
  const int lastBitEnd = L::SpiFirstBit + 8 * L::SpiBitLength;
  if (m >= L::SpiFirstBit && m < lastBitEnd) {
    const int bit = (m - L::SpiFirstBit) / L::SpiBitLength;
    const int phase = (m - L::SpiFirstBit) % L::SpiBitLength;
    if (phase >= L::SpiBitLength / 2) s |= 1 << 2;  // clock
    if ((SpiByte(spi / L::SpiPeriod) >> (7 - bit)) & 1) s |= 1 << 3;  // data, MSB first
  }
  if (!selected) s |= 1 << 4;  // select is active low

  const uint64_t uart = index + UartPhase;
  const int u = static_cast<int>(uart % L::UartPeriod) - L::UartStart;
  bool level = true;  // idle high
  if (u >= 0 && u < L::UartBitLength) {
    level = false;  // start bit
  } else if (u >= L::UartBitLength && u < 9 * L::UartBitLength) {
    const int bit = u / L::UartBitLength - 1;  // LSB first
    level = (UartByte(uart / L::UartPeriod) >> bit) & 1;
  }
  if (level) s |= 1 << 5;

  if (Kind == SignalKind::SpiFlash) {
    static const std::vector<uint8_t> flash = MakeFlashPattern();
    s = static_cast<uint8_t>((s & ~0x1C) | flash[index % flash.size()]);
  } else if (Kind == SignalKind::I2c) {
    if (I2cLevel(index, false)) s |= 1 << 6;
    if (I2cLevel(index, true)) s |= 1 << 7;
  } else if (Kind == SignalKind::Default || Kind == SignalKind::Known) {
    s |= (((index + CounterPhase) / L::CounterStep) & 3) << 6;
  } else {
    const std::vector<uint8_t>& bus = BusPattern(Kind);
    s |= bus[index % bus.size()];
  }
  return s;
}

std::vector<uint8_t> SignalGenerator::Capture(uint64_t start, int count) const {
  std::vector<uint8_t> out(count > 0 ? count : 0);
  for (int i = 0; i < count; ++i) out[i] = SampleAt(start + i);
  return out;
}

std::optional<uint64_t> SignalGenerator::FindEdge(int channel, bool rising, uint64_t from) const {
  if (channel < 0 || channel > 7) return std::nullopt;
  // Every channel with a signal repeats well within this many samples.
  constexpr uint64_t Horizon = 4 * SignalLayout::UartPeriod * SignalLayout::SpiPeriod;
  const uint8_t mask = 1u << channel;
  bool before = SampleAt(from) & mask;
  for (uint64_t e = from + 1; e <= from + Horizon; ++e) {
    const bool now = SampleAt(e) & mask;
    if (now != before && now == rising) return e;
    before = now;
  }
  return std::nullopt;
}

}  // namespace devsim
