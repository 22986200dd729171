/*
 * Finds level changes in one channel and derives pulses and periods from them. NextEdge and
 * PrevEdge scan linearly with Matches, which compares a sample with the one before it; PulseAt
 * builds a pulse and its period from those scans. EdgesBetween instead handles all channels at
 * once by XOR of neighbouring samples.
 */
#include "analysis/Measure.h"

#include <algorithm>

namespace analysis {

namespace {

// Needs i >= 1, which both scans ensure by their bounds.
bool Matches(const CaptureRecord& c, int channel, int i, EdgeKind kind) {
  const int level = c.Level(channel, i);
  if (level == c.Level(channel, i - 1)) return false;
  return kind == EdgeKind::Any || (kind == EdgeKind::Rising) == (level == 1);
}

EdgeKind KindAt(const CaptureRecord& c, int channel, int edge) {
  return c.Level(channel, edge) == 1 ? EdgeKind::Rising : EdgeKind::Falling;
}

}  // namespace

int NextEdge(const CaptureRecord& c, int channel, int from, EdgeKind kind) {
  for (int i = std::max(from, 1); i < c.Count(); ++i)
    if (Matches(c, channel, i, kind)) return i;
  return -1;
}

int PrevEdge(const CaptureRecord& c, int channel, int from, EdgeKind kind) {
  for (int i = std::min(from, c.Count() - 1); i >= 1; --i)
    if (Matches(c, channel, i, kind)) return i;
  return -1;
}

Pulse PulseAt(const CaptureRecord& c, int channel, int index) {
  Pulse p;
  p.Level = c.Level(channel, index);
  p.Start = PrevEdge(c, channel, index);
  p.End = NextEdge(c, channel, index + 1);
  // The period starts at the pulse's first edge inside the capture; `middle` is the one
  // edge between the two of that direction, and the level after the first is `first`.
  int first = p.Start >= 0 ? p.Start : p.End;
  if (first < 0) return p;
  const int middle = first == p.Start ? p.End : NextEdge(c, channel, first + 1);
  const int last = NextEdge(c, channel, first + 1, KindAt(c, channel, first));
  if (middle < 0 || last < 0) return p;
  p.PeriodStart = first;
  p.PeriodEnd = last;
  // Levels 0 1 1 0 0 1 at index 1: first 1, middle 3, last 5, so 2 high samples of 4. After a
  // falling first edge the high part is middle to last.
  p.HighSamples = c.Level(channel, first) == 1 ? middle - first : last - middle;
  return p;
}

std::array<int, MaxChannels> EdgesBetween(const CaptureRecord& c, int a, int b) {
  std::array<int, MaxChannels> counts{};
  const int lo = std::max(std::min(a, b), 0);
  const int hi = std::min(std::max(a, b), c.Count() - 1);
  // Starting at lo + 1 keeps i - 1 at 0 or above.
  for (int i = lo + 1; i <= hi; ++i) {
    unsigned changed = unsigned(c.Samples[std::size_t(i)] ^ c.Samples[std::size_t(i - 1)]);
    for (int bit = 0; changed != 0; ++bit, changed >>= 1) counts[std::size_t(bit)] += changed & 1;
  }
  return counts;
}

}  // namespace analysis
