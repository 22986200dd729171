#pragma once
// The "History" section of the program's INI file, ours and not the store's: how many of
// the device's last captures the window keeps ("Depth"). Only read; a file without it keeps
// the default.
#include <string>

constexpr const char* HistorySectionName = "History";
constexpr const char* HistoryDepthKey = "Depth";
constexpr int DefaultHistoryDepth = 100;
// A byte a sample: 1000 captures of 3000 samples are 3 MB, and stepping through more is
// no longer looking.
constexpr int MinHistoryDepth = 1;
constexpr int MaxHistoryDepth = 1000;

// The depth the file asks for. A value that is no whole number in range gives the default,
// and problem gets a line for the status log saying why; else problem is left empty.
int ReadHistoryDepth(const std::string& iniPath, std::string& problem);
