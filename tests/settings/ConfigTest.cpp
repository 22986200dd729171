/*
 * Checks TConfig against real INI files in a temporary folder: what it reads, what it writes and
 * what survives a save. A store loads its file when constructed, the setters work on the values in
 * memory, and SaveToIni puts them into the file. The usual path is to write a file, build a store,
 * change it, save, and read the result through a second store or as raw text. A missing file
 * counts as empty and gives defaults, while an unreadable one fails both load and save. A failed
 * save must leave the file and the values in memory as they were.
 */
#include "settings/Configunit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "tests/support/TestFiles.h"

namespace {

// Each test gets a fresh fixture and so a folder of its own. dir has to stay above path, because
// members are initialised in the order of declaration and path is built from dir.
class ConfigTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir / "wavebrook.INI";
};

// Every value the store holds, for comparing two stores or a store with expectations.
std::vector<int32_t> Ints(const TConfig& c) {
  // kFirstStart and the setter calls in EveryValueRoundTrips follow this order, so a new value
  // must be added at the same place in all three. The text and the seconds are not integers and
  // are compared apart.
  return {c.GetComPortNum(),       c.GetByteSize(),        c.GetBaudRateNum(),
          c.GetStopBitNum(),       c.GetParityNum(),       c.GetChannelsToShow(),
          c.GetTriggerChannel(),   c.GetTrigger(),         c.GetTriggerRepeat(),
          c.GetTimer(),            c.GetMaxSamples(),      c.GetSamplesToShow(),
          c.GetSPIPeripheryMode(), c.GetSPIClockPolarity(), c.GetSPIClockPhase(),
          c.GetSPIBitMode(),       c.GetSPIBytesCount(),   c.GetSPIContinue(),
          c.GetSPIRXasHEX(),       c.GetSPIShowRec(),      c.GetSPIClockRate()};
}

// ComPortNum .. SPIClockRate in the order of Ints().
const std::vector<int32_t> kFirstStart = {0, 8, 1, 0, 2, 8, 1, 2, 1, 10, 300, 100,
                                          0, 0, 0, 0, 1, 0, 0, 1, 0};

TEST_F(ConfigTest, FirstStartWithoutFileHasTheReadDefaults) {
  TConfig config(path);
  EXPECT_EQ(Ints(config), kFirstStart);
  EXPECT_EQ(config.GetTxString(), "SPI Logger");
  EXPECT_FALSE(FileExists(path)) << "reading must not create the file";
}

TEST_F(ConfigTest, FirstSaveWritesTheExpectedFile) {
  TConfig config(path);
  ASSERT_TRUE(config.SaveToIni());
  const std::string expected = ReadFile(WB_SETTINGS_TEST_DATA "/first_save.ini");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ReadFile(path), expected);
  TConfig again(path);
  EXPECT_EQ(Ints(again), kFirstStart);
  EXPECT_EQ(again.GetTxString(), "SPI Logger");
  ASSERT_TRUE(again.SaveToIni());
  EXPECT_EQ(ReadFile(path), expected) << "a second save moved or changed lines";
}

TEST_F(ConfigTest, EveryValueRoundTrips) {
  {
    TConfig config(path);
    // Twenty setters take -3 to 16 and the last one takes INT32_MIN. As no two values match, two
    // keys mixed up in reading or writing show as a difference.
    int32_t v = -3;
    config.SetComPortNum(v++);  config.SetByteSize(v++);        config.SetBaudRateNum(v++);
    config.SetStopBitNum(v++);  config.SetParityNum(v++);       config.SetChannelsToShow(v++);
    config.SetTriggerChannel(v++); config.SetTrigger(v++);      config.SetTriggerRepeat(v++);
    config.SetTimer(v++);       config.SetMaxSamples(v++);      config.SetSamplesToShow(v++);
    config.SetSPIPeripheryMode(v++); config.SetSPIClockPolarity(v++); config.SetSPIClockPhase(v++);
    config.SetSPIBitMode(v++);  config.SetSPIBytesCount(v++);   config.SetSPIContinue(v++);
    config.SetSPIRXasHEX(v++);  config.SetSPIShowRec(v++);      config.SetSPIClockRate(INT32_MIN);
    config.SetTxString("text");
    config.SetSampleTimeSec(0.25f);
    EXPECT_EQ(config.GetSampleTimeSec(), 0.25f);
    ASSERT_TRUE(config.SaveToIni());
  }
  TConfig back(path);
  std::vector<int32_t> expected;
  for (int32_t v = -3; v < 17; ++v) expected.push_back(v);
  expected.push_back(INT32_MIN);
  EXPECT_EQ(Ints(back), expected);
  EXPECT_EQ(back.GetTxString(), "text");
  EXPECT_EQ(back.GetSampleTimeSec(), 0.0f) << "the seconds are not stored";
}

