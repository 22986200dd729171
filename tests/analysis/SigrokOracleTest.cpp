// Our VCD files read by an independent reader: Debian's sigrok-cli, one row per sample with
// -I vcd:downsample=P. Skipped where it is not installed, but never under CI=true.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/VcdFile.h"
#include "tests/support/ExternalTool.h"
#include "platform/ReplaceFile.h"

namespace {

// The rows of sigrok-cli's CSV output: comment lines start with ";", then a "META" line and
// a header of one "logic" per channel.
std::vector<std::vector<int>> Rows(const std::string& csv, std::string& header) {
  // The header must come in empty: the first line that is neither empty nor a note is taken as the
  // header, and only later lines become rows.
  std::vector<std::vector<int>> rows;
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == ';' || line.rfind("META", 0) == 0) continue;
    if (header.empty()) {
      header = line;
      continue;
    }
    std::vector<int> row;
    std::istringstream fields(line);
    // Any field but 0 or 1 becomes -1, which equals no level, so unexpected output fails the
    // comparison instead of passing as low.
    for (std::string f; std::getline(fields, f, ',');) row.push_back(f == "1" ? 1 : f == "0" ? 0 : -1);
    rows.push_back(row);
  }
  return rows;
}

TEST(SigrokOracle, ReadsOurVcdAsWeWroteIt) {
  WB_NEEDS_TOOL("sigrok-cli", "sigrok-cli");
  char dir[] = "/tmp/wb-oracle-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  struct Case {
    const char* name;
    int count;
    int channels;
    analysis::TimeBase time;
  };
  // TimeBaseFromCode marks its time base as assumed; clearing the mark makes it count as a real
  // one.
  auto device = [](int code) {
    analysis::TimeBase t = analysis::TimeBaseFromCode(code);
    t.Assumed = false;
    return t;
  };
  const Case cases[] = {
      {"16 channels, 3000 samples, 10 us asked", 3000, 16, device(10)},
      {"reload 0: 65536 ticks", 500, 8, device(1000)},
      {"4 s", 40, 5, device(2004)},
      {"no time base", 300, 3, analysis::TimeBase{}},
      {"one sample", 1, 8, device(100)},
      {"a period in femtoseconds", 200, 2, analysis::TimeBase{7, 0, false}},
  };
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    analysis::CaptureRecord capture;
    capture.Time = c.time;
    uint8_t s = 0;
    for (int i = 0; i < c.count; ++i) {
      // A new byte comes about once in three samples, so levels often hold. The VCD lists only
      // changes, and the reader has to fill in the samples between them.
      if (rng() % 3 == 0) s = uint8_t(rng());
      capture.Samples.push_back(s);
    }
    const std::string vcd = analysis::VcdText(capture, c.channels);
    const std::string path = std::string(dir) + "/capture.vcd";
    ASSERT_TRUE(ReplaceFile(path, vcd).Ok);
    // The 9 is the length of "  period=". The number after it counts units of the file's own
    // timescale, 99375 of 100 ps for 9.9375 us, and downsampling by it leaves one row per sample.
    const std::size_t at = vcd.find("  period=") + 9;
    const std::string period = vcd.substr(at, vcd.find('\n', at) - at);

    int status = -1;
    const std::string csv =
        testtool::Output("sigrok-cli -I vcd:downsample=" + period + " -i '" + path + "' -O csv 2>&1", status);
    ASSERT_EQ(status, 0) << csv;
    std::string header;
    std::vector<std::vector<int>> rows = Rows(csv, header);
    std::string logic = "logic";
    for (int ch = 2; ch <= c.channels; ++ch) logic += ",logic";
    EXPECT_EQ(header, logic);
    // This covers the last sample too, whose end is marked only by a closing time one period
    // later: 298125 = 3 * 99375 for three samples of code 10.
    ASSERT_EQ(int(rows.size()), c.count) << csv.substr(0, 400);
    for (int i = 0; i < c.count; ++i) {
      ASSERT_EQ(int(rows[std::size_t(i)].size()), c.channels) << "row " << i;
      // Channels above 8 are expected as columns of zeros, since a sample has no bits for them.
      for (int ch = 1; ch <= c.channels; ++ch)
        ASSERT_EQ(rows[std::size_t(i)][std::size_t(ch - 1)], capture.Level(ch, i)) << "sample " << i << " channel " << ch;
    }
  }
  (void)!std::system((std::string("rm -rf '") + dir + "'").c_str());
}

}  // namespace
