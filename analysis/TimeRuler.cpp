#include "analysis/TimeRuler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace analysis {

namespace {

struct Unit {
  int Exponent;  // the unit is 10^Exponent seconds
  const char* Name;
};
// Largest first; the last takes whatever is smaller still.
constexpr Unit Units[] = {{0, "s"}, {-3, "ms"}, {-6, "us"}, {-9, "ns"}, {-12, "ps"}};

// Ticks closer than this are not worth trying: no label fits.
constexpr double MinStepPixels = 10;
// Minor ticks closer than this would merge into a bar.
constexpr double MinMinorPixels = 5;
// Steps below a picosecond are never needed: a sample is drawn at most about 1000 px wide.
constexpr int MinTimeExponent = -12;

uint64_t Pow10(int e) {
  uint64_t p = 1;
  while (e-- > 0) p *= 10;
  return p;
}

// The unit the labels of a ruler reaching `end` seconds are written in: the largest that
// `end` holds once, so the labels keep one unit and read as one scale.
const Unit& UnitFor(double end) {
  for (const Unit& u : Units)
    if (end >= std::pow(10.0, u.Exponent)) return u;
  return Units[std::size(Units) - 1];
}

// n * 10^shift written out exactly: the labels are whole multiples of the step, so integer
// digits keep them free of float noise ("+0.3 ms", never "+0.30000000000000004 ms").
std::string Scaled(uint64_t n, int shift) {
  if (shift >= 0) return std::to_string(n * Pow10(shift));
  const uint64_t scale = Pow10(-shift);
  std::string fraction = std::to_string(n % scale + scale).substr(1);  // leading zeros kept
  return std::to_string(n / scale) + "." + fraction;
}

struct Step {
  int Mantissa;  // 1, 2 or 5
  int Exponent;
  double Value() const { return Mantissa * std::pow(10.0, Exponent); }
};

Step NextStep(Step s) {
  if (s.Mantissa == 1) return {2, s.Exponent};
  if (s.Mantissa == 2) return {5, s.Exponent};
  return {1, s.Exponent + 1};
}

}  // namespace

Ruler ComputeRuler(const TimeBase& time, const RulerSpan& span, const TextWidthFn& textWidth) {
  Ruler ruler;
  const int pps = std::max(span.PixelsPerSample, 1);
  if (span.Right <= span.Left) return ruler;
  const bool timed = time.Known();
  // One "unit" of the ruler: a second, or a sample without a time base.
  const double unitsPerSample = timed ? time.PeriodSeconds() : 1.0;
  const double pixelsPerUnit = pps / unitsPerSample;
  const double first = span.FirstSample * unitsPerSample;
  const double end = (span.FirstSample + double(span.Right - span.Left) / pps) * unitsPerSample;
  const Unit& unit = UnitFor(end);

  const auto label = [&](uint64_t multiple, const Step& step) -> std::string {
    if (multiple == 0) return "0";
    const uint64_t n = multiple * uint64_t(step.Mantissa);
    if (!timed) return Scaled(n, step.Exponent);
    return "+" + Scaled(n, step.Exponent - unit.Exponent) + " " + unit.Name;
  };
  const auto xOf = [&](double value) {
    return span.Left + int(std::lround((value / unitsPerSample - span.FirstSample) * pps));
  };

  Step step{1, timed ? MinTimeExponent : 0};
  while (step.Value() * pixelsPerUnit < MinStepPixels) step = NextStep(step);
  // Label widths change little from one step to the next, so this ends within a few steps.
  for (;; step = NextStep(step)) {
    const double value = step.Value();
    const uint64_t firstMultiple = uint64_t(std::ceil(first / value - 1e-9));
    // Rounding each tick to a column may bring two a pixel closer than the step.
    const double room = value * pixelsPerUnit - 1 - RulerLabelOffset - RulerLabelGap;
    // The last label has the most digits: a step it does not fit is refused without
    // measuring the others.
    uint64_t last = firstMultiple;
    while (xOf(double(last + 1) * value) < span.Right) ++last;
    if (textWidth(label(last, step)) > room) continue;
    int widest = 0;
    for (uint64_t k = firstMultiple; k <= last; ++k) widest = std::max(widest, textWidth(label(k, step)));
    if (widest <= room) {
      ruler.Step = value;
      break;
    }
  }

  const int sub = step.Mantissa == 2 ? 4 : 5;
  // Without a time base a minor tick must still fall on a whole sample.
  const bool minors = step.Value() * pixelsPerUnit / sub >= MinMinorPixels &&
                      (timed || (step.Exponent >= 0 && (uint64_t(step.Mantissa) * Pow10(step.Exponent)) % sub == 0));
  const double value = ruler.Step;
  const uint64_t firstMultiple = uint64_t(std::ceil(first / value - 1e-9));
  // The minor ticks before the first labelled one are drawn too.
  for (uint64_t k = firstMultiple == 0 ? 0 : firstMultiple - 1;; ++k) {
    const int x = xOf(double(k) * value);
    if (x >= span.Right) break;
    if (k >= firstMultiple) {
      RulerTick tick{x, true, label(k, step)};
      if (x + RulerLabelOffset + textWidth(tick.Label) > span.Right) tick.Label.clear();
      ruler.Ticks.push_back(std::move(tick));
    }
    if (!minors) continue;
    for (int i = 1; i < sub; ++i) {
      const int mx = xOf((double(k) + double(i) / sub) * value);
      if (mx >= span.Left && mx < span.Right) ruler.Ticks.push_back({mx, false, {}});
    }
  }
  std::stable_sort(ruler.Ticks.begin(), ruler.Ticks.end(),
                   [](const RulerTick& a, const RulerTick& b) { return a.X < b.X; });
  return ruler;
}

std::string DivisionText(const TimeBase& time, double samplesPerDivision) {
  const auto threeDigits = [](double v) {
    if (v <= 0 || !std::isfinite(v)) return std::string("0");
    const int whole = int(std::floor(std::log10(v))) + 1;
    const int decimals = std::max(0, 3 - whole);
    char text[64];
    auto [last, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    std::string out(text, ec == std::errc() ? last : text);
    if (out.find('.') != std::string::npos) {
      while (out.back() == '0') out.pop_back();
      if (out.back() == '.') out.pop_back();
    }
    return out;
  };
  if (!time.Known()) {
    const std::string n = threeDigits(samplesPerDivision);
    return n + (n == "1" ? " sample/div" : " samples/div");
  }
  const double seconds = samplesPerDivision * time.PeriodSeconds();
  std::size_t u = 0;
  while (u + 1 < std::size(Units) && seconds < std::pow(10.0, Units[u].Exponent)) ++u;
  std::string value = threeDigits(seconds / std::pow(10.0, Units[u].Exponent));
  // Rounded to three digits a value just under a unit reads 1000 of the smaller one.
  if (u > 0 && value == "1000") value = "1", --u;
  return value + " " + Units[u].Name + "/div";
}

}  // namespace analysis
