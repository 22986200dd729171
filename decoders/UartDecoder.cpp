#include "decoders/UartDecoder.h"

#include <cmath>
#include <cstdio>

namespace decoders {

bool operator==(const UartSettings& a, const UartSettings& b) {
  return a.Rx == b.Rx && a.Baud == b.Baud && a.DataBits == b.DataBits && a.Parity == b.Parity &&
         a.StopBits == b.StopBits && a.Inverted == b.Inverted;
}

namespace {

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// "1 sample", "2 samples", "2.5 samples".
std::string Samples(double n) { return Number(n) + (n == 1 ? " sample" : " samples"); }

// The shortest run between two edges; the runs at either end of the capture are cut and
// say nothing. 0 when there are fewer than two edges.
size_t ShortestPulse(const SampleSpan& c, int channel) {
  size_t best = 0;
  size_t lastEdge = 0;
  bool seen = false;
  for (size_t i = 1; i < c.Count; ++i) {
    if (c.Level(i, channel) == c.Level(i - 1, channel)) continue;
    if (seen && (best == 0 || i - lastEdge < best)) best = i - lastEdge;
    lastEdge = i;
    seen = true;
  }
  return best;
}

std::string Label(ItemKind kind, uint32_t value) {
  std::string text = Hex(value);
  if (value >= 0x20 && value < 0x7F) text += std::string(" '") + static_cast<char>(value) + "'";
  if (kind == ItemKind::FramingError) return "Framing error " + text;
  if (kind == ItemKind::ParityError) return "Parity error " + text;
  if (kind == ItemKind::ParityAndFramingError) return "Parity and framing error " + text;
  return text;
}

}  // namespace

DecodeResult DecodeUart(const SampleSpan& capture, const UartSettings& s) {
  DecodeResult result;
  if (s.Rx < 0 || s.Rx >= 8) return result.Refused = "The RX channel is not set", result;
  if (s.DataBits < 5 || s.DataBits > 8) return result.Refused = "Data bits must be 5 to 8", result;
  if (s.StopBits != 1 && s.StopBits != 2) return result.Refused = "Stop bits must be 1 or 2", result;

  double perBit = 0;  // samples per bit
  if (s.Baud == 0) {
    const size_t pulse = ShortestPulse(capture, s.Rx);
    if (pulse == 0) return result.Refused = "No whole pulse to find the baud rate from", result;
    perBit = static_cast<double>(pulse);
    if (capture.PeriodSec > 0)
      result.Note = "Baud rate found from the shortest pulse: " +
                    Number(1.0 / (perBit * capture.PeriodSec)) + " (" + Samples(perBit) + " per bit)";
    else
      result.Note = "Bit found from the shortest pulse: " + Samples(perBit);
  } else {
    if (capture.PeriodSec <= 0)
      return result.Refused = "The capture has no sample time to apply a baud rate to", result;
    perBit = 1.0 / (static_cast<double>(s.Baud) * capture.PeriodSec);
  }
  if (perBit < MinSamplesPerBit) {
    result.Refused = "Baud rate too fast for the sample time: " + Samples(perBit) + " per bit, fewer than 3";
    result.Note.clear();
    return result;
  }

  const int parityBits = s.Parity == UartParity::None ? 0 : 1;
  const int frameBits = 1 + s.DataBits + parityBits + s.StopBits;
  const auto level = [&](size_t i) { return capture.Level(i, s.Rx) != s.Inverted; };
  const auto middle = [&](size_t start, int bit) {
    return start + static_cast<size_t>(std::floor((bit + 0.5) * perBit));
  };

  const auto push = [&](DecodedItem item) {
    // A sender a little fast starts its next frame inside the last stop bit's tail.
    if (!result.Items.empty() && result.Items.back().End >= item.Start)
      result.Items.back().End = item.Start - 1;
    result.Items.push_back(std::move(item));
  };

  size_t i = 1;
  while (i < capture.Count) {
    // A frame starts where the idle level falls.
    if (!(level(i - 1) && !level(i))) {
      ++i;
      continue;
    }
    const size_t start = i;
    const int64_t frameEnd =
        static_cast<int64_t>(start) + std::llround(frameBits * perBit) - 1;
    if (middle(start, frameBits - 1) >= capture.Count) {
      // The capture ends inside the frame: no byte can be claimed from it, only the data
      // bits whose middles it still holds, in their places.
      DecodedItem item;
      item.Start = static_cast<int64_t>(start);
      item.End = static_cast<int64_t>(capture.Count) - 1;
      item.Kind = ItemKind::Incomplete;
      while (item.Bits < s.DataBits && middle(start, 1 + item.Bits) < capture.Count) {
        if (level(middle(start, 1 + item.Bits))) item.Value |= 1u << item.Bits;
        ++item.Bits;
      }
      item.Text = IncompleteText(item.Bits);
      push(std::move(item));
      break;
    }
    if (level(middle(start, 0))) {
      ++i;  // a glitch, not a start bit
      continue;
    }
    uint32_t value = 0;
    int ones = 0;
    for (int b = 0; b < s.DataBits; ++b) {
      if (level(middle(start, 1 + b))) {
        value |= 1u << b;
        ++ones;
      }
    }
    ItemKind kind = ItemKind::Data;
    if (parityBits) {
      ones += level(middle(start, 1 + s.DataBits));
      const bool good = s.Parity == UartParity::Even ? ones % 2 == 0 : ones % 2 == 1;
      if (!good) kind = ItemKind::ParityError;
    }
    for (int b = 0; b < s.StopBits; ++b)
      if (!level(middle(start, 1 + s.DataBits + parityBits + b)))
        kind = kind == ItemKind::Data ? ItemKind::FramingError
               : kind == ItemKind::ParityError ? ItemKind::ParityAndFramingError : kind;

    DecodedItem item;
    item.Start = static_cast<int64_t>(start);
    item.End = frameEnd < static_cast<int64_t>(capture.Count) ? frameEnd
                                                              : static_cast<int64_t>(capture.Count) - 1;
    item.Kind = kind;
    item.Value = value;
    item.Text = Label(kind, value);
    push(std::move(item));
    // Look for the next start from the middle of the last stop bit on.
    i = middle(start, frameBits - 1) + 1;
  }
  return result;
}

}  // namespace decoders

