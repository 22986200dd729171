// IR RC-5, as a receiver module gives it (active low unless inverted): 14 bits of two 889 us
// halves, a one a space then a mark: two start bits, the toggle, 5 address bits and 6
// command bits, MSB first. In the extended form the second start bit is the command's
// seventh bit, inverted.
#include "decoders/Decoder.h"
#include "decoders/Pulses.h"

namespace decoders {

namespace {

enum Rc5Setting { Line, ActiveHigh, Extended, Rc5SettingCount };

DecodeResult DecodeRc5(const DecodeInput& input, const DecoderConfig& config) {
  static_assert(Rc5SettingCount == 3, "one value per setting");
  DecodeResult result;
  const SampleSpan& c = input.Samples;
  const int line = config.Value(Line);
  if (line < 0 || line >= 8) return result.Refused = "The IR channel is not set", result;
  if (c.PeriodSec <= 0) return result.Refused = "The capture has no sample time to time the bits with", result;
  const double half = SamplesOf(889, c.PeriodSec);
  if (half < 3) return result.Refused = "The sample time is too long for RC-5's 889 us half bits", result;
  const bool extended = config.Value(Extended) != 0;

  // The line with glitches shorter than a fifth of a half bit taken out.
  const std::vector<Run> runs =
      WithoutGlitches(Runs(c, line, config.Value(ActiveHigh) != 0), static_cast<int64_t>(half / 5));
  std::vector<uint8_t> mark(c.Count);
  for (const Run& r : runs)
    std::fill(mark.begin() + r.Start, mark.begin() + r.End(), static_cast<uint8_t>(r.Active));
  const int64_t count = static_cast<int64_t>(c.Count);
  const auto at = [&](double t) { return static_cast<int64_t>(std::floor(t)); };
  const auto add = [&](double from, double to, ItemKind kind, uint32_t value, std::string text) {
    DecodedItem item;
    item.Start = std::max<int64_t>(0, at(from));
    item.End = std::min(count - 1, std::max(item.Start, at(to) - 1));
    item.Kind = kind;
    item.Value = value;
    item.Text = std::move(text);
    result.Items.push_back(std::move(item));
  };

  for (size_t k = 1; k < runs.size(); ++k) {
    // A frame's first mark is the middle of its first start bit, after a long idle.
    if (!runs[k].Active || runs[k - 1].Length < 3 * half) continue;
    double t0 = static_cast<double>(runs[k].Start) - half;  // where the first bit began
    double middles[14] = {};  // each bit's middle edge, as found
    uint32_t bits = 0;
    int n = 0;
    bool broken = false;
    for (; n < 14; ++n) {
      const double middle = t0 + (2 * n + 1) * half;
      if (at(middle + half / 2) >= count) break;
      // Every bit has an edge in its middle: follow it, so a slow remote stays in step.
      const int64_t from = std::max<int64_t>(1, at(middle - half / 2)), to = at(middle + half / 2);
      int64_t edge = -1;
      for (int64_t i = from; i <= to && i < count; ++i)
        if (mark[static_cast<size_t>(i)] != mark[static_cast<size_t>(i - 1)]) {
          if (edge < 0 || std::abs(static_cast<double>(i) - middle) < std::abs(static_cast<double>(edge) - middle))
            edge = i;
        }
      if (edge < 0) {
        broken = true;
        break;
      }
      t0 += static_cast<double>(edge) - middle;
      middles[n] = static_cast<double>(edge);
      const bool second = mark[static_cast<size_t>(edge)];
      bits = bits << 1 | (second ? 1u : 0u);
    }
    // A bit starts half a bit before its middle edge.
    const auto bitStart = [&](int b) { return std::round(middles[b] - half); };
    const double end = n > 0 ? std::round(middles[n - 1] + half) : t0;
    if (n < 14) {
      const std::string what = std::to_string(n) + (n == 1 ? " bit)" : " bits)");
      // The fields that came whole, then what is left of the frame.
      double from = n > 0 ? bitStart(0) : t0;
      const auto bitEnd = [&](int b) { return b + 1 < n ? bitStart(b + 1) : std::round(middles[b] + half); };
      // A field is whole once its last half bit is.
      while (n > 0 && bitEnd(n - 1) > static_cast<double>(count)) --n, bits >>= 1;
      if (n >= 2) add(from, bitEnd(1), ItemKind::Start, bits >> (n - 2), "Start bits"), from = bitEnd(1);
      if (n >= 3) {
        const uint32_t toggle = bits >> (n - 3) & 1;
        add(from, bitEnd(2), ItemKind::Toggle, toggle, std::string("Toggle ") + (toggle ? "1" : "0"));
        from = bitEnd(2);
      }
      if (n >= 8) {
        const uint32_t address = bits >> (n - 8) & 0x1F;
        add(from, bitEnd(7), ItemKind::DeviceAddress, address, "Address " + Hex(address));
        from = bitEnd(7);
      }
      if (broken)
        add(from, end + 2 * half, ItemKind::BiphaseError, static_cast<uint32_t>(n), "No edge in the bit's middle (after " + what);
      else
        add(from, static_cast<double>(count), ItemKind::Incomplete, n > 0 ? bits << (14 - n) : 0, "Incomplete (" + what);
      result.Items.back().Bits = n;
    } else {
      const bool s2 = (bits >> 12) & 1, toggle = (bits >> 11) & 1;
      const uint32_t address = bits >> 6 & 0x1F;
      uint32_t command = bits & 0x3F;
      if (extended && !s2) command |= 0x40;
      add(bitStart(0), bitStart(2), ItemKind::Start, bits >> 12, "Start bits");
      add(bitStart(2), bitStart(3), ItemKind::Toggle, toggle, std::string("Toggle ") + (toggle ? "1" : "0"));
      add(bitStart(3), bitStart(8), ItemKind::DeviceAddress, address, "Address " + Hex(address));
      add(bitStart(8), end, ItemKind::Command, command, "Command " + Hex(command));
    }
    // On after the frame, or after the place it broke.
    while (k + 1 < runs.size() && static_cast<double>(runs[k + 1].Start) < end) ++k;
  }
  return result;
}

}  // namespace

extern const Descriptor Rc5Protocol;
const Descriptor Rc5Protocol = [] {
  Descriptor d;
  d.Name = "IR RC-5";
  d.Id = "ir_rc5";
  d.Settings = {
      ChannelSetting("Line", "IR", 0, 6),
      CheckSetting("ActiveHigh", "Active high (an inverted receiver)", 0),
      ChoiceSetting("Extended", "Commands", 0, {{"standard (6 bits)", 0}, {"extended (7 bits)", 1}}),
  };
  d.Lines = {{"IR", Line}};
  d.Decode = DecodeRc5;
  d.LongestSampleSec = 200e-6;
  d.FrameFitsSec = 14 * 1.778e-3 / 3000;
  return d;
}();

}  // namespace decoders
