#pragma once
// The capture view's time ruler as plain numbers: where its ticks stand and what their labels
// say, and the time per grid division in plain units. Time 0 is sample 0; the times use the
// capture's real period, and a capture without a time base is ruled in sample numbers.
#include <functional>
#include <string>
#include <vector>

#include "analysis/CaptureRecord.h"

namespace analysis {

// The columns the ruler spans, in the view's own geometry: sample j starts at
// x = Left + (j - FirstSample) * PixelsPerSample.
struct RulerSpan {
  int FirstSample = 0;      // the scroll position
  int PixelsPerSample = 1;  // 1 or more
  int Left = 0;             // where FirstSample starts
  int Right = 0;            // the first column past the ruled part
};

struct RulerTick {
  int X = 0;
  bool Major = false;  // a labelled tick; minor ticks divide the steps between them
  std::string Label;   // "0", "+50 us", "+1.5 ms"; sample numbers "0", "200"; majors only
};

struct Ruler {
  std::vector<RulerTick> Ticks;  // left to right
  // The distance between two labelled ticks: a 1, 2 or 5 times a power of ten, in seconds
  // (or samples without a time base).
  double Step = 0;
};

// Pixels a label takes; the caller measures in its font.
using TextWidthFn = std::function<int(const std::string&)>;

// Blank pixels kept between one label's end and the next tick.
constexpr int RulerLabelGap = 8;
// A label starts this far right of its tick, so the tick stays clear of the text.
constexpr int RulerLabelOffset = 3;

// The smallest 1-2-5 step whose labels do not overlap: each label fits between its tick and
// the next one, gap included. A label that would run past Right is left out, its tick kept.
Ruler ComputeRuler(const TimeBase& time, const RulerSpan& span, const TextWidthFn& textWidth);

// The time one grid division spans, to three significant digits: "49.7 us/div"; without a
// time base in samples, "5 samples/div", "0.5 samples/div".
std::string DivisionText(const TimeBase& time, double samplesPerDivision);

}  // namespace analysis