TEST_F(ConfigTest, BadValuesReadAsDefaultsAndNegativesAsTheyAre) {
  // Text that is no number and an empty value both give the default, 8 and 300 here. A negative
  // number is taken as it is: loading does no range check on -1 or -20, so users of the store must
  // expect such values.
  WriteFile(path,
            "[AnalyzerSettings]\nChannelsToShow=abc\nTimer=4294967306\nTrigger=-1\nMaxSamples=\n"
            "[SPILoggerSettings]\nSPIBytesCount=-20\n");
  TConfig config(path);
  EXPECT_EQ(config.GetChannelsToShow(), 8);
  EXPECT_EQ(config.GetTimer(), 10) << "a number too large for 32 bits must not wrap";
  EXPECT_EQ(config.GetTrigger(), -1);
  EXPECT_EQ(config.GetMaxSamples(), 300);
  EXPECT_EQ(config.GetSPIBytesCount(), -20);
  EXPECT_EQ(config.GetSPIShowRec(), 1) << "missing key";
}

TEST_F(ConfigTest, HandAddedKeySurvivesOnlyInAnalyzerSettings) {
  WriteFile(path,
            "[CommSettings]\nComPortNum=4\nMyComment=comm\n"
            "[AnalyzerSettings]\nMyAnalyzerKey=kept\nChannelsToShow=12\n"
            "[SPILoggerSettings]\nTxString=hi\nMySpiKey=gone\n");
  TConfig config(path);
  config.SetChannelsToShow(3);
  ASSERT_TRUE(config.SaveToIni());
  IniFile ini(path);
  // "AnalyzerSettings" is written key by key; the other two are erased and written anew.
  EXPECT_EQ(ini.ReadString("AnalyzerSettings", "MyAnalyzerKey", "<gone>"), "kept");
  EXPECT_EQ(ini.ReadString("CommSettings", "MyComment", "<gone>"), "<gone>");
  EXPECT_EQ(ini.ReadString("SPILoggerSettings", "MySpiKey", "<gone>"), "<gone>");
  EXPECT_EQ(ini.ReadInteger("CommSettings", "ComPortNum", -1), 4);
  EXPECT_NE(ReadFile(path).find("\n[AnalyzerSettings]\nMyAnalyzerKey=kept\nChannelsToShow=3\n"),
            std::string::npos)
      << "the analyzer keys keep their places:\n" << ReadFile(path);
}

// The dialog saves the port values only; the rest is what the store last held, not what
// the main window shows now.
TEST_F(ConfigTest, DialogSaveWritesTheStoresOlderValues) {
  WriteFile(path, "[AnalyzerSettings]\nChannelsToShow=5\nTimer=300\n[SPILoggerSettings]\nTxString=old\n");
  TConfig config(path);
  config.SetComPortNum(3);  // the dialog's port list
  config.SetParityNum(1);
  ASSERT_TRUE(config.SaveToIni());
  TConfig back(path);
  EXPECT_EQ(back.GetComPortNum(), 3);
  EXPECT_EQ(back.GetParityNum(), 1);
  EXPECT_EQ(back.GetChannelsToShow(), 5);
  EXPECT_EQ(back.GetTimer(), 300);
  EXPECT_EQ(back.GetTxString(), "old");
}

