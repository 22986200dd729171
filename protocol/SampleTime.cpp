#include "protocol/SampleTime.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iterator>

namespace {

// The unit a code is counted in: the last whose first code it reaches.
const SampleTimeUnit* UnitOf(int code) {
  for (auto it = std::rbegin(SampleTimeUnits); it != std::rend(SampleTimeUnits); ++it)
    if (code >= it->FirstCode) return &*it;
  return nullptr;
}

bool ParseWhole(const std::string& digits, long long& value) {
  if (digits.empty()) return false;
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  errno = 0;
  value = std::strtoll(digits.c_str(), nullptr, 10);
  return errno == 0;
}

}  // namespace

double SampleTimeSeconds(int code) {
  if (code < 1000) return static_cast<double>(code) * 0.000001;
  if (code < 2000) return static_cast<double>(code - 1000) * 0.001;
  if (code <= MaxSampleTimeCode) return static_cast<double>(code - 2000);
  return 0;
}

std::string SampleTimeText(int code) {
  if (code < 1000) return std::to_string(code) + " us";
  if (code < 2000) return std::to_string(code - 1000) + " ms";
  if (code <= MaxSampleTimeCode) return std::to_string(code - 2000) + " s";
  return "0";
}

std::string SampleTimeName(int code) {
  const SampleTimeUnit* unit = UnitOf(code);
  return unit ? std::to_string(code - unit->FirstCode) + unit->Name : std::to_string(code);
}

SampleTimeReading ReadSampleTime(const std::string& text) {
  std::size_t digits = 0;
  while (digits < text.size() && (std::isdigit(static_cast<unsigned char>(text[digits])) || text[digits] == '.'))
    ++digits;
  const std::string number = text.substr(0, digits);
  std::string unitName = text.substr(digits);
  for (char& c : unitName) c = char(std::tolower(static_cast<unsigned char>(c)));

  SampleTimeReading reading;
  const SampleTimeUnit* unit = nullptr;
  for (const SampleTimeUnit& u : SampleTimeUnits)
    if (unitName == u.Name) unit = &u;
  if (!unit || number.empty()) return reading;
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  if (*end != '\0') return reading;  // "1.2.3"

  reading.Understood = true;
  reading.Seconds = value * unit->Seconds;
  long long whole = 0;
  if (ParseWhole(number, whole) && whole >= unit->Min && whole <= unit->Max)
    reading.Code = unit->FirstCode + int(whole);
  return reading;
}

NearestCodes NearestSampleTimeCodes(double seconds) {
  NearestCodes nearest;
  // The units in order of their time, each code's time above the last.
  for (const SampleTimeUnit& u : SampleTimeUnits)
    for (int v = u.Min; v <= u.Max; ++v) {
      const int code = u.FirstCode + v;
      // A hair of slack, so "1000us" finds 1ms at its own time.
      if (SampleTimeSeconds(code) >= seconds * (1 - 1e-12)) {
        nearest.AtOrAbove = code;
        return nearest;
      }
      nearest.Below = code;
    }
  return nearest;
}

// The float widths are part of what the device receives: t and tick are each rounded to
// single precision before the division, so 10 us gives 159 ticks, not 160.
std::optional<TimerSetting> ComputeTimerSetting(int sampleTimeCode) {
  // Above 2010 the time would be 11 s or more, which no prescaler reaches either.
  if (sampleTimeCode > MaxSampleTimeCode) return std::nullopt;
  const float t = static_cast<float>(SampleTimeSeconds(sampleTimeCode));
  if (!(t >= 0.0f)) return std::nullopt;  // no timer setting for a negative time

  for (int i = 0; i < PrescalerCount; ++i) {
    const float tick = static_cast<float>(
        1.0 / (static_cast<double>(TimerClockHz) / static_cast<double>(PrescalerTable[i])));
    const double quotient = static_cast<double>(t) / static_cast<double>(tick);
    // Compared before truncating, so a huge quotient is never converted to int.
    if (quotient >= 65535.0) continue;
    const auto count = static_cast<int32_t>(quotient);
    return TimerSetting{static_cast<uint16_t>((65536 - count) & 0xFFFF),
                        static_cast<uint8_t>(i + 1)};
  }
  return std::nullopt;
}

uint32_t TimerTicks(uint16_t reload) {
  // A reload of 0 lets the 16-bit timer run the whole way round.
  return reload == 0 ? 65536u : 65536u - reload;
}

uint64_t TimerPeriodFs(uint16_t reload, uint8_t prescalerCode) {
  if (prescalerCode < 1 || prescalerCode > PrescalerCount) return 0;
  return uint64_t(TimerTicks(reload)) * uint64_t(PrescalerTable[prescalerCode - 1]) * TimerTickFs;
}
