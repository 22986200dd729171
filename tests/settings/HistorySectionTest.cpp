/*
 * Checks how the history depth is read from an INI file: the number that comes back and the
 * message that explains a refused value. Each case writes its own file and passes the same path to
 * ReadHistoryDepth. A missing section quietly gives 100, while an unusable value gives 100 and a
 * reason.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/HistorySection.h"
#include "tests/support/TestFiles.h"

namespace {

struct DepthCase {
  const char* Ini;  // the file's text
  int Depth;
  bool Said;        // a status line says it was not taken
};

class HistoryDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(HistoryDepth, ReadOrTheDefaultWithAReason) {
  TempDir dir;
  const std::string ini = dir / "wavebrook.INI";
  WriteFile(ini, GetParam().Ini);
  // Starts non-empty, so a reading without complaint must clear the string; leaving it alone would
  // fail the last check.
  std::string problem = "left from before";
  EXPECT_EQ(ReadHistoryDepth(ini, problem), GetParam().Depth);
  EXPECT_EQ(!problem.empty(), GetParam().Said) << problem;
}

// The numeric rows sit on both sides of each limit: 1 and 1000 are taken, 0 and 1001 are refused.
INSTANTIATE_TEST_SUITE_P(
    Values, HistoryDepth,
    testing::Values(DepthCase{"", 100, false},                                     // no file text
                    DepthCase{"[AnalyzerSettings]\nTimer=10\n", 100, false},       // no section
                    DepthCase{"[History]\nDepth=250\n", 250, false},
                    DepthCase{"[history]\r\ndepth=1\r\n", 1, false},               // any case, CR LF
                    DepthCase{"[History]\nDepth=1000\n", 1000, false},
                    DepthCase{"[History]\nDepth=0\n", 100, true},
                    DepthCase{"[History]\nDepth=1001\n", 100, true},
                    DepthCase{"[History]\nDepth=-5\n", 100, true},
                    DepthCase{"[History]\nDepth=\n", 100, true},
                    DepthCase{"[History]\nDepth=50 captures\n", 100, true},
                    DepthCase{"[History]\nDepth=99999999999\n", 100, true}));      // past int

TEST(HistorySection, TheLineNamesTheKeyTheValueAndWhatIsKept) {
  TempDir dir;
  const std::string ini = dir / "wavebrook.INI";
  WriteFile(ini, "[History]\nDepth=lots\n");
  std::string problem;
  ReadHistoryDepth(ini, problem);
  EXPECT_EQ(problem, "History: Depth \"lots\" ignored: a whole number from 1 to 1000; 100 kept");
}

}  // namespace
