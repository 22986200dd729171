#pragma once
// The "Decoders" section of the program's INI file, ours and not the store's: the capture
// view's decoders and their settings, written whenever one is added, changed or removed and
// read back at the next start. "Decoder<n>Kind" is the protocol's name, then a key per
// setting in its descriptor's order; channels are stored as the view numbers them (1..8,
// 0 none). A stacked decoder ("SPI flash") has "Decoder<n>Reads": the number of the decoder
// whose items it reads, an earlier one of the kind it stacks on; without one it is left out.
#include <string>
#include <vector>

#include "decoders/Decoder.h"

constexpr const char* DecodersSectionName = "Decoders";
// The view shows at most this many decoders; more in a hand-edited file are left out. Room for
// two buses, each with a decoder stacked on it, and as many again.
constexpr int MaxDecoders = 8;

// The decoders the file holds, in order; anything out of range falls back to the defaults,
// an entry of no known kind is left out.
std::vector<decoders::DecoderConfig> ReadDecoders(const std::string& iniPath);
// Replaces the section with these decoders (an empty list leaves an empty section, so a
// removal is remembered) and saves the file; false when it could not be written.
bool WriteDecoders(const std::string& iniPath, const std::vector<decoders::DecoderConfig>& list);
