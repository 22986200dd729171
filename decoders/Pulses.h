#pragma once
// What the single-line decoders read: a channel as runs of one level, with the time of a
// sample to turn a protocol's microseconds into samples.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "decoders/DecodedItem.h"

namespace decoders {

struct Run {
  int64_t Start = 0;   // first sample
  int64_t Length = 0;  // samples
  bool Active = false; // the level the protocol calls active (a mark, a pulse)
  int64_t End() const { return Start + Length; }  // one past the last sample
};

// An item from start to end, its end kept inside the capture (last: its last sample) and not
// before its start.
inline void AddWithin(DecodeResult& out, int64_t last, int64_t start, int64_t end, ItemKind kind, uint32_t value,
                      std::string text) {
  DecodedItem item;
  item.Start = start;
  item.End = std::max(start, std::min(end, last));
  item.Kind = kind;
  item.Value = value;
  item.Text = std::move(text);
  out.Items.push_back(std::move(item));
}

// The runs of one channel, first to last; active is the line's active level.
inline std::vector<Run> Runs(const SampleSpan& c, int channel, bool activeHigh) {
  std::vector<Run> runs;
  if (c.Count == 0) return runs;
  runs.reserve(64);
  Run r;
  r.Active = c.Level(0, channel) == activeHigh;
  for (size_t i = 1; i < c.Count; ++i) {
    const bool active = c.Level(i, channel) == activeHigh;
    if (active == r.Active) continue;
    r.Length = static_cast<int64_t>(i) - r.Start;
    runs.push_back(r);
    r.Start = static_cast<int64_t>(i);
    r.Active = active;
  }
  r.Length = static_cast<int64_t>(c.Count) - r.Start;
  runs.push_back(r);
  return runs;
}

// Runs shorter than `shortest` samples are noise: each joins the runs around it.
inline std::vector<Run> WithoutGlitches(const std::vector<Run>& runs, int64_t shortest) {
  std::vector<Run> out;
  out.reserve(runs.size());
  for (const Run& r : runs) {
    if (!out.empty() && (r.Length < shortest || r.Active == out.back().Active)) {
      out.back().Length += r.Length;
      continue;
    }
    out.push_back(r);
  }
  return out;
}

// "562 us" in samples of the capture's period.
inline double SamplesOf(double microseconds, double periodSec) { return microseconds * 1e-6 / periodSec; }

// "12.5", "-3", with at most `decimals` decimals and no trailing zeros.
inline std::string Decimal(double v, int decimals) {
  // to_chars, as printf follows the locale once Qt has set it.
  char text[48];
  const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
  std::string s(text, r.ptr);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

}  // namespace decoders
