#pragma once
// The CSV capture file. Numbers go through std::to_chars, which never looks at the locale.
#include <string>

#include "analysis/CaptureRecord.h"

namespace analysis {

// A header line, then per sample: index, time in seconds (empty without a time base), one
// 0/1 column per channel 1..channels.
std::string CsvText(const CaptureRecord& capture, int channels);

}  // namespace analysis
