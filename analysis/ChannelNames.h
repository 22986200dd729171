#pragma once
// What a channel may be called and coloured: the rule for a name, the palette its trace and
// label may take, and the title the readout and the dialogs give it. Plain data; no Qt.
#include <cstdint>
#include <string>

namespace analysis {

constexpr int MaxChannelNameLength = 16;

// 1 to 16 of letters, digits and _ - + . / (plain ASCII): what every file format can carry
// once its writer escapes what it must.
bool ValidChannelName(const std::string& name);

struct ChannelColour {
  const char* Name;  // as the settings file keeps it
  uint32_t Rgb;      // 0xRRGGBB
};
// Each at least 4.5:1 against the black canvas and well apart from the trace's yellow, the
// labels' aqua, the outlines' white, the grid's gray, the markers' fuchsia and lime and the
// decoders' orange and red.
inline constexpr ChannelColour ChannelPalette[] = {
    {"sky", 0x5FAFFF},  {"pink", 0xFF87AF}, {"green", 0x87D75F}, {"lavender", 0xAF87FF},
    {"teal", 0x00C080}, {"salmon", 0xFF8060}, {"tan", 0xD7AF87}, {"olive", 0xAFAF00},
};
constexpr int ChannelPaletteSize = int(sizeof ChannelPalette / sizeof ChannelPalette[0]);
// The palette's index of a colour name; -1 for none.
int ChannelColourIndex(const std::string& name);

// WCAG's contrast ratio of two 0xRRGGBB colours, 1 to 21.
double ContrastRatio(uint32_t a, uint32_t b);

// The name a capture file gives channel n (1..16): its own name where it has one, else
// "CH<n>", the name the files have always given it. Every character outside the rule's set
// (one for each character of UTF-8) becomes '_': a foreign file's name may hold spaces,
// commas or brackets, which would split a VCD's wire or a CSV's column, and no escape of
// those two formats reads the same in every other program.
std::string FileChannelName(int channel, const std::string& name);
// Channel n's name as a file of ours gives it back: none for the "CH<n>" that stands for no
// name.
std::string NameReadBack(int channel, const std::string& name);

// How a channel is named where it is shown: "3 (SCK)", or "3" while it has no name.
std::string ChannelTitle(int channel, const std::string& name);

}  // namespace analysis
