#pragma once
// The last captures from the device, newest last, and how an edge moves across them.
// Plain data; no Qt. A file opened is never part of it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "analysis/CaptureRecord.h"

namespace analysis {

struct HistoryEntry {
  CaptureRecord Capture;  // time base and trigger as it was armed
  std::chrono::system_clock::time_point Arrived;
  uint64_t Number = 0;  // 1 for the first capture ever added, counting on past those dropped
};

class CaptureHistory {
 public:
  static constexpr int DefaultDepth = 100;
  explicit CaptureHistory(int depth = DefaultDepth);

  // Keeps the capture, dropping the oldest once Depth() are kept.
  void Add(CaptureRecord capture, std::chrono::system_clock::time_point arrived);
  int Depth() const { return Depth_; }
  int Size() const { return int(Entries_.size()); }
  // k = 0 is the oldest kept, Size() - 1 the newest.
  const HistoryEntry& At(int k) const { return Entries_[std::size_t(k)]; }
  uint64_t Added() const { return Added_; }
  // What the kept captures hold: their sample buffers and their entries. At most
  // Depth() x (MaxSamples + sizeof(HistoryEntry)).
  std::size_t Bytes() const { return Bytes_; }

 private:
  static std::size_t Cost(const HistoryEntry& e);
  int Depth_;
  std::deque<HistoryEntry> Entries_;
  uint64_t Added_ = 0;
  std::size_t Bytes_ = 0;
};

struct Spread {
  double Min = 0, Mean = 0, Max = 0, Deviation = 0;  // population standard deviation
};

// One edge of the reference capture across the others. Times are in seconds from each
// capture's sample 0 when every capture's time base is known, else in samples.
struct EdgeSpread {
  int Index = 0;       // the edge's sample in the reference capture
  bool Rising = false;
  int Had = 0;         // captures holding the edge, the reference included
  int Captures = 0;    // captures looked at, the reference included
  Spread Time;         // earliest, mean, latest, deviation of where it falls
  // The pulse from this edge to the next opposite edge of the reference, over the
  // captures holding both ends; none when the reference holds no such edge.
  std::optional<Spread> Width;
  int WidthHad = 0;
};

struct HistoryStatistics {
  bool Seconds = false;  // times in seconds; false: in samples
  std::vector<EdgeSpread> Edges;
};

// For each edge of captures[0] on channel (1..16): in every other capture the nearest edge
// of the same direction on that channel, if it lies closer than half the distance to the
// reference edge's neighbours of that direction (one neighbour: half the distance to it;
// none: anywhere). A capture without one counts as missing the edge.
HistoryStatistics EdgeStatistics(const std::vector<const CaptureRecord*>& captures, int channel);

}  // namespace analysis