TEST_F(ConfigTest, PortsSectionAndForeignLinesSurviveEverySave) {
  const std::string foreign =
      "\xEF\xBB\xBF; settings of the bench PC\r\n"
      "orphan=before any section\r\n"
      "[Ports]\r\nCOM1=/dev/serial/by-id/usb-FTDI\r\n"
      "[AnalyzerSettings]\r\nnot a key line\r\n\xFF\xFE binary\r\nChannelsToShow=16\r\n"
      "[CommSettings]\r\n; about the port\r\nComPortNum=1\r\n";
  WriteFile(path, foreign);
  // The second round reads what the first one wrote, so a line lost, doubled or altered by
  // repeated saving is caught too.
  for (int round = 0; round < 2; ++round) {
    TConfig config(path);
    EXPECT_EQ(config.GetChannelsToShow(), 16);
    EXPECT_EQ(config.GetComPortNum(), 1);
    ASSERT_TRUE(config.SaveToIni());
  }
  const std::string after = ReadFile(path);
  for (const char* kept : {"\xEF\xBB\xBF; settings of the bench PC\r\n", "orphan=before any section\r\n",
                           "[Ports]\r\nCOM1=/dev/serial/by-id/usb-FTDI\r\n", "not a key line\r\n",
                           "\xFF\xFE binary\r\n", "; about the port\r\n"})
    EXPECT_NE(after.find(kept), std::string::npos) << kept << " lost from:\n" << after;
  // The file came with CRLF ends, so each LF must follow a CR, on the lines written by the save as
  // well.
  for (std::size_t i = after.find('\n'); i != std::string::npos; i = after.find('\n', i + 1))
    ASSERT_TRUE(i > 0 && after[i - 1] == '\r') << "a bare LF at " << i << " in:\n" << after;
  EXPECT_EQ(after.find("\n[CommSettings]"), after.rfind("\n[CommSettings]")) << "section doubled";
  EXPECT_EQ(IniFile(path).ReadString("Ports", "COM1", ""), "/dev/serial/by-id/usb-FTDI");
}

TEST_F(ConfigTest, DuplicatesReadTheFirstAndSaveLeavesOneSectionOfEach) {
  WriteFile(path,
            "[CommSettings]\nComPortNum=1\nComPortNum=2\n"
            "[AnalyzerSettings]\nTimer=20\nTimer=30\n"
            "[CommSettings]\nComPortNum=3\nByteSize=7\n");
  TConfig config(path);
  EXPECT_EQ(config.GetComPortNum(), 1);
  EXPECT_EQ(config.GetTimer(), 20);
  EXPECT_EQ(config.GetByteSize(), 8) << "a later duplicate section is not read";
  config.SetTimer(40);
  ASSERT_TRUE(config.SaveToIni());
  const std::string after = ReadFile(path);
  // The save updates the first Timer line and leaves the second; reading takes the first, so 40
  // comes back.
  EXPECT_NE(after.find("[AnalyzerSettings]\nTimer=40\nTimer=30\n"), std::string::npos) << after;
  EXPECT_EQ(after.find("[CommSettings]"), after.rfind("[CommSettings]")) << after;
  TConfig back(path);
  EXPECT_EQ(back.GetComPortNum(), 1);
  EXPECT_EQ(back.GetTimer(), 40);
}

