/*
 * Builds decoder configs from a protocol's descriptor, works out the lanes and channels they use,
 * and runs them on a capture. A config starts from the defaults and is then adjusted by the
 * dialog's suggestions or by command-line text; its Values match the descriptor's Settings index
 * by index, and the rest relies on that pairing. A stacked config holds the one it reads in Below,
 * so comparing, placing rows, listing channels and decoding all recurse down that chain. Refusals
 * and parse errors come back as text in the result.
 */
#include "decoders/Decoder.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace decoders {

// Channel values are bits, 0 to 7, and -1 means "none", which an optional channel alone accepts. A
// choice is tested by its Value, not by its position in the list, so an empty list holds nothing.
bool Setting::Holds(int value) const {
  switch (Kind) {
    case FieldKind::Channel: return value >= 0 && value < 8;
    case FieldKind::OptionalChannel: return value >= -1 && value < 8;
    case FieldKind::Choice:
      return std::any_of(Choices.begin(), Choices.end(), [&](const Choice& c) { return c.Value == value; });
    case FieldKind::Check: return value == 0 || value == 1;
    case FieldKind::Number: return value >= Min && value <= Max;
  }
  return false;
}

namespace {

// Key and caption are kept as pointers, not copied, so they must outlive the setting, as string
// literals do. Fields not set here keep the struct's defaults.
Setting Make(const char* key, const char* caption, FieldKind kind, int defaultValue) {
  Setting s;
  s.Key = key;
  s.Caption = caption;
  s.Kind = kind;
  s.Default = defaultValue;
  return s;
}

}  // namespace

Setting ChannelSetting(const char* key, const char* caption, int defaultBit, int suggestedBit) {
  Setting s = Make(key, caption, FieldKind::Channel, defaultBit);
  s.Suggest = Suggestion::Channel;
  s.Suggested = suggestedBit;
  return s;
}

// Built as a plain channel first to get the same suggestion fields; only the kind changes, which
// is what makes -1 a valid value.
Setting OptionalChannelSetting(const char* key, const char* caption, int defaultBit, int suggestedBit) {
  Setting s = ChannelSetting(key, caption, defaultBit, suggestedBit);
  s.Kind = FieldKind::OptionalChannel;
  return s;
}

Setting ChoiceSetting(const char* key, const char* caption, int defaultValue, std::vector<Choice> choices) {
  Setting s = Make(key, caption, FieldKind::Choice, defaultValue);
  s.Choices = std::move(choices);
  return s;
}

Setting CheckSetting(const char* key, const char* caption, int defaultValue) {
  return Make(key, caption, FieldKind::Check, defaultValue);
}

Setting NumberSetting(const char* key, const char* caption, int defaultValue, int min, int max) {
  Setting s = Make(key, caption, FieldKind::Number, defaultValue);
  s.Min = min;
  s.Max = max;
  return s;
}

// The match is exact, case included. Callers must test for -1 before using the result as an index.
int Descriptor::SettingIndex(const std::string& key) const {
  for (size_t k = 0; k < Settings.size(); ++k)
    if (key == Settings[k].Key) return static_cast<int>(k);
  return -1;
}

bool operator==(const DecoderConfig& a, const DecoderConfig& b) {
  // Protocols are compared by address, so two configs are equal only if they share the same
  // descriptor object. The negations turn both Below pointers into bools, so this tests whether
  // just one of them is set.
  if (a.Protocol != b.Protocol || a.Values != b.Values || !a.Below != !b.Below) return false;
  // Compares what Below points to, not the pointers, so separate copies of the same stack are
  // equal.
  return !a.Below || *a.Below == *b.Below;
}

DecoderConfig DefaultConfig(const Descriptor& protocol) {
  DecoderConfig c;
  // The config keeps a pointer to the descriptor, which must therefore outlive it.
  c.Protocol = &protocol;
  for (const Setting& s : protocol.Settings) c.Values.push_back(s.Default);
  return c;
}

