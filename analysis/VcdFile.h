#pragma once
// The VCD capture file, written and read. The reader's errors say on which line.
#include <cstddef>
#include <string>

#include "analysis/CaptureRead.h"
#include "analysis/CaptureRecord.h"

namespace analysis {

// Value change dump of channels 1..channels (1..16), all samples: a 1-bit wire "CHn" per
// channel, the largest timescale in which the period is a whole P, #k*P before each change,
// #N*P at the end, and a $comment with P, N, the nominal time, the trigger and the version.
// Without a time base one time unit (1 s) stands for a sample, and the comment says so.
std::string VcdText(const CaptureRecord& capture, int channels);

// Reads a VCD: its first 8 one-bit wires become channels 1..8; the period is the one in our
// $comment, else the greatest common divisor of the time steps (one time unit with
// PeriodRule::DeclaredUnit); x and z read as 0; reading
// stops at MaxSamples samples, so later parts of the file are not looked at.
CaptureReadResult ReadVcd(const char* data, std::size_t size, const ReadOptions& options = {});
// The same from a file, read in pieces (a large file is never held whole). With a control,
// a cancelled read ends as an error that says so.
CaptureReadResult ReadVcdFile(const std::string& path, ReadControl* control = nullptr,
                              const ReadOptions& options = {});

}  // namespace analysis
