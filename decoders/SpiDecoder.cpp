/*
 * Turns sampled clock, data and select levels into 8-bit words, one item per decoded data line.
 * The descriptor's decode callback maps the stored values to SpiSettings and hands them to
 * DecodeSpi, which steps through the samples, collects bits in one Word and emits it when it is
 * full or cut short. ConfigOf and SpiSettingsOf convert between the struct and the list of values,
 * so the setting enum, the descriptor's list and ConfigOf must keep one order.
 */
#include "decoders/SpiDecoder.h"

namespace decoders {

// A field added to SpiSettings has to be compared here too, or two settings that differ in it
// alone count as equal.
bool operator==(const SpiSettings& a, const SpiSettings& b) {
  return a.Clk == b.Clk && a.Mosi == b.Mosi && a.Miso == b.Miso && a.Cs == b.Cs &&
         a.CsActiveHigh == b.CsActiveHigh && a.Cpol == b.Cpol && a.Cpha == b.Cpha &&
         a.LsbFirst == b.LsbFirst;
}

namespace {

constexpr int WordBits = 8;

bool ValidChannel(int c) { return c >= 0 && c < 8; }

// The word being collected. Value is indexed by line, MOSI then MISO, and the edges are sample
// indexes that mean something only once Bits is above 0.
struct Word {
  int Bits = 0;
  uint32_t Value[2] = {0, 0};
  int64_t FirstEdge = 0;
  int64_t LastEdge = 0;
};

}  // namespace

DecodeResult DecodeSpi(const SampleSpan& capture, const SpiSettings& s) {
  DecodeResult result;
  if (!ValidChannel(s.Clk) || !ValidChannel(s.Mosi) || (s.Miso >= 0 && !ValidChannel(s.Miso)) ||
      (s.Cs >= 0 && !ValidChannel(s.Cs))) {
    result.Refused = "A channel is not set";
    return result;
  }
  // Without MISO the second entry of data is negative, and this count keeps it from being read as
  // a channel.
  const int lines = s.Miso >= 0 ? 2 : 1;
  const int data[2] = {s.Mosi, s.Miso};
  // Modes 0 and 3 read on the rising edge, 1 and 2 on the falling one.
  const bool readOnRise = (s.Cpol != 0) == (s.Cpha != 0);
  const auto selected = [&](size_t i) {
    return s.Cs < 0 || capture.Level(i, s.Cs) == s.CsActiveHigh;
  };

  Word word;
  const auto emit = [&](int64_t end) {
    for (int l = 0; l < lines; ++l) {
      DecodedItem item;
      item.Start = word.FirstEdge;
      item.End = end < word.FirstEdge ? word.FirstEdge : end;
      item.Line = l;
      item.Value = word.Value[l];
      if (word.Bits == WordBits) {
        item.Kind = ItemKind::Data;
        item.Text = Hex(item.Value);
      } else {
        item.Kind = ItemKind::Incomplete;
        item.Bits = word.Bits;
        item.Text = IncompleteText(word.Bits);
      }
      result.Items.push_back(std::move(item));
    }
    word = Word{};
  };

  // An edge takes two neighbouring samples, so the scan starts at 1 and a capture of one sample
  // gives no items.
  for (size_t i = 1; i < capture.Count; ++i) {
    if (!selected(i)) {
      // Select let go: what was read of a word is all there is of it.
      if (word.Bits > 0) emit(static_cast<int64_t>(i) - 1);
      continue;
    }
    if (!selected(i - 1)) continue;  // the edge that selects is no clock edge
    const bool before = capture.Level(i - 1, s.Clk);
    const bool now = capture.Level(i, s.Clk);
    if (before == now || now != readOnRise) continue;
    const int64_t at = static_cast<int64_t>(i);
    if (word.Bits == 0) {
      word.FirstEdge = at;
      // A faster next word trims the box the last one ran on with.
      for (size_t k = result.Items.size(); k > 0 && result.Items[k - 1].End >= at; --k)
        result.Items[k - 1].End = at - 1;
    }
    for (int l = 0; l < lines; ++l) {
      const uint32_t bit = capture.Level(i, data[l]);
      // With Bits at 2, the third bit lands in position 2 LSB first and in position 5 MSB first.
      word.Value[l] |= s.LsbFirst ? bit << word.Bits : bit << (WordBits - 1 - word.Bits);
    }
    word.LastEdge = at;
    if (++word.Bits == WordBits) {
      // The box runs on for half a bit, as long as the last bit is held.
      const int64_t bit = (word.LastEdge - word.FirstEdge) / (WordBits - 1);
      // Eight edges span seven bit times: edges from 10 to 80 give a bit of 10 and an end of 85. A
      // next word starting at 83 cuts that to 82.
      int64_t end = word.LastEdge + bit / 2;
      if (end >= static_cast<int64_t>(capture.Count)) end = static_cast<int64_t>(capture.Count) - 1;
      emit(end);
    }
  }
  if (word.Bits > 0) emit(static_cast<int64_t>(capture.Count) - 1);
  return result;
}

}  // namespace decoders

