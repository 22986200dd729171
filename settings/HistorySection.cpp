/*
 * Reads one whole number from the INI file and falls back to the default. A missing key is silent;
 * a bad value also fills problem.
 */
#include "settings/HistorySection.h"

#include <charconv>

#include "platform/IniFile.h"

int ReadHistoryDepth(const std::string& iniPath, std::string& problem) {
  // Cleared first, so a message from an earlier call cannot outlive a good read.
  problem.clear();
  const IniFile ini(iniPath);
  if (!ini.ValueExists(HistorySectionName, HistoryDepthKey)) return DefaultHistoryDepth;
  const std::string text = ini.ReadString(HistorySectionName, HistoryDepthKey, "");
  // Whole digits only: "100 captures" or "1e3" is not a depth the user can be sure of.
  int depth = 0;
  const char* end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, depth);
  // from_chars stops at the first non-digit, hence last == end; 1001 parses but fails the range,
  // and a number too big for int sets error.
  if (error == std::errc() && last == end && !text.empty() && depth >= MinHistoryDepth && depth <= MaxHistoryDepth)
    return depth;
  problem = std::string("History: ") + HistoryDepthKey + " \"" + text + "\" ignored: a whole number from " +
            std::to_string(MinHistoryDepth) + " to " + std::to_string(MaxHistoryDepth) + "; " +
            std::to_string(DefaultHistoryDepth) + " kept";
  return DefaultHistoryDepth;
}
