// The counts the overlay of kept captures shades, against a count made here sample by sample
// from each capture's own levels, and which captures may be laid over each other.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "analysis/HistoryShading.h"

namespace analysis {
namespace {

CaptureRecord Random(std::mt19937& random, int count, bool triggered) {
  CaptureRecord c;
  c.Samples.resize(std::size_t(count));
  for (uint8_t& s : c.Samples) s = uint8_t(random());
  if (triggered) c.Trigger = TriggerSettings{2, TriggerEdge::Rising, true};
  return c;
}

// The slow way, one capture, channel and sample at a time.
struct Truth {
  std::vector<int> Covered;
  std::vector<std::vector<int>> High;  // [channel - 1][sample], channels 1..16
};

Truth CountedHere(const CaptureRecord& reference, const std::vector<const CaptureRecord*>& captures) {
  const int n = reference.Count();
  Truth t{std::vector<int>(std::size_t(n), 0), std::vector<std::vector<int>>(16, std::vector<int>(std::size_t(n), 0))};
  const int anchor = reference.Trigger && reference.Trigger->Edge != TriggerEdge::None ? 1 : 0;
  for (const CaptureRecord* c : captures) {
    const int own = c->Trigger && c->Trigger->Edge != TriggerEdge::None ? 1 : 0;
    for (int j = 0; j < n; ++j) {
      const int k = j - anchor + own;
      if (k < 0 || k >= c->Count()) continue;
      ++t.Covered[std::size_t(j)];
      for (int channel = 1; channel <= 16; ++channel)
        t.High[std::size_t(channel - 1)][std::size_t(j)] += c->Level(channel, k);
    }
  }
  return t;
}

void ExpectCounts(const LevelCounts& counts, const Truth& t) {
  ASSERT_EQ(counts.Samples(), int(t.Covered.size()));
  for (int j = 0; j < counts.Samples(); ++j) {
    ASSERT_EQ(counts.Covered(j), t.Covered[std::size_t(j)]) << "sample " << j;
    for (int channel = 1; channel <= 16; ++channel) {
      const int high = t.High[std::size_t(channel - 1)][std::size_t(j)];
      ASSERT_EQ(counts.High(channel, j), high) << "channel " << channel << ", sample " << j;
      ASSERT_EQ(counts.Differ(channel, j), high > 0 && high < t.Covered[std::size_t(j)]);
    }
  }
}

TEST(HistoryShadingTest, CountsEqualACountMadeSampleBySample) {
  const struct {
    const char* name;
    int captures;
    bool referenceTriggered;
    bool mixed;  // every third capture of the other kind
    std::vector<int> counts;  // of the captures, in turn
  } cases[] = {
      {"untriggered, all alike long", 20, false, false, {300}},
      {"triggered, shorter and longer", 20, true, false, {300, 120, 301, 3000, 1}},
      {"mixed triggers shift by one", 30, true, true, {200, 200, 199}},
      {"untriggered reference among triggered", 30, false, true, {200, 201}},
      // Past the 255 a packed counter holds before it is emptied.
      {"more captures than a byte counts", 600, true, false, {64}},
      {"none", 0, false, false, {50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(11);
    std::vector<CaptureRecord> kept;
    for (int k = 0; k < c.captures; ++k) {
      const bool other = c.mixed && k % 3 == 1;
      kept.push_back(Random(random, c.counts[std::size_t(k) % c.counts.size()], c.referenceTriggered != other));
    }
    // Mostly high on channel 1 at sample 10 so that the counts pass 255 there.
    for (CaptureRecord& r : kept)
      if (r.Count() > 11) r.Samples[10] |= 1, r.Samples[11] |= 1;
    const CaptureRecord reference = Random(random, c.counts[0], c.referenceTriggered);
    std::vector<const CaptureRecord*> captures;
    for (const CaptureRecord& r : kept) captures.push_back(&r);
    ExpectCounts(LevelCounts(reference, captures), CountedHere(reference, captures));
  }
}

TEST(HistoryShadingTest, AJitteredEdgeIsABandAndAGlitchOneCapture) {
  // Channel 3 rises at 40 + k % 5 in capture k; capture 7 alone has a high glitch at 80.
  std::vector<CaptureRecord> kept(10);
  for (int k = 0; k < 10; ++k) {
    kept[std::size_t(k)].Samples.assign(120, 0);
    for (int i = 40 + k % 5; i < 120; ++i) kept[std::size_t(k)].Samples[std::size_t(i)] = 0x04;
    kept[std::size_t(k)].Trigger = TriggerSettings{3, TriggerEdge::Rising, true};
  }
  for (int i = 90; i < 120; ++i) kept[7].Samples[std::size_t(i)] = 0;
  kept[7].Samples[100] = 0x04;
  std::vector<const CaptureRecord*> captures;
  for (const CaptureRecord& r : kept) captures.push_back(&r);
  const LevelCounts counts(kept[0], captures);
  std::vector<int> differ;
  for (int j = 0; j < 120; ++j)
    if (counts.Differ(3, j)) differ.push_back(j);
  // 40..43 are high in 2, 4, 6 and 8 captures; 90..119 low in capture 7, and at 100 high again.
  std::vector<int> want = {40, 41, 42, 43};
  for (int j = 90; j < 120; ++j)
    if (j != 100) want.push_back(j);
  EXPECT_EQ(differ, want);
  EXPECT_EQ(counts.High(3, 40), 2);
  EXPECT_EQ(counts.High(3, 43), 8);
  EXPECT_EQ(counts.High(3, 95), 9);
  EXPECT_EQ(counts.High(3, 100), 10);
  EXPECT_FALSE(counts.Differ(1, 40));
}

TEST(HistoryShadingTest, OnlyCapturesOfOnePeriodAndTriggerOverlay) {
  const auto make = [](uint64_t period, std::optional<TriggerSettings> trigger) {
    CaptureRecord c;
    c.Samples.assign(10, 0);
    c.Time.PeriodFs = period;
    c.Trigger = trigger;
    return c;
  };
  const TriggerSettings rising2{2, TriggerEdge::Rising, true};
  const CaptureRecord base = make(1000, rising2);
  const struct {
    const char* name;
    CaptureRecord other;
    bool overlay;
  } cases[] = {
      {"alike", make(1000, rising2), true},
      {"repeat does not matter", make(1000, TriggerSettings{2, TriggerEdge::Rising, false}), true},
      {"other period", make(2000, rising2), false},
      {"other channel", make(1000, TriggerSettings{3, TriggerEdge::Rising, true}), false},
      {"other edge", make(1000, TriggerSettings{2, TriggerEdge::Falling, true}), false},
      {"untriggered", make(1000, TriggerSettings{2, TriggerEdge::None, true}), false},
      {"trigger unknown", make(1000, std::nullopt), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Overlayable(base, c.other), c.overlay);
    EXPECT_EQ(Overlayable(c.other, base), c.overlay);
  }
  // Without an edge the trigger's channel says nothing: both are untriggered.
  EXPECT_TRUE(Overlayable(make(5, std::nullopt), make(5, TriggerSettings{4, TriggerEdge::None, false})));
  EXPECT_EQ(AlignmentSample(base), 1);
  EXPECT_EQ(AlignmentSample(make(5, std::nullopt)), 0);
}

}  // namespace
}  // namespace analysis
