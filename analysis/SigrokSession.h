#pragma once
// The sigrok session file (.sr), which PulseView and sigrok-cli open: a zip archive of a
// "version" entry ("2"), a "metadata" INI text (sample rate, channel count and names, bytes
// per sample) and the samples in "logic-1-1", "logic-1-2", ... as raw little-endian units.
//
// The sample rate there is a whole number of hertz, which most of the device's periods are
// not (9.9375 us is 100628.9... Hz): the writer gives the nearest one, which is 1 Hz for a
// 2 s period and none at all for longer ones or without a time base (sigrok then counts
// samples). So it also keeps the exact period ("none" without one), whether it is assumed
// and the nominal time in comment lines of the metadata ("# wavebrook period-fs=..."),
// which sigrok passes over and our reader prefers.
#include <string>

#include "analysis/CaptureRead.h"
#include "analysis/CaptureRecord.h"

namespace analysis {

// Channels 1..channels (1..16), all samples; one byte a sample up to 8 channels, else two.
std::string SigrokSessionBytes(const CaptureRecord& capture, int channels);

// Its first 8 channels become channels 1..8; reading stops at MaxSamples samples. With a
// control, a cancelled read ends as an error that says so.
CaptureReadResult ReadSigrokSession(const std::string& path, ReadControl* control = nullptr);

}  // namespace analysis
