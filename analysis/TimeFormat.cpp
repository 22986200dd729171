#include "analysis/TimeFormat.h"

#include <charconv>
#include <cmath>

#include "protocol/SampleTime.h"

namespace analysis {

namespace {

struct Unit {
  double scale;
  const char* name;
};

// Largest unit first; the last one takes whatever is smaller still.
constexpr Unit TimeUnits[] = {{1, "s"}, {1e-3, "ms"}, {1e-6, "us"}, {1e-9, "ns"},
                              {1e-12, "ps"}, {1e-15, "fs"}};
constexpr Unit FrequencyUnits[] = {{1e9, "GHz"}, {1e6, "MHz"}, {1e3, "kHz"}, {1, "Hz"}};

constexpr int SignificantDigits = 7;

// Fixed notation with up to 7 significant digits, trailing zeros dropped. std::to_chars never
// looks at the locale, unlike printf.
std::string Fixed(double value) {
  const int whole = int(std::floor(std::log10(value))) + 1;  // digits before the point, or
                                                              // minus the zeros after it
  const int decimals = whole >= SignificantDigits ? 0 : SignificantDigits - whole;
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string out(text, ec == std::errc() ? end : text);
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out;
}

template <std::size_t N>
std::string WithUnit(double value, const Unit (&units)[N], const char* zeroUnit) {
  if (!std::isfinite(value)) return "?";
  if (value == 0) return std::string("0 ") + zeroUnit;
  const char* sign = value < 0 ? "-" : "";
  value = std::fabs(value);
  std::size_t u = 0;
  while (u + 1 < N && value < units[u].scale) ++u;
  // A value just under a unit's boundary may round up to 1000 of the next smaller one.
  if (u > 0 && std::round(value / units[u].scale * 1e4) >= 1000 * 1e4) --u;
  return sign + Fixed(value / units[u].scale) + " " + units[u].name;
}

// Femtoseconds exactly, in the largest unit that leaves a whole part of at least 1.
std::string ExactFs(uint64_t fs) {
  static constexpr uint64_t Scales[] = {1'000'000'000'000'000, 1'000'000'000'000, 1'000'000'000,
                                        1'000'000, 1'000, 1};
  std::size_t u = 0;
  while (u + 1 < 6 && fs < Scales[u]) ++u;
  std::string out = std::to_string(fs / Scales[u]);
  uint64_t rest = fs % Scales[u];
  if (rest != 0) {
    std::string digits = std::to_string(rest + Scales[u]).substr(1);  // leading zeros kept
    while (digits.back() == '0') digits.pop_back();
    out += "." + digits;
  }
  return out + " " + TimeUnits[u].name;
}

}  // namespace

std::string FormatSeconds(double seconds) { return WithUnit(seconds, TimeUnits, "s"); }

std::string FormatFrequency(double hertz) { return WithUnit(hertz, FrequencyUnits, "Hz"); }

std::string TimeBaseText(const TimeBase& time) {
  std::string out = time.Known() ? ExactFs(time.PeriodFs) : "no time base";
  std::string nominal = time.SampleTimeCode != 0 ? SampleTimeText(time.SampleTimeCode) : "";
  if (time.Assumed) nominal += nominal.empty() ? "assumed" : ", assumed";
  if (!nominal.empty()) out += " (" + nominal + ")";
  return out;
}

}  // namespace analysis
