// Writing a value change dump. Numbers go through std::to_chars, which never looks at the
// locale.
#include <charconv>

#include "analysis/ChannelNames.h"
#include "analysis/TimeFormat.h"
#include "analysis/VcdFile.h"

namespace analysis {

namespace {

struct Timescale {
  uint64_t fs;
  const char* text;
};
// Largest first: the writer takes the first in which the period is a whole number.
constexpr Timescale Timescales[] = {
    {100'000'000'000'000'000, "100 s"}, {10'000'000'000'000'000, "10 s"}, {1'000'000'000'000'000, "1 s"},
    {100'000'000'000'000, "100 ms"},    {10'000'000'000'000, "10 ms"},    {1'000'000'000'000, "1 ms"},
    {100'000'000'000, "100 us"},        {10'000'000'000, "10 us"},        {1'000'000'000, "1 us"},
    {100'000'000, "100 ns"},            {10'000'000, "10 ns"},            {1'000'000, "1 ns"},
    {100'000, "100 ps"},                {10'000, "10 ps"},                {1'000, "1 ps"},
    {100, "100 fs"},                    {10, "10 fs"},                    {1, "1 fs"},
};

// 24 bytes hold the 20 digits of the largest uint64_t, so the conversion cannot fail and its error
// code is not looked at.
void Append(std::string& out, uint64_t value) {
  char text[24];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

int ClampChannels(int channels) { return channels < 1 ? 1 : channels > MaxChannels ? MaxChannels : channels; }

// VCD identifier of channel n (1..16): one printable character each.
char Id(int channel) { return char('!' + channel - 1); }

// The reader compares with these exact words and takes others as no edge, so both sides must
// change together.
const char* EdgeName(TriggerEdge edge) {
  return edge == TriggerEdge::Rising ? "rising" : edge == TriggerEdge::Falling ? "falling" : "none";
}

}  // namespace

std::string VcdText(const CaptureRecord& capture, int channels) {
  channels = ClampChannels(channels);
  const TimeBase& time = capture.Time;
  // Entry 2 is "1 s"; with period 1, sample k then stands at #k.
  const Timescale* scale = &Timescales[2];  // one second per sample without a time base
  uint64_t period = 1;
  if (time.Known()) {
    for (const Timescale& s : Timescales) {
      // 9.9375 us is 9'937'500'000 fs. 100 ps is the first entry to divide it, so the period is
      // written as 99375. The last entry, 1 fs, divides everything, so a match is certain.
      if (time.PeriodFs % s.fs == 0) {
        scale = &s;
        break;
      }
    }
    period = time.PeriodFs / scale->fs;
  }
  const uint64_t count = uint64_t(capture.Count());

  std::string out;
  out.reserve(1024 + count * 8);
  out += "$version Wavebrook " WB_VERSION " $end\n";
  // VcdReader.cpp knows the comment by its first word and splits it at whitespace, so each
  // key=value it uses must stay one word.
  out += "$comment\n  Wavebrook " WB_VERSION " capture\n  period=";
  Append(out, period);
  out += "\n  samples=";
  Append(out, count);
  out += time.Known() ? "\n  time-base=real" : "\n  time-base=none";
  out += time.Assumed ? "\n  assumed=1" : "\n  assumed=0";
  if (!time.Known()) out += "\n  no time base: one time unit per sample";
  if (time.SampleTimeCode != 0) {
    out += "\n  sample-time-code=";
    Append(out, uint64_t(time.SampleTimeCode));
    out += "\n  sample-time=\"" + SampleTimeText(time.SampleTimeCode) + "\"";
  }
  if (capture.Trigger) {
    out += "\n  trigger-channel=";
    Append(out, uint64_t(capture.Trigger->Channel));
    out += "\n  trigger-edge=";
    out += EdgeName(capture.Trigger->Edge);
    out += capture.Trigger->Repeat ? "\n  repeat=1" : "\n  repeat=0";
  }
  out += "\n$end\n$timescale ";
  out += scale->text;
  out += " $end\n$scope module wavebrook $end\n";
  for (int ch = 1; ch <= channels; ++ch) {
    out += "$var wire 1 ";
    out += Id(ch);
    out += ' ';
    out += FileChannelName(ch, capture.NameOf(ch));
    out += " $end\n";
  }
  out += "$upscope $end\n$enddefinitions $end\n#0\n";
  if (count > 0) {
    // The full state of sample 0, for every channel. The loop below writes only differences and
    // relies on it.
    out += "$dumpvars\n";
    for (int ch = 1; ch <= channels; ++ch) {
      out += char('0' + capture.Level(ch, 0));
      out += Id(ch);
      out += '\n';
    }
    out += "$end\n";
  }
  const int dataChannels = channels < DataChannels ? channels : DataChannels;
  // For 3 channels the mask is 7, so changes in channels that are not written produce no time
  // stamp.
  const unsigned shown = (1u << dataChannels) - 1;
  for (uint64_t k = 1; k < count; ++k) {
    // From 0101 to 0110 the changed bits are 0011: channel 1 is written as 0 and channel 2 as 1,
    // and the others keep their last value.
    unsigned changed = (capture.Samples[k] ^ capture.Samples[k - 1]) & shown;
    if (changed == 0) continue;
    out += '#';
    // k counts samples, including those skipped as unchanged, so a long steady stretch costs
    // nothing and the times stay right.
    Append(out, k * period);
    out += '\n';
    for (int ch = 1; changed != 0; ++ch, changed >>= 1) {
      if ((changed & 1) == 0) continue;
      out += char('0' + ((capture.Samples[k] >> (ch - 1)) & 1));
      out += Id(ch);
      out += '\n';
    }
  }
  // The last time stamp closes the last sample, so the count survives a reader.
  if (count > 0) {
    out += '#';
    // Four samples with period 10 end in #40. No change follows it, so the reader counts 40 / 10 =
    // 4 and adds none.
    Append(out, count * period);
    out += '\n';
  }
  return out;
}

}  // namespace analysis