DecoderConfig SuggestedConfig(const Descriptor& protocol, const SuggestionSources& from) {
  // Channels 9..16 read low whatever the device sees: they are never proposed.
  const int shown = std::clamp(from.ShownChannels, 1, 8);
  DecoderConfig c = DefaultConfig(protocol);
  for (size_t k = 0; k < protocol.Settings.size(); ++k) {
    const Setting& s = protocol.Settings[k];
    // A reference into c.Values, which already has its full size; growing the vector inside the
    // loop would leave it dangling.
    int& v = c.Values[k];
    switch (s.Suggest) {
      case Suggestion::None: break;
      case Suggestion::Channel:
        if (s.Kind == FieldKind::OptionalChannel) {
          // An optional role whose wanted channel is hidden is switched off rather than moved to
          // another channel.
          v = s.Suggested < shown ? s.Suggested : -1;
        } else {
          // Where the wanted channel is not shown, the last one that no earlier role has; with
          // too few channels for every role the dialog names the clash.
          v = std::min(s.Suggested, shown - 1);
          // Looks at earlier settings only, because later ones still hold defaults that this loop
          // has yet to replace.
          const auto taken = [&](int channel) {
            for (size_t j = 0; j < k; ++j)
              if (protocol.Settings[j].IsChannel() && c.Values[j] == channel) return true;
            return false;
          };
          // With 4 channels shown and bit 5 wanted, v starts at 3; if an earlier role has 3, the
          // search goes down to 2, then 1, then 0. If all are taken, v stays at 3.
          if (s.Suggested >= shown)
            for (int free = v; free >= 0; --free)
              if (!taken(free)) {
                v = free;
                break;
              }
        }
        break;
      case Suggestion::SpiTabPolarity:
        // An index that is not among the setting's choices is ignored, and the default stays.
        if (s.Holds(from.SpiPolarityIndex)) v = from.SpiPolarityIndex;
        break;
      case Suggestion::SpiTabPhase:
        if (s.Holds(from.SpiPhaseIndex)) v = from.SpiPhaseIndex;
        break;
    }
  }
  return c;
}

const Descriptor* FindProtocol(const std::string& nameOrId) {
  for (const Descriptor* d : Protocols())
    if (nameOrId == d->Name || nameOrId == d->Id) return d;
  return nullptr;
}

const char* DecoderName(const DecoderConfig& config) {
  return config.Protocol ? config.Protocol->Name : "";
}

namespace {

// The lane of the first row of the decoder below: the view stacks the row under that one.
int StackedLane(const DecoderConfig& c) {
  // -1 means there is no lane to share, and the caller then leaves the stacked row out.
  // AnnotationLines calls this in turn, so a stack of several decoders resolves down to the lowest
  // one.
  if (!c.Below || !c.Below->Protocol) return -1;
  const std::vector<LaneLine> rows = AnnotationLines(*c.Below);
  return rows.empty() ? -1 : rows.front().Channel;
}

}  // namespace

std::vector<LaneLine> AnnotationLines(const DecoderConfig& c) {
  std::vector<LaneLine> lines;
  if (!c.Protocol) return lines;
  const auto& all = c.Protocol->Lines;
  for (size_t line = 0; line < all.size(); ++line) {
    if (all[line].ChannelSetting == StackedLine) {
      // The index in Lines is stored, not the position among the drawn rows, so items still find
      // their row when an earlier line is left out: with the first channel "none" and the second
      // on bit 2, the result is the single entry {2, 1}.
      if (const int lane = StackedLane(c); lane >= 0) lines.push_back({lane, static_cast<int>(line)});
      continue;
    }
    const int channel = c.Value(all[line].ChannelSetting);
    if (channel >= 0) lines.push_back({channel, static_cast<int>(line)});
  }
  return lines;
}

std::vector<int> UsedChannels(const DecoderConfig& c) {
  std::vector<int> used;
  if (!c.Protocol) return used;
  // The channels of the decoder below come first. A channel used at both levels appears twice.
  if (c.Below) used = UsedChannels(*c.Below);
  for (size_t k = 0; k < c.Protocol->Settings.size(); ++k)
    if (c.Protocol->Settings[k].IsChannel() && c.Values[k] >= 0) used.push_back(c.Values[k]);
  return used;
}

