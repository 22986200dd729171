#pragma once
// Real files in a temporary folder, and a way to meet permission bits even as root.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/wb-settings-XXXXXX";
    if (::mkdtemp(&tmpl[0])) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    // Give back the rights a test took away, so that the folder can go.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      ::chmod(it->path().c_str(), 0700);
    ::chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

inline bool FileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The names of the files in a folder, for checking that no temporary file was left.
inline std::string ListFolder(const std::string& dir) {
  std::string names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    names += e.path().filename().string() + " ";
  return names;
}

// The outcome of RunUnprivileged.
struct Unprivileged {
  bool ran = false;     // false: we are root and could not give it up
  std::string failure;  // empty when the body passed
};

// Runs body where permission bits count. Not root: here. Root: in a child process that
// first becomes the user "nobody" (65534), after handing it the folder dir. The body
// returns "" on success or what went wrong; it must not use the test framework's
// assertions, which do not reach back from a child.
inline Unprivileged RunUnprivileged(const std::string& dir, const std::function<std::string()>& body) {
  if (::geteuid() != 0) return {true, body()};
  const uid_t nobody = 65534;
  if (::chown(dir.c_str(), nobody, nobody) != 0) return {};
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    ::close(fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) _exit(77);
    std::string failure = body();
    if (!failure.empty() && ::write(fds[1], failure.data(), failure.size()) < 0) _exit(2);
    _exit(failure.empty() ? 0 : 1);
  }
  ::close(fds[1]);
  std::string failure;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) failure.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::chown(dir.c_str(), 0, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return {};
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && failure.empty()))
    failure = "the unprivileged child died (status " + std::to_string(status) + ")";
  return {true, failure};
}

// For a body: "" when cond holds, else what.
inline std::string Check(bool cond, const std::string& what) { return cond ? std::string() : what + "; "; }

#define EXPECT_UNPRIVILEGED(dir, ...)                                                      \
  do {                                                                                     \
    Unprivileged u_ = RunUnprivileged((dir), (__VA_ARGS__));                                    \
    if (!u_.ran) GTEST_SKIP() << "running as root and cannot become another user, so "    \
                                 "permission bits cannot be made to count";                \
    EXPECT_EQ(u_.failure, "");                                                             \
  } while (0)
