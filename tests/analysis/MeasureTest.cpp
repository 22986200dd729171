/*
 * Checks the edge and pulse measurements on captures short enough to write by hand, then on random
 * ones against a second answer. The tables give levels, a position and the sample indices
 * expected, where -1 stands for an edge or period the capture does not hold. An edge sits at the
 * first sample of the new level, so sample 0 is never one. The random test cuts each channel into
 * runs of equal levels and works out from neighbouring runs what PulseAt and EdgesBetween must
 * return.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/Measure.h"

namespace {

using analysis::CaptureRecord;
using analysis::EdgeKind;
using analysis::Pulse;

// Channel 1 spelled as a string of 0 and 1, one character a sample.
CaptureRecord Channel1(const std::string& levels) {
  CaptureRecord c;
  for (char ch : levels) c.Samples.push_back(ch == '1' ? 0x01 : 0x00);
  return c;
}

// The run around index goes from start up to but not including end, so both are edge positions.
// The period has the same half-open form, and high counts the high samples inside it.
struct PulseCase {
  const char* name;
  const char* levels;
  int index;
  int level, start, end, periodStart, periodEnd, high;
};

TEST(Measure, PulseUnderASample) {
  // In the clock, index 6 lies in the high run 6..7: edges at 6 and 8, the period closed by the
  // next rising edge at 10, 2 high samples of 4. Index 0 has no edge before it, so its period is
  // the first whole one after its run, 2 to 6. Index 13 has an edge at 12 but none later, so
  // neither width nor period is known.
  const PulseCase cases[] = {
      // index               0123456789012
      {"clock, high pulse", "00110011001100", 6, 1, 6, 8, 6, 10, 2},
      {"clock, low pulse", "00110011001100", 5, 0, 4, 6, 4, 8, 2},
      {"clock, first run: period from its end", "00110011001100", 0, 0, -1, 2, 2, 6, 2},
      {"clock, last run", "00110011001100", 13, 0, 12, -1, -1, -1, -1},
      {"quarter duty, high", "1000100010001", 4, 1, 4, 5, 4, 8, 1},
      {"quarter duty, low", "1000100010001", 2, 0, 1, 4, 1, 5, 1},
      {"single pulse", "0001111000", 4, 1, 3, 7, -1, -1, -1},
      {"before a single pulse", "0001111000", 0, 0, -1, 3, -1, -1, -1},
      {"after a single pulse", "0001111000", 9, 0, 7, -1, -1, -1, -1},
      {"pulse at the start", "1110000", 1, 1, -1, 3, -1, -1, -1},
      {"pulse at the end", "0000111", 6, 1, 4, -1, -1, -1, -1},
      {"all low", "00000", 2, 0, -1, -1, -1, -1, -1},
      {"one sample", "1", 0, 1, -1, -1, -1, -1, -1},
  };
  for (const PulseCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pulse p = analysis::PulseAt(Channel1(c.levels), 1, c.index);
    EXPECT_EQ(p.Level, c.level);
    EXPECT_EQ(p.Start, c.start);
    EXPECT_EQ(p.End, c.end);
    EXPECT_EQ(p.PeriodStart, c.periodStart);
    EXPECT_EQ(p.PeriodEnd, c.periodEnd);
    EXPECT_EQ(p.HighSamples, c.high);
    // A width needs both edges; a run touching either end of the capture gives -1 rather than the
    // part that was seen.
    EXPECT_EQ(p.WidthSamples(), c.start >= 0 && c.end >= 0 ? c.end - c.start : -1);
    // The duty is the same whichever level opens the period: 1 / (8 - 4) from the high run and 1 /
    // (5 - 1) from the low run are both 0.25. Without a period it must be negative, which no real
    // duty can be.
    if (c.periodStart >= 0)
      EXPECT_DOUBLE_EQ(p.Duty(), double(c.high) / (c.periodEnd - c.periodStart));
    else
      EXPECT_LT(p.Duty(), 0);
  }
}

// A sample is one byte, so channels 9 to 16 read as low throughout. Every bit flips at each sample
// here, so channel 8 does have its edge at 1 while channel 16 has none.
TEST(Measure, ChannelsAboveEightHaveNoEdges) {
  CaptureRecord c;
  c.Samples = {0xFF, 0x00, 0xFF, 0x00};
  Pulse p = analysis::PulseAt(c, 9, 1);
  EXPECT_EQ(p.Level, 0);
  EXPECT_EQ(p.Start, -1);
  EXPECT_EQ(p.End, -1);
  EXPECT_EQ(analysis::NextEdge(c, 16, 0), -1);
  EXPECT_EQ(analysis::NextEdge(c, 8, 0), 1);
}

TEST(Measure, EdgeSearch) {
  const CaptureRecord c = Channel1("0110110");  // rising at 1 and 4, falling at 3 and 6
  struct Case {
    bool next;
    int from;
    EdgeKind kind;
    int expect;
  };
  // The search includes the sample it starts from in both directions: next from 6 finds the edge
  // at 6, previous from 1 the one at 1. A start outside the capture is allowed, so -5 searches
  // from the beginning and 100 from the end.
  const Case cases[] = {
      {true, 0, EdgeKind::Any, 1},      {true, -5, EdgeKind::Any, 1},
      {true, 2, EdgeKind::Any, 3},      {true, 2, EdgeKind::Rising, 4},
      {true, 0, EdgeKind::Falling, 3},  {true, 5, EdgeKind::Rising, -1},
      {true, 6, EdgeKind::Falling, 6},  {true, 7, EdgeKind::Any, -1},
      {false, 6, EdgeKind::Rising, 4},  {false, 100, EdgeKind::Any, 6},
      {false, 2, EdgeKind::Falling, -1}, {false, 0, EdgeKind::Any, -1},
      {false, 1, EdgeKind::Any, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << (k.next ? "next " : "prev ") << k.from << " " << int(k.kind));
    EXPECT_EQ(k.next ? analysis::NextEdge(c, 1, k.from, k.kind) : analysis::PrevEdge(c, 1, k.from, k.kind),
              k.expect);
  }
}

TEST(Measure, EdgesBetweenMarkers) {
  CaptureRecord c;
  // ch1 edges at 1 and 4; ch2 at 1 and 2; ch8 at 3.
  c.Samples = {0x00, 0x03, 0x01, 0x81, 0x80};
  struct Case {
    int a, b;
    int ch1, ch2, ch8;
  };
  // An edge at the lower marker is not counted, one at the upper marker is: between 2 and 3
  // channel 2's edge at 2 is left out and channel 8's at 3 is in. The markers may come in either
  // order and may lie outside the capture.
  const Case cases[] = {
      {0, 4, 2, 2, 1}, {4, 0, 2, 2, 1}, {2, 3, 0, 0, 1}, {1, 1, 0, 0, 0},
      {2, 1, 0, 1, 0}, {-5, 100, 2, 2, 1}, {0, 1, 1, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a << ".." << k.b);
    std::array<int, analysis::MaxChannels> n = analysis::EdgesBetween(c, k.a, k.b);
    EXPECT_EQ(n[0], k.ch1);
    EXPECT_EQ(n[1], k.ch2);
    EXPECT_EQ(n[7], k.ch8);
    for (int ch : {3, 4, 5, 6, 7, 9, 10, 16}) EXPECT_EQ(n[std::size_t(ch - 1)], 0) << ch;
  }
}

// The same answers from runs of equal levels, found the plain way.
struct LevelRun {
  int start, end, level;
};
// Each sample extends the last run or opens a new one, so the runs alternate in level and cover
// the capture without gaps. "0110" gives 0 to 1 low, 1 to 3 high and 3 to 4 low.
std::vector<LevelRun> Runs(const CaptureRecord& c, int channel) {
  std::vector<LevelRun> runs;
  for (int i = 0; i < c.Count(); ++i) {
    int level = c.Level(channel, i);
    if (runs.empty() || runs.back().level != level) runs.push_back({i, i + 1, level});
    else runs.back().end = i + 1;
  }
  return runs;
}

TEST(Measure, PulsesAgreeWithRunsOnRandomCaptures) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 300; ++round) {
    CaptureRecord c;
    const int n = 1 + int(rng() % 60);
    const unsigned stay = rng() % 4;  // longer or shorter runs
    uint8_t s = uint8_t(rng());
    for (int i = 0; i < n; ++i) {
      // With stay 0 a bit flips at every sample, with stay 3 at about one in four. At most one
      // channel changes at a time.
      if (rng() % 4 >= stay) s ^= uint8_t(1u << (rng() % 8));
      c.Samples.push_back(s);
    }
    for (int ch = 1; ch <= 8; ++ch) {
      std::vector<LevelRun> runs = Runs(c, ch);
      const int nr = int(runs.size());
      for (int r = 0; r < nr; ++r) {
        for (int i = runs[r].start; i < runs[r].end; ++i) {
          SCOPED_TRACE(testing::Message() << "round " << round << " ch " << ch << " index " << i);
          Pulse p = analysis::PulseAt(c, ch, i);
          EXPECT_EQ(p.Level, runs[r].level);
          EXPECT_EQ(p.Start, r > 0 ? runs[r].start : -1);
          EXPECT_EQ(p.End, r + 1 < nr ? runs[r].end : -1);
          // A period needs three edges: from the first run that starts inside the capture.
          const int f = r > 0 ? r : r + 1;
          // With four runs, run 0 takes its period from the starts of runs 1 and 3, while run 2
          // would need a run 4 and so has none.
          if (f + 2 < nr) {
            EXPECT_EQ(p.PeriodStart, runs[f].start);
            EXPECT_EQ(p.PeriodEnd, runs[f + 2].start);
            // Levels alternate, so exactly one of the period's two runs is high.
            const LevelRun& high = runs[f].level == 1 ? runs[f] : runs[f + 1];
            EXPECT_EQ(p.HighSamples, high.end - high.start);
          } else {
            EXPECT_EQ(p.PeriodStart, -1);
          }
        }
      }
      // n runs meet at n - 1 edges. Leaving out an edge at the lower marker loses nothing here, as
      // sample 0 cannot be one.
      int edges = std::max(nr - 1, 0);
      EXPECT_EQ(analysis::EdgesBetween(c, 0, n - 1)[std::size_t(ch - 1)], edges);
    }
  }
}

}  // namespace
