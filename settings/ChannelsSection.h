#pragma once
// The "Channels" section of the program's INI file, ours and not the store's: each channel's
// name and colour, "Channel<n>Name" and "Channel<n>Colour" (a palette name), for channels
// 1..16. A channel without either keeps the renderer's digit and yellow trace.
#include <array>
#include <string>
#include <vector>

#include "analysis/CaptureRecord.h"

constexpr const char* ChannelsSectionName = "Channels";

struct TChannelLook {
  std::string Name;  // empty: none
  int Colour = -1;   // index into analysis::ChannelPalette; -1: the trace's own yellow

  bool operator==(const TChannelLook& o) const { return Name == o.Name && Colour == o.Colour; }
};
using TChannelLooks = std::array<TChannelLook, analysis::MaxChannels>;

// What the file holds. An entry that is no name or no palette colour is left out, and a
// line for the status log says which and why; the rest reads as it is.
TChannelLooks ReadChannels(const std::string& iniPath, std::vector<std::string>& problems);
// Replaces the section with the channels that have a name or a colour and saves the file;
// false when it could not be written.
bool WriteChannels(const std::string& iniPath, const TChannelLooks& looks);
