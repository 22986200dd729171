// AM230x / DHT22 on its single wire (idle high): the host's start (low for a millisecond or
// more), the sensor's response (80 us low, 80 us high), then 40 bits of a 50 us low and a
// high of 26 us for a zero or 70 us for a one: humidity and temperature in tenths (the
// temperature's top bit its sign), and a checksum, the low byte of the four bytes' sum.
#include "decoders/Decoder.h"
#include "decoders/Pulses.h"

namespace decoders {

namespace {

enum DhtSetting { Line, DhtSettingCount };

// "-10.1": tenths with their one decimal, as the sensor gives them.
std::string Tenths(int tenths) {
  const int a = tenths < 0 ? -tenths : tenths;
  return (tenths < 0 ? "-" : "") + std::to_string(a / 10) + "." + std::to_string(a % 10);
}

DecodeResult DecodeDht(const DecodeInput& input, const DecoderConfig& config) {
  static_assert(DhtSettingCount == 1, "one value per setting");
  DecodeResult result;
  const SampleSpan& c = input.Samples;
  const int line = config.Value(Line);
  if (line < 0 || line >= 8) return result.Refused = "The data channel is not set", result;
  if (c.PeriodSec <= 0) return result.Refused = "The capture has no sample time to time the bits with", result;
  const double T = c.PeriodSec;
  if (SamplesOf(70 - 26, T) < 2) return result.Refused = "The sample time is too long to tell the 26 us and 70 us bits apart", result;
  // The line's low is the active level; a pulse shorter than 10 us is noise.
  const std::vector<Run> runs = WithoutGlitches(Runs(c, line, false), static_cast<int64_t>(SamplesOf(10, T)));
  const int64_t last = static_cast<int64_t>(c.Count) - 1;
  const auto us = [&](const Run& r) { return static_cast<double>(r.Length) * T * 1e6; };
  const auto add = [&](int64_t start, int64_t end, ItemKind kind, uint32_t value, std::string text) {
    AddWithin(result, last, start, end, kind, value, std::move(text));
  };

  for (size_t k = 1; k < runs.size(); ++k) {
    const Run& start = runs[k];
    if (!start.Active || us(start) < 500 || start.End() > last) continue;
    if (k + 1 < runs.size() && us(runs[k + 1]) > 200) {
      add(start.Start, runs[k + 1].End() - 1, ItemKind::Start, 0, "Start, no response");
      continue;
    }
    if (k + 3 >= runs.size()) {
      add(start.Start, last, ItemKind::Incomplete, 0, "Incomplete");
      break;
    }
    const Run &release = runs[k + 1], &low = runs[k + 2], &high = runs[k + 3];
    if (us(release) > 200 || us(low) < 50 || us(low) > 110 || us(high) < 50 || us(high) > 110) {
      add(start.Start, release.End() - 1, ItemKind::Start, 0, "Start, no response");
      continue;
    }
    add(start.Start, release.End() - 1, ItemKind::Start, 0, "Start");
    add(low.Start, high.End() - 1, ItemKind::Response, 0, "Response");
    uint64_t bits = 0;
    int n = 0;
    size_t j = k + 4;
    int64_t field = j < runs.size() ? runs[j].Start : last;
    for (; n < 40; ++n, j += 2) {
      // A bit's high is whole once the next low began.
      if (j + 2 >= runs.size() || !runs[j].Active || us(runs[j]) > 100) break;
      const Run& bit = runs[j + 1];
      if (us(bit) > 100) break;
      bits = bits << 1 | (us(bit) > 48 ? 1u : 0u);
      const int64_t end = bit.End() - 1;
      if (n == 15) {
        add(field, end, ItemKind::Humidity, static_cast<uint32_t>(bits & 0xFFFF),
            "Humidity " + Tenths(static_cast<int>(bits & 0xFFFF)) + " %");
        field = end + 1;
      } else if (n == 31) {
        const uint32_t raw = static_cast<uint32_t>(bits & 0xFFFF);
        const int tenths = (raw & 0x8000) ? -static_cast<int>(raw & 0x7FFF) : static_cast<int>(raw);
        add(field, end, ItemKind::Temperature, static_cast<uint32_t>(tenths),
            "Temperature " + Tenths(tenths) + " \xC2\xB0" "C");
        field = end + 1;
      } else if (n == 39) {
        const uint32_t sum = static_cast<uint32_t>((bits >> 32) + (bits >> 24) + (bits >> 16) + (bits >> 8)) & 0xFF;
        const uint32_t sent = static_cast<uint32_t>(bits & 0xFF);
        if (sent == sum)
          add(field, end, ItemKind::Checksum, sent, "Checksum " + Hex(sent));
        else
          add(field, end, ItemKind::ChecksumError, sent, "Checksum " + Hex(sent) + ", the bytes add up to " + Hex(sum));
      }
    }
    if (n < 40) {
      const int64_t end = j < runs.size() && j + 2 < runs.size() ? runs[j].Start - 1 : last;
      // 40 bits have no place in a value: the count alone.
      add(field, end, ItemKind::Incomplete, 0, IncompleteText(n));
      result.Items.back().Bits = n;
    }
    k = j - 1;
  }
  return result;
}

}  // namespace

extern const Descriptor DhtProtocol;
const Descriptor DhtProtocol = [] {
  Descriptor d;
  d.Name = "AM230x/DHT22";
  d.Id = "am230x";
  d.Settings = {ChannelSetting("Line", "Data", 0, 7)};
  d.Lines = {{"Data", Line}};
  d.Decode = DecodeDht;
  d.LongestSampleSec = 10e-6;
  return d;
}();

}  // namespace decoders
