#include "analysis/ChannelNames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace analysis {

namespace {
bool NameCharacter(char c) {
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  const bool digit = c >= '0' && c <= '9';
  return letter || digit || (c != '\0' && std::strchr("_-+./", c) != nullptr);
}

std::string DefaultName(int channel) { return "CH" + std::to_string(channel); }
}  // namespace

bool ValidChannelName(const std::string& name) {
  if (name.empty() || name.size() > std::size_t(MaxChannelNameLength)) return false;
  return std::all_of(name.begin(), name.end(), NameCharacter);
}

std::string FileChannelName(int channel, const std::string& name) {
  if (name.empty()) return DefaultName(channel);
  std::string out;
  out.reserve(name.size());
  // A UTF-8 character is one '_': its continuation bytes follow the '_' of its first byte.
  // A continuation byte with no first byte before it is a character of its own, so a name
  // never comes out empty (a VCD's $var would then have no name).
  bool inCharacter = false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    const bool continuation = byte >= 0x80 && byte < 0xC0;
    if (continuation && inCharacter) continue;
    inCharacter = byte >= 0xC0;
    out += NameCharacter(c) ? c : '_';
  }
  return out;
}

std::string NameReadBack(int channel, const std::string& name) {
  return name == DefaultName(channel) ? std::string() : name;
}

int ChannelColourIndex(const std::string& name) {
  for (int i = 0; i < ChannelPaletteSize; ++i)
    if (name == ChannelPalette[i].Name) return i;
  return -1;
}

namespace {
double Luminance(uint32_t rgb) {
  const auto channel = [](uint32_t v) {
    const double c = double(v & 0xFF) / 255;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
}
}  // namespace

double ContrastRatio(uint32_t a, uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string ChannelTitle(int channel, const std::string& name) {
  return name.empty() ? std::to_string(channel) : std::to_string(channel) + " (" + name + ")";
}

}  // namespace analysis
