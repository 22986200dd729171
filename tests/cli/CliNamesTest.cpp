// wavebrook-cli capture names the channels in its files as the settings file's "Channels"
// section names them, reading that file and never writing it; against the simulator on a pty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/SigrokSession.h"
#include "analysis/VcdFile.h"
#include "tests/support/CliProcess.h"
#include "tests/support/DevsimClient.h"
#include "tests/support/TestFiles.h"

namespace {

using cli_test::CliResult;
using cli_test::RunCli;
using Names = std::vector<std::string>;

// The CSV's column captions after index and time.
Names CsvNames(const std::string& csv) {
  Names names;
  const std::string header = csv.substr(0, csv.find('\n'));
  std::size_t at = header.find(',', header.find(',') + 1);
  while (at != std::string::npos) {
    const std::size_t next = header.find(',', at + 1);
    names.push_back(header.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    at = next;
  }
  return names;
}

class CliNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sim.Start({})) << sim.Stderr(); }
  CliResult Capture(const std::string& file, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"capture", "--port", sim.Path(), "--ini", ini, "--trigger", "none",
                                     "--samples", "50", "--channels", "10", "-o", dir / file};
    args.insert(args.end(), more.begin(), more.end());
    return RunCli(args, dir / "config");
  }

  TempDir dir;
  std::string ini = dir / "wavebrook.INI";
  devsim_test::Devsim sim;
};

TEST_F(CliNamesTest, FilesNameTheChannelsOfTheSettingsFile) {
  const struct {
    const char* what;
    std::string section;
    Names written;  // channels 1..10 in the file
    const char* said;  // on standard error; "" for nothing
  } cases[] = {
      {"no Channels section", "", {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8", "CH9", "CH10"}, ""},
      {"names, one past the data channels, a colour alone",
       "[Channels]\nChannel1Name=SCK\nChannel3Name=+5V/a.b_-\nChannel8Name=ABCDEFGHIJKLMNOP\nChannel10Name=TEN\n"
       "Channel4Colour=sky\n",
       {"SCK", "CH2", "+5V/a.b_-", "CH4", "CH5", "CH6", "CH7", "ABCDEFGHIJKLMNOP", "CH9", "TEN"}, ""},
      {"a name the window would refuse is left out and said",
       "[Channels]\nChannel1Name=two words\nChannel2Name=MOSI\n",
       {"CH1", "MOSI", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8", "CH9", "CH10"},
       "Channels: Channel1Name \"two words\" ignored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = "[AnalyzerSettings]\nTimer=10\n" + c.section;
    WriteFile(ini, text);
    const Names data(c.written.begin(), c.written.begin() + 8);
    Names read;  // as our readers give them back: "CH<n>" on channel n is no name
    for (std::size_t i = 0; i < data.size(); ++i) read.push_back(data[i] == "CH" + std::to_string(i + 1) ? "" : data[i]);

    for (const char* file : {"cap.vcd", "cap.csv", "cap.sr"}) {
      SCOPED_TRACE(file);
      const CliResult r = Capture(file);
      ASSERT_TRUE(r.Exited(0)) << r.Err;
      if (*c.said)
        EXPECT_NE(r.Err.find(c.said), std::string::npos) << r.Err;
      else
        EXPECT_EQ(r.Err, "");
      const std::string path = dir / file;
      if (std::string(file) == "cap.csv") {
        EXPECT_EQ(CsvNames(ReadFile(path)), c.written);
        continue;
      }
      const analysis::CaptureReadResult back =
          std::string(file) == "cap.vcd" ? analysis::ReadVcdFile(path) : analysis::ReadSigrokSession(path);
      ASSERT_TRUE(back.Ok) << back.Error;
      EXPECT_EQ(back.Names, data);
      EXPECT_EQ(back.Capture.Names, read);
    }
    // Read, never written.
    EXPECT_EQ(ReadFile(ini), text);
  }
  // --quiet keeps the word on a left-out entry to itself; the file is written all the same.
  WriteFile(ini, "[Channels]\nChannel1Name=two words\n");
  const CliResult quiet = Capture("quiet.csv", {"--quiet"});
  ASSERT_TRUE(quiet.Exited(0)) << quiet.Err;
  EXPECT_EQ(quiet.Err, "");
  EXPECT_EQ(CsvNames(ReadFile(dir / "quiet.csv"))[0], "CH1");
}

}  // namespace
