#pragma once
// The decoders and their keys as help texts say them, made from the descriptors: the plain
// text for the command line and the list in the wavebrook(1) manual page.
#include <string>

#include "decoders/Decoder.h"

namespace decoders {

// "Clock (CLK): 1 to 8; default 1": a setting's key, caption, the values it is stored as and
// its default, as the "Decoders" section holds them.
std::string SettingHelp(const Setting& setting);

// Each protocol with its id and name, then its keys one a line, indented.
std::string DecodersHelp();

// The same as manual-page source: a ".TP" paragraph per protocol.
std::string DecodersManList();

}  // namespace decoders
