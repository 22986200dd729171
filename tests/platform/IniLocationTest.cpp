/*
 * Checks which paths the program picks for its settings and its state. ChangeFileExt and
 * UserStateFile are tried as plain functions from strings to a path. LocateIniFile is run against
 * real folders laid out by the fixture: it gives a path beside the program when that folder may be
 * used, and otherwise one in the user's config folder, which it makes and, on first use, fills
 * with a copy of the settings beside the program.
 */
#include "platform/IniLocation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/support/TestFiles.h"

namespace {

// Only what follows the last dot of the last path part is replaced: "wave.brook.exe" loses ".exe"
// and keeps its first dot.
TEST(ChangeFileExt, ReplacesOrAppendsTheExtensionOfTheName) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/usr/bin/wavebrook", "/usr/bin/wavebrook.INI"},
      {"/opt/wb/wavebrook.bin", "/opt/wb/wavebrook.INI"},
      {"/opt/wb/wave.brook.exe", "/opt/wb/wave.brook.INI"},
      {"/home/a.b/wavebrook", "/home/a.b/wavebrook.INI"},  // a dot in a folder is no extension
      {"wavebrook", "wavebrook.INI"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChangeFileExt(c.path, ".INI"), c.expected) << c.path;
}

// One state file for the user, whichever settings file is in use.
TEST(UserStateFile, StateHomeElseTheHomesStateFolder) {
  // A relative state home is ignored as if it were empty, since it would depend on the working
  // directory. With no home either, the answer is an empty path.
  struct Case {
    const char* xdgStateHome;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/run/state", "/home/ann", "/run/state/wavebrook/state.INI"},
      {"", "/home/ann", "/home/ann/.local/state/wavebrook/state.INI"},
      {"relative/state", "/home/ann", "/home/ann/.local/state/wavebrook/state.INI"},
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UserStateFile(c.xdgStateHome, c.home), c.expected) << c.xdgStateHome;
}

class IniLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(xdg.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(xdg.c_str(), 0777), 0);  // the unprivileged child makes its folder here
  }
  TempDir dir;
  // bin must be declared before exe, which is built from it. Only the folders bin and xdg are made
  // in SetUp; the program file and home do not exist unless something creates them.
  std::string bin = dir / "bin";
  std::string exe = bin + "/wavebrook";
  std::string xdg = dir / "xdg";
  std::string home = dir / "home";
};

TEST_F(IniLocationTest, WritableFolderKeepsTheFileBesideTheProgram) {
  EXPECT_EQ(LocateIniFile(exe, xdg, home), bin + "/wavebrook.INI");
  // The config folder must not be touched when the answer lies beside the program.
  EXPECT_EQ(ListFolder(xdg), "");
}

TEST_F(IniLocationTest, EnvironmentIsReadWhenNotGiven) {
  ASSERT_EQ(::chmod(bin.c_str(), 0555), 0);
  const std::string e = exe, x = xdg;
  // The variable is set in the child, so the environment of the other tests does not change.
  EXPECT_UNPRIVILEGED(dir.path(), [e, x] {
    ::setenv("XDG_CONFIG_HOME", x.c_str(), 1);
    return Check(LocateIniFile(e) == x + "/wavebrook/wavebrook.INI", "XDG_CONFIG_HOME not used");
  });
}

TEST_F(IniLocationTest, ReadOnlyFolderUsesTheConfigFolderAndCopiesTheFileOnce) {
  WriteFile(bin + "/wavebrook.INI", "[CommSettings]\nComPortNum=2\n");
  ASSERT_EQ(::chmod(bin.c_str(), 0555), 0);
  const std::string e = exe, x = xdg, h = home;
  EXPECT_UNPRIVILEGED(dir.path(), [e, x, h] {
    const std::string expected = x + "/wavebrook/wavebrook.INI";
    std::string f = Check(LocateIniFile(e, x, h) == expected, "not in XDG_CONFIG_HOME");
    f += Check(ReadFile(expected) == "[CommSettings]\nComPortNum=2\n", "no first-use copy");
    // The copy must leave no temporary file beside it.
    f += Check(ListFolder(x + "/wavebrook") == "wavebrook.INI ", "left " + ListFolder(x + "/wavebrook"));
    WriteFile(expected, "[CommSettings]\nComPortNum=5\n");  // the user's own settings since
    // The file now exists in the config folder, so this second call may only return its path.
    // Copying again would put ComPortNum back from 5 to 2.
    f += Check(LocateIniFile(e, x, h) == expected, "moved");
    f += Check(ReadFile(expected) == "[CommSettings]\nComPortNum=5\n", "copied over the user's file");
    return f;
  });
}

TEST_F(IniLocationTest, WithoutXdgConfigHomeTheHomeConfigFolderIsUsed) {
  ASSERT_EQ(::chmod(bin.c_str(), 0555), 0);
  const std::string e = exe, h = home;
  EXPECT_UNPRIVILEGED(dir.path(), [e, h] {
    const std::string expected = h + "/.config/wavebrook/wavebrook.INI";
    std::string f = Check(LocateIniFile(e, "", h) == expected, "not under ~/.config");
    f += Check(LocateIniFile(e, "relative/path", h) == expected, "took a relative XDG_CONFIG_HOME");
    struct stat st {};
    // home itself did not exist, so the whole chain of folders down to wavebrook has to be made.
    f += Check(::stat((h + "/.config/wavebrook").c_str(), &st) == 0 && S_ISDIR(st.st_mode),
               "folder not made");
    f += Check(!FileExists(expected), "a file appeared with nothing to copy");
    return f;
  });
}

// Root may write anywhere, but a folder that is not there cannot hold the file either.
TEST_F(IniLocationTest, MissingProgramFolderCountsAsNotWritable) {
  // The folder is absent, so this holds for root too and needs no unprivileged child.
  EXPECT_EQ(LocateIniFile(dir / "gone/wavebrook", xdg, home), xdg + "/wavebrook/wavebrook.INI");
}

// An installed copy keeps its settings in the user's folder even where it could write
// beside itself (root and /usr/bin); the same program elsewhere stays portable.
TEST_F(IniLocationTest, InstalledCopyNeverWritesBesideItself) {
  // The install folder has to be compared as a place, not as text: a link to bin and a trailing
  // slash must both match the program's folder.
  ASSERT_EQ(::symlink(bin.c_str(), (dir / "bin-link").c_str()), 0);
  struct Case {
    std::string installBinDir;
    std::string expected;
  } cases[] = {
      {bin, xdg + "/wavebrook/wavebrook.INI"},
      {dir / "bin-link", xdg + "/wavebrook/wavebrook.INI"},  // the prefix reached through a link
      {bin + "/", xdg + "/wavebrook/wavebrook.INI"},
      {dir / "other/bin", bin + "/wavebrook.INI"},  // a portable copy outside the prefix
      {"", bin + "/wavebrook.INI"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocateIniFile(exe, xdg, home, c.installBinDir), c.expected) << c.installBinDir;
  }
  // Even when the answer is beside the program, LocateIniFile only names the file and does not
  // create it.
  EXPECT_FALSE(FileExists(bin + "/wavebrook.INI"));
}

}  // namespace
