// Replacing a file: what a killed save leaves, the owner and mode a replaced file keeps,
// creating without replacing, and stale temporary files, on real files in a temporary
// folder and with real child processes.
#include "platform/ReplaceFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/IniFile.h"
#include "tests/support/TestFiles.h"

namespace {

// What the descriptors of process pid point at, one per line.
std::string OpenFiles(pid_t pid) {
  std::string list;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    char target[4096];
    const ssize_t n = ::readlink(e.path().c_str(), target, sizeof target - 1);
    if (n > 0) list += std::string(target, std::size_t(n)) + "\n";
  }
  return list;
}

// The file pid writes in folder dir (any it holds open there but `reading`), or "".
std::string OpenFileIn(pid_t pid, const std::string& dir, const std::string& reading) {
  const std::string list = OpenFiles(pid);
  for (std::size_t at = 0; (at = list.find(dir + "/", at)) != std::string::npos;) {
    const std::size_t end = list.find('\n', at);
    const std::string name = list.substr(at, end - at);
    if (name != reading) return name;
    at = end;
  }
  return "";
}

pid_t DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

struct Saver {
  const char* name;
  std::function<void(const std::string& path, const std::string& contents)> save;
};

const Saver Savers[] = {
    {"ReplaceFile", [](const std::string& path, const std::string& contents) { ReplaceFile(path, contents); }},
    {"IniFile::Save",
     [](const std::string& path, const std::string& contents) {
       IniFile ini(path);
       ini.WriteString("S", "Long", contents);
       ini.Save();
     }},
};

// A child saves a large file again and again; it is stopped while it holds the file it
// writes open and, when that file has no name yet, killed with SIGKILL there. The folder
// must then hold the old file, whole, and nothing else. A file that already has a name
// (the short step between naming it and the rename) is let go on, and another moment
// taken; a save that names its file from the start never gives one.
TEST(ReplaceFileTest, SaveKilledWhileWritingLeavesNoTemporaryFile) {
  for (const Saver& saver : Savers) {
    SCOPED_TRACE(saver.name);
    TempDir dir;
    const std::string path = dir / "wavebrook.INI";
    const std::string old = "[S]\nK=1\n";
    WriteFile(path, old);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string big(8 << 20, 'x');
      for (;;) saver.save(path, big);
    }
    bool caught = false;
    std::string named;  // what it held open each time it was stopped too late
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int attempt = 0; attempt < 20 && !caught && std::chrono::steady_clock::now() < until;) {
      if (OpenFileIn(child, dir.path(), path).empty()) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        continue;
      }
      ::kill(child, SIGSTOP);
      ::waitpid(child, nullptr, WUNTRACED);
      const std::string held = OpenFileIn(child, dir.path(), path);
      if (held.find("(deleted)") != std::string::npos) {
        caught = true;
        break;
      }
      if (!held.empty()) {
        named += held + "; ";
        ++attempt;
      }
      ::kill(child, SIGCONT);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(caught) << "each time the save was stopped while writing, its file had a name: " << named;
    if (!caught) continue;
    EXPECT_EQ(ListFolder(dir.path()), "wavebrook.INI ");
    const std::string now = ReadFile(path);
    EXPECT_TRUE(now == old || now.size() >= (8u << 20)) << "a half file of " << now.size() << " bytes";
  }
}

struct Way {
  const char* name;
  ReplaceOptions options;
};
// The unnamed way, and the named one a file system without unnamed files takes.
const Way Ways[] = {{"unnamed", ReplaceOptions{true}}, {"named", ReplaceOptions{false}}};

// A replaced file keeps its mode and, where we may keep it (root), its owner; the
// settings file's save too.
TEST(ReplaceFileTest, ReplacedFileKeepsOwnerAndMode) {
  const bool root = ::geteuid() == 0;
  for (const Way& way : Ways) {
    for (bool throughIni : {false, true}) {
      SCOPED_TRACE(std::string(way.name) + (throughIni ? ", IniFile::Save" : ", ReplaceFile"));
      TempDir dir;
      const std::string path = dir / "kept.INI";
      WriteFile(path, "[S]\nK=1\n");
      ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
      const uid_t uid = root ? 4242 : ::geteuid();
      const gid_t gid = root ? 4343 : ::getegid();
      if (root) {
        ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
      }
      if (throughIni) {
        IniFile ini(path);
        ini.WriteInteger("S", "K", 2);
        ASSERT_TRUE(ini.Save());
      } else {
        const FileWriteResult r = ReplaceFile(path, "[S]\nK=2\n", way.options);
        ASSERT_TRUE(r.Ok) << r.Error;
      }
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(ReadFile(path), "[S]\nK=2\n");
      EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
      EXPECT_EQ(st.st_uid, uid);
      EXPECT_EQ(st.st_gid, gid);
      EXPECT_EQ(ListFolder(dir.path()), "kept.INI ");
    }
  }
  if (!root) GTEST_SKIP() << "not root: the owner could only be checked as our own";
}

TEST(ReplaceFileTest, CreateNewFileNeverReplaces) {
  for (const Way& way : Ways) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    const std::string path = dir / "first.INI";
    FileWriteResult r = CreateNewFile(path, "new", way.options);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(ReadFile(path), "new");
    r = CreateNewFile(path, "again", way.options);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, "Cannot create " + path + ": File exists");
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(ListFolder(dir.path()), "first.INI ");
  }
}

// Only the file's own leftovers of dead processes go, and only from its own folder.
TEST(ReplaceFileTest, StaleTemporaryFilesOfTheFileAloneGo) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "other").c_str(), 0700), 0);
  const std::string dead = std::to_string(DeadPid());
  const std::string alive = std::to_string(::getpid());
  struct Leftover {
    std::string name;
    bool removed;
  } leftovers[] = {
      {".capture.vcd." + dead + ".3.tmp", true},
      {"capture.vcd." + dead + ".tmp", true},
      {".capture.vcd." + alive + ".3.tmp", false},
      {".capture.csv." + dead + ".3.tmp", false},
      {"other/.capture.vcd." + dead + ".3.tmp", false},
  };
  for (const Leftover& l : leftovers) WriteFile(dir / l.name, "left");
  RemoveStaleTemps(dir / "capture.vcd");
  for (const Leftover& l : leftovers) EXPECT_EQ(FileExists(dir / l.name), !l.removed) << l.name;
  // A save does the same first.
  WriteFile(dir / leftovers[0].name, "left");
  ASSERT_TRUE(ReplaceFile(dir / "capture.vcd", "x").Ok);
  EXPECT_FALSE(FileExists(dir / leftovers[0].name));
}

}  // namespace
