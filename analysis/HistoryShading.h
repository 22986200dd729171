#pragma once
// How many of several captures were high at each sample of one of them, the captures lined
// up on their trigger: what the overlay of kept captures shades. Plain data; no Qt.
#include <vector>

#include "analysis/CaptureRecord.h"

namespace analysis {

// The sample the captures are lined up on: 1 for a triggered capture (the device starts it
// one sample before the trigger edge), 0 for an untriggered one.
int AlignmentSample(const CaptureRecord& capture);

// Whether two captures may be laid over each other sample for sample: the same period and
// the same trigger (channel and edge, or none in both).
bool Overlayable(const CaptureRecord& a, const CaptureRecord& b);

class LevelCounts {
 public:
  // Over the samples of reference (0..Count()-1): sample j stands for sample
  // j - AlignmentSample(reference) + AlignmentSample(c) of each capture c.
  LevelCounts(const CaptureRecord& reference, const std::vector<const CaptureRecord*>& captures);
  LevelCounts() = default;

  int Samples() const { return Count; }
  // How many captures hold the sample.
  int Covered(int sample) const { return Cover[std::size_t(sample)]; }
  // How many of them were high on channel (1..16) there; channels 9..16 read low.
  int High(int channel, int sample) const {
    return channel <= DataChannels ? Highs[std::size_t((channel - 1) * Count + sample)] : 0;
  }
  // Some captures holding the sample were high there and some low.
  bool Differ(int channel, int sample) const {
    const int high = High(channel, sample);
    return high > 0 && high < Covered(sample);
  }

 private:
  int Count = 0;
  std::vector<int> Cover;
  std::vector<int> Highs;  // channel-major: channel n's samples from (n - 1) x Count
};

}  // namespace analysis
