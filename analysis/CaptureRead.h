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
  bool Cut = false;                // the file goes on past MaxSamples samples
};

// A file read on another thread: how far the reading got, and a request to stop it, looked
// at after each piece read.
struct ReadControl {
  std::atomic<uint64_t> BytesRead{0};
  std::atomic<bool> Cancel{false};
};

}  // namespace analysis
