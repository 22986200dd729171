#include "decoders/UartDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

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

// The widths of the runs at the active level (a start bit's) between two edges. Those are
// whole bits; a run at the idle level may hold any idle time after a stop bit, and the runs
// at either end of the capture are cut.
std::vector<size_t> ActivePulses(const SampleSpan& c, int channel, bool inverted) {
  std::vector<size_t> widths;
  size_t lastEdge = 0;
  bool seen = false;
  for (size_t i = 1; i < c.Count; ++i) {
    if (c.Level(i, channel) == c.Level(i - 1, channel)) continue;
    // The run that ends here was active when the line now goes back to idle.
    if (seen && c.Level(i, channel) != inverted) widths.push_back(i - lastEdge);
    lastEdge = i;
    seen = true;
  }
  return widths;
}

struct BitEstimate {
  double PerBit = 0;
  int Fit = 0;  // pulses within a sample of a whole number of bits
  int Count = 0;
};

// Sampling puts an edge up to one sample late, so a pulse of k bits of L samples is more
// than k L - 1 and less than k L + 1 samples wide.
// Widths with how many pulses have each: a capture has few distinct ones.
using Widths = std::vector<std::pair<double, int>>;

int Fits(const Widths& widths, double perBit) {
  int fit = 0;
  for (const auto& [w, n] : widths) {
    const double k = std::max(1.0, std::round(w / perBit));
    if (std::fabs(w - k * perBit) < 1.0) fit += n;
  }
  return fit;
}

// The bit is the longest length that (nearly) every pulse is a whole number of. Any fraction
// of it fits as well, and fits a glitch besides, so: the most pulses any length fits, then the
// longest length that fits all but one in twenty of those (no longer than all but one in
// twenty of the pulses), then the middle of the lengths
// near it that fit the most, then the least-squares length of the pulses that fit. A bit
// shorter than 2 samples fits every width and says nothing.
BitEstimate EstimateBit(const std::vector<size_t>& pulses) {
  BitEstimate e;
  e.Count = static_cast<int>(pulses.size());
  std::vector<size_t> sorted = pulses;
  std::sort(sorted.begin(), sorted.end());
  Widths widths;
  for (size_t w : sorted) {
    if (widths.empty() || widths.back().first != static_cast<double>(w))
      widths.emplace_back(static_cast<double>(w), 0);
    ++widths.back().second;
  }
  const double shortest = static_cast<double>(sorted.front());
  // A bit is no longer than the shortest pulses, a glitch or two left aside.
  const double longest = static_cast<double>(sorted[sorted.size() / 20]) + 1.0;
  std::vector<std::pair<double, int>> tried;  // longest first
  for (double perBit = std::max(2.0, longest); perBit >= 2.0; perBit *= 0.995)
    tried.emplace_back(perBit, Fits(widths, perBit));
  int most = 0;
  for (const auto& t : tried) most = std::max(most, t.second);
  if (most == 0) {
    e.PerBit = shortest;  // too short a bit to tell: the caller refuses it
    return e;
  }
  const int wanted = most - std::max(1, most / 20);
  double found = 0;
  for (const auto& t : tried)
    if (t.second >= wanted) {
      found = t.first;
      break;
    }
  int best = 0;
  double low = found, high = found;
  for (double perBit = found * 1.06; perBit >= found * 0.94 && perBit >= 2.0; perBit *= 0.9995) {
    const int fit = Fits(widths, perBit);
    if (fit > best) {
      best = fit;
      low = high = perBit;
    } else if (fit == best) {
      low = perBit;
    }
  }
  e.PerBit = (low + high) / 2;
  e.Fit = Fits(widths, e.PerBit);
  // Each better length lets longer pulses in, which pin it down further.
  for (int round = 0; round < 8; ++round) {
    double sum = 0, squares = 0;
    for (const auto& [w, n] : widths) {
      const double k = std::max(1.0, std::round(w / e.PerBit));
      if (std::fabs(w - k * e.PerBit) >= 1.0) continue;
      sum += n * k * w;
      squares += n * k * k;
    }
    const double better = sum / squares;
    const int fit = Fits(widths, better);
    if (fit < e.Fit || better == e.PerBit) break;
    e.PerBit = better;
    e.Fit = fit;
  }
  return e;
}

