#pragma once
// Saving every kept capture: one file per capture, numbered from the oldest, each in a
// format of the capture table, so each opens again on its own (here, in wavebrook-cli
// decode, in PulseView) with its own time base and trigger. The writing is plain and runs
// off the window thread; TCaptureView::SaveHistory shows its progress.
#include <atomic>
#include <string>
#include <vector>

#include "analysis/CaptureFormats.h"
#include "analysis/CaptureRecord.h"

// "run.vcd", capture k (from 1) of count -> "run-007.vcd": three digits at least, more when
// count needs them, so the names sort as the captures came.
std::string NumberedPath(const std::string& path, int k, int count);

struct THistorySave {
  int Written = 0;         // files written, from the first
  bool Cancelled = false;  // stopped at the caller's request
  std::string Error;       // the first failure's reason; writing stopped there
};

// Writes captures[k] to NumberedPath(path, k + 1, n) through the format's writer (which
// must have one) and platform/ReplaceFile. cancel is looked at before each file; done
// counts the files written.
THistorySave WriteHistory(const std::vector<analysis::CaptureRecord>& captures, int channels,
                          const analysis::CaptureFormat& format, const std::string& path,
                          const std::atomic<bool>& cancel, std::atomic<int>& done);
