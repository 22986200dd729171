#pragma once
// A deliberately naive second reading of the frame rules, to check the real parser against:
// the whole stream at once, a plain search for AA EF AA 55 followed by kind 1 or 2, starting
// where the last frame ended; the length is cut to 3000, a length of 0 is an empty frame.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

struct Frame {
  uint8_t kind = 0;
  std::vector<uint8_t> payload;
  bool operator==(const Frame& o) const { return kind == o.kind && payload == o.payload; }
};

inline std::ostream& operator<<(std::ostream& os, const Frame& f) {
  os << "{kind " << int(f.kind) << ", " << f.payload.size() << " bytes";
  for (std::size_t i = 0; i < f.payload.size() && i < 16; ++i) os << ' ' << std::hex << int(f.payload[i]) << std::dec;
  if (f.payload.size() > 16) os << " ...";
  return os << '}';
}

inline std::vector<Frame> ReferenceFrames(const std::vector<uint8_t>& s) {
  std::vector<Frame> frames;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = from;
    while (at + 5 <= s.size() &&
           !(s[at] == 0xAA && s[at + 1] == 0xEF && s[at + 2] == 0xAA && s[at + 3] == 0x55 &&
             (s[at + 4] == 1 || s[at + 4] == 2)))
      ++at;
    if (at + 7 > s.size()) break;
    std::size_t length = std::min<std::size_t>(s[at + 5] | (s[at + 6] << 8), 3000);
    std::size_t begin = at + 7;
    if (begin + length > s.size()) break;
    frames.push_back({s[at + 4], std::vector<uint8_t>(s.begin() + begin, s.begin() + begin + length)});
    from = begin + length;
  }
  return frames;
}
