// Writing the CSV capture file.
#include <charconv>

#include "analysis/ChannelNames.h"
#include "analysis/CsvFile.h"

namespace analysis {

namespace {

// The largest 64-bit value has 20 digits, so 24 characters always suffice and the error code needs
// no check.
void Append(std::string& out, uint64_t value) {
  char text[24];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

int ClampChannels(int channels) { return channels < 1 ? 1 : channels > MaxChannels ? MaxChannels : channels; }

// Seconds exactly, from femtoseconds: "0.0000099375".
void AppendSeconds(std::string& out, unsigned __int128 fs) {
  constexpr uint64_t PerSecond = 1'000'000'000'000'000;
  Append(out, uint64_t(fs / PerSecond));
  uint64_t rest = uint64_t(fs % PerSecond);
  if (rest == 0) return;
  char digits[16];
  // Filling all 15 places from the right keeps the leading zeros: 9937500000 fs becomes
  // "000009937500000", and trimming leaves ".0000099375".
  for (int i = 14; i >= 0; --i, rest /= 10) digits[i] = char('0' + rest % 10);
  // The trimming loop stops because rest was not 0, so at least one digit is not '0'.
  int length = 15;
  while (digits[length - 1] == '0') --length;
  out += '.';
  out.append(digits, std::size_t(length));
}

}  // namespace

std::string CsvText(const CaptureRecord& capture, int channels) {
  channels = ClampChannels(channels);
  std::string out = "index,time (s)";
  for (int ch = 1; ch <= channels; ++ch) {
    out += ',';
    out += FileChannelName(ch, capture.NameOf(ch));
  }
  out += '\n';
  for (int k = 0; k < capture.Count(); ++k) {
    Append(out, uint64_t(k));
    out += ',';
    // Each time is computed from the index, so no rounding builds up; the product is 128 bits wide
    // because a long period times the index can pass 64 bits.
    if (capture.Time.Known()) AppendSeconds(out, (unsigned __int128)capture.Time.PeriodFs * unsigned(k));
    for (int ch = 1; ch <= channels; ++ch) {
      out += ',';
      out += char('0' + capture.Level(ch, k));
    }
    out += '\n';
  }
  return out;
}

}  // namespace analysis
