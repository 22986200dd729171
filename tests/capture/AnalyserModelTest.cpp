// The capture model: what construction leaves, what a load stores, the layout array.
#include <gtest/gtest.h>

#include <vector>

#include "capture/Analyserunit.h"

namespace {

// Steps by 7 and wraps at 256, so neighbouring bytes differ and a shifted or repeated copy shows
// up. From start 0, entry 37 is 259, stored as 3.
std::vector<uint8_t> Ramp(int n, int start = 0) {
  std::vector<uint8_t> bytes(n);
  for (int i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(start + i * 7);
  return bytes;
}

TEST(AnalyserModel, ConstructorValues) {
  TAnalyser a;
  EXPECT_FALSE(a.GetNeedsRedraw());
  EXPECT_EQ(a.GetChannelCount(), 4);
  // The count reads 4 before an array exists, so code using the layouts has to test the pointer,
  // not the count. SetChannelCount allocates them.
  EXPECT_EQ(a.GetChannelLayouts(), nullptr);
  EXPECT_EQ(a.GetCaptureState(), CaptureReady);
  EXPECT_STREQ(CaptureStateNames[a.GetCaptureState()], "Ready");
  EXPECT_EQ(a.GetMaxSamples(), 20);
  EXPECT_EQ(a.GetSamplesToShow(), 20);
  EXPECT_EQ(a.GetZoomStep(), 1);
  EXPECT_EQ(a.GetPixelsPerSample(), 0);
  EXPECT_EQ(a.GetScrollPos(), 0);
  EXPECT_EQ(a.GetGridPitch(), 0);  // no layout array yet: nothing to read
}

TEST(AnalyserModel, CaptureStateNames) {
  EXPECT_STREQ(CaptureStateNames[CaptureArmed], "Armed");
  EXPECT_STREQ(CaptureStateNames[CaptureTriggered], "Triggered");
  EXPECT_STREQ(CaptureStateNames[CaptureReady], "Ready");
}

// Each load stores min(length, 3000) samples, raises the flag and sets Triggered,
// whatever the state was before.
struct LoadCase {
  int length;
  int stored;
};

// One run per LoadCase, where stored is the count expected after offering length bytes.
class AnalyserLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(AnalyserLoad, StoresWhatFitsAndSignals) {
  const LoadCase c = GetParam();
  TAnalyser a;
  // Arming first means the Triggered state checked below can only come from the load.
  a.SetCaptureState(CaptureArmed);
  const std::vector<uint8_t> bytes = Ramp(c.length, 3);
  // Length 0 goes in with a null pointer, so the load must not read its source then. The length
  // parameter is 16 bits wide, which makes 65535 the longest load possible.
  a.LoadSamples(c.length ? bytes.data() : nullptr, static_cast<uint16_t>(c.length));
  EXPECT_EQ(a.GetSampleCount(), c.stored);
  // ASSERT stops at the first wrong entry instead of reporting up to 3000 of them.
  for (int i = 0; i < c.stored; ++i) ASSERT_EQ(a.GetSample(i), bytes[i]) << "entry " << i;
  EXPECT_TRUE(a.GetNeedsRedraw());
  EXPECT_EQ(a.GetCaptureState(), CaptureTriggered);
}

// 2999, 3000 and 3001 straddle the buffer's capacity. Test names are built from the length, as in
// Bytes3001, so each length may appear only once.
INSTANTIATE_TEST_SUITE_P(Lengths, AnalyserLoad,
                         ::testing::Values(LoadCase{0, 0}, LoadCase{1, 1}, LoadCase{20, 20},
                                           LoadCase{2999, 2999}, LoadCase{3000, 3000},
                                           LoadCase{3001, 3000}, LoadCase{65535, 3000}),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param.length); });

