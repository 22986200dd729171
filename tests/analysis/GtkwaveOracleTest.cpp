// Our VCD files through GTKWave's own reader: vcd2fst converts one to GTKWave's database,
// fst2vcd dumps that back, and the dump (no comment of ours left) reads as what we wrote.
// Skipped where GTKWave is not installed, but never under CI=true.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "analysis/VcdFile.h"
#include "tests/support/ExternalTool.h"
#include "platform/ReplaceFile.h"

namespace {

TEST(GtkwaveOracle, ReadsOurVcdAsWeWroteIt) {
  WB_NEEDS_TOOL("vcd2fst", "gtkwave");
  WB_NEEDS_TOOL("fst2vcd", "gtkwave");
  char dir[] = "/tmp/wb-gtkwave-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string vcd = std::string(dir) + "/capture.vcd", fst = std::string(dir) + "/capture.fst",
                    back = std::string(dir) + "/back.vcd";
  struct Case {
    const char* name;
    int count;
    int channels;
    int code;  // 0: no time base
  };
  const Case cases[] = {
      {"16 channels, 3000 samples, 10 us asked", 3000, 16, 10},
      {"4 s", 50, 4, 2004},
      {"no time base", 100, 8, 0},
      {"one sample", 1, 2, 100},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    analysis::CaptureRecord capture;
    if (c.code) capture.Time = analysis::TimeBaseFromCode(c.code);
    // Channel 1 toggles every sample, so the file's smallest time step is one sample.
    for (int i = 0; i < c.count; ++i) capture.Samples.push_back(uint8_t((rng() & 0xFE) | (i & 1)));
    ASSERT_TRUE(ReplaceFile(vcd, analysis::VcdText(capture, c.channels)).Ok);
    ASSERT_EQ(std::system(("vcd2fst '" + vcd + "' '" + fst + "' >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system(("fst2vcd '" + fst + "' >'" + back + "' 2>/dev/null").c_str()), 0);

    analysis::CaptureReadResult r = analysis::ReadVcdFile(back);
    ASSERT_TRUE(r.Ok) << r.Error;
    const int kept = std::min(c.channels, 8);
    EXPECT_EQ(r.Channels, kept);
    EXPECT_EQ(r.Names[0], "CH1");
    ASSERT_EQ(r.Capture.Count(), c.count);
    const uint8_t mask = uint8_t((1u << kept) - 1);
    for (int i = 0; i < c.count; ++i)
      ASSERT_EQ(r.Capture.Samples[std::size_t(i)], capture.Samples[std::size_t(i)] & mask) << "sample " << i;
    // Without a time base the file counts one second a sample.
    const uint64_t period = c.code ? capture.Time.PeriodFs : 1'000'000'000'000'000;
    EXPECT_EQ(r.Capture.Time.PeriodFs, period);
  }
  (void)!std::system((std::string("rm -rf '") + dir + "'").c_str());
}

}  // namespace