namespace decoders {

namespace {

// The settings' places in the descriptor, which stores them in this order.
enum UartSetting { Rx, Baud, DataBits, Parity, StopBits, Inverted, UartSettingCount };

DecodeResult DecodeConfig(const DecodeInput& input, const DecoderConfig& config) {
  return DecodeUart(input.Samples, UartSettingsOf(config));
}

}  // namespace

const Descriptor UartProtocol = [] {
  Descriptor d;
  d.Name = "UART";
  d.Id = "uart";
  d.Settings = {
      ChannelSetting("Rx", "RX", 0, 5),
      NumberSetting("Baud", "Baud rate", 0, 0, 100'000'000),
      ChoiceSetting("DataBits", "Data bits", 8, {{"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}}),
      ChoiceSetting("Parity", "Parity", 0, {{"none", 0}, {"odd", 1}, {"even", 2}}),
      ChoiceSetting("StopBits", "Stop bits", 1, {{"1", 1}, {"2", 2}}),
      CheckSetting("Inverted", "Inverted (idle low)", 0),
  };
  Setting& baud = d.Settings[Baud];
  baud.AutoCaption = "Find the baud rate from the shortest pulse";
  baud.AutoShows = 9600;
  baud.FieldMax = 10'000'000;
  d.Lines = {{"RX", Rx}};
  d.Decode = DecodeConfig;
  return d;
}();

DecoderConfig ConfigOf(const UartSettings& s) {
  DecoderConfig c;
  c.Protocol = &UartProtocol;
  c.Values = {s.Rx, static_cast<int>(s.Baud), s.DataBits, static_cast<int>(s.Parity), s.StopBits, s.Inverted};
  return c;
}

UartSettings UartSettingsOf(const DecoderConfig& c) {
  static_assert(UartSettingCount == 6, "one value per setting");
  UartSettings s;
  s.Rx = c.Value(Rx);
  s.Baud = static_cast<uint32_t>(c.Value(Baud));
  s.DataBits = c.Value(DataBits);
  s.Parity = static_cast<UartParity>(c.Value(Parity));
  s.StopBits = c.Value(StopBits);
  s.Inverted = c.Value(Inverted) != 0;
  return s;
}

}  // namespace decoders