TEST(AnalyserModel, OverlongLoadLeavesTheRestOfTheObjectAlone) {
  // Fields after the sample buffer must survive a payload longer than the buffer.
  TAnalyser a;
  // These three values differ from the constructor's 20, 20 and 0, so a reset would be noticed as
  // well as an overwrite by the 1000 surplus bytes.
  a.SetMaxSamples(1234);
  a.SetSamplesToShow(77);
  a.SetScrollPos(5);
  const std::vector<uint8_t> bytes(4000, 0xA5);
  a.LoadSamples(bytes.data(), 4000);
  EXPECT_EQ(a.GetSampleCount(), 3000);
  EXPECT_EQ(a.GetSample(2999), 0xA5);
  EXPECT_EQ(a.GetCaptureState(), CaptureTriggered);
  EXPECT_EQ(a.GetMaxSamples(), 1234);
  EXPECT_EQ(a.GetSamplesToShow(), 77);
  EXPECT_EQ(a.GetScrollPos(), 5);
}

TEST(AnalyserModel, ByteLoadsIntoTheLowEightChannels) {
  TAnalyser a;
  const uint8_t bytes[] = {0xFF, 0x00, 0x81};
  a.LoadSamples(bytes, 3);
  EXPECT_EQ(a.GetSample(0), 0x00FF);  // channels 1..8 high, 9..16 low
  EXPECT_EQ(a.GetSample(1), 0x0000);
  // 0x81 has bits 0 and 7 set: channels 1 and 8 high.
  EXPECT_EQ(a.GetSample(2), 0x0081);
}

TEST(AnalyserModel, ShorterReloadKeepsOldEntriesButHidesThem) {
  TAnalyser a;
  const std::vector<uint8_t> full = Ramp(3000, 1);
  a.LoadSamples(full.data(), 3000);
  const std::vector<uint8_t> part = {9, 8, 7, 6, 5};
  a.LoadSamples(part.data(), 5);
  EXPECT_EQ(a.GetSampleCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.GetSample(i), part[i]);
  // GetSample reads the buffer without regard to the sample count, so callers must stop at
  // GetSampleCount themselves.
  for (int i = 5; i < 3000; ++i) ASSERT_EQ(a.GetSample(i), full[i]) << "entry " << i;
}

TEST(AnalyserModel, EmptyLoadAfterACapture) {
  TAnalyser a;
  const std::vector<uint8_t> full = Ramp(20);
  a.LoadSamples(full.data(), 20);
  // The first load left the flag raised and the state Triggered. Without undoing both, the checks
  // below would pass even if the empty load did nothing.
  a.SetNeedsRedraw(false);
  a.SetCaptureState(CaptureArmed);
  a.LoadSamples(nullptr, 0);
  EXPECT_EQ(a.GetSampleCount(), 0);
  EXPECT_TRUE(a.GetNeedsRedraw());
  EXPECT_EQ(a.GetCaptureState(), CaptureTriggered);
}

TEST(AnalyserModel, SetChannelCountReplacesTheLayoutArray) {
  TAnalyser a;
  a.SetChannelCount(16);
  ASSERT_NE(a.GetChannelLayouts(), nullptr);
  EXPECT_EQ(a.GetChannelCount(), 16);
  a.SetChannelCount(3);  // the first array is freed (ASan's leak check sees it otherwise)
  ASSERT_NE(a.GetChannelLayouts(), nullptr);
  EXPECT_EQ(a.GetChannelCount(), 3);
  EXPECT_FALSE(a.GetNeedsRedraw());  // the caller raises it
}

TEST(AnalyserModel, ChannelCountStaysInTheRangeTheArraysHold) {
  TAnalyser a;
  // Spelling out std::pair in the first element gives the list its type; the bare braces after it
  // convert to that. Asked values are clamped to 1..16, so -3 gives 1 and 99 gives 16.
  for (const auto& [asked, kept] : {std::pair{0, 1}, {-3, 1}, {1, 1}, {16, 16}, {17, 16}, {99, 16}}) {
    a.SetChannelCount(asked);
    EXPECT_EQ(a.GetChannelCount(), kept) << "asked " << asked;
  }
}

TEST(AnalyserModel, SamplesToShowIsAtLeastOne) {
  TAnalyser a;
  // Only the low end is clamped here: -5 becomes 1, while 3000, the full buffer, is kept.
  for (const auto& [asked, kept] : {std::pair{0, 1}, {-5, 1}, {1, 1}, {2, 2}, {3000, 3000}}) {
    a.SetSamplesToShow(asked);
    EXPECT_EQ(a.GetSamplesToShow(), kept) << "asked " << asked;
  }
}

}  // namespace
