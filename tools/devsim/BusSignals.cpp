#include "tools/devsim/BusSignals.h"

#include <cmath>

#include "tools/devsim/Signal.h"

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

struct Random {
  uint64_t Seed, K = 0;
  uint64_t Next() { return Mix(Seed ^ Mix(++K)); }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
};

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

}  // namespace devsim