std::string ChannelClash(const DecoderConfig& c) {
  if (!c.Protocol) return "";
  const auto& settings = c.Protocol->Settings;
  for (size_t a = 0; a < settings.size(); ++a)
    for (size_t b = a + 1; b < settings.size(); ++b)
      if (settings[a].IsChannel() && settings[b].IsChannel() && c.Values[a] >= 0 && c.Values[a] == c.Values[b])
        return std::string(settings[a].Caption) + " and " + settings[b].Caption + " are both channel " +
               std::to_string(c.Values[a] + 1);
  return "";
}

DecodeResult Decode(const SampleSpan& capture, const DecoderConfig& c) {
  // The size check lets a decode function read a value for each of its settings by index.
  if (!c.Protocol || !c.Protocol->Decode || c.Values.size() != c.Protocol->Settings.size()) {
    DecodeResult refused;
    refused.Refused = "No decoder";
    return refused;
  }
  // A decoder that does not stack gets null pointers for the layer below, even if its config has a
  // Below.
  if (!c.Protocol->Stacks) return c.Protocol->Decode(DecodeInput{capture, nullptr, nullptr}, c);
  // Ids are compared as strings, since equal text may sit at different addresses.
  if (!c.Below || !c.Below->Protocol || std::string(c.Below->Protocol->Id) != c.Protocol->Stacks) {
    DecodeResult refused;
    const Descriptor* wanted = FindProtocol(c.Protocol->Stacks);
    refused.Refused = std::string("Reads no ") + (wanted ? wanted->Name : c.Protocol->Stacks) + " decoder";
    return refused;
  }
  // The lower decoder runs again on each call; nothing is cached here. Its result is a local, so
  // the decode function must not keep the pointer it gets.
  const DecodeResult below = Decode(capture, *c.Below);
  if (!below.Refused.empty()) {
    DecodeResult refused;
    // Each level adds its own prefix, so the reason at the bottom of a deep stack reaches the user
    // with the path to it.
    refused.Refused = std::string("The ") + c.Below->Protocol->Name + " decoder it reads: " + below.Refused;
    return refused;
  }
  return c.Protocol->Decode(DecodeInput{capture, &below, c.Below.get()}, c);
}

namespace {

std::string Names(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

std::string ProtocolIds() {
  std::vector<std::string> ids;
  for (const Descriptor* d : Protocols()) ids.push_back(d->Id);
  return Names(ids);
}

// "spi:Clock=3:Mosi=4" (":" or "," between the settings) on its own.
ParsedDecoder ParseOne(const std::string& text) {
  ParsedDecoder out;
  const size_t colon = text.find(':');
  // Without a colon, `colon` is npos and substr takes the whole text as the id.
  const std::string id = text.substr(0, colon);
  const Descriptor* d = nullptr;
  for (const Descriptor* p : Protocols())
    if (id == p->Id) d = p;
  if (!d) {
    out.Error = "unknown decoder \"" + id + "\" (decoders: " + ProtocolIds() + ")";
    return out;
  }
  // Settings the text does not mention keep their defaults.
  out.Config = DefaultConfig(*d);
  if (colon == std::string::npos) return out;
  std::string rest = text.substr(colon + 1);
  size_t from = 0;
  while (from <= rest.size()) {
    size_t to = rest.find_first_of(":,", from);
    if (to == std::string::npos) to = rest.size();
    const std::string pair = rest.substr(from, to - from);
    from = to + 1;
    // Skips the gap left by a doubled or trailing separator.
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    const std::string key = pair.substr(0, eq);
    const int k = d->SettingIndex(key);
    if (k < 0) {
      std::vector<std::string> keys;
      for (const Setting& s : d->Settings) keys.push_back(s.Key);
      out.Error = std::string("unknown key \"") + key + "\" for " + d->Id + " (keys: " + Names(keys) + ")";
      return out;
    }
    const Setting& s = d->Settings[static_cast<size_t>(k)];
    // A key without "=" gets an empty value and is reported below as no number.
    const std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
    int v = 0;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
    // from_chars stops at the first character it cannot use, so "3x" parses as 3; comparing r.ptr
    // with the end rejects it. A number too large for int sets r.ec.
    if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size()) {
      out.Error = std::string("the value of ") + d->Id + " " + key + " is no number: \"" + value + "\"";
      return out;
    }
    // Channels are typed from 1 and stored as bits: 3 becomes 2, and 0 becomes -1, which Holds
    // accepts for an optional channel alone.
    const int held = s.IsChannel() ? v - 1 : v;
    if (!s.Holds(held) || (s.Kind == FieldKind::Channel && held < 0)) {
      out.Error = std::string(d->Id) + " " + key + "=" + value + " is out of range";
      return out;
    }
    // A key given twice keeps its last value.
    out.Config.Values[static_cast<size_t>(k)] = held;
  }
  return out;
}

}  // namespace

