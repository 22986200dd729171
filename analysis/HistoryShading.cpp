/*
 * Counts, sample by sample, how many captures cover a reference capture's timeline and how many
 * are high on each channel. The LevelCounts constructor shifts each capture onto the trigger, adds
 * its samples into packed byte counters, and spreads those into Highs before a byte can overflow.
 * Coverage goes through a difference array that is summed once at the end.
 */
#include "analysis/HistoryShading.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace analysis {

namespace {

bool Triggered(const CaptureRecord& c) { return c.Trigger && c.Trigger->Edge != TriggerEdge::None; }

// Byte n of entry b is bit n of b: one addition counts all eight channels of a sample.
constexpr std::array<uint64_t, 256> SpreadBits = [] {
  std::array<uint64_t, 256> table{};
  for (int b = 0; b < 256; ++b)
    for (int n = 0; n < 8; ++n)
      if (b >> n & 1) table[std::size_t(b)] |= uint64_t(1) << (8 * n);
  return table;
}();

// The packed counters hold up to 255 captures before they must be emptied.
constexpr int PackedLimit = 255;

}  // namespace

int AlignmentSample(const CaptureRecord& capture) { return Triggered(capture) ? 1 : 0; }

bool Overlayable(const CaptureRecord& a, const CaptureRecord& b) {
  if (a.Time.PeriodFs != b.Time.PeriodFs || Triggered(a) != Triggered(b)) return false;
  // Trigger is read only once both captures are known to be triggered.
  return !Triggered(a) || (a.Trigger->Channel == b.Trigger->Channel && a.Trigger->Edge == b.Trigger->Edge);
}

LevelCounts::LevelCounts(const CaptureRecord& reference, const std::vector<const CaptureRecord*>& captures)
    : Count(reference.Count()), Cover(std::size_t(Count), 0), Highs(std::size_t(DataChannels * Count), 0) {
  const int anchor = AlignmentSample(reference);
  std::vector<uint64_t> packed(std::size_t(Count), 0);
  std::vector<int> coverStep(std::size_t(Count) + 1, 0);
  const auto unpack = [&] {
    for (int j = 0; j < Count; ++j) {
      const uint64_t p = packed[std::size_t(j)];
      for (int n = 0; n < DataChannels; ++n) Highs[std::size_t(n * Count + j)] += int(p >> (8 * n) & 0xFF);
      packed[std::size_t(j)] = 0;
    }
  };
  int pending = 0;
  for (const CaptureRecord* c : captures) {
    const int shift = AlignmentSample(*c) - anchor;  // reference sample j is c's j + shift
    // With a triggered reference and an untriggered capture shift is -1, so reference sample 0 has
    // no counterpart and from is 1.
    const int from = std::max(0, -shift);
    const int to = std::min(Count, c->Count() - shift);
    if (from >= to) continue;
    const uint8_t* samples = c->Samples.data();
    for (int j = from; j < to; ++j) packed[std::size_t(j)] += SpreadBits[samples[j + shift]];
    ++coverStep[std::size_t(from)];
    --coverStep[std::size_t(to)];
    // A byte grows by at most 1 per capture; a 256th could carry into the next channel's byte.
    if (++pending == PackedLimit) unpack(), pending = 0;
  }
  if (pending > 0) unpack();
  int covered = 0;
  for (int j = 0; j < Count; ++j) Cover[std::size_t(j)] = covered += coverStep[std::size_t(j)];
}

}  // namespace analysis
