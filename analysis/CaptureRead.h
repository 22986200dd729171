#pragma once
// What reading a capture file gives, whatever its format.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/CaptureRecord.h"

namespace analysis {

struct CaptureReadResult {
  bool Ok = false;
  std::string Error;               // "line 12: ..." (or the OS reason) when not Ok
  CaptureRecord Capture;
  int Channels = 0;                // wires kept as channels 1..Channels (1..8)
  std::vector<std::string> Names;  // their names, in declaration order
  int WiresLeftOut = 0;            // one-bit wires after the eighth
  int AnalogLeftOut = 0;           // analog channels, which no channel of ours can hold
  bool Cut = false;                // the file goes on past MaxSamples samples
  uint64_t TimeUnitFs = 0;         // the file's own time unit; 0 where its format has none
};

// Where a file with a time unit of its own takes its sample period from: the largest step
// all its time stamps are multiples of (exact for our own files), or one of its time units.
enum class PeriodRule { FromStamps, DeclaredUnit };

// What the user chose for a read; a plain value every front end can pass on.
struct ReadOptions {
  PeriodRule Period = PeriodRule::FromStamps;
};

// A file read on another thread: how far the reading got, and a request to stop it, looked
// at after each piece read.
struct ReadControl {
  std::atomic<uint64_t> BytesRead{0};
  std::atomic<bool> Cancel{false};
};

}  // namespace analysis
