#pragma once
// The hex capture file: one sample a line, as two upper-case hexadecimal digits (channels
// 1..8 as bits 0..7); the channel count does not narrow it.
#include <string>

#include "analysis/CaptureRecord.h"

namespace analysis {

std::string HexText(const CaptureRecord& capture, int channels);

}  // namespace analysis
