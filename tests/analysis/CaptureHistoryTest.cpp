// The kept captures and the edge figures across them. The expected figures come from the
// positions each fixture was built with, not from scanning the samples.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "analysis/CaptureHistory.h"

namespace analysis {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// A capture of count samples whose channel starts low and toggles at each of edges; the
// other channels carry a clock, so they must not disturb the channel looked at.
CaptureRecord Built(int channel, int count, const std::vector<int>& edges, uint64_t periodFs = 0) {
  CaptureRecord c;
  c.Samples.resize(std::size_t(count));
  int level = 0;
  std::size_t next = 0;
  for (int i = 0; i < count; ++i) {
    while (next < edges.size() && edges[next] == i) level ^= 1, ++next;
    const uint8_t others = (i & 1) ? uint8_t(0xFF) : uint8_t(0);
    const uint8_t bit = uint8_t(1u << (channel - 1));
    c.Samples[std::size_t(i)] = uint8_t((others & ~bit) | (level ? bit : 0));
  }
  c.Time.PeriodFs = periodFs;
  return c;
}

TEST(CaptureHistoryTest, KeepsExactlyTheLastNInOrderWithinItsBytes) {
  for (int depth : {1, 3, 100}) {
    SCOPED_TRACE(depth);
    CaptureHistory h(depth);
    EXPECT_EQ(h.Size(), 0);
    const auto t0 = system_clock::time_point{} + std::chrono::hours(1000);
    const int added = 3 * depth + 2;
    for (int k = 0; k < added; ++k) {
      CaptureRecord c;
      c.Samples.reserve(MaxSamples);  // as a frame buffer grown in advance
      c.Samples.assign(std::size_t(MaxSamples - k % 7), uint8_t(k));
      c.Time.PeriodFs = uint64_t(k + 1);
      c.Trigger = TriggerSettings{1 + k % 8, TriggerEdge::Rising, true};
      h.Add(std::move(c), t0 + milliseconds(10 * k));
      ASSERT_EQ(h.Size(), std::min(k + 1, depth));
      ASSERT_LE(h.Bytes(), std::size_t(depth) * (MaxSamples + sizeof(HistoryEntry)));
    }
    EXPECT_EQ(h.Added(), uint64_t(added));
    for (int j = 0; j < h.Size(); ++j) {
      const int k = added - depth + j;  // the capture added k-th (from 0)
      const HistoryEntry& e = h.At(j);
      EXPECT_EQ(e.Number, uint64_t(k + 1));
      EXPECT_EQ(e.Arrived, t0 + milliseconds(10 * k));
      EXPECT_EQ(e.Capture.Count(), MaxSamples - k % 7);
      EXPECT_EQ(e.Capture.Samples.front(), uint8_t(k));
      EXPECT_EQ(e.Capture.Time.PeriodFs, uint64_t(k + 1));
      ASSERT_TRUE(e.Capture.Trigger.has_value());
      EXPECT_EQ(e.Capture.Trigger->Channel, 1 + k % 8);
    }
  }
}

struct StatsCase {
  const char* name;
  int channel;
  std::vector<int> reference;               // edges of capture 0, the first one rising
  std::vector<std::vector<int>> others;     // edges of the other captures
  // For each reference edge, where it falls in each other capture, or none when missing.
  std::vector<std::vector<std::optional<int>>> truth;
  uint64_t periodFs = 0;                    // every capture's, 0: unknown
};
void PrintTo(const StatsCase& c, std::ostream* os) { *os << c.name; }

class EdgeStatisticsTest : public ::testing::TestWithParam<StatsCase> {};

// Population figures of what the fixture says, computed here on their own.
struct Figures {
  double min = 1e300, max = -1e300, mean = 0, dev = 0;
  int n = 0;
};
Figures Of(const std::vector<double>& v) {
  Figures f;
  for (double x : v) f.min = std::min(f.min, x), f.max = std::max(f.max, x), f.mean += x, ++f.n;
  f.mean /= f.n;
  for (double x : v) f.dev += (x - f.mean) * (x - f.mean) / f.n;
  f.dev = std::sqrt(f.dev);
  return f;
}

TEST_P(EdgeStatisticsTest, GivesTheFiguresOfTheMatchingEdges) {
  const StatsCase& c = GetParam();
  constexpr int count = 120;
  std::vector<CaptureRecord> records{Built(c.channel, count, c.reference, c.periodFs)};
  for (const auto& e : c.others) records.push_back(Built(c.channel, count, e, c.periodFs));
  std::vector<const CaptureRecord*> captures;
  for (const auto& r : records) captures.push_back(&r);

  const HistoryStatistics s = EdgeStatistics(captures, c.channel);
  EXPECT_EQ(s.Seconds, c.periodFs != 0);
  const double unit = c.periodFs ? double(c.periodFs) * 1e-15 : 1.0;
  ASSERT_EQ(s.Edges.size(), c.reference.size());
  for (std::size_t e = 0; e < c.reference.size(); ++e) {
    SCOPED_TRACE("edge " + std::to_string(e));
    const EdgeSpread& got = s.Edges[e];
    EXPECT_EQ(got.Index, c.reference[e]);
    EXPECT_EQ(got.Rising, e % 2 == 0);
    EXPECT_EQ(got.Captures, int(records.size()));
    std::vector<double> times{c.reference[e] * unit};
    for (const auto& at : c.truth[e])
      if (at) times.push_back(*at * unit);
    const Figures want = Of(times);
    EXPECT_EQ(got.Had, want.n);
    EXPECT_NEAR(got.Time.Min, want.min, 1e-12 * unit);
    EXPECT_NEAR(got.Time.Max, want.max, 1e-12 * unit);
    EXPECT_NEAR(got.Time.Mean, want.mean, 1e-9 * unit);
    EXPECT_NEAR(got.Time.Deviation, want.dev, 1e-9 * unit);

    if (e + 1 == c.reference.size()) {
      EXPECT_FALSE(got.Width.has_value()) << "the last edge starts no whole pulse";
      continue;
    }
    std::vector<double> widths{(c.reference[e + 1] - c.reference[e]) * unit};
    for (std::size_t k = 0; k < c.others.size(); ++k)
      if (c.truth[e][k] && c.truth[e + 1][k] && *c.truth[e + 1][k] > *c.truth[e][k]) widths.push_back((*c.truth[e + 1][k] - *c.truth[e][k]) * unit);
    const Figures w = Of(widths);
    ASSERT_TRUE(got.Width.has_value());
    EXPECT_EQ(got.WidthHad, w.n);
    EXPECT_NEAR(got.Width->Min, w.min, 1e-12 * unit);
    EXPECT_NEAR(got.Width->Mean, w.mean, 1e-9 * unit);
    EXPECT_NEAR(got.Width->Max, w.max, 1e-12 * unit);
  }
}

using O = std::optional<int>;
const O none;

INSTANTIATE_TEST_SUITE_P(
    Fixtures, EdgeStatisticsTest,
    ::testing::Values(
        StatsCase{"Jitter", 2, {10, 18, 26, 34}, {{11, 18, 24, 35}, {9, 20, 26, 33}, {10, 17, 27, 34}},
                  {{11, 9, 10}, {18, 20, 17}, {24, 26, 27}, {35, 33, 34}}},
        // Seconds when every capture's time base is known: 10 us.
        StatsCase{"InSeconds", 5, {10, 18, 26, 34}, {{11, 18, 24, 35}, {9, 20, 26, 33}},
                  {{11, 9}, {18, 20}, {24, 26}, {35, 33}}, 10'000'000'000},
        // The second pulse is absent from one capture: that capture misses both its edges.
        StatsCase{"MissingPulse", 1, {10, 20, 40, 50}, {{11, 21, 41, 49}, {10, 19}},
                  {{11, 10}, {21, 19}, {41, none}, {49, none}}},
        // Same-direction neighbours 30 apart: 15 or more away (25, 35, 55, 66) is another edge's place.
        StatsCase{"TooFarIsMissing", 1, {10, 20, 40, 50, 70, 80}, {{10, 20, 55, 66, 70, 80}, {25, 35, 40, 50, 70, 80}},
                  {{10, none}, {20, none}, {none, 40}, {none, 50}, {70, 70}, {80, 80}}},
        // A glitch beside an edge: the nearer edge of the same direction is the one.
        StatsCase{"NearestOfTwo", 3, {20, 40, 60, 80}, {{17, 18, 21, 40, 60, 80}, {20, 37, 39, 41, 60, 80}},
                  {{21, 20}, {40, 41}, {60, 60}, {80, 80}}},
        // Edges wandering by more than half the pulse: the matches of its two ends come
        // from two pulses of the other capture, the end first; that is no width.
        StatsCase{"EndBeforeStart", 4, {10, 16, 26, 32}, {{2, 11, 14, 24}}, {{14}, {11}, {none}, {none}}},
        // One edge only: no neighbour limits the search.
        StatsCase{"LoneEdge", 8, {60}, {{5}, {119}, {}}, {{5, 119, none}}}));

// Captures that agree: every figure is the edge's own time, and the deviation is none at
// all, not the rounding of a mean over twenty captures at a period no binary fraction holds.
TEST(EdgeStatisticsTest, CapturesThatAgreeHaveNoSpread) {
  const CaptureRecord same = Built(2, 60, {1, 10, 18}, 9'937'500'000);
  const std::vector<const CaptureRecord*> captures(20, &same);
  const HistoryStatistics s = EdgeStatistics(captures, 2);
  ASSERT_EQ(s.Edges.size(), 3u);
  for (const EdgeSpread& e : s.Edges) {
    SCOPED_TRACE(e.Index);
    const double at = e.Index * 9.9375e-6;
    EXPECT_EQ(e.Had, 20);
    EXPECT_EQ(e.Time.Min, e.Time.Max);
    EXPECT_DOUBLE_EQ(e.Time.Min, at);
    EXPECT_EQ(e.Time.Mean, e.Time.Min);
    EXPECT_EQ(e.Time.Deviation, 0.0);
    if (e.Width) {
      EXPECT_EQ(e.Width->Mean, e.Width->Min);
      EXPECT_EQ(e.Width->Deviation, 0.0);
    }
  }
}

TEST(EdgeStatisticsTest, NoCapturesOrNoEdgesGiveNoFigures) {
  EXPECT_TRUE(EdgeStatistics({}, 1).Edges.empty());
  const CaptureRecord flat = Built(4, 50, {});
  EXPECT_TRUE(EdgeStatistics({&flat, &flat}, 4).Edges.empty());
}

}  // namespace
}  // namespace analysis
