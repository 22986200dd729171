#include "analysis/ChannelNames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace analysis {

bool ValidChannelName(const std::string& name) {
  if (name.empty() || name.size() > std::size_t(MaxChannelNameLength)) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    return letter || digit || std::strchr("_-+./", c) != nullptr;
  });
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
