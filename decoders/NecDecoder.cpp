// IR NEC, as a receiver module gives it (active low unless inverted): a 9 ms leader mark,
// then a 4.5 ms space and 32 bits (address, its inverse or the address's high byte, command,
// its inverse; LSB first), or a 2.25 ms space and a repeat code's short mark.
#include "decoders/Decoder.h"
#include "decoders/Pulses.h"

namespace decoders {

namespace {

enum NecSetting { Line, ActiveHigh, NecSettingCount };

// Pulse lengths within 35 % of the nominal one are taken for it.
bool Near(int64_t samples, double us, double periodSec) {
  const double want = SamplesOf(us, periodSec);
  return static_cast<double>(samples) >= want * 0.65 && static_cast<double>(samples) <= want * 1.35;
}

DecodeResult DecodeNec(const DecodeInput& input, const DecoderConfig& config) {
  static_assert(NecSettingCount == 2, "one value per setting");
  DecodeResult result;
  const SampleSpan& c = input.Samples;
  const int line = config.Value(Line);
  if (line < 0 || line >= 8) return result.Refused = "The IR channel is not set", result;
  if (c.PeriodSec <= 0) return result.Refused = "The capture has no sample time to time the pulses with", result;
  if (SamplesOf(562.5, c.PeriodSec) < 2.5)
    return result.Refused = "The sample time is too long for NEC's 562 us pulses", result;
  // A pulse much shorter than the shortest mark is noise, not a change of state.
  const int64_t glitch = static_cast<int64_t>(SamplesOf(150, c.PeriodSec));
  const std::vector<Run> runs = WithoutGlitches(Runs(c, line, config.Value(ActiveHigh) != 0), glitch);
  const double T = c.PeriodSec;
  const auto add = [&](int64_t start, int64_t end, ItemKind kind, uint32_t value, std::string text) {
    DecodedItem item;
    item.Start = start;
    item.End = std::max(start, end);
    item.Kind = kind;
    item.Value = value;
    item.Text = std::move(text);
    result.Items.push_back(std::move(item));
  };
  const int64_t last = static_cast<int64_t>(c.Count) - 1;

  size_t k = 0;
  while (k < runs.size()) {
    const Run& mark = runs[k];
    // Each frame starts with a leader mark after the line's idle.
    if (!mark.Active || k == 0 || !Near(mark.Length, 9000, T)) {
      ++k;
      continue;
    }
    if (k + 1 >= runs.size()) {
      add(mark.Start, last, ItemKind::Incomplete, 0, "Incomplete");
      break;
    }
    const Run& space = runs[k + 1];
    if (Near(space.Length, 2250, T) && k + 2 < runs.size() && runs[k + 2].Active &&
        Near(runs[k + 2].Length, 562.5, T) && runs[k + 2].End() <= static_cast<int64_t>(c.Count) - 1) {
      add(mark.Start, runs[k + 2].End() - 1, ItemKind::Repeat, 0, "Repeat");
      k += 3;
      continue;
    }
    if (!Near(space.Length, 4500, T) || space.End() > last) {
      if (space.End() > last) add(mark.Start, last, ItemKind::Incomplete, 0, "Incomplete");
      ++k;
      continue;
    }
    add(mark.Start, space.End() - 1, ItemKind::Leader, 0, "Leader");
    // The bits: a short mark and a space whose length is the bit; the stop mark closes the last.
    uint32_t bits = 0;
    int n = 0;
    int64_t fieldStart = space.End();
    size_t j = k + 2;
    bool broken = false;
    for (; n < 32; ++n, j += 2) {
      if (j + 2 >= runs.size()) break;  // the capture ends first
      const Run& m = runs[j];
      const Run& s = runs[j + 1];
      if (!Near(m.Length, 562.5, T)) {
        broken = true;
        break;
      }
      if (Near(s.Length, 1687.5, T)) bits |= 1u << n;
      else if (!Near(s.Length, 562.5, T)) {
        broken = true;
        break;
      }
      if (n == 15) {
        const uint32_t low = bits & 0xFF, high = bits >> 8 & 0xFF;
        if (high == (~low & 0xFF))
          add(fieldStart, s.End() - 1, ItemKind::DeviceAddress, low, "Address " + Hex(low));
        else
          add(fieldStart, s.End() - 1, ItemKind::DeviceAddress, bits & 0xFFFF, "Address " + Hex(bits & 0xFFFF, 4));
        fieldStart = s.End();
      }
    }
    if (n == 32 && Near(runs[j].Length, 562.5, T) && runs[j].End() <= last) {
      const uint32_t command = bits >> 16 & 0xFF, inverse = bits >> 24;
      if (inverse == (~command & 0xFF))
        add(fieldStart, runs[j - 1].End() - 1, ItemKind::Command, command, "Command " + Hex(command));
      else
        add(fieldStart, runs[j - 1].End() - 1, ItemKind::InverseError, command,
            "Command " + Hex(command) + ", inverse " + Hex(inverse) + " wrong");
      k = j + 1;
      continue;
    }
    // Cut by the capture's end, or a pulse of no NEC length: the bits read so far.
    const int64_t end = broken ? runs[j].Start - 1 : last;
    add(fieldStart, std::min(end, last), ItemKind::Incomplete, bits, IncompleteText(n));
    result.Items.back().Bits = n;
    k = std::max(j, k + 2);
  }
  return result;
}

}  // namespace

extern const Descriptor NecProtocol;
const Descriptor NecProtocol = [] {
  Descriptor d;
  d.Name = "IR NEC";
  d.Id = "ir_nec";
  d.Settings = {
      ChannelSetting("Line", "IR", 0, 7),
      CheckSetting("ActiveHigh", "Active high (an inverted receiver)", 0),
  };
  d.Lines = {{"IR", Line}};
  d.Decode = DecodeNec;
  d.LongestSampleSec = 100e-6;
  d.FrameFitsSec = 67.5e-3 / 3000;
  return d;
}();

}  // namespace decoders
