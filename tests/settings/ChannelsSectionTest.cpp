/*
 * Checks how channel names and colours travel between the INI file and TChannelLooks through
 * WriteChannels and ReadChannels. The array counts from 0 and the keys from 1, so looks[2] is
 * Channel3; a colour is an index in memory and a word in the file, with -1 for none. A bad name or
 * colour costs that entry alone and is reported in the caller's list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/ChannelsSection.h"
#include "tests/support/TestFiles.h"

namespace {

TEST(ChannelsSection, WrittenAndReadBackBesideTheOtherSections) {
  TempDir dir;
  const std::string ini = dir / "wavebrook.INI";
  WriteFile(ini, "[AnalyzerSettings]\r\nTimer=10\r\n[Channels]\r\nChannel9Name=old\r\n[Decoders]\r\nCount=0\r\n");
  TChannelLooks looks;
  looks[2] = {"SCK", 0};     // channel 3: a name and sky
  looks[4] = {"spi.mosi", -1};
  looks[15] = {"", 7};       // channel 16: a colour alone
  // looks[8] is empty, so the old Channel9Name line must go.
  ASSERT_TRUE(WriteChannels(ini, looks));
  // The section replaced in its place, the others as they were, the file's line ends kept.
  EXPECT_EQ(ReadFile(ini),
            "[AnalyzerSettings]\r\nTimer=10\r\n[Channels]\r\nChannel3Name=SCK\r\nChannel3Colour=sky\r\n"
            "Channel5Name=spi.mosi\r\nChannel16Colour=olive\r\n[Decoders]\r\nCount=0\r\n");
  std::vector<std::string> problems;
  EXPECT_EQ(ReadChannels(ini, problems), looks);
  EXPECT_TRUE(problems.empty());
}

TEST(ChannelsSection, BadEntriesAreLeftOutAndSaid) {
  TempDir dir;
  const std::string ini = dir / "wavebrook.INI";
  // The third name has 17 characters, one over the limit. Channel17Name is passed over without a
  // message, hence three problems and not four.
  WriteFile(ini,
            "[Channels]\nChannel1Name=two words\nChannel1Colour=teal\nChannel2Name=SDA\n"
            "Channel2Colour=yellow\nChannel3Name=0123456789abcdefg\nChannel17Name=far\n");
  std::vector<std::string> problems;
  const TChannelLooks looks = ReadChannels(ini, problems);
  EXPECT_EQ(looks[0], (TChannelLook{"", 4}));
  EXPECT_EQ(looks[1], (TChannelLook{"SDA", -1}));
  EXPECT_EQ(looks[2], TChannelLook{});
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0], "Channels: Channel1Name \"two words\" ignored: up to 16 letters, digits and _ - + . /");
  EXPECT_EQ(problems[1], "Channels: Channel2Colour \"yellow\" ignored: no such colour");
  // rfind with position 0 can match at the start alone, so this is a prefix test.
  EXPECT_EQ(problems[2].rfind("Channels: Channel3Name ", 0), 0u);
}

TEST(ChannelsSection, NoSectionNoFileNothingSet) {
  TempDir dir;
  std::vector<std::string> problems;
  EXPECT_EQ(ReadChannels(dir / "missing.INI", problems), TChannelLooks{});
  WriteFile(dir / "a.INI", "[Decoders]\nCount=0\n");
  EXPECT_EQ(ReadChannels(dir / "a.INI", problems), TChannelLooks{});
  EXPECT_TRUE(problems.empty());
}

}  // namespace
