/*
 * Looks a capture up by its contents and settings, byte by byte, and decodes only on a miss.
 */
#include "decoders/DecoderCache.h"

#include <algorithm>
#include <cstring>

namespace decoders {

const DecodeResult& DecoderCache::Get(const SampleSpan& capture, const DecoderConfig& config) {
  const auto same = [&](const std::unique_ptr<Entry>& p) {
    const Entry& e = *p;
    return e.Config == config && e.PeriodSec == capture.PeriodSec &&
           e.Samples.size() == capture.Count &&
           (capture.Count == 0 || std::memcmp(e.Samples.data(), capture.Data, capture.Count) == 0);
  };
  auto found = std::find_if(Entries.begin(), Entries.end(), same);
  if (found != Entries.end()) {
    // Moves the hit to the back, so the front stays the longest unused entry, the one dropped when
    // the list is full.
    std::rotate(found, found + 1, Entries.end());
    return Entries.back()->Result;
  }
  if (Entries.size() == Capacity) Entries.erase(Entries.begin());
  auto e = std::make_unique<Entry>();
  e->Config = config;
  e->Samples.assign(capture.Data, capture.Data + capture.Count);
  e->PeriodSec = capture.PeriodSec;
  e->Result = Decode(capture, config);
  ++RunCount;
  // Entries are held by pointer, so reordering or growing the list leaves returned references
  // valid.
  Entries.push_back(std::move(e));
  return Entries.back()->Result;
}

}  // namespace decoders
