#pragma once
// The capture files: VCD (written and read) and CSV (written). The reader's errors say on
// which line.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/CaptureRecord.h"

namespace analysis {

// Value change dump of channels 1..channels (1..16), all samples: a 1-bit wire "CHn" per
// channel, the largest timescale in which the period is a whole P, #k*P before each change,
// #N*P at the end, and a $comment with P, N, the nominal time, the trigger and the version.
// Without a time base one time unit (1 s) stands for a sample, and the comment says so.
std::string VcdText(const CaptureRecord& capture, int channels);

// A header line, then per sample: index, time in seconds (empty without a time base), one
// 0/1 column per channel 1..channels.
std::string CsvText(const CaptureRecord& capture, int channels);

struct VcdReadResult {
  bool Ok = false;
  std::string Error;               // "line 12: ..." (or the OS reason) when not Ok
  CaptureRecord Capture;
  int Channels = 0;                // wires kept as channels 1..Channels (1..8)
  std::vector<std::string> Names;  // their names, in declaration order
  int WiresLeftOut = 0;            // one-bit wires after the eighth
  bool Cut = false;                // the file goes on past MaxSamples samples
};

// Reads a VCD: its first 8 one-bit wires become channels 1..8; the period is the one in our
// $comment, else the greatest common divisor of the time steps; x and z read as 0; reading
// stops at MaxSamples samples, so later parts of the file are not looked at.
VcdReadResult ReadVcd(const char* data, std::size_t size);
// A file read on another thread: how far the reading got, and a request to stop it, looked
// at after each piece read.
struct ReadControl {
  std::atomic<uint64_t> BytesRead{0};
  std::atomic<bool> Cancel{false};
};
// The same from a file, read in pieces (a large file is never held whole). With a control,
// a cancelled read ends as an error that says so.
VcdReadResult ReadVcdFile(const std::string& path, ReadControl* control = nullptr);

}  // namespace analysis
