/*
 * Builds one string holding a line for each edge in s.Edges, in their order, either as prose or as
 * a JSON object. A single loop serves both formats: the JSON branch finishes its line and moves
 * on, and anything else falls through to the prose. s.Seconds sets the unit for the whole result,
 * and no edges give an empty string.
 */
#include "cli/Stats.h"

#include <cstdio>

#include "analysis/TimeFormat.h"

namespace cli {

namespace {

// Enough digits that a script reads back the very double.
std::string Number(double x) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", x);
  return b;
}

// Seven significant digits for reading: 100/3 becomes "33.33333 samples".
std::string Shown(double x, bool seconds) {
  if (seconds) return analysis::FormatSeconds(x);
  char b[40];
  std::snprintf(b, sizeof b, "%.7g samples", x);
  return b;
}

}  // namespace

std::string StatsText(const analysis::HistoryStatistics& s, int channel, StatsFormat format) {
  std::string out;
  int number = 0;
  for (const analysis::EdgeSpread& e : s.Edges) {
    // Counted from 1 across both directions and before the format is chosen, so an edge has the
    // same number in either output.
    ++number;
    const char* dir = e.Rising ? "rising" : "falling";
    if (format == StatsFormat::Json) {
      out += "{\"channel\":" + std::to_string(channel) + ",\"edge\":" + std::to_string(number) +
             ",\"direction\":\"" + dir + "\",\"sample\":" + std::to_string(e.Index) +
             ",\"unit\":\"" + (s.Seconds ? "s" : "samples") + "\",\"had\":" + std::to_string(e.Had) +
             ",\"captures\":" + std::to_string(e.Captures) + ",\"earliest\":" + Number(e.Time.Min) +
             ",\"latest\":" + Number(e.Time.Max) + ",\"mean\":" + Number(e.Time.Mean) +
             ",\"deviation\":" + Number(e.Time.Deviation);
      // Width is optional: without one the key is left out, not written as null.
      if (e.Width)
        out += ",\"width\":{\"had\":" + std::to_string(e.WidthHad) + ",\"min\":" + Number(e.Width->Min) +
               ",\"mean\":" + Number(e.Width->Mean) + ",\"max\":" + Number(e.Width->Max) + "}";
      out += "}\n";
      continue;
    }
    out += "channel " + std::to_string(channel) + " edge " + std::to_string(number) + " " + dir + " at sample " +
           std::to_string(e.Index) + ": in " + std::to_string(e.Had) + " of " + std::to_string(e.Captures) +
           " captures, earliest " + Shown(e.Time.Min, s.Seconds) + ", latest " + Shown(e.Time.Max, s.Seconds) +
           ", mean " + Shown(e.Time.Mean, s.Seconds) + ", deviation " + Shown(e.Time.Deviation, s.Seconds);
    if (e.Width)
      out += "; pulse width in " + std::to_string(e.WidthHad) + ": min " + Shown(e.Width->Min, s.Seconds) +
             ", mean " + Shown(e.Width->Mean, s.Seconds) + ", max " + Shown(e.Width->Max, s.Seconds);
    out += "\n";
  }
  return out;
}

}  // namespace cli