TEST_F(ConfigTest, TransferTextRoundTripsExactly) {
  // Among these are line breaks, a line that looks like a section, outer spaces, quotes and bytes
  // that are not UTF-8, which a plain key=value line could lose or misread. The last text needs
  // its length of 9, since a bare literal would end at the NUL.
  const std::vector<std::string> texts = {
      "", "one line", "two\r\nlines", "ends with a break\r\n", "\r\n", "\r\n\r\n",
      "  leading and trailing  ", "line one \r\n  line two\t", "[CommSettings]\r\nTrigger=1",
      "$AA$55$0D;x=y[", "lone\nLF", "lone\rCR", "back\\slash \\r\\n", "\"quoted\"",
      "'single'", "\xE9t\xE9 \xFF\x80", std::string("nul\0in it", 9),
  };
  for (const std::string& text : texts) {
    {
      TConfig config(path);
      // One text contains Trigger=1 and the default is 2, so 0 comes back only if the stored key
      // was read and the text stayed text.
      config.SetTrigger(0);
      config.SetTxString(text);
      ASSERT_TRUE(config.SaveToIni());
    }
    TConfig back(path);
    EXPECT_EQ(back.GetTxString(), text);
    EXPECT_EQ(back.GetTrigger(), 0) << "the text became a setting: " << text;
    EXPECT_EQ(back.GetSPIShowRec(), 1) << text;
  }
}

TEST_F(ConfigTest, MultiLineTextKeepsItsFirstLineWhereAnOlderReaderLooks) {
  TConfig config(path);
  config.SetTxString("first\r\n second \r\n\r\nlast\r\n");
  ASSERT_TRUE(config.SaveToIni());
  const std::string file = ReadFile(path);
  // The text is split at CRLF into five lines; the fifth is empty and stands for the final break.
  // Quotes keep the spaces at the ends of the second line.
  EXPECT_NE(file.find("\nTxString=first\nTxString2=\" second \"\nTxString3=\nTxString4=last\nTxString5=\n"),
            std::string::npos)
      << file;
  EXPECT_EQ(file.find("TxString6"), std::string::npos);

  // A shorter text has to take TxString2 to TxString5 out of the file, or the next load would
  // append them to it.
  config.SetTxString("short");
  ASSERT_TRUE(config.SaveToIni());
  std::string expected = ReadFile(WB_SETTINGS_TEST_DATA "/first_save.ini");
  expected.replace(expected.find("SPI Logger"), 10, "short");
  EXPECT_EQ(ReadFile(path), expected)
      << "lines of the longer text stayed";
}

TEST_F(ConfigTest, FurtherLinesAreReadOnlyInSequence) {
  // The numbers give the order, not the places in the file, and the key's case does not matter:
  // TxString, txstring2, TxString3 and TxString4 are joined with CRLF.
  WriteFile(path, "[SPILoggerSettings]\nTxString3=skipped\nTxString=a\ntxstring2=b\nTxString4=c\n");
  EXPECT_EQ(TConfig(path).GetTxString(), "a\r\nb\r\nskipped\r\nc");
  WriteFile(path, "[SPILoggerSettings]\nTxString2=orphan\n");
  EXPECT_EQ(TConfig(path).GetTxString(), "SPI Logger") << "no first line, no text";
}

TEST_F(ConfigTest, UnreadableFileKeepsConstructorValuesAndIsNotOverwritten) {
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);  // a folder where the file should be
  TConfig config(path);
  EXPECT_FALSE(config.LoadFromIni());
  EXPECT_EQ(Ints(config), kFirstStart);
  // The integers cannot tell a failed load from a missing file, but the text can: a missing file
  // gives "SPI Logger", a failed load leaves it empty.
  EXPECT_EQ(config.GetTxString(), "");
  EXPECT_FALSE(config.SaveToIni());

  const std::string p = dir / "locked.INI";
  // Permission bits do not hold back root, so this part has to run as an ordinary user.
  EXPECT_UNPRIVILEGED(dir.path(), [p] {
    WriteFile(p, "[AnalyzerSettings]\nTimer=99\n");
    ::chmod(p.c_str(), 0000);
    TConfig locked(p);
    std::string f = Check(locked.GetTimer() == 10, "read a file it cannot read");
    f += Check(!locked.SaveToIni(), "saved over a file it could not read");
    ::chmod(p.c_str(), 0600);
    return f + Check(ReadFile(p) == "[AnalyzerSettings]\nTimer=99\n", "the file changed");
  });
}