// Works in two passes: the text is cut into one part per decoder, then the parts are parsed left
// to right, each stacked on the one before. "spi:Clock=3,Mosi=4,spiflash" gives
// "spi:Clock=3,Mosi=4" and "spiflash". The first error ends the parse.
ParsedDecoder ParseDecoder(const std::string& text) {
  // A stacked decoder starts where a part names a protocol rather than a setting.
  std::vector<std::string> parts;
  size_t from = 0;
  std::string current;
  while (from <= text.size()) {
    size_t to = text.find(',', from);
    if (to == std::string::npos) to = text.size();
    const std::string part = text.substr(from, to - from);
    from = to + 1;
    // A comma also separates settings, so a piece starts a new decoder only if it has no "=" or
    // has a ":"; "Mosi=4" has neither mark and joins the current part.
    const bool names = part.find('=') == std::string::npos || part.find(':') != std::string::npos;
    if (names && !current.empty()) {
      parts.push_back(current);
      current.clear();
    }
    current += (current.empty() ? "" : ",") + part;
  }
  if (!current.empty()) parts.push_back(current);
  ParsedDecoder out;
  for (const std::string& part : parts) {
    ParsedDecoder one = ParseOne(part);
    if (!one.Error.empty()) return one;
    const char* stacks = one.Config.Protocol->Stacks;
    if (stacks) {
      // `out` holds the stack built so far, and its top must be the very protocol this decoder
      // reads.
      if (!out.Config.Protocol || std::string(out.Config.Protocol->Id) != stacks) {
        one.Error = std::string(one.Config.Protocol->Id) + " reads a " + stacks + " decoder: give it first (" +
                    stacks + ":...," + one.Config.Protocol->Id + ")";
        return one;
      }
      // Below gets its own copy, because `out` is overwritten at the end of this pass.
      one.Config.Below = std::make_shared<const DecoderConfig>(out.Config);
    } else if (out.Config.Protocol) {
      one.Error = std::string(one.Config.Protocol->Id) + " reads no other decoder: give it its own -P";
      return one;
    }
    out = one;
  }
  // Reached with no protocol when the text is empty or holds only commas.
  if (!out.Config.Protocol) out.Error = "no decoder given (decoders: " + ProtocolIds() + ")";
  return out;
}

namespace {

// "25 us", "1.5 ms": the shortest form that keeps three digits.
std::string TimeText(double seconds) {
  const bool ms = seconds >= 1e-3;
  // Rounded to a tenth of the unit, so 12.34 us becomes 12.3; the general format then drops
  // trailing zeros, and 25 us is not written "25.0". Four digits leave room for values such as
  // 333.3.
  const double v = std::round(seconds * (ms ? 1e3 : 1e6) * 10) / 10;
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 4);
  return std::string(text, r.ptr) + (ms ? " ms" : " us");
}

}  // namespace

std::string SampleTimeAdvice(const Descriptor& d, double periodSec) {
  // Without a time base there is nothing to judge.
  if (periodSec <= 0) return {};
  // The device's sample times are rounded; a hair over the limit is the limit.
  if (d.LongestSampleSec > 0 && periodSec > d.LongestSampleSec * 1.02)
    return "At " + TimeText(periodSec) + " a sample, " + d.Name + " pulses are too short to tell apart: use " +
           TimeText(d.LongestSampleSec) + " or less.";
  // The same 2% slack in the other direction: with a limit of 100 us, 99 us passes and 97 us gets
  // the advice. A limit of 0 skips the test.
  if (d.FrameFitsSec > 0 && periodSec < d.FrameFitsSec * 0.98)
    return std::string("At ") + TimeText(periodSec) + " a sample, a whole " + d.FrameName +
           " does not fit in 3000 samples: it needs " + TimeText(d.FrameFitsSec) + " or more.";
  return {};
}

}  // namespace decoders
