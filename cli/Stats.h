#pragma once
// What `capture --stats` prints: an edge of the first capture a line, its figures across
// all of them.
#include <string>

#include "analysis/CaptureHistory.h"

namespace cli {

enum class StatsFormat { Text, Json };

std::string StatsText(const analysis::HistoryStatistics& s, int channel, StatsFormat format);

}  // namespace cli