namespace decoders {

namespace {

// The settings' places in the descriptor, which stores them in this order.
enum SpiSetting { Clock, Mosi, Miso, Select, SelectActiveHigh, Polarity, Phase, LsbFirst, SpiSettingCount };

DecodeResult DecodeConfig(const DecodeInput& input, const DecoderConfig& config) {
  return DecodeSpi(input.Samples, SpiSettingsOf(config));
}

}  // namespace

const Descriptor SpiProtocol = [] {
  Descriptor d;
  d.Name = "SPI";
  d.Id = "spi";
  d.Settings = {
      ChannelSetting("Clock", "CLK", 0, 2),
      ChannelSetting("Mosi", "MOSI", 1, 3),
      OptionalChannelSetting("Miso", "MISO", -1, -1),
      OptionalChannelSetting("Select", "CS", -1, 4),
      ChoiceSetting("SelectActiveHigh", "CS active", 0, {{"low", 0}, {"high", 1}}),
      ChoiceSetting("Polarity", "CPOL", 0, {{"0: clock idles low", 0}, {"1: clock idles high", 1}}),
      ChoiceSetting("Phase", "CPHA", 0,
                    {{"0: data read on the first edge", 0}, {"1: data read on the second edge", 1}}),
      ChoiceSetting("LsbFirst", "Bit order", 0, {{"MSB first", 0}, {"LSB first", 1}}),
  };
  // Indexed by the enum, so this has to come after Settings is filled in the enum's order.
  d.Settings[Polarity].Suggest = Suggestion::SpiTabPolarity;
  d.Settings[Phase].Suggest = Suggestion::SpiTabPhase;
  d.Settings[Phase].Note =
      "The SPI tab's \"Clock Polarity\" \"Active Low\" is CPOL 0, \"Active High\" CPOL 1;\n"
      "its \"Clock Phase\" \"First Edge\" is CPHA 0, \"Second Edge\" CPHA 1.\n"
      "The mode is 2 x CPOL + CPHA: the tab's defaults are mode 0.";
  d.Lines = {{"MOSI", Mosi}, {"MISO", Miso}};
  d.Decode = DecodeConfig;
  return d;
}();

DecoderConfig ConfigOf(const SpiSettings& s) {
  DecoderConfig c;
  c.Protocol = &SpiProtocol;
  // Positional: the order is the enum's, with the two flags stored as 0 or 1.
  c.Values = {s.Clk, s.Mosi, s.Miso, s.Cs, s.CsActiveHigh, s.Cpol, s.Cpha, s.LsbFirst};
  return c;
}

SpiSettings SpiSettingsOf(const DecoderConfig& c) {
  // Stops the build when a setting is added to the enum, since each one needs a line below and a
  // value in ConfigOf.
  static_assert(SpiSettingCount == 8, "one value per setting");
  SpiSettings s;
  s.Clk = c.Value(Clock);
  s.Mosi = c.Value(Mosi);
  s.Miso = c.Value(Miso);
  s.Cs = c.Value(Select);
  s.CsActiveHigh = c.Value(SelectActiveHigh) != 0;
  s.Cpol = c.Value(Polarity);
  s.Cpha = c.Value(Phase);
  s.LsbFirst = c.Value(LsbFirst) != 0;
  return s;
}

}  // namespace decoders
