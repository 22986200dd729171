/*
 * Checks replacing files on disk and reading VCD captures back, using real files, links, limits
 * and pipes. Each test works in a fresh temporary folder that the fixture makes and removes. The
 * replace tests compare contents, permissions, exact error texts and the names left in the folder.
 * The read tests write a generated capture as VCD text, read it through ReadVcdFile and compare it
 * with the source samples or with a read of the same text from memory.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "analysis/VcdFile.h"
#include "platform/ReplaceFile.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, closed at the end of the statement, so the text is in the file when
// Put returns.
void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class FileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so this has to be a writable array and not a
    // string literal pointer.
    char name[] = "/tmp/wb-analysis-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { (void)!std::system(("rm -rf '" + dir_ + "'").c_str()); }
  // Names in the folder, so a test sees a temporary file left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir_.c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
      ::closedir(d);
    }
    // readdir gives no fixed order; sorting lets tests compare with a plain list.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir_;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // Drops the file type bits and keeps the permission, set-id and sticky bits.
  return st.st_mode & 07777;
}

TEST_F(FileTest, ReplaceWritesNewAndExistingFiles) {
  const std::string path = dir_ + "/capture.vcd";
  // The umask belongs to the whole process, so it is fixed for the 0644 check (0666 without 022)
  // and put back before the test ends.
  const mode_t mask = ::umask(022);
  FileWriteResult r = ReplaceFile(path, "first");
  EXPECT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(Slurp(path), "first");
  EXPECT_EQ(ModeOf(path), mode_t(0644)) << "a new file as the umask allows";

  ::chmod(path.c_str(), 0600);
  r = ReplaceFile(path, std::string(100000, 'x'));
  EXPECT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(Slurp(path), std::string(100000, 'x'));
  EXPECT_EQ(ModeOf(path), mode_t(0600)) << "a replaced file keeps its permissions";
  ::umask(mask);
  EXPECT_EQ(Names(), std::vector<std::string>{"capture.vcd"});
}

TEST_F(FileTest, ReplaceThroughASymbolicLinkKeepsTheLink) {
  const std::string target = dir_ + "/real.csv", link = dir_ + "/link.csv";
  Put(target, "old");
  // The link's target is relative, so it resolves within the link's own folder.
  ASSERT_EQ(::symlink("real.csv", link.c_str()), 0);
  FileWriteResult r = ReplaceFile(link, "new");
  EXPECT_TRUE(r.Ok) << r.Error;
  struct stat st {};
  // lstat describes the link itself; stat would follow it and report a regular file even if the
  // link were intact.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Slurp(target), "new");
}

TEST_F(FileTest, FailuresCarryTheReasonAndLeaveTheOldFile) {
  const std::string folder = dir_ + "/folder";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  FileWriteResult r = ReplaceFile(folder, "x");
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "Cannot replace " + folder + ": Is a directory");

  r = ReplaceFile(dir_ + "/missing/x.vcd", "x");
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "Cannot create a file in " + dir_ + "/missing/: No such file or directory");

  // A write that fails half way (the file size limit stands in for a full disk).
  const std::string path = dir_ + "/keep.vcd";
  Put(path, "old contents");
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write fail with EFBIG, so this must come before the limit is lowered. Only the soft limit
  // changes, which allows raising it again afterwards.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // 10000 bytes against a limit of 4096, so the write cannot complete.
  r = ReplaceFile(path, std::string(10000, 'y'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "Cannot write " + path + ": File too large");
  EXPECT_EQ(Slurp(path), "old contents");
  EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "keep.vcd"})) << "no temporary file left";
}

TEST_F(FileTest, ReadAFileInPieces) {
  // Longer than one piece of the reader, with tokens across the piece boundaries.
  analysis::CaptureRecord c;
  // Neighbouring samples differ by 37 or 38 modulo 256, so the value changes at every sample and
  // the text grows long: sample 6 is 222, sample 7 is 260 - 256 = 4.
  for (int i = 0; i < 3000; ++i) c.Samples.push_back(uint8_t(i * 37 + i / 7));
  c.Time = analysis::TimeBaseFromCode(1005);
  const std::string vcd = analysis::VcdText(c, 8);
  // Guards the premise of the test: a shorter text might fit in one piece and cross no boundary.
  ASSERT_GT(vcd.size(), 64u * 1024);
  const std::string path = dir_ + "/big.vcd";
  ASSERT_TRUE(ReplaceFile(path, vcd).Ok);
  analysis::CaptureReadResult r = analysis::ReadVcdFile(path);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Capture.Samples, c.Samples);
  EXPECT_EQ(r.Capture.Time.PeriodFs, c.Time.PeriodFs);

  r = analysis::ReadVcdFile(dir_ + "/none.vcd");
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "Cannot open " + dir_ + "/none.vcd: No such file or directory");
  // A folder fails at the read and not at the open, so the message carries a line number where the
  // missing file's does not.
  r = analysis::ReadVcdFile(dir_);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "line 1: the file could not be read: Is a directory");
}

// A read followed from another thread counts every byte, and a cancel ends it as an error
// that says so, before the end of the file.
TEST_F(FileTest, ReadFollowedAndCancelled) {
  analysis::CaptureRecord c;
  for (int i = 0; i < 3000; ++i) c.Samples.push_back(uint8_t(i * 37 + i / 7));
  c.Time = analysis::TimeBaseFromCode(1005);
  const std::string vcd = analysis::VcdText(c, 8);
  ASSERT_GT(vcd.size(), 64u * 1024);  // more than one piece
  const std::string path = dir_ + "/followed.vcd";
  ASSERT_TRUE(ReplaceFile(path, vcd).Ok);

  analysis::ReadControl followed;
  analysis::CaptureReadResult r = analysis::ReadVcdFile(path, &followed);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Capture.Samples, c.Samples);
  EXPECT_EQ(followed.BytesRead.load(), vcd.size());

  analysis::ReadControl cancelled;
  // Set before the read starts, so the outcome does not depend on timing between threads.
  cancelled.Cancel = true;
  r = analysis::ReadVcdFile(path, &cancelled);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Error.find(std::strerror(ECANCELED)), std::string::npos) << r.Error;
  EXPECT_LT(cancelled.BytesRead.load(), vcd.size());
}

// Tokens and lines that straddle two reads come out as from one piece of memory.
TEST_F(FileTest, ReadFromAPipeInSmallPieces) {
  analysis::CaptureRecord c;
  for (int i = 0; i < 150; ++i) c.Samples.push_back(uint8_t(i * 7 + i / 3));
  c.Time = analysis::TimeBaseFromCode(10);
  // A generated capture, a hand-written file with a bus and a longer signal name, and one whose
  // time runs backwards, so that errors are compared as well as samples.
  const std::string texts[] = {
      analysis::VcdText(c, 12),
      "$timescale 1 ns $end\n$var wire 8 # bus $end\n$var wire 1 a clock $end\n$enddefinitions $end\n"
      "#0\nb10101010 #\n0a\n#15\n1a\n#30\nb1 a\n#45\n",
      "$timescale 1 ns $end\n$var wire 1 a clock $end\n$enddefinitions $end\n#0\n0a\n#30\n1a\n#20\n",
  };
  const std::string fifo = dir_ + "/pipe.vcd";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& text : texts) {
    // Opening a pipe waits for the other end, so writer and reader need separate processes.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FILE* out = std::fopen(fifo.c_str(), "w");
      // The step repeats the size just written, because at changes only after the body. The pieces
      // run 1, 2, 4, 3 bytes and then repeat; min cuts the last one to what is left.
      for (std::size_t at = 0; out && at < text.size(); at += 1 + at % 5) {
        std::fwrite(text.data() + at, 1, std::min<std::size_t>(1 + at % 5, text.size() - at), out);
        std::fflush(out);
        ::usleep(200);
      }
      // Closing gives the reader its end of file. The child then leaves by _exit, so it runs none
      // of the test program's exit handlers.
      if (out) std::fclose(out);
      ::_exit(0);
    }
    // Read before waiting: the child cannot get past its open until this side opens the pipe, so
    // waitpid first would hang.
    analysis::CaptureReadResult piped = analysis::ReadVcdFile(fifo);
    ::waitpid(child, nullptr, 0);
    analysis::CaptureReadResult whole = analysis::ReadVcd(text.data(), text.size());
    EXPECT_EQ(piped.Ok, whole.Ok);
    EXPECT_EQ(piped.Error, whole.Error);
    EXPECT_EQ(piped.Capture.Samples, whole.Capture.Samples);
    EXPECT_EQ(piped.Capture.Time.PeriodFs, whole.Capture.Time.PeriodFs);
    EXPECT_EQ(piped.Names, whole.Names);
  }
  // Pins the actual message, since the loop shows only that both readers agree. "#20" is the
  // eighth line and follows "#30".
  EXPECT_EQ(analysis::ReadVcd(texts[2].data(), texts[2].size()).Error, "line 8: time goes back, from 30 to 20");
}

}  // namespace
