#include "tools/devsim/BusSignals.h"

#include <algorithm>
#include <cmath>


namespace devsim {

namespace {

// Writes a line level by level, in microseconds of the wave's sample time.
class Writer {
 public:
  Writer(BusWave& wave, int count) : W(wave), Count(count) {}
  int64_t Samples(double us) const {
    return std::max<int64_t>(1, std::llround(us * 1e-6 / W.PeriodSec));
  }
  void Hold(bool level, int64_t samples) {
    for (int64_t k = 0; k < samples; ++k) W.Levels.push_back(level);
  }
  void HoldUs(bool level, double us) { Hold(level, Samples(us)); }
  int64_t Now() const { return static_cast<int64_t>(W.Levels.size()); }
  bool Full() const { return Now() >= Count; }
  // The truth of what ends now; dropped when it ran past the capture's end.
  void Say(const std::string& kind, int64_t start, uint64_t value) {
    if (Now() <= Count) W.Truth.push_back({kind, start, Now() - 1, value});
  }
  void Finish() { W.Levels.resize(static_cast<size_t>(Count), W.Levels.empty() ? true : W.Levels.back()); }

 private:
  BusWave& W;
  int Count;
};

// splitmix64, as the rest of the simulator seeds its signal.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

struct Random {
  uint64_t Seed, K = 0;
  uint64_t Next() { return Mix(Seed ^ Mix(++K)); }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
};

// An idle (high) stretch; with glitches on, one in two has a one-sample dip inside.
void Idle(Writer& w, Random& r, const BusFaults& faults, int64_t samples) {
  if (faults.Glitches && r.Chance(50) && samples > 8) {
    const int64_t at = 2 + r.Below(static_cast<int>(samples - 4));
    w.Hold(true, at);
    w.Hold(false, 1);
    w.Hold(true, samples - at - 1);
  } else {
    w.Hold(true, samples);
  }
}

}  // namespace

BusWave PwmWave(uint64_t seed, int count, bool servo) {
  BusWave wave;
  wave.PeriodSec = 10e-6;
  Writer w(wave, count);
  Random r{seed};
  w.Hold(false, 5 + r.Below(40));
  while (!w.Full()) {
    const int64_t period = servo ? w.Samples(20000) : 20 + r.Below(300);
    const int64_t width = servo ? w.Samples(500 + r.Below(2001)) : 1 + r.Below(static_cast<int>(period - 1));
    for (int n = servo ? 40 : 2 + r.Below(6); n > 0 && !w.Full(); --n) {
      const int64_t start = w.Now();
      w.Hold(true, width);
      w.Hold(false, period - width);
      // A period is whole once the next one's edge is seen.
      if (w.Now() < count) w.Say("Period", start, static_cast<uint64_t>(width) << 32 | static_cast<uint64_t>(period));
    }
  }
  w.Finish();
  return wave;
}

BusWave NecWave(uint64_t seed, int count, const BusFaults& faults, double periodSec) {
  BusWave wave;
  wave.PeriodSec = periodSec;
  Writer w(wave, count);
  Random r{seed};
  // Active low: a mark (the carrier seen) is low.
  const auto idle = [&](int64_t samples) { Idle(w, r, faults, samples); };
  idle(20 + r.Below(200));
  while (!w.Full()) {
    const int64_t leader = w.Now();
    w.HoldUs(false, 9000);
    if (r.Chance(25)) {
      // A repeat code: the key is still held.
      w.HoldUs(true, 2250);
      w.HoldUs(false, 562.5);
      w.Say("Repeat", leader, 0);
      idle(w.Samples(2000 + r.Below(8000)));
      continue;
    }
    w.HoldUs(true, 4500);
    w.Say("Leader", leader, 0);
    const bool extended = r.Chance(30);
    const uint32_t address = extended ? static_cast<uint32_t>(r.Below(0x10000)) : static_cast<uint32_t>(r.Below(256));
    const uint32_t command = static_cast<uint32_t>(r.Below(256));
    uint32_t inverse = ~command & 0xFF;
    if (faults.BadCheck && r.Chance(30)) inverse ^= 1u << r.Below(8);
    uint32_t first = extended ? address : (address | (~address & 0xFF) << 8);
    // An extended address whose high byte happens to be the low one's inverse is an 8-bit one.
    if (extended && (first >> 8) == (~first & 0xFF)) first ^= 0x100;
    const uint32_t bits = first | command << 16 | inverse << 24;
    int64_t fieldStart = w.Now();
    for (int b = 0; b < 32; ++b) {
      if (b == 16) {
        const bool wide = (first >> 8) != (~first & 0xFF);
        w.Say("Address", fieldStart, wide ? first : first & 0xFF);
        fieldStart = w.Now();
      }
      w.HoldUs(false, 562.5);
      w.HoldUs(true, (bits >> b) & 1 ? 1687.5 : 562.5);
    }
    w.Say(inverse == (~command & 0xFF) ? "Command" : "Inverse error", fieldStart, command);
    w.HoldUs(false, 562.5);
    idle(w.Samples(2000 + r.Below(8000)));
  }
  w.Finish();
  return wave;
}

BusWave Rc5Wave(uint64_t seed, int count, const BusFaults& faults, double periodSec) {
  BusWave wave;
  wave.PeriodSec = periodSec;
  Writer w(wave, count);
  Random r{seed};
  const auto idle = [&](int64_t samples) { Idle(w, r, faults, samples); };
  idle(300 + r.Below(200));
  bool toggle = r.Chance(50);
  const double half = 889e-6 / periodSec;  // samples
  while (!w.Full()) {
    const uint32_t address = static_cast<uint32_t>(r.Below(32)), command = static_cast<uint32_t>(r.Below(64));
    toggle = !toggle;
    for (int press = 1 + r.Below(2); press > 0 && !w.Full(); --press) {
      const uint32_t bits = 0b11u << 12 | (toggle ? 1u : 0u) << 11 | address << 6 | command;
      const int64_t t0 = w.Now();
      // Half bits at their exact times, so 88.9 samples do not drift into 89.
      const auto to = [&](int h) { return t0 + std::llround(h * half); };
      const int64_t fields[] = {to(4), to(6), to(16), to(28)};
      for (int h = 0; h < 28; ++h) {
        const bool one = (bits >> (13 - h / 2)) & 1;
        // Active low: a one is a space then a mark.
        const bool mark = (h % 2 == 1) == one;
        w.Hold(!mark, to(h + 1) - w.Now());
        if (h == 3) w.Say("Start", t0, 3);
        if (h == 5) w.Say("Toggle", fields[0], toggle);
        if (h == 15) w.Say("Address", fields[1], address);
        if (h == 27) w.Say("Command", fields[2], command);
      }
      idle(w.Samples(3000 + r.Below(9000)));
    }
  }
  w.Finish();
  return wave;
}

BusWave DhtWave(uint64_t seed, int count, const BusFaults& faults) {
  BusWave wave;
  wave.PeriodSec = 5e-6;
  Writer w(wave, count);
  Random r{seed};
  const auto idle = [&](int64_t samples) { Idle(w, r, faults, samples); };
  idle(20 + r.Below(100));
  while (!w.Full()) {
    const int64_t start = w.Now();
    w.HoldUs(false, 1000 + r.Below(1000));
    w.HoldUs(true, 20 + r.Below(21));
    w.Say("Start", start, 0);
    const int64_t response = w.Now();
    w.HoldUs(false, 80);
    w.HoldUs(true, 80);
    w.Say("Response", response, 0);
    const uint32_t humidity = static_cast<uint32_t>(r.Below(1001));
    const int temperature = r.Below(1200) - 400;
    const uint32_t t = temperature < 0 ? 0x8000u | static_cast<uint32_t>(-temperature) : static_cast<uint32_t>(temperature);
    uint32_t sum = ((humidity >> 8) + (humidity & 0xFF) + (t >> 8) + (t & 0xFF)) & 0xFF;
    const bool bad = faults.BadCheck && r.Chance(30);
    const uint32_t sent = bad ? (sum + 1 + static_cast<uint32_t>(r.Below(254))) & 0xFF : sum;
    const uint64_t bits = static_cast<uint64_t>(humidity) << 24 | static_cast<uint64_t>(t) << 8 | sent;
    int64_t field = w.Now();
    for (int b = 39; b >= 0; --b) {
      w.HoldUs(false, 50);
      w.HoldUs(true, (bits >> b) & 1 ? 70 : 26);
      if (b == 24) w.Say("Humidity", field, humidity), field = w.Now();
      if (b == 8) w.Say("Temperature", field, static_cast<uint32_t>(temperature)), field = w.Now();
      if (b == 0) w.Say(bad ? "Checksum error" : "Checksum", field, sent);
    }
    w.HoldUs(false, 50);
    idle(w.Samples(300 + r.Below(1500)));
  }
  w.Finish();
  return wave;
}

namespace {

// The Dallas/Maxim CRC-8 (x^8 + x^5 + x^4 + 1, LSB first) of a ROM code's first 7 bytes.
uint8_t OneWireCrc(uint64_t rom) {
  uint8_t crc = 0;
  for (int b = 0; b < 56; ++b) {
    const bool mix = ((crc ^ (rom >> b)) & 1) != 0;
    crc >>= 1;
    if (mix) crc ^= 0x8C;
  }
  return crc;
}

}  // namespace

BusWave OneWireWave(uint64_t seed, int count, const BusFaults& faults, bool missed) {
  BusWave wave;
  wave.PeriodSec = 5e-6;
  Writer w(wave, count);
  Random r{seed};
  constexpr int Slot = 15;  // samples: 75 us
  // One slot: a one's pulse is 2 samples (or none, where it fell between samples), a zero's 12.
  bool missedAny = false;
  bool mayMiss = false;  // never in a ROM command, which says how the rest is read
  const auto slot = [&](bool one) {
    const bool lost = one && missed && mayMiss && r.Chance(8);
    missedAny |= lost;
    const int low = lost ? 0 : one ? 2 : 12;
    w.Hold(false, low);
    w.Hold(true, Slot - low);
  };
  const auto byte = [&](uint32_t value, const char* kind) {
    const int64_t start = w.Now();
    missedAny = false;
    for (int b = 0; b < 8; ++b) slot((value >> b) & 1);
    w.Say(missedAny ? "Missed slot" : kind, start, missedAny ? 0 : value);
  };
  w.Hold(true, 10 + r.Below(40));
  while (!w.Full()) {
    const int64_t reset = w.Now();
    const int64_t resetLow = 96 + r.Below(25);
    if (faults.Glitches && r.Chance(50)) {
      // The line let go for one sample inside the reset.
      const int64_t at = 20 + r.Below(60);
      w.Hold(false, at);
      w.Hold(true, 1);
      w.Hold(false, resetLow - at - 1);
    } else {
      w.Hold(false, resetLow);
    }
    w.Say("Reset", reset, 0);
    mayMiss = false;
    w.Hold(true, 4 + r.Below(8));
    const int64_t presence = w.Now();
    w.Hold(false, 24 + r.Below(20));
    w.Say("Presence", presence, 1);
    w.Hold(true, 60 + r.Below(20));

    uint64_t rom = 0x28;
    for (int b = 1; b < 7; ++b) rom |= static_cast<uint64_t>(r.Below(256)) << (8 * b);
    uint64_t crc = OneWireCrc(rom);
    const bool bad = faults.BadCheck && r.Chance(40);
    if (bad) crc ^= 1u << r.Below(8);
    rom |= crc << 56;
    const uint32_t commands[] = {0x33, 0x55, 0xCC, 0xF0};
    const uint32_t command = commands[r.Below(4)];
    byte(command, "ROM command");
    mayMiss = true;
    if (command == 0x33 || command == 0x55) {
      const int64_t start = w.Now();
      missedAny = false;
      for (int b = 0; b < 64; ++b) slot((rom >> b) & 1);
      w.Say(missedAny ? "Missed slot" : bad ? "CRC error" : "ROM code", start, missedAny ? 0 : rom);
    } else if (command == 0xF0) {
      // Search ROM with one device: it sends each bit and its complement, the master the bit.
      const int64_t start = w.Now();
      missedAny = false;
      for (int b = 0; b < 64; ++b) {
        const bool bit = (rom >> b) & 1;
        slot(bit);
        slot(!bit);
        slot(bit);
      }
      w.Say(missedAny ? "Missed slot" : bad ? "CRC error" : "ROM code", start, missedAny ? 0 : rom);
    }
    for (int n = r.Below(4) + (missed ? 1 : 0); n > 0; --n) {
      // A lost pulse in the last slot before a reset has no slot after it to show it.
      mayMiss = n > 1;
      byte(static_cast<uint32_t>(r.Below(256)), "Data");
    }
    w.Hold(true, 20 + r.Below(100));
  }
  w.Finish();
  return wave;
}

}  // namespace devsim
