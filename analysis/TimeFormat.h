#pragma once
// Times and frequencies as the readout and the files show them. "." is the decimal point
// whatever the locale.
#include <string>

#include "analysis/CaptureRecord.h"

namespace analysis {

// Up to 7 significant digits in s, ms, us, ns, ps or fs: "9.9375 us", "4.194304 s", "0 s".
std::string FormatSeconds(double seconds);
// Up to 7 significant digits in Hz, kHz, MHz or GHz: "100.6289 kHz".
std::string FormatFrequency(double hertz);
// The real period and the nominal one, "9.9375 us (10 us)"; ", assumed" inside the brackets
// when it is; "no time base (5 s)" without a period; the nominal part is left out when unknown.
std::string TimeBaseText(const TimeBase& time);

}  // namespace analysis
