// The PWM decoder over seeded pulse trains: each period against what the generator sent, and
// against sigrok's pwm decoder on the same capture written as VCD.
#include <cstdio>
#include <cstdlib>

#include "tests/decoders/BusCheck.h"

namespace {

using decoders::ItemKind;

struct Train {
  const char* Name;
  uint64_t Seed;
  bool Servo;
  bool ActiveLow;
};
const Train Trains[] = {{"PWM", 3, false, false}, {"PWM", 11, false, false}, {"PWM active low", 5, false, true},
                        {"servo", 7, true, false}};

devsim::BusWave WaveOf(const Train& t) {
  devsim::BusWave w = devsim::PwmWave(t.Seed, 3000, t.Servo);
  if (t.ActiveLow) w.Levels.flip();
  return w;
}

}  // namespace

TEST(PwmDecoder, EachPeriodAsSent) {
  for (const Train& t : Trains) {
    SCOPED_TRACE(std::string(t.Name) + " seed " + std::to_string(t.Seed));
    const devsim::BusWave w = WaveOf(t);
    const auto r = buscheck::Decode(buscheck::Record(w, 2), buscheck::Config("pwm", {{"Line", 2}, {"ActiveLow", t.ActiveLow}}));
    ASSERT_TRUE(r.Refused.empty()) << r.Refused;
    ASSERT_EQ(r.Items.size(), w.Truth.size());
    for (size_t k = 0; k < w.Truth.size(); ++k) {
      const auto& i = r.Items[k];
      const auto& truth = w.Truth[k];
      const int64_t width = static_cast<int64_t>(truth.Value >> 32), period = static_cast<int64_t>(truth.Value & 0xFFFFFFFF);
      EXPECT_EQ(i.Kind, ItemKind::Period);
      EXPECT_EQ(i.Start, truth.Start);
      EXPECT_EQ(i.End, truth.End);
      EXPECT_EQ(static_cast<int64_t>(i.Value), width);
      // "467.3 Hz 23.8 % 510 us": the frequency, the duty cycle and the width, all from the period.
      char hz[32], rest[64];
      double f = 0, duty = 0, us = 0;
      ASSERT_EQ(std::sscanf(i.Text.c_str(), "%lf %31s %lf %% %lf %63s", &f, hz, &duty, &us, rest), 5) << i.Text;
      if (std::string(hz) == "kHz") f *= 1000;
      EXPECT_NEAR(f, 1.0 / (static_cast<double>(period) * w.PeriodSec), f * 1e-3) << i.Text;
      EXPECT_NEAR(duty, 100.0 * static_cast<double>(width) / static_cast<double>(period), 0.051) << i.Text;
      EXPECT_NEAR(us, static_cast<double>(width) * w.PeriodSec * 1e6, 0.051) << i.Text;
    }
  }
}

TEST(PwmDecoder, NoPeriodWithoutTwoEdgesOfTheSameKind) {
  // A level all along, a single pulse, and a pulse cut by the start before one whole pulse.
  for (const std::vector<bool>& line : {std::vector<bool>(50, true), std::vector<bool>{0, 0, 1, 1, 0, 0},
                                        std::vector<bool>{1, 1, 0, 0, 1, 1, 0, 0}}) {
    devsim::BusWave w;
    w.PeriodSec = 10e-6;
    w.Levels = line;
    EXPECT_TRUE(buscheck::Decode(buscheck::Record(w, 0), buscheck::Config("pwm", {})).Items.empty());
  }
}

TEST(PwmDecoder, WithoutASampleTimeTheDutyCycleInSamples) {
  devsim::BusWave w;
  w.Levels = {0, 1, 0, 0, 0, 1, 0};
  analysis::CaptureRecord r = buscheck::Record(w, 0);
  r.Time = {};
  const auto items = buscheck::Decode(r, buscheck::Config("pwm", {})).Items;
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Text, "25 % (1 of 4 samples)");
}

TEST(PwmDecoder, SameAsSigrok) {
  WB_NEEDS_TOOL("sigrok-cli", "sigrok-cli");
  for (const Train& t : Trains) {
    SCOPED_TRACE(std::string(t.Name) + " seed " + std::to_string(t.Seed));
    const devsim::BusWave w = WaveOf(t);
    const auto record = buscheck::Record(w, 0);
    const auto ours = buscheck::Decode(record, buscheck::Config("pwm", {{"Line", 0}, {"ActiveLow", t.ActiveLow}}));
    const auto theirs = buscheck::Sigrok(
        record, std::string("pwm:data=CH1:polarity=") + (t.ActiveLow ? "active-low" : "active-high"), "pwm");
    // sigrok gives two lines a period: the duty cycle ("23.831776%") and the period rounded
    // to two or three digits ("2.1 ms", "270.0 μs").
    ASSERT_EQ(theirs.size(), 2 * ours.Items.size());
    for (size_t k = 0; k < ours.Items.size(); ++k) {
      const auto& i = ours.Items[k];
      const double period = static_cast<double>(i.End - i.Start + 1) * w.PeriodSec;
      EXPECT_NEAR(std::atof(theirs[2 * k].c_str()), 100.0 * i.Value * w.PeriodSec / period, 1e-4) << theirs[2 * k];
      char unit[16] = "";
      double v = 0;
      ASSERT_EQ(std::sscanf(theirs[2 * k + 1].c_str(), "%lf %15s", &v, unit), 2) << theirs[2 * k + 1];
      v *= std::string(unit) == "ms" ? 1e-3 : std::string(unit) == "s" ? 1 : 1e-6;
      EXPECT_NEAR(v, period, period * 0.05) << theirs[2 * k + 1];
    }
  }
}
