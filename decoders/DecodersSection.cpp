/*
 * Turns a list of decoders into numbered INI keys and back, led by each protocol's descriptor.
 * ReadDecoders starts every entry from its protocol's defaults and overlays the stored values,
 * each checked by Read. WriteDecoders replaces the section, numbering from 1. A stacked decoder
 * refers to its source by that number, so both functions look only at earlier entries.
 */
#include "decoders/DecodersSection.h"

#include "platform/IniFile.h"

namespace {

using decoders::DecoderConfig;
using decoders::FieldKind;
using decoders::Setting;

// Key names: "Decoder1Kind", "Decoder1Clock", ...
std::string Key(int n, const char* name) { return "Decoder" + std::to_string(n) + name; }

// Channels are kept as their bits (0..7, -1 none) and stored as the view numbers them.
int Stored(const Setting& s, int value) { return s.IsChannel() ? value + 1 : value; }

int Read(const IniFile& ini, int n, const Setting& s) {
  // The fallback is passed in stored form, as the next line takes 1 off any channel: bit 6 goes in
  // as 7 and comes back as 6.
  const int v = ini.ReadInteger(DecodersSectionName, Key(n, s.Key), Stored(s, s.Default));
  const int value = s.IsChannel() ? v - 1 : v;
  // A required channel stored as 0 ("none") is no channel it can read.
  if (s.Kind == FieldKind::Channel && value < 0) return s.Default;
  return s.Holds(value) ? value : s.Default;
}

}  // namespace

std::vector<DecoderConfig> ReadDecoders(const std::string& iniPath) {
  const IniFile ini(iniPath);
  std::vector<DecoderConfig> out;
  std::vector<int> numbers;  // each kept decoder's number in the file
  int count = ini.ReadInteger(DecodersSectionName, "Count", 0);
  if (count < 0) count = 0;
  if (count > MaxDecoders) count = MaxDecoders;
  for (int n = 1; n <= count; ++n) {
    const std::string kind = ini.ReadString(DecodersSectionName, Key(n, "Kind"), "");
    const decoders::Descriptor* protocol = nullptr;
    for (const decoders::Descriptor* d : decoders::Protocols())
      if (kind == d->Name) protocol = d;
    if (!protocol) continue;
    DecoderConfig c = decoders::DefaultConfig(*protocol);
    for (size_t k = 0; k < protocol->Settings.size(); ++k) c.Values[k] = Read(ini, n, protocol->Settings[k]);
    if (protocol->Stacks) {
      const int reads = ini.ReadInteger(DecodersSectionName, Key(n, "Reads"), 0);
      // Matches file numbers, not positions in out, since skipped entries leave gaps: if entry 2
      // was dropped, Reads=3 finds out[1].
      for (size_t j = 0; j < out.size(); ++j)
        if (numbers[j] == reads && std::string(out[j].Protocol->Id) == protocol->Stacks)
          c.Below = std::make_shared<const DecoderConfig>(out[j]);
      // Reads of 0, a later number, a dropped entry or one of the wrong kind all end here.
      if (!c.Below) continue;
    }
    out.push_back(c);
    numbers.push_back(n);
  }
  return out;
}

bool WriteDecoders(const std::string& iniPath, const std::vector<DecoderConfig>& list) {
  IniFile ini(iniPath);
  // Without this, keys of removed decoders would stay behind in the file.
  ini.EraseSection(DecodersSectionName);
  const int count = static_cast<int>(list.size() < MaxDecoders ? list.size() : MaxDecoders);
  ini.WriteInteger(DecodersSectionName, "Count", count);
  for (int n = 1; n <= count; ++n) {
    const DecoderConfig& c = list[static_cast<size_t>(n - 1)];
    // The number is used up all the same, so later entries keep matching their list positions.
    if (!c.Protocol) continue;
    ini.WriteString(DecodersSectionName, Key(n, "Kind"), c.Protocol->Name);
    for (size_t k = 0; k < c.Protocol->Settings.size(); ++k) {
      const Setting& s = c.Protocol->Settings[k];
      int value = c.Values[k];
      if (s.IsChannel() && value < 0) value = -1;  // every "none" is stored as 0
      if (s.Kind == FieldKind::Check) value = value != 0;
      ini.WriteInteger(DecodersSectionName, Key(n, s.Key), Stored(s, value));
    }
    if (c.Protocol->Stacks) {
      // The nearest earlier decoder that is the one it reads.
      int reads = 0;
      // Below holds a config, not a position, so the source is found by equality; equal decoders
      // are interchangeable.
      for (int j = n - 1; j >= 1 && reads == 0; --j)
        if (c.Below && list[static_cast<size_t>(j - 1)] == *c.Below) reads = j;
      ini.WriteInteger(DecodersSectionName, Key(n, "Reads"), reads);
    }
  }
  return ini.Save();
}
