#pragma once
// Decoding on every redraw would cost more than drawing; a result is kept until the
// capture or the decoder's settings change.
#include <cstdint>
#include <memory>
#include <vector>

#include "decoders/Decoder.h"

namespace decoders {

class DecoderCache {
 public:
  // The result for this capture and config, decoded only when no kept one matches. It stays
  // where it is until Capacity other results have been asked for since.
  const DecodeResult& Get(const SampleSpan& capture, const DecoderConfig& config);
  // How many times a decoder actually ran.
  int Runs() const { return RunCount; }
  void Clear() { Entries.clear(); }

 private:
  struct Entry {
    DecoderConfig Config;
    std::vector<uint8_t> Samples;
    double PeriodSec = 0;
    DecodeResult Result;
  };
  // The view shows at most four decoders; a few more cover one being edited.
  static constexpr size_t Capacity = 8;
  std::vector<std::unique_ptr<Entry>> Entries;  // most recently used last
  int RunCount = 0;
};

}  // namespace decoders