TEST_F(ConfigTest, ReadOnlyFolderFailsTheSaveAndKeepsMemoryAndFile) {
  const std::string d = dir / "ro";
  EXPECT_UNPRIVILEGED(dir.path(), [d] {
    ::mkdir(d.c_str(), 0755);
    const std::string p = d + "/wavebrook.INI";
    // The file has to be written before the folder becomes read-only. Its own mode is left alone,
    // so the save must fail because of the folder.
    WriteFile(p, "[AnalyzerSettings]\nTimer=99\n");
    ::chmod(d.c_str(), 0555);
    TConfig config(p);
    config.SetTimer(500);
    std::string f = Check(!config.SaveToIni(), "save reported success");
    f += Check(config.GetTimer() == 500, "memory changed");
    f += Check(ReadFile(p) == "[AnalyzerSettings]\nTimer=99\n", "file changed");
    f += Check(ListFolder(d) == "wavebrook.INI ", "left " + ListFolder(d));
    return f;
  });
}

TEST_F(ConfigTest, SaveUnderARegularFileFailsAndKeepsMemory) {
  WriteFile(dir / "file", "x");
  // Part of the path is a regular file, so no file can be created below it.
  TConfig config(dir / "file/wavebrook.INI");
  EXPECT_TRUE(config.LoadFromIni()) << "a file that is not there reads as empty";
  config.SetMaxSamples(1234);
  EXPECT_FALSE(config.SaveToIni());
  EXPECT_EQ(config.GetMaxSamples(), 1234);
}

TEST_F(ConfigTest, FailedWriteLeavesTheOldFile) {
  WriteFile(path, "[AnalyzerSettings]\nTimer=99\n");
  TConfig config(path);
  config.SetTxString(std::string(100000, 'x'));
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // A write past the size limit raises SIGXFSZ, which ends the process by default. Once ignored,
  // the write fails with an error that SaveToIni can report, so this must come before the limit is
  // set.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
  // again. 1000 bytes are far below the 100000 of the text.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked after the limit is restored, so that the limit cannot cut the
  // test's own output.
  const bool result = config.SaveToIni();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(result);
  EXPECT_EQ(ReadFile(path), "[AnalyzerSettings]\nTimer=99\n");
  EXPECT_EQ(config.GetTimer(), 99);
  EXPECT_EQ(ListFolder(dir.path()), "wavebrook.INI ");
}

TEST_F(ConfigTest, TenMegabyteFileLoadsAndSaves) {
  // Each junk line has 1003 bytes, so over ten thousand of them lie between the two sections;
  // "end" is found only if the reader gets past them all.
  std::string big = "[AnalyzerSettings]\nTimer=1500\n[Junk]\n";
  while (big.size() < 10 * 1024 * 1024) big += "x=" + std::string(1000, 'j') + "\n";
  big += "[SPILoggerSettings]\nTxString=end\n";
  WriteFile(path, big);
  TConfig config(path);
  EXPECT_EQ(config.GetTimer(), 1500);
  EXPECT_EQ(config.GetTxString(), "end");
  ASSERT_TRUE(config.SaveToIni());
  EXPECT_GT(ReadFile(path).size(), 10u * 1024 * 1024);
  EXPECT_EQ(TConfig(path).GetTimer(), 1500);
}

// Counts the calls the store makes to its settings target.
class CountingTarget : public TStoredSettingsTarget {
 public:
  void ApplyStoredSettings() override { ++calls; }
  int calls = 0;
};

TEST_F(ConfigTest, ApplyToSettingsFormRunsTheTargetOnlyWhenSet) {
  TConfig config(path);
  EXPECT_EQ(config.GetSettingsForm(), nullptr);
  config.ApplyToSettingsForm();  // nothing to apply to
  CountingTarget target;
  config.SetSettingsForm(&target);
  config.ApplyToSettingsForm();
  config.ApplyToSettingsForm();
  EXPECT_EQ(target.calls, 2);
}

}  // namespace
