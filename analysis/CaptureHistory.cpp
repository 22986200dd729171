#include "analysis/CaptureHistory.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace analysis {

CaptureHistory::CaptureHistory(int depth) : Depth_(std::max(1, depth)) {}

std::size_t CaptureHistory::Cost(const HistoryEntry& e) {
  return e.Capture.Samples.capacity() + sizeof(HistoryEntry);
}

void CaptureHistory::Add(CaptureRecord capture, std::chrono::system_clock::time_point arrived) {
  // A frame's buffer may have been grown past its size; the bound counts what is held.
  capture.Samples.shrink_to_fit();
  Entries_.push_back(HistoryEntry{std::move(capture), arrived, ++Added_});
  Bytes_ += Cost(Entries_.back());
  while (int(Entries_.size()) > Depth_) {
    Bytes_ -= Cost(Entries_.front());
    Entries_.pop_front();
  }
}

namespace {

struct Edge {
  int Index;
  bool Rising;
};

std::vector<Edge> EdgesOf(const CaptureRecord& c, int channel) {
  std::vector<Edge> out;
  for (int i = 1; i < c.Count(); ++i) {
    const int was = c.Level(channel, i - 1), now = c.Level(channel, i);
    if (was != now) out.push_back({i, now == 1});
  }
  return out;
}

Spread SpreadOf(const std::vector<double>& v) {
  Spread s;
  s.Min = *std::min_element(v.begin(), v.end());
  s.Max = *std::max_element(v.begin(), v.end());
  // Captures that agree give their own time and no spread, where the sum's rounding would
  // leave a mean an ulp off and a deviation of 1e-21.
  if (s.Min == s.Max) {
    s.Mean = s.Min;
    return s;
  }
  double sum = 0;
  for (double x : v) sum += x;
  s.Mean = sum / double(v.size());
  double sq = 0;
  for (double x : v) sq += (x - s.Mean) * (x - s.Mean);
  s.Deviation = std::sqrt(sq / double(v.size()));
  return s;
}

// The index of the edge in edges matching the reference edge at index with window half
// (strictly closer), or -1.
int Match(const std::vector<Edge>& edges, int index, bool rising, double half) {
  int best = -1;
  int bestDistance = std::numeric_limits<int>::max();
  // A line's edges alternate in direction, so the nearest of each direction on either side
  // lies within two places of where index would go: a hover over a fast clock in a full
  // history looks at four edges a capture, not all of them.
  const auto at = std::lower_bound(edges.begin(), edges.end(), index,
                                   [](const Edge& e, int i) { return e.Index < i; });
  const std::size_t place = std::size_t(at - edges.begin());
  const std::size_t from = place >= 2 ? place - 2 : 0;
  const std::size_t to = std::min(edges.size(), place + 2);
  for (std::size_t k = from; k < to; ++k) {
    if (edges[k].Rising != rising) continue;
    const int d = std::abs(edges[k].Index - index);
    if (d < half && d < bestDistance) best = int(k), bestDistance = d;
  }
  return best;
}

}  // namespace

HistoryStatistics EdgeStatistics(const std::vector<const CaptureRecord*>& captures, int channel) {
  HistoryStatistics out;
  if (captures.empty()) return out;
  out.Seconds = std::all_of(captures.begin(), captures.end(), [](const CaptureRecord* c) { return c->Time.Known(); });
  const auto at = [&](const CaptureRecord& c, int index) {
    return out.Seconds ? index * c.Time.PeriodSeconds() : double(index);
  };
  std::vector<std::vector<Edge>> edges;
  for (const CaptureRecord* c : captures) edges.push_back(EdgesOf(*c, channel));
  const std::vector<Edge>& ref = edges[0];

  // Per reference edge, the matching edge's index in each capture, or -1.
  std::vector<std::vector<int>> found(ref.size(), std::vector<int>(captures.size(), -1));
  for (std::size_t e = 0; e < ref.size(); ++e) {
    int prev = -1, next = -1;
    for (std::size_t k = e; k-- > 0;)
      if (ref[k].Rising == ref[e].Rising) { prev = ref[k].Index; break; }
    for (std::size_t k = e + 1; k < ref.size(); ++k)
      if (ref[k].Rising == ref[e].Rising) { next = ref[k].Index; break; }
    double half = std::numeric_limits<double>::infinity();
    if (prev >= 0) half = std::min(half, (ref[e].Index - prev) / 2.0);
    if (next >= 0) half = std::min(half, (next - ref[e].Index) / 2.0);
    found[e][0] = ref[e].Index;
    for (std::size_t c = 1; c < captures.size(); ++c) {
      const int m = Match(edges[c], ref[e].Index, ref[e].Rising, half);
      if (m >= 0) found[e][c] = edges[c][std::size_t(m)].Index;
    }
  }

  for (std::size_t e = 0; e < ref.size(); ++e) {
    EdgeSpread s;
    s.Index = ref[e].Index;
    s.Rising = ref[e].Rising;
    s.Captures = int(captures.size());
    std::vector<double> times;
    for (std::size_t c = 0; c < captures.size(); ++c)
      if (found[e][c] >= 0) times.push_back(at(*captures[c], found[e][c]));
    s.Had = int(times.size());
    s.Time = SpreadOf(times);
    // The pulse ends at the next reference edge, which is of the other direction. Where
    // edges wander by more than half a pulse, a capture's matches may belong to two
    // pulses, the end before the start: that capture holds no width of this one.
    if (e + 1 < ref.size()) {
      std::vector<double> widths;
      for (std::size_t c = 0; c < captures.size(); ++c)
        if (found[e][c] >= 0 && found[e + 1][c] > found[e][c])
          widths.push_back(at(*captures[c], found[e + 1][c]) - at(*captures[c], found[e][c]));
      s.WidthHad = int(widths.size());
      if (!widths.empty()) s.Width = SpreadOf(widths);
    }
    out.Edges.push_back(s);
  }
  return out;
}

}  // namespace analysis
