/*
 * Loads and stores the channels' names and colours in one section of an ini file. ReadChannels
 * starts from default looks and overrides them with the entries it accepts, adding a message to
 * problems for each one it refuses. WriteChannels rebuilds the section from the looks. Both form
 * their keys with Key, so they agree on the spelling.
 */
#include "settings/ChannelsSection.h"

#include "analysis/ChannelNames.h"
#include "platform/IniFile.h"

namespace {

std::string Key(int channel, const char* what) { return "Channel" + std::to_string(channel) + what; }

}  // namespace

TChannelLooks ReadChannels(const std::string& iniPath, std::vector<std::string>& problems) {
  const IniFile ini(iniPath);
  TChannelLooks looks;
  if (!ini.SectionExists(ChannelsSectionName)) return looks;
  for (int c = 1; c <= analysis::MaxChannels; ++c) {
    TChannelLook& look = looks[std::size_t(c - 1)];
    // Channels count from 1 in the keys and from 0 in looks: Channel1Name belongs to looks[0].
    const std::string nameKey = Key(c, "Name"), colourKey = Key(c, "Colour");
    if (ini.ValueExists(ChannelsSectionName, nameKey)) {
      const std::string name = ini.ReadString(ChannelsSectionName, nameKey, "");
      if (analysis::ValidChannelName(name))
        look.Name = name;
      else
        problems.push_back("Channels: " + nameKey + " \"" + name +
                           "\" ignored: up to 16 letters, digits and _ - + . /");
    }
    if (ini.ValueExists(ChannelsSectionName, colourKey)) {
      const std::string colour = ini.ReadString(ChannelsSectionName, colourKey, "");
      look.Colour = analysis::ChannelColourIndex(colour);
      // The negative index stays in the look, and WriteChannels then writes no colour for that
      // channel.
      if (look.Colour < 0) problems.push_back("Channels: " + colourKey + " \"" + colour + "\" ignored: no such colour");
    }
  }
  return looks;
}

bool WriteChannels(const std::string& iniPath, const TChannelLooks& looks) {
  IniFile ini(iniPath);
  // Unset names and colours are not written below, so without this their old entries would remain
  // and be read again.
  ini.EraseSection(ChannelsSectionName);
  for (int c = 1; c <= analysis::MaxChannels; ++c) {
    const TChannelLook& look = looks[std::size_t(c - 1)];
    if (!look.Name.empty()) ini.WriteString(ChannelsSectionName, Key(c, "Name"), look.Name);
    // The range check keeps the palette lookup within bounds.
    if (look.Colour >= 0 && look.Colour < analysis::ChannelPaletteSize)
      ini.WriteString(ChannelsSectionName, Key(c, "Colour"), analysis::ChannelPalette[look.Colour].Name);
  }
  return ini.Save();
}
