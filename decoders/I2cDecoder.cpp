#include "decoders/I2cDecoder.h"

namespace decoders {

bool operator==(const I2cSettings& a, const I2cSettings& b) {
  return a.Scl == b.Scl && a.Sda == b.Sda;
}

DecodeResult DecodeI2c(const SampleSpan& capture, const I2cSettings& s) {
  DecodeResult result;
  if (s.Scl < 0 || s.Scl >= 8 || s.Sda < 0 || s.Sda >= 8 || s.Scl == s.Sda) {
    result.Refused = "SCL and SDA must be two channels";
    return result;
  }
  const int64_t last = static_cast<int64_t>(capture.Count) - 1;
  auto& items = result.Items;

  bool inTransfer = false;  // after S or Sr, before P
  bool addressNext = false; // the first byte after a start is the address
  int bits = 0;             // bits of the current byte, the ninth is the acknowledge
  uint32_t value = 0;
  int64_t byteStart = 0;
  bool bitOpen = false;     // SCL has stayed high since the last bit was read

  const auto add = [&](int64_t start, int64_t end, ItemKind kind, uint32_t v, std::string text,
                       int received = 0) {
    // Each item ends where the next begins at the latest.
    if (!items.empty() && items.back().End >= start)
      items.back().End = start > items.back().Start ? start - 1 : items.back().Start;
    DecodedItem item;
    item.Start = start;
    item.End = end < start ? start : end;
    item.Kind = kind;
    item.Value = v;
    item.Bits = received;
    item.Text = std::move(text);
    items.push_back(std::move(item));
  };
  const auto cut = [&](int64_t end) {
    if (bits == 0) return;
    // The bits read so far are the byte's first, most significant ones.
    add(byteStart, end, ItemKind::Incomplete, (value << (8 - bits)) & 0xFF, IncompleteText(bits), bits);
    bits = 0;
    value = 0;
  };

  for (size_t n = 1; n < capture.Count; ++n) {
    const int64_t i = static_cast<int64_t>(n);
    const bool sclBefore = capture.Level(n - 1, s.Scl), scl = capture.Level(n, s.Scl);
    const bool sdaBefore = capture.Level(n - 1, s.Sda), sda = capture.Level(n, s.Sda);
    if (sclBefore && scl && sdaBefore != sda) {
      // SDA moving while SCL is high is a condition, never data; the clock pulse it
      // happens in carried no bit either.
      if (bitOpen && bits > 0) {
        value >>= 1;
        --bits;
      }
      bitOpen = false;
      cut(i - 1);
      if (!sda) {
        add(i, i, inTransfer ? ItemKind::RepeatedStart : ItemKind::Start, 0, inTransfer ? "Sr" : "S");
        inTransfer = true;
        addressNext = true;
      } else if (inTransfer) {
        add(i, i, ItemKind::Stop, 0, "P");
        inTransfer = false;
      }
      continue;
    }
    if (sclBefore && !scl) bitOpen = false;
    if (!inTransfer || sclBefore || !scl) continue;
    // A rising SCL reads a bit.
    if (bits < 8) {
      if (bits == 0) byteStart = i;
      value = value << 1 | (sda ? 1u : 0u);
      ++bits;
      bitOpen = true;
      continue;
    }
    // The ninth bit: the byte is whole, and this is its acknowledge.
    if (addressNext) {
      add(byteStart, i - 1, ItemKind::Address, value,
          Hex(value >> 1) + ((value & 1) ? " R" : " W"));
      addressNext = false;
    } else {
      add(byteStart, i - 1, ItemKind::Data, value, Hex(value));
    }
    // The acknowledge's box runs to where SCL falls again.
    int64_t end = i;
    while (end < last && capture.Level(static_cast<size_t>(end + 1), s.Scl)) ++end;
    add(i, end, sda ? ItemKind::Nack : ItemKind::Ack, sda ? 1 : 0, sda ? "N" : "A");
    bits = 0;
    value = 0;
  }
  // A byte still open when the capture ends, its acknowledge included, was cut.
  cut(last);
  return result;
}

}  // namespace decoders

namespace decoders {

namespace {

// The settings' places in the descriptor, which stores them in this order.
enum I2cSetting { Scl, Sda, I2cSettingCount };

DecodeResult DecodeConfig(const DecodeInput& input, const DecoderConfig& config) {
  return DecodeI2c(input.Samples, I2cSettingsOf(config));
}

}  // namespace

const Descriptor I2cProtocol = [] {
  Descriptor d;
  d.Name = "I2C";
  d.Id = "i2c";
  d.Settings = {
      ChannelSetting("Scl", "SCL", 6, 6),
      ChannelSetting("Sda", "SDA", 7, 7),
  };
  d.Lines = {{"SDA", Sda}};
  d.Decode = DecodeConfig;
  return d;
}();

DecoderConfig ConfigOf(const I2cSettings& s) {
  DecoderConfig c;
  c.Protocol = &I2cProtocol;
  c.Values = {s.Scl, s.Sda};
  return c;
}

I2cSettings I2cSettingsOf(const DecoderConfig& c) {
  static_assert(I2cSettingCount == 2, "one value per setting");
  I2cSettings s;
  s.Scl = c.Value(Scl);
  s.Sda = c.Value(Sda);
  return s;
}

}  // namespace decoders
