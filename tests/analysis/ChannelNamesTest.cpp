#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/ChannelNames.h"

namespace {

using analysis::ChannelPalette;

TEST(ChannelNames, WhatANameMayHold) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {
      {"SCK", true},         {"spi.mosi", true},    {"a-b+c/d_e", true},  {"0123456789abcdef", true},
      {"", false},           {"0123456789abcdefg", false},  // 17 characters
      {"two words", false},  {"tab\there", false},  {"quote\"", false},   {"comma,", false},
      {"semi;", false},      {"dollar$", false},    {"grad\xc2\xb0", false},  // not ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(analysis::ValidChannelName(c.name), c.valid) << c.name;
}

// Euclidean distance in RGB: far enough apart to be told at a glance.
double Distance(uint32_t a, uint32_t b) {
  const auto d = [&](int shift) { return double(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)); };
  return std::sqrt(d(16) * d(16) + d(8) * d(8) + d(0) * d(0));
}

TEST(ChannelNames, PaletteReadsOnBlackAndStandsApart) {
  // The colours already on the canvas, as 0xRRGGBB: trace yellow, label aqua, outline white,
  // grid gray, markers fuchsia and lime, the decoders' orange and red.
  const uint32_t taken[] = {0xFFFF00, 0x00FFFF, 0xFFFFFF, 0x808080, 0xFF00FF, 0x00FF00, 0xFFA500, 0xFF0000};
  for (int i = 0; i < analysis::ChannelPaletteSize; ++i) {
    const auto& c = ChannelPalette[i];
    SCOPED_TRACE(c.Name);
    EXPECT_GE(analysis::ContrastRatio(c.Rgb, 0x000000), 4.5);
    for (uint32_t t : taken) EXPECT_GE(Distance(c.Rgb, t), 80.0) << std::hex << t;
    for (int j = 0; j < i; ++j) EXPECT_GE(Distance(c.Rgb, ChannelPalette[j].Rgb), 60.0) << ChannelPalette[j].Name;
    EXPECT_EQ(analysis::ChannelColourIndex(c.Name), i);
  }
  EXPECT_EQ(analysis::ChannelColourIndex("yellow"), -1);
  EXPECT_EQ(analysis::ChannelColourIndex(""), -1);
  // The ratio itself: white on black is 21, gray on black about 5.3.
  EXPECT_NEAR(analysis::ContrastRatio(0xFFFFFF, 0x000000), 21.0, 1e-9);
  EXPECT_NEAR(analysis::ContrastRatio(0x000000, 0x808080), 5.32, 0.01);
}

TEST(ChannelNames, TitleWithAndWithoutAName) {
  EXPECT_EQ(analysis::ChannelTitle(3, "SCK"), "3 (SCK)");
  EXPECT_EQ(analysis::ChannelTitle(12, ""), "12");
}

}  // namespace
