/*
 * Builds the text lines for the hover readout and for the markers. Lengths are counted in samples
 * first, and times and frequencies are added only when the time base is known. Each of those shows
 * the value from the capture's period, followed in brackets by the one from the sample-time code
 * when there is such a code.
 */
#include "app/CaptureReadout.h"

#include <charconv>
#include <cstdlib>

#include "analysis/ChannelNames.h"
#include "analysis/Measure.h"
#include "analysis/TimeFormat.h"
#include "protocol/SampleTime.h"

namespace {

constexpr const char* Outside = "edges outside the capture";

// Takes negative counts as well, since B - A is negative when B stands left of A.
std::string Samples(int n) { return std::to_string(n) + (n == 1 || n == -1 ? " sample" : " samples"); }

// 0.0 tells the callers that there is no nominal value to put in brackets.
double NominalSeconds(const analysis::TimeBase& time) {
  return time.SampleTimeCode != 0 ? SampleTimeSeconds(time.SampleTimeCode) : 0.0;
}

// Whole percent, or one decimal where it has one; to_chars never looks at the locale.
std::string Percent(double fraction) {
  char text[32];
  const double value = fraction * 100;
  // A fraction of 0.25 gives "25 %", while one third gives "33.3 %".
  const bool whole = value == double(int(value));
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, whole ? 0 : 1);
  return std::string(text, ec == std::errc() ? end : text) + " %";
}

// Callers check time.Known() first, because the period is used here unconditionally.
std::string TimeOf(const analysis::TimeBase& time, int samples) {
  std::string text = analysis::FormatSeconds(samples * time.PeriodSeconds());
  const double nominal = NominalSeconds(time);
  if (nominal > 0) text += " (" + analysis::FormatSeconds(samples * nominal) + ")";
  return text;
}

}  // namespace

std::string DurationText(const analysis::TimeBase& time, int samples) {
  std::string text = Samples(samples);
  if (time.Known()) text += ", " + TimeOf(time, samples);
  return text;
}

std::string FrequencyText(const analysis::TimeBase& time, int samples) {
  // The zero test keeps two markers on the same sample from dividing by zero.
  if (!time.Known() || samples == 0) return {};
  // The order of the markers does not matter to a frequency: -4 samples of 1 ms give 250 Hz, as 4
  // do.
  const int n = std::abs(samples);
  std::string text = analysis::FormatFrequency(1.0 / (n * time.PeriodSeconds()));
  const double nominal = NominalSeconds(time);
  if (nominal > 0) text += " (" + analysis::FormatFrequency(1.0 / (n * nominal)) + ")";
  return text;
}

std::vector<std::string> ChannelReadout(const analysis::CaptureRecord& capture, int channel, int sample) {
  const analysis::TimeBase& time = capture.Time;
  std::vector<std::string> lines;
  lines.push_back("Channel " + analysis::ChannelTitle(channel, capture.NameOf(channel)) + ", sample " +
                  std::to_string(sample));
  if (time.Known()) lines.push_back("Time: " + TimeOf(time, sample));

  const analysis::Pulse pulse = analysis::PulseAt(capture, channel, sample);
  lines.push_back(std::string("Level: ") + (pulse.Level ? "high" : "low"));
  // A negative width means an edge is missing; a negative Start or End then tells which side runs
  // out of the capture.
  if (pulse.WidthSamples() >= 0)
    lines.push_back("Width: " + DurationText(time, pulse.WidthSamples()));
  else if (pulse.Start < 0 && pulse.End < 0)
    lines.push_back("Width: no edge in the capture");
  else
    lines.push_back(pulse.Start < 0 ? "Width: starts before the capture" : "Width: lasts past the capture");

  if (pulse.PeriodSamples() > 0) {
    lines.push_back("Period: " + DurationText(time, pulse.PeriodSamples()));
    lines.push_back("Duty: " + Percent(pulse.Duty()));
    if (time.Known()) lines.push_back("Frequency: " + FrequencyText(time, pulse.PeriodSamples()));
  } else {
    // Both branches add the same number of lines, so the readout keeps its height as the pointer
    // moves between pulses.
    lines.push_back(std::string("Period: ") + Outside);
    lines.push_back(std::string("Duty: ") + Outside);
    if (time.Known()) lines.push_back(std::string("Frequency: ") + Outside);
  }
  lines.push_back("Sample time: " + analysis::TimeBaseText(time));
  return lines;
}

std::vector<std::string> MarkerReadout(const analysis::CaptureRecord& capture, int a, int b, int channels) {
  const analysis::TimeBase& time = capture.Time;
  std::vector<std::string> lines;
  const auto at = [&](const char* name, int index) {
    std::string line = std::string(name) + ": sample " + std::to_string(index);
    if (time.Known()) line += ", " + TimeOf(time, index);
    lines.push_back(line);
  };
  if (a >= 0) at("A", a);
  if (b >= 0) at("B", b);
  // The difference and the edge counts need both markers; one alone gives just its own line.
  if (a < 0 || b < 0) return lines;

  lines.push_back("B - A: " + DurationText(time, b - a));
  // Empty when both markers share a sample, and the line is then left out.
  if (const std::string f = FrequencyText(time, b - a); !f.empty()) lines.push_back("1 / (B - A): " + f);
  const std::array<int, analysis::MaxChannels> edges = analysis::EdgesBetween(capture, a, b);
  std::string line = "Edges A to B:";
  // Channels count from 1 but the array from 0, and the second bound keeps the index inside it
  // whatever number of channels is passed.
  for (int c = 1; c <= channels && c <= analysis::MaxChannels; ++c)
    line += (c > 1 ? ", " : " ") + analysis::ChannelTitle(c, capture.NameOf(c)) + ": " +
            std::to_string(edges[std::size_t(c - 1)]);
  lines.push_back(line);
  return lines;
}
