/*
 * Checks how IniFile parses, edits and saves a settings file, comparing whole file contents as
 * well as single values. The usual path is to put bytes on disk, load them, edit in memory, call
 * Save, and then look at the raw file or load it again with a second IniFile. Later tests turn to
 * the file system: folders, pipes, links, permissions, a size limit and a process killed while
 * saving. Their common rule is that a save either replaces the file whole or leaves the old one as
 * it was.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  // Writes data as the INI file and reads it back.
  IniFile Open(const std::string& data) {
    WriteFile(path, data);
    return IniFile(path);
  }
  // Has to stay above path: members are initialised in the order they are declared, and path is
  // built from dir.
  TempDir dir;
  std::string path = dir / "wavebrook.INI";
};

// One file and one lookup in it. The default -7 appears as no value in the table, so a result of
// -7 always means that the value was missing or refused.
struct IntCase {
  const char* name;
  const char* file;
  const char* section;
  const char* key;
  int32_t expected;  // read with the default -7
};

// The rules behind the rows: a number must fill the whole value and fit int32, so 2147483648 gives
// the default and is neither wrapped nor clamped. Of sections with the same name only the first is
// searched, so a key found only in the second reads as missing.
const IntCase kIntCases[] = {
    {"plain", "[S]\nK=42\n", "S", "K", 42},
    {"blanks around", "[S]\n  K  =  42  \n", "S", "K", 42},
    {"negative kept", "[S]\nK=-5\n", "S", "K", -5},
    {"plus sign", "[S]\nK=+5\n", "S", "K", 5},
    {"smallest int32", "[S]\nK=-2147483648\n", "S", "K", INT32_MIN},
    {"largest int32", "[S]\nK=2147483647\n", "S", "K", INT32_MAX},
    {"one above int32", "[S]\nK=2147483648\n", "S", "K", -7},
    {"one below int32", "[S]\nK=-2147483649\n", "S", "K", -7},
    {"far too large", "[S]\nK=99999999999999999999999\n", "S", "K", -7},
    {"letters", "[S]\nK=abc\n", "S", "K", -7},
    {"digits then letters", "[S]\nK=4x\n", "S", "K", -7},
    {"sign alone", "[S]\nK=-\n", "S", "K", -7},
    {"empty value", "[S]\nK=\n", "S", "K", -7},
    {"inner blank", "[S]\nK=1 2\n", "S", "K", -7},
    {"missing key", "[S]\nOther=1\n", "S", "K", -7},
    {"missing section", "[T]\nK=1\n", "S", "K", -7},
    {"empty file", "", "S", "K", -7},
    {"names ignore case", "[cOmMsEtTiNgS]\nbyTESIZE=7\n", "CommSettings", "ByteSize", 7},
    {"key before the first section", "K=1\n[S]\n", "S", "K", -7},
    {"line without '='", "[S]\nK 5\n", "S", "K", -7},
    {"comment is no key", "[S]\n;K=5\n#K=6\n", "S", "K", -7},
    {"first duplicate key wins", "[S]\nK=1\nK=2\n", "S", "K", 1},
    {"first duplicate section wins", "[S]\nA=1\n[S]\nK=2\n", "S", "K", -7},
    {"duplicate section, first's key", "[S]\nK=1\n[s]\nK=2\n", "S", "K", 1},
    {"Windows line ends", "[S]\r\nK=12\r\n", "S", "K", 12},
    {"byte-order mark", "\xEF\xBB\xBF[S]\nK=3\n", "S", "K", 3},
    {"no final line end", "[S]\nK=9", "S", "K", 9},
    {"header with blanks and a tail", "  [ S ] tail\nK=4\n", "S", "K", 4},
    {"unclosed header is no section", "[S]\nK=1\n[T\nK=2\n", "S", "K", 1},
    {"bytes that are not text", "[S]\n\xFF\xFE\x01\n\x7F\x80=\x90\nK=8\n", "S", "K", 8},
    {"value in quotes", "[S]\nK=\"15\"\n", "S", "K", 15},
};

// GoogleTest finds this through the namespace of IntCase, so the two must stay together. Without
// it a failing case would be shown as raw bytes.
void PrintTo(const IntCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface is used because the fixture already derives from Test; TestWithParam would
// bring in that base a second time.
class IniReadInteger : public IniFileTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(IniReadInteger, YieldsValueOrDefault) {
  const IntCase& c = GetParam();
  // The length is taken up to the first NUL, so a table row cannot hold a NUL byte;
  // NulBytesInTheFileDoNotEndIt covers those.
  IniFile ini = Open(std::string(c.file, c.file + std::char_traits<char>::length(c.file)));
  EXPECT_TRUE(ini.IsOpen());
  EXPECT_EQ(ini.ReadInteger(c.section, c.key, -7), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniReadInteger, ::testing::ValuesIn(kIntCases),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, and they must differ. "line without '='" becomes
                           // "line_without____", so two case names that differ in punctuation
                           // alone would clash.
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

TEST_F(IniFileTest, NulBytesInTheFileDoNotEndIt) {
  // The explicit 13 counts the NUL in the middle; built from the literal alone, the string would
  // end after "A=". It must be changed together with the text.
  IniFile ini = Open(std::string("[S]\nA=\0x\nK=5\n", 13));
  EXPECT_EQ(ini.ReadString("S", "A", "-"), std::string("\0x", 2));
  EXPECT_EQ(ini.ReadInteger("S", "K", 0), 5);
}

TEST_F(IniFileTest, ReadStringTakesOffOnePairOfQuotes) {
  IniFile ini = Open(
      "[Ports]\nCOM1=/dev/ttyUSB0\nCOM2=\"/dev/my port\"\nCOM3='/dev/x'\nCOM4=\nCOM5=\"\"x\"\"\n"
      "COM6=\"unclosed\nCOM7=  a b  \n");
  EXPECT_EQ(ini.ReadString("Ports", "COM1", "-"), "/dev/ttyUSB0");
  EXPECT_EQ(ini.ReadString("ports", "com2", "-"), "/dev/my port");
  EXPECT_EQ(ini.ReadString("Ports", "COM3", "-"), "/dev/x");
  // A key with nothing after '=' is present and empty, so the default is not used; COM8 below is
  // absent and gets it.
  EXPECT_EQ(ini.ReadString("Ports", "COM4", "-"), "");
  // Only the outer pair comes off: ""x"" reads as "x" with its inner quotes still on.
  EXPECT_EQ(ini.ReadString("Ports", "COM5", "-"), "\"x\"");
  EXPECT_EQ(ini.ReadString("Ports", "COM6", "-"), "\"unclosed");
  EXPECT_EQ(ini.ReadString("Ports", "COM7", "-"), "a b");
  EXPECT_EQ(ini.ReadString("Ports", "COM8", "-"), "-");
  EXPECT_EQ(ini.ReadString("Nowhere", "COM1", "-"), "-");
}

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndCanBeCreated) {
  IniFile ini(path);
  // A missing file counts as open and empty, unlike one that exists but cannot be read. That is
  // what lets Save create it.
  EXPECT_TRUE(ini.IsOpen());
  EXPECT_FALSE(ini.SectionExists("S"));
  EXPECT_EQ(ini.ReadInteger("S", "K", 3), 3);
  ini.WriteInteger("S", "K", 4);
  ini.WriteString("T", "Name", "x");
  ASSERT_TRUE(ini.Save());
  // The blank line goes between sections; the first section of a new file has none above it.
  EXPECT_EQ(ReadFile(path), "[S]\nK=4\n\n[T]\nName=x\n");
}

// Any value, written and saved, reads back exactly and adds no line to the file.
TEST_F(IniFileTest, AnyValueRoundTripsOnOneLine) {
  const std::vector<std::string> values = {
      "", "plain", " leading", "trailing ", "\t tabs \t", " ", "a\r\nb", "\r\n", "line\n",
      "\rcr", "back\\slash", "\\r not a CR", " \\n ", "end\\", "\"quoted\"", "'single'",
      "\"", "'", "\"open", "k=v", ";not a comment", "[CommSettings]", "$41$0D$", "#x",
      std::string("nul\0byte", 8), "\xE9\xFF\x80 latin-1", "\"\\\"", "a\"b\"c",
  };
  {
    IniFile ini = Open("; head\n[Values]\n");
    for (std::size_t i = 0; i < values.size(); ++i)
      ini.WriteString("Values", "V" + std::to_string(i), values[i]);
    ini.WriteInteger("Values", "After", 1);
    ASSERT_TRUE(ini.Save());
  }
  const std::string text = ReadFile(path);
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // Two lines were there at the start, each value adds one, and "After" adds the last. A line
  // break written raw would raise the count.
  EXPECT_EQ(lines, 2 + values.size() + 1) << text;
  IniFile back(path);
  // The default "<missing>" is none of the values, which tells a lost key from one that was saved
  // empty.
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(back.ReadString("Values", "V" + std::to_string(i), "<missing>"), values[i]) << i;
  EXPECT_EQ(back.ReadInteger("Values", "After", 0), 1);
}

TEST_F(IniFileTest, PlainValuesAreWrittenAsTheyAre) {
  EXPECT_EQ(IniFile::EncodeValue("SPI Logger"), "SPI Logger");
  // Backslashes and inner quotes alone need no encoding. Escapes have a meaning only inside added
  // quotes, so a backslash is doubled only when something else, such as an outer blank or a line
  // break, forces the quotes, as in the last case here.
  EXPECT_EQ(IniFile::EncodeValue("a\\b \"c\" $41"), "a\\b \"c\" $41");
  EXPECT_EQ(IniFile::EncodeValue(" x"), "\" x\"");
  EXPECT_EQ(IniFile::EncodeValue("a\\b\r\n"), "\"a\\\\b\\r\\n\"");
}

// What a person wrote by hand comes back line for line; only the lines written change.
TEST_F(IniFileTest, WritesChangeOnlyTheirLines) {
  const std::string before =
      "; Wavebrook settings, edited by hand\n"
      "stray=before any section\n"
      "\n"
      "[AnalyzerSettings]\n"
      "ChannelsToShow = 4\n"
      "  # a comment\n"
      "garbage without equals\n"
      "MyOwnKey=kept\n"
      "\n"
      "[Ports]\n"
      "COM1=/dev/ttyACM0\n";
  IniFile ini = Open(before);
  // The names differ in case from those in the file. Only the value is replaced, so the line keeps
  // its own spelling and the blanks around '='.
  ini.WriteInteger("analyzersettings", "CHANNELSTOSHOW", 16);
  // A new key goes right after the last key of its section, here MyOwnKey, and so ahead of the
  // blank line that parts it from [Ports].
  ini.WriteInteger("AnalyzerSettings", "Timer", 20);
  ini.WriteString("Ports", "COM2", "/dev/ttyUSB1");
  // A section that does not exist yet is added at the end, with a blank line above it.
  ini.WriteInteger("SPILoggerSettings", "SPIBitMode", 1);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFile(path),
            "; Wavebrook settings, edited by hand\n"
            "stray=before any section\n"
            "\n"
            "[AnalyzerSettings]\n"
            "ChannelsToShow = 16\n"
            "  # a comment\n"
            "garbage without equals\n"
            "MyOwnKey=kept\n"
            "Timer=20\n"
            "\n"
            "[Ports]\n"
            "COM1=/dev/ttyACM0\n"
            "COM2=/dev/ttyUSB1\n"
            "\n"
            "[SPILoggerSettings]\n"
            "SPIBitMode=1\n");
}

TEST_F(IniFileTest, WriteReplacesTheFirstOfDuplicates) {
  IniFile ini = Open("[S]\nK=1\nK=2\n[T]\n[s]\nK=3\nL=4\n");
  // The write must hit the first K, as that is the one a reader gets; changing K=2 would seem to
  // have no effect.
  ini.WriteInteger("S", "K", 9);
  // L exists only in the second [s], which lookups do not reach. It therefore counts as new and is
  // added to the first section, after K=2.
  ini.WriteInteger("S", "L", 5);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFile(path), "[S]\nK=9\nK=2\nL=5\n[T]\n[s]\nK=3\nL=4\n");
  IniFile back(path);
  EXPECT_EQ(back.ReadInteger("S", "K", 0), 9);
  EXPECT_EQ(back.ReadInteger("S", "L", 0), 5);
}

TEST_F(IniFileTest, EraseSectionDropsKeysAndKeepsWhatIsNotAKey) {
  IniFile ini = Open(
      "[CommSettings]\nComPortNum=3\nHandAdded=1\n; why COM4\nnot a key\n\n"
      "[Ports]\nCOM1=/dev/a\n"
      "[commsettings]\nByteSize=7\n");
  // Both spellings of the section go, with their headers and keys. If only the first went, the
  // second would become the one that is found, and ByteSize would come back.
  ini.EraseSection("CommSettings");
  EXPECT_FALSE(ini.SectionExists("CommSettings"));
  EXPECT_FALSE(ini.ValueExists("CommSettings", "ByteSize"));
  // Written again after the erase, the section returns to its old place ahead of [Ports], below
  // the comment and stray line that outlived it, and not at the end of the file.
  ini.WriteInteger("CommSettings", "ComPortNum", 0);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFile(path),
            "; why COM4\nnot a key\n[CommSettings]\nComPortNum=0\n\n[Ports]\nCOM1=/dev/a\n");
  // Erasing a section that is not there must not change the text; Text() shows the state in
  // memory, which still equals what was saved.
  ini.EraseSection("Missing");
  EXPECT_EQ(ini.Text(), ReadFile(path));
  ini.EraseSection("Ports");
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFile(path), "; why COM4\nnot a key\n[CommSettings]\nComPortNum=0\n\n")
      << "an erased section that is not written again leaves none of its lines";
}

TEST_F(IniFileTest, WindowsLineEndsAreKeptAndUsedForNewLines) {
  // Only a carriage return directly before the line feed belongs to the line end, so the one
  // inside "lone\rCR" is part of the key. The last line has no end at all.
  IniFile ini = Open("[S]\r\nK=1\r\nlone\rCR=x\r\n\r\n[T]\r\nA=1");
  EXPECT_EQ(ini.ReadString("S", "lone\rCR", "-"), "x");
  ini.WriteInteger("S", "K", 2);
  ini.WriteInteger("S", "New", 3);
  // A=1 must first be given the line end it lacks, or B=4 would be joined to its value.
  ini.WriteInteger("T", "B", 4);
  ini.WriteInteger("U", "C", 5);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFile(path),
            "[S]\r\nK=2\r\nlone\rCR=x\r\nNew=3\r\n\r\n[T]\r\nA=1\r\nB=4\r\n\r\n[U]\r\nC=5\r\n");
}

TEST_F(IniFileTest, ByteOrderMarkIsKept) {
  // The mark stands right before the '[', so it has to be stepped over for the header to be seen
  // and put back on saving.
  IniFile ini = Open("\xEF\xBB\xBF[S]\nK=1\n");
  ini.WriteInteger("S", "K", 2);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBF[S]\nK=2\n");
}

TEST_F(IniFileTest, UntouchedFileIsSavedByteForByte) {
  // The 34 counts the bytes up to the line feed after \x02, the NUL among them. A wrong count
  // would cut the data or read past the literal.
  std::string messy =
      std::string("\xEF\xBB\xBFK=before\r\n[S]\nno equals\n\xFF\xFE\x00\x01=\x02\n", 34) +
      "[S]\r\nK=dup\n  [T]  \n;c\n\n\n";
  // Eight characters are written out and the ninth is the literal's own closing NUL, so the file
  // ends in a NUL byte with no line end.
  messy += std::string("tail\0\r\rx", 9);
  IniFile ini = Open(messy);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFile(path), messy);
}

TEST_F(IniFileTest, TenMegabyteFileIsReadAndSavedWhole) {
  std::string big = "[Filler]\n";
  for (int i = 0; big.size() < 10 * 1024 * 1024; ++i)
    big += "Key" + std::to_string(i) + "=some value that fills the file " + std::to_string(i) + "\n";
  big += "[S]\nK=77\n";
  IniFile ini = Open(big);
  EXPECT_EQ(ini.ReadInteger("S", "K", 0), 77);
  EXPECT_EQ(ini.ReadString("Filler", "Key12345", ""), "some value that fills the file 12345");
  ini.WriteInteger("S", "K", 78);
  ASSERT_TRUE(ini.Save());
  std::string expected = big;
  // The file ends in "77" and a line feed, so the number starts three bytes before the end. Both
  // numbers have two digits, and the size stays the same.
  expected.replace(expected.size() - 3, 2, "78");
  // EXPECT_TRUE on the comparison keeps a failure from printing two strings of ten megabytes.
  EXPECT_TRUE(ReadFile(path) == expected);
}

TEST_F(IniFileTest, FolderInPlaceOfTheFileCannotBeReadOrReplaced) {
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  IniFile ini(path);
  EXPECT_FALSE(ini.IsOpen());
  EXPECT_EQ(ini.ReadInteger("S", "K", 5), 5);
  // Edits are accepted even when the file could not be read; it is Save that refuses.
  ini.WriteInteger("S", "K", 1);
  EXPECT_FALSE(ini.Save());
  // One name means that the failed save left no temporary file beside the folder.
  EXPECT_EQ(ListFolder(dir.path()), "wavebrook.INI ");
}

TEST_F(IniFileTest, NamedPipeInPlaceOfTheFileDoesNotHang) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  IniFile ini(path);  // would block for a writer if opened as a file is
  // As with the folder, something that exists but is no regular file is not taken for a missing
  // one, so Save below must not put a file in its place.
  EXPECT_FALSE(ini.IsOpen());
  EXPECT_EQ(ini.ReadString("Ports", "COM1", "none"), "none");
  EXPECT_FALSE(ini.Save());
}

// Comments, stray lines and blank lines mixed with keys, in the erased section and around it.
TEST_F(IniFileTest, EraseAndRewriteKeepsTheLinesAroundInOrder) {
  IniFile ini = Open(
      "[A]\nX=1\n; about B\n\n"
      "[B]\nK=1\n\n; inside B\n  \nstray\nK2=2\n\n; before C\n\n\n"
      "[C]\nY=1\n; end\n");
  ini.EraseSection("B");
  ini.WriteInteger("B", "K", 5);
  // Z lands directly after X=1, ahead of "; about B": comments that follow the last key stay below
  // a new one.
  ini.WriteInteger("A", "Z", 2);
  ini.WriteInteger("C", "W", 3);
  ASSERT_TRUE(ini.Save());
  // Blank lines between the kept lines of [B] go with its keys, while the two ahead of [C] stay.
  // The rewritten [B] is put after the last kept line and above those two blanks.
  EXPECT_EQ(ReadFile(path),
            "[A]\nX=1\nZ=2\n; about B\n\n; inside B\nstray\n; before C\n"
            "[B]\nK=5\n\n\n"
            "[C]\nY=1\nW=3\n; end\n");
  IniFile back(path);
  EXPECT_EQ(back.ReadInteger("B", "K2", -1), -1);
  EXPECT_EQ(back.ReadInteger("B", "K", -1), 5);
}

TEST_F(IniFileTest, UnreadableFileIsNeverOverwritten) {
  const std::string p = path;
  // Root passes permission checks whatever the mode says, so the body has to run as an ordinary
  // user. It returns the texts of the failed checks joined together.
  EXPECT_UNPRIVILEGED(dir.path(), [p] {
    WriteFile(p, "[S]\nK=1\nPrecious=yes\n");
    ::chmod(p.c_str(), 0200);
    // Mode 0200 lets the owner write but not read. A save from here would replace contents that
    // were never loaded, and the Precious key would be lost.
    IniFile ini(p);
    std::string f = Check(!ini.IsOpen(), "an unreadable file counts as open");
    f += Check(ini.ReadInteger("S", "K", 5) == 5, "read no default");
    ini.WriteInteger("S", "K", 2);
    f += Check(!ini.Save(), "saved over a file it could not read");
    ::chmod(p.c_str(), 0600);
    // The mode was set back to 0600 first, as the test itself could not read the file otherwise.
    f += Check(ReadFile(p) == "[S]\nK=1\nPrecious=yes\n", "the file changed");
    return f;
  });
}

TEST_F(IniFileTest, ReadOnlyFileIsNotReplaced) {
  const std::string p = path, d = dir.path();
  EXPECT_UNPRIVILEGED(d, [p, d] {
    WriteFile(p, "[S]\nK=1\n");
    ::chmod(p.c_str(), 0444);
    IniFile ini(p);
    ini.WriteInteger("S", "K", 2);
    // A rename needs write permission on the folder, not on the file, so it would succeed here.
    // The refusal has to come from looking at the file's own mode.
    std::string f = Check(!ini.Save(), "replaced a read-only file");
    f += Check(ReadFile(p) == "[S]\nK=1\n", "the file changed");
    f += Check(ListFolder(d) == "wavebrook.INI ", "left " + ListFolder(d));
    return f;
  });
}

TEST_F(IniFileTest, SaveKeepsPermissionsAndOwner) {
  WriteFile(path, "[S]\nK=1\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  IniFile ini(path);
  ini.WriteInteger("S", "K", 2);
  ASSERT_TRUE(ini.Save());
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // The mask drops the file type bits and leaves the permissions with the set-id and sticky bits.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  // A new inode shows that a fresh file took the old one's place, which is why mode and owner have
  // to be carried over and do not simply stay.
  EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not by rename";
  EXPECT_EQ(ReadFile(path), "[S]\nK=2\n");
  EXPECT_EQ(ListFolder(dir.path()), "wavebrook.INI ");
}

TEST_F(IniFileTest, NewFileFollowsTheUmask) {
  // The umask belongs to the whole process, so it is put back before the first ASSERT, which could
  // leave the test early. The usual 0666 less 027 gives the 0640 expected below.
  mode_t old = ::umask(027);
  IniFile ini(path);
  ini.WriteInteger("S", "K", 1);
  bool saved = ini.Save();
  ::umask(old);
  ASSERT_TRUE(saved);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(IniFileTest, SaveWritesThroughSymbolicLinks) {
  ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
  const std::string target = dir / "real/settings.INI";
  WriteFile(target, "[S]\nK=1\n");
  // A relative target is resolved from the folder that holds the link, here dir, not from the
  // working directory.
  ASSERT_EQ(::symlink("real/settings.INI", (dir / "hop").c_str()), 0);  // relative
  ASSERT_EQ(::symlink((dir / "hop").c_str(), path.c_str()), 0);         // link to a link
  IniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("S", "K", 0), 1);
  ini.WriteInteger("S", "K", 2);
  ASSERT_TRUE(ini.Save());
  struct stat st {};
  // lstat looks at the link itself. A rename onto path instead of the final target would have
  // turned the link into a regular file.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::lstat((dir / "hop").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(target), "[S]\nK=2\n");
  // Save must leave no temporary file in the target's folder either.
  EXPECT_EQ(ListFolder(dir / "real"), "settings.INI ");
}

TEST_F(IniFileTest, LinkToMissingFileCreatesItsTarget) {
  ASSERT_EQ(::symlink("elsewhere.INI", path.c_str()), 0);
  IniFile ini(path);
  // A link that leads nowhere is treated like a missing file; Save then makes the target, next to
  // the link as the name is relative.
  EXPECT_TRUE(ini.IsOpen());
  ini.WriteInteger("S", "K", 1);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFile(dir / "elsewhere.INI"), "[S]\nK=1\n");
}

TEST_F(IniFileTest, FolderThatCannotTakeTheTempFileLeavesTheOldFile) {
  const std::string d = dir / "locked";
  EXPECT_UNPRIVILEGED(dir.path(), [d] {
    ::mkdir(d.c_str(), 0755);
    const std::string p = d + "/wavebrook.INI";
    WriteFile(p, "[S]\nK=1\n");
    ::chmod(d.c_str(), 0555);  // the file stays writable, its folder does not
    IniFile ini(p);
    ini.WriteInteger("S", "K", 2);
    // The file could still be overwritten in place, but a crash half-way would then ruin it, so
    // Save has to fail instead.
    std::string f = Check(!ini.Save(), "saved without a temporary file");
    f += Check(ReadFile(p) == "[S]\nK=1\n", "the old file changed");
    f += Check(ListFolder(d) == "wavebrook.INI ", "left " + ListFolder(d));
    return f;
  });
}

TEST_F(IniFileTest, PathUnderARegularFileCannotBeSaved) {
  WriteFile(dir / "file", "x");
  IniFile ini(dir / "file/wavebrook.INI");
  ini.WriteInteger("S", "K", 1);
  EXPECT_FALSE(ini.Save());
  // A regular file stands where a folder is needed; the failed save must not remove or replace it.
  EXPECT_EQ(ReadFile(dir / "file"), "x");
}

// A full disk, made real by the file-size limit: the temporary file cannot be written
// whole, so the old file must stay as it was and the temporary file must go.
TEST_F(IniFileTest, FullDiskLeavesTheOldFileAndNoTempFile) {
  const std::string old = "[S]\nK=1\n";
  WriteFile(path, old);
  IniFile ini(path);
  // 64 KiB is far above the limit of 4096 bytes set below, so the write is bound to stop part-way.
  ini.WriteString("S", "Long", std::string(64 * 1024, 'x'));

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write beyond the limit fails with an error; by default the signal
  // would end the test program.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
  // without privileges, and that happens before any check can leave the test.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool result = ini.Save();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(result);
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(ListFolder(dir.path()), "wavebrook.INI ");
}

// A save cut short by its process's death (here the file-size limit's signal, whose
// default is to end the process) leaves nothing, its temporary file being unnamed. A
// kill between naming it and the rename can still leave one: the next save takes away
// what dead processes left beside the file, in both namings, and nothing else.
TEST_F(IniFileTest, SaveRemovesTemporaryFilesOfProcessesThatAreGone) {
  WriteFile(path, "[S]\nK=1\n");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit small {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::signal(SIGXFSZ, SIG_DFL);
    IniFile ini(path);
    ini.WriteString("S", "Long", std::string(64 * 1024, 'x'));
    ini.Save();
    // _exit skips the destructors and exit handlers the child shares with the test program; it is
    // reached only if the save was not killed.
    _exit(0);
  }
  int status = 0;
  // Reaping the child matters beyond its status: until then its process id is still taken, and
  // names carrying it would not belong to a dead process.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save was meant to die half-way";
  EXPECT_EQ(ListFolder(dir.path()), "wavebrook.INI ") << "the killed save left its temporary file";

  const std::string dead = std::to_string(child);
  const std::string alive = std::to_string(::getpid());
  struct Leftover {
    std::string name;
    bool removed;
  } leftovers[] = {
      {".wavebrook.INI." + dead + ".7.tmp", true},  // a save's
      {"wavebrook.INI." + dead + ".tmp", true},     // a first-use copy's
      {".wavebrook.INI." + alive + ".7.tmp", false},
      {"wavebrook.INI." + alive + ".tmp", false},
      {"wavebrook.INI.1.tmp", false},  // init lives, whether or not it is ours
      {".other.INI." + dead + ".1.tmp", false},
      {"other.INI." + dead + ".tmp", false},
      {".wavebrook.INI." + dead + ".tmp", false},  // neither naming
      {"wavebrook.INI." + dead + ".7.tmp", false},
      {".wavebrook.INI." + dead + ".x.tmp", false},
      {"wavebrook.INI." + dead + ".tmp.bak", false},
      {"wavebrook.INI.-" + dead + ".tmp", false},
  };
  for (const Leftover& l : leftovers) WriteFile(dir / l.name, "left");

  IniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("S", "K", 0), 1) << "the killed save left a half file";
  ini.WriteInteger("S", "K", 2);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFile(path), "[S]\nK=2\n");
  for (const Leftover& l : leftovers) EXPECT_EQ(FileExists(dir / l.name), !l.removed) << l.name;
  // What is left: the file and the names kept above, no temporary file of the save itself.
  std::size_t kept = 0;
  // The loop above looks only for known names; this one goes the other way and catches any file
  // nobody listed.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    std::string name = e.path().filename().string();
    if (name == "wavebrook.INI") continue;
    bool listed = false;
    for (const Leftover& l : leftovers) listed = listed || (l.name == name && !l.removed);
    EXPECT_TRUE(listed) << name << " is still there";
    ++kept;
  }
  // Twelve names were written and two of them had to go.
  EXPECT_EQ(kept, 10u);
}

}  // namespace