std::string Sureness(const BitEstimate& e) {
  if (e.Fit == e.Count) return e.Count == 1 ? "the one pulse fits" : "all " + std::to_string(e.Count) + " pulses fit";
  return std::to_string(e.Fit) + " of " + std::to_string(e.Count) + " pulses fit: doubtful";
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
    const std::vector<size_t> widths = ActivePulses(capture, s.Rx, s.Inverted);
    if (widths.empty()) return result.Refused = "No whole pulse to find the baud rate from", result;
    const BitEstimate e = EstimateBit(widths);
    perBit = e.PerBit;
    const std::string bit = Samples(std::round(perBit * 100) / 100);
    if (capture.PeriodSec > 0)
      result.Note = "Baud rate found from the pulses: " +
                    std::to_string(std::lround(1.0 / (perBit * capture.PeriodSec))) + " (" + bit +
                    " per bit; " + Sureness(e) + ")";
    else
      result.Note = "Bit found from the pulses: " + bit + " (" + Sureness(e) + ")";
  } else {
    if (capture.PeriodSec <= 0)
      return result.Refused = "The capture has no sample time to apply a baud rate to", result;
    perBit = 1.0 / (static_cast<double>(s.Baud) * capture.PeriodSec);
  }
  if (perBit < MinSamplesPerBit) {
    result.Refused = "Baud rate too fast for the sample time: " + Samples(std::round(perBit * 100) / 100) +
                     " per bit, fewer than 2";
    result.Note.clear();
    return result;
  }
  // Below 3 samples a bit, a middle read from the start bit alone drifts off its bit within a
  // frame; each edge puts the bits after it back in place, but a long run without one may
  // still be misread.
  const bool resync = perBit < 3.0;
  if (resync) {
    if (!result.Note.empty()) result.Note += "; ";
    result.Note += "at " + Samples(std::round(perBit * 100) / 100) +
                   " per bit the bytes are doubtful where a bit has no edge near it";
  }

  const int parityBits = s.Parity == UartParity::None ? 0 : 1;
  const int frameBits = 1 + s.DataBits + parityBits + s.StopBits;
  const auto level = [&](size_t i) { return capture.Level(i, s.Rx) != s.Inverted; };
  // The sample read for each bit of a frame starting at `start`; past the capture's end
  // where the frame is cut.
  std::vector<size_t> middles(static_cast<size_t>(frameBits));
  const auto place = [&](size_t start) {
    size_t anchor = start;
    int anchorBit = 0;
    for (int b = 0; b < frameBits; ++b) {
      if (resync && b > 0) {
        // An edge within a sample of where this bit should begin is where it begins.
        const double x = static_cast<double>(anchor) + (b - anchorBit) * perBit;
        const size_t after = middles[static_cast<size_t>(b - 1)] + 1;
        const size_t from = std::max(after, static_cast<size_t>(std::max(1.0, std::ceil(x) - 1)));
        const size_t to = std::min(capture.Count - 1, static_cast<size_t>(std::floor(x) + 1));
        for (size_t e = from; e <= to; ++e)
          if (level(e) != level(e - 1)) {
            anchor = e;
            anchorBit = b;
            break;
          }
      }
      size_t m = anchor + static_cast<size_t>(std::floor((b - anchorBit + 0.5) * perBit));
      if (b > 0 && m <= middles[static_cast<size_t>(b - 1)]) m = middles[static_cast<size_t>(b - 1)] + 1;
      middles[static_cast<size_t>(b)] = m;
    }
  };
  const auto middle = [&](size_t, int bit) { return middles[static_cast<size_t>(bit)]; };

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
    place(start);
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
  baud.AutoCaption = "Find the baud rate from the pulse widths";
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
