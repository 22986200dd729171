#pragma once
// Edges and pulses of one channel of a capture. An edge "at i" lies between samples i - 1
// and i (1 <= i < Count()). Channels are 1..16.
#include <array>

#include "analysis/CaptureRecord.h"

namespace analysis {

enum class EdgeKind { Any, Rising, Falling };

// The first edge at or after index `from`; -1 when there is none.
int NextEdge(const CaptureRecord& capture, int channel, int from, EdgeKind kind = EdgeKind::Any);
// The last edge at or before index `from`; -1 when there is none.
int PrevEdge(const CaptureRecord& capture, int channel, int from, EdgeKind kind = EdgeKind::Any);

// The pulse of one channel that holds a sample: the run of equal levels around it. Each edge
// is -1 where it lies outside the capture; a value that needs such an edge is -1 too.
struct Pulse {
  int Level = 0;
  int Start = -1;        // edge into the pulse; -1: it began before the first sample
  int End = -1;          // edge out of it; -1: it lasts past the last sample
  int PeriodStart = -1;  // two edges of one direction one period apart, around the pulse
  int PeriodEnd = -1;
  int HighSamples = -1;  // samples high within that period

  int WidthSamples() const { return Start >= 0 && End >= 0 ? End - Start : -1; }
  int PeriodSamples() const { return PeriodStart >= 0 ? PeriodEnd - PeriodStart : -1; }
  // Fraction of the period the channel is high, 0..1; negative when the period is unknown.
  double Duty() const { return PeriodStart >= 0 ? double(HighSamples) / PeriodSamples() : -1; }
};

// The pulse under sample index (0..Count()-1). The period runs from the pulse's starting edge
// to the next edge of that direction, or, where the pulse began before the capture, from its
// ending edge to the next edge of that direction.
Pulse PulseAt(const CaptureRecord& capture, int channel, int index);

// Edges of each channel between samples a and b (either order): edges i with
// min(a, b) < i <= max(a, b). Entry n is channel n + 1; channels 9..16 count 0.
std::array<int, MaxChannels> EdgesBetween(const CaptureRecord& capture, int a, int b);

}  // namespace analysis
