#include <gtest/gtest.h>

#include <string>

#include "protocol/SampleTime.h"

namespace {

TEST(SampleTime, CodeTable) {
  struct Row {
    int code;
    const char* text;
    const char* name;  // the command line's notation
    float seconds;     // as the window stores them
  };
  const Row rows[] = {
      {5, "5 us", "5us", 0.000005f},       {10, "10 us", "10us", 0.00001f},  {999, "999 us", "999us", 0.000999f},
      {1000, "0 ms", "0ms", 0.0f},         {1001, "1 ms", "1ms", 0.001f},    {1263, "263 ms", "263ms", 0.263f},
      {1999, "999 ms", "999ms", 0.999f},   {2000, "0 s", "0s", 0.0f},        {2001, "1 s", "1s", 1.0f},
      {2010, "10 s", "10s", 10.0f},
      // Past the track bar's end the text is "0" and no time; the notation keeps counting.
      {2011, "0", "11s", 0.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(SampleTimeText(r.code), r.text);
    EXPECT_EQ(SampleTimeName(r.code), r.name);
    EXPECT_EQ(float(SampleTimeSeconds(r.code)), r.seconds);
  }
}

// The window's text and the command line's notation are one table written two ways, and
// the timer is set from the same seconds.
TEST(SampleTime, EveryCodeAgreesInEveryForm) {
  for (int code = MinSampleTimeCode; code <= MaxSampleTimeCode; ++code) {
    SCOPED_TRACE(code);
    std::string text = SampleTimeText(code);
    text.erase(text.find(' '), 1);
    EXPECT_EQ(text, SampleTimeName(code));
    const SampleTimeReading back = ReadSampleTime(SampleTimeName(code));
    ASSERT_TRUE(back.Understood);
    EXPECT_DOUBLE_EQ(back.Seconds, SampleTimeSeconds(code));
    // Zero time is a position of the track bar, not a time to ask for.
    if (code == 1000 || code == 2000)
      EXPECT_FALSE(back.Code);
    else
      EXPECT_EQ(back.Code, code);
  }
}

TEST(SampleTime, ReadingTheNotation) {
  struct Row {
    const char* text;
    bool understood;
    double seconds;
    std::optional<int> code;
  };
  const Row rows[] = {
      {"10us", true, 10e-6, 10},
      {"10US", true, 10e-6, 10},
      {"0999ms", true, 0.999, 1999},
      {"10s", true, 10, 2010},
      {"4us", true, 4e-6, std::nullopt},   // below the track bar
      {"11s", true, 11, std::nullopt},     // above it
      {"0ms", true, 0, std::nullopt},
      {"2.5ms", true, 0.0025, std::nullopt},
      {"99999999999999999999us", true, 1e14, std::nullopt},  // no whole number fits
      {"10 us", false, 0, std::nullopt},
      {"10", false, 0, std::nullopt},
      {"us", false, 0, std::nullopt},
      {"1.2.3us", false, 0, std::nullopt},
      {"10min", false, 0, std::nullopt},
      {"-5us", false, 0, std::nullopt},
      {"", false, 0, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const SampleTimeReading reading = ReadSampleTime(r.text);
    EXPECT_EQ(reading.Understood, r.understood);
    if (r.understood) {
      EXPECT_DOUBLE_EQ(reading.Seconds, r.seconds);
    }
    EXPECT_EQ(reading.Code, r.code);
  }
}

TEST(SampleTime, NearestCodesOnEitherSide) {
  struct Row {
    double seconds;
    int below, atOrAbove;
  };
  const Row rows[] = {
      {0, 0, 5},              {3e-6, 0, 5},          {5e-6, 0, 5},
      {1500e-6, 1001, 1002},  {0.001, 999, 1001},    // 1 ms exactly, through its product in us
      {1000 * 1e-6, 999, 1001},
      {0.0025, 1002, 1003},   {1.0, 1999, 2001},     {10, 2009, 2010},
      {12, 2010, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.seconds);
    const NearestCodes nearest = NearestSampleTimeCodes(r.seconds);
    EXPECT_EQ(nearest.Below, r.below);
    EXPECT_EQ(nearest.AtOrAbove, r.atOrAbove);
  }
}

}  // namespace
