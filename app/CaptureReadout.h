#pragma once
// The texts of the capture view's hover readout. Times are given as the real value with the
// nominal one after it, "9.9375 us (10 us)"; without a time base only sample counts.
#include <string>
#include <vector>

#include "analysis/CaptureRecord.h"

// "5 samples, 49.6875 us (50 us)"; the nominal part only where the nominal time is not 0.
std::string DurationText(const analysis::TimeBase& time, int samples);
// "10.06289 kHz (10 kHz)" for a period of that many samples; empty without a time base.
std::string FrequencyText(const analysis::TimeBase& time, int samples);

// The channel's lines at one sample, the channel named as in "Channel 3 (SCK), sample 5" (0..Count()-1): where it is, its level and the pulse
// under it, and the sample time. A value that needs an edge outside the capture says so.
std::vector<std::string> ChannelReadout(const analysis::CaptureRecord& capture, int channel, int sample);

// The lines for markers A and B (-1: not placed): where each is and, with both, B - A as time
// and frequency and the edges of channels 1..channels between them.
std::vector<std::string> MarkerReadout(const analysis::CaptureRecord& capture, int a, int b, int channels);
