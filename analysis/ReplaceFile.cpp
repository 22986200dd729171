// Replacing a file through a temporary file beside it, so that a crash, a full disk or a
// failed write never leaves half a file, and an existing file stays as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "analysis/CaptureFiles.h"

namespace analysis {

namespace {

FileResult Failure(const std::string& what, const std::string& path, int error) {
  return {false, what + " " + path + ": " + std::strerror(error)};
}

}  // namespace

FileResult ReplaceFile(const std::string& path, const std::string& contents) {
  // A symbolic link keeps pointing at the file: write beside its target.
  std::string target = path;
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0 && S_ISLNK(old.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) target = resolved;
  }
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode))
    return Failure("Cannot replace", path, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
  if (exists && ::access(target.c_str(), W_OK) != 0) return Failure("Cannot write", path, errno);

  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // A new file gets what the umask allows (open applies it), a replaced one its old
  // permissions. O_EXCL: a name taken by anyone else is never opened.
  static std::atomic<unsigned> serial{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = (slash == std::string::npos ? "" : dir) + "." + name + "." + std::to_string(::getpid()) +
           "." + std::to_string(serial++) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Failure("Cannot create a file in", dir, errno);
  int error = exists && ::fchmod(fd, old.st_mode & 07777) != 0 ? errno : 0;
  for (std::size_t done = 0; error == 0 && done < contents.size();) {
    ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    else done += std::size_t(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return Failure("Cannot write", path, error);
  }
  // Flushing the folder makes the rename itself durable; a failure here still leaves a
  // whole file, old or new, so it is not reported.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {true, ""};
}

}  // namespace analysis
