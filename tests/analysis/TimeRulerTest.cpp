#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/CaptureRecord.h"
#include "analysis/TimeRuler.h"

namespace {

using analysis::ComputeRuler;
using analysis::DivisionText;
using analysis::Ruler;
using analysis::RulerSpan;
using analysis::RulerTick;
using analysis::TimeBase;

constexpr uint64_t TickFs = 62'500'000;  // one tick of the device's 16 MHz timer

// A font of 6 px per character, as the tests measure labels.
int Width(const std::string& text) { return 6 * int(text.size()); }

// The view of a 1023 px bitmap with one-digit labels 6 px wide: the traces start at 16 and
// the lanes end at 1021; the renderer's pixels per sample for `shown`.
RulerSpan Span(int shown, int scroll) {
  RulerSpan span;
  span.FirstSample = scroll;
  span.PixelsPerSample = std::max((1023 - 12 - 4) / shown, 1);
  span.Left = 16;
  span.Right = 1021;
  return span;
}

TimeBase Period(uint64_t fs) {
  TimeBase t;
  t.PeriodFs = fs;
  return t;
}
const TimeBase Us10 = Period(159 * TickFs);  // "10 us" is 9.9375 us on the device
const TimeBase Us5 = Period(79 * TickFs);    // "5 us" is 4.9375 us
const TimeBase S4 = Period(4'000'000'000'000'000);
const TimeBase NoTime{};                     // 5 s to 10 s: no period the timer can make

std::vector<RulerTick> Majors(const Ruler& ruler) {
  std::vector<RulerTick> out;
  for (const RulerTick& t : ruler.Ticks)
    if (t.Major) out.push_back(t);
  return out;
}

struct Place {
  int x;
  const char* label;
};

struct WorkedCase {
  const char* name;
  TimeBase time;
  int shown, scroll;
  double step;
  std::vector<Place> firstMajors;
  Place lastMajor;
};

TEST(TimeRuler, WorkedExamples) {
  const WorkedCase cases[] = {
      // 50 px a sample: 10 us steps would be 50.3 px, too close for "+190 us".
      {"20 shown at 10 us", Us10, 20, 0, 20e-6, {{16, "0"}, {117, "+20 us"}, {217, "+40 us"}},
       {922, "+180 us"}},
      // 1007 px for one sample: "+0.5 us" needs 53 px, 500 ns is 50.7 px; 1 us it is.
      {"1 shown at 10 us", Us10, 1, 0, 1e-6, {{16, "0"}, {117, "+1 us"}, {219, "+2 us"}},
       {928, "+9 us"}},
      // The renderer's 1 px a sample: 1005 samples of 9.9375 us reach 9.99 ms.
      {"3000 shown at 10 us", Us10, 3000, 0, 1e-3, {{16, "0"}, {117, "+1 ms"}, {217, "+2 ms"}},
       {922, "+9 ms"}},
      // Scrolled to sample 2000 (19.875 ms): the labels start at the first whole step.
      {"100 shown at 10 us from 2000", Us10, 100, 2000, 100e-6,
       {{41, "+19.9 ms"}, {142, "+20.0 ms"}, {242, "+20.1 ms"}}, {947, "+20.8 ms"}},
      {"3000 shown at 5 us", Us5, 3000, 0, 500e-6, {{16, "0"}, {117, "+0.5 ms"}, {219, "+1.0 ms"}},
       {927, "+4.5 ms"}},
      {"20 shown at 4 s", S4, 20, 0, 5, {{16, "0"}, {79, "+5 s"}, {141, "+10 s"}}, {954, "+75 s"}},
      // No time base: sample numbers.
      {"20 shown, no time base", NoTime, 20, 0, 1, {{16, "0"}, {66, "1"}, {116, "2"}}, {966, "19"}},
      {"3000 shown, no time base", NoTime, 3000, 0, 50, {{16, "0"}, {66, "50"}, {116, "100"}},
       {966, "950"}},
  };
  for (const WorkedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Ruler ruler = ComputeRuler(c.time, Span(c.shown, c.scroll), Width);
    EXPECT_DOUBLE_EQ(ruler.Step, c.step);
    std::vector<RulerTick> majors = Majors(ruler);
    ASSERT_GE(majors.size(), c.firstMajors.size());
    for (std::size_t i = 0; i < c.firstMajors.size(); ++i) {
      EXPECT_EQ(majors[i].X, c.firstMajors[i].x) << i;
      EXPECT_EQ(majors[i].Label, c.firstMajors[i].label) << i;
    }
    // The last labelled tick: a label that would pass the lane's end is left out.
    auto last = std::find_if(majors.rbegin(), majors.rend(), [](const RulerTick& t) { return !t.Label.empty(); });
    ASSERT_NE(last, majors.rend());
    EXPECT_EQ(last->X, c.lastMajor.x);
    EXPECT_EQ(last->Label, c.lastMajor.label);
  }
}

TEST(TimeRuler, MinorTicksDivideTheStepOnly) {
  // 20 us steps of 100.6 px: minors every 5 us, three between two labels.
  Ruler timed = ComputeRuler(Us10, Span(20, 0), Width);
  ASSERT_GE(timed.Ticks.size(), 5u);
  EXPECT_TRUE(timed.Ticks[0].Major);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FALSE(timed.Ticks[i].Major);
    EXPECT_TRUE(timed.Ticks[i].Label.empty());
  }
  EXPECT_EQ(timed.Ticks[1].X, 16 + 25);  // 5 us = 0.503 samples of 50 px
  EXPECT_TRUE(timed.Ticks[4].Major);

  // Sample numbers one a step: a fifth of a sample is no place to mark.
  for (const RulerTick& t : ComputeRuler(NoTime, Span(20, 0), Width).Ticks) EXPECT_TRUE(t.Major);
  // Steps of 50 samples at 1 px: a minor tick every 10 samples.
  Ruler samples = ComputeRuler(NoTime, Span(3000, 0), Width);
  ASSERT_GE(samples.Ticks.size(), 2u);
  EXPECT_EQ(samples.Ticks[1].X, 26);
  EXPECT_FALSE(samples.Ticks[1].Major);
}

// A label read back: seconds (or samples) it says.
double LabelValue(const std::string& label) {
  if (label == "0") return 0;
  const char* text = label.c_str();
  if (*text == '+') ++text;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  const std::string unit(end);
  if (unit == " s") return v;
  if (unit == " ms") return v * 1e-3;
  if (unit == " us") return v * 1e-6;
  if (unit == " ns") return v * 1e-9;
  if (unit.empty()) return v;
  ADD_FAILURE() << "unit of " << label;
  return -1;
}

// Every zoom the view can show, from the start and scrolled to the capture's end: the
// labels never overlap, each says where its tick stands, and there are two at least
// wherever two whole steps are in sight.
TEST(TimeRuler, LabelsNeverOverlapAndReadTheirPlace) {
  const struct {
    const char* name;
    TimeBase time;
  } bases[] = {{"5 us", Us5}, {"10 us", Us10}, {"1 ms", Period(15999 * TickFs)},
               {"262 ms", Period(65499ull * 64 * TickFs)}, {"4 s", S4}, {"none", NoTime}};
  for (const auto& base : bases) {
    const double unitsPerSample = base.time.Known() ? base.time.PeriodSeconds() : 1.0;
    for (int shown = 1; shown <= 3000; ++shown) {
      for (int scroll : {0, 3000 - shown}) {
        SCOPED_TRACE(std::string(base.name) + ", shown " + std::to_string(shown) + ", scroll " +
                     std::to_string(scroll));
        const RulerSpan span = Span(shown, scroll);
        const Ruler ruler = ComputeRuler(base.time, span, Width);
        int labelled = 0, previousEnd = span.Left - analysis::RulerLabelGap, previousX = span.Left;
        for (const RulerTick& t : ruler.Ticks) {
          ASSERT_GE(t.X, span.Left);
          ASSERT_LT(t.X, span.Right);
          ASSERT_GE(t.X, previousX);
          previousX = t.X;
          if (t.Label.empty()) continue;
          ++labelled;
          ASSERT_GE(t.X, previousEnd + analysis::RulerLabelGap);
          previousEnd = t.X + analysis::RulerLabelOffset + Width(t.Label);
          ASSERT_LE(previousEnd, span.Right);
          const double at = (LabelValue(t.Label) / unitsPerSample - scroll) * span.PixelsPerSample;
          ASSERT_NEAR(span.Left + at, t.X, 1.0) << t.Label;
        }
        // Sample numbers have none between 0 and 1: one sample shown has one label.
        ASSERT_GE(labelled, base.time.Known() || shown > 1 ? 2 : 1);
      }
    }
  }
}

TEST(TimeRuler, NothingOnAnEmptySpan) {
  RulerSpan span = Span(20, 0);
  span.Right = span.Left;
  EXPECT_TRUE(ComputeRuler(Us10, span, Width).Ticks.empty());
}

TEST(TimeRuler, DivisionInPlainUnits) {
  const struct {
    TimeBase time;
    double samplesPerDivision;
    const char* text;
  } cases[] = {
      {Us10, 5, "49.7 us/div"},
      {Us10, 50, "497 us/div"},
      {Us10, 500, "4.97 ms/div"},
      {Period(1'000'000'000'000'000), 0.5, "500 ms/div"},
      {S4, 50, "200 s/div"},
      // Three digits that round up to the next unit say so in it.
      {Period(19'990'000'000), 50, "1 ms/div"},
      {Period(19'988'000'000), 50, "999 us/div"},
      {NoTime, 5, "5 samples/div"},
      {NoTime, 0.5, "0.5 samples/div"},
      {NoTime, 1, "1 sample/div"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DivisionText(c.time, c.samplesPerDivision), c.text);
  }
}

}  // namespace
