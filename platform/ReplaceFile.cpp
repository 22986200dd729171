#include "platform/ReplaceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

FileWriteResult Failure(const std::string& what, const std::string& path, int error) {
  return {false, what + " " + path + ": " + std::strerror(error)};
}

// The process id in a temporary file's name made for the file called name: a save's
// ".<name>.<pid>.<n>.tmp" or a first-use copy's "<name>.<pid>.tmp". 0 for any other name.
pid_t TempOwner(std::string_view entry, const std::string& name) {
  const std::string_view suffix = ".tmp";
  if (entry.size() <= suffix.size() || entry.substr(entry.size() - suffix.size()) != suffix) return 0;
  entry.remove_suffix(suffix.size());
  const bool save = !entry.empty() && entry[0] == '.';
  if (save) entry.remove_prefix(1);
  if (entry.size() <= name.size() + 1 || entry.substr(0, name.size()) != name || entry[name.size()] != '.') return 0;
  entry.remove_prefix(name.size() + 1);
  auto digits = [](std::string_view d) {
    if (d.empty() || d.size() > 9 || d[0] == '0') return false;
    for (char c : d)
      if (c < '0' || c > '9') return false;
    return true;
  };
  const std::size_t dot = entry.find('.');
  const std::string_view pid = entry.substr(0, dot);
  if (save ? (dot == std::string_view::npos || !digits(entry.substr(dot + 1))) : dot != std::string_view::npos)
    return 0;
  return digits(pid) ? static_cast<pid_t>(std::strtol(std::string(pid).c_str(), nullptr, 10)) : 0;
}

struct Place {
  std::string Dir;   // with its trailing '/', or "" for the working folder
  std::string Name;
};

Place PlaceOf(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  if (slash == std::string::npos) return {"", target};
  return {target.substr(0, slash + 1), target.substr(slash + 1)};
}

const char* FolderArg(const Place& p) { return p.Dir.empty() ? "." : p.Dir.c_str(); }

void RemoveStaleIn(const Place& place) {
  DIR* d = ::opendir(FolderArg(place));
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    const pid_t pid = TempOwner(e->d_name, place.Name);
    if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

std::string TempName(const Place& place) {
  static std::atomic<unsigned> serial{0};
  return place.Dir + "." + place.Name + "." + std::to_string(::getpid()) + "." + std::to_string(++serial) + ".tmp";
}

// O_EXCL: a name taken by anyone else is never opened.
int CreateNamed(const Place& place, mode_t mode, std::string* temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = TempName(place);
    const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives an unnamed file the name `name`; errno on failure. Linking the descriptor's
// /proc entry needs no privilege, unlike AT_EMPTY_PATH.
int LinkUnnamed(int fd, const std::string& name) {
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int WriteAll(int fd, std::string_view data) {
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += std::size_t(n);
  }
  return 0;
}

enum class Existing { Replace, Refuse };

FileWriteResult Write(const std::string& path, std::string_view contents, const ReplaceOptions& options,
                      Existing existing) {
  const std::string target = FinalTarget(path);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && existing == Existing::Refuse) return Failure("Cannot create", path, EEXIST);
  if (exists && !S_ISREG(old.st_mode))
    return Failure("Cannot replace", path, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
  if (exists && ::access(target.c_str(), W_OK) != 0) return Failure("Cannot write", path, errno);

  const Place place = PlaceOf(target);
  // First, so that a disk filled by leftovers has room for this save.
  RemoveStaleIn(place);
  // A new file gets what the umask allows (open applies it), a replaced one its old mode.
  const mode_t mode = exists ? 0600 : 0666;
  std::string temp;  // the temporary file's name, once it has one
  int fd = options.UnnamedTemp ? ::open(FolderArg(place), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1;
  const bool unnamed = fd >= 0;
  if (!unnamed) fd = CreateNamed(place, mode, &temp);
  if (fd < 0) return Failure("Cannot create a file in", place.Dir.empty() ? "." : place.Dir, errno);

  int error = 0;
  if (exists) {
    // Keep the owner where we may (root saving a user's file). Where we may not, the file
    // becomes ours, as after any rewrite; that is no reason to fail. Before the mode:
    // a change of owner clears set-id bits.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) (void)!::fchown(fd, old.st_uid, old.st_gid);
    if (::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
  }
  if (error == 0) error = WriteAll(fd, contents);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  bool linked = false;  // a new file is in place already
  if (error == 0 && unnamed) {
    if (existing == Existing::Refuse) {
      error = LinkUnnamed(fd, target);
      linked = error == 0;
    } else {
      for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TempName(place);
        error = LinkUnnamed(fd, temp);
        if (error != EEXIST) break;
      }
      if (error != 0) temp.clear();
    }
    if (error != 0 && error != EEXIST) {
      // No /proc, or a file system that will not link it: the named way still works.
      ::close(fd);
      return Write(path, contents, ReplaceOptions{false}, existing);
    }
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && !linked) {
    // link() where nothing may be replaced: a file that appeared meanwhile stays.
    if (existing == Existing::Refuse) {
      if (::link(temp.c_str(), target.c_str()) != 0) error = errno;
      ::unlink(temp.c_str());
      temp.clear();
    } else if (::rename(temp.c_str(), target.c_str()) != 0) {
      error = errno;
    } else {
      temp.clear();
    }
  }
  if (error != 0) {
    if (!temp.empty()) ::unlink(temp.c_str());
    return Failure(existing == Existing::Refuse && error == EEXIST ? "Cannot create" : "Cannot write", path, error);
  }
  // Flushing the folder makes the rename itself durable; a failure here still leaves a
  // whole file, old or new, so it is not reported.
  const int dfd = ::open(FolderArg(place), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {true, ""};
}

}  // namespace

std::string FinalTarget(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t n = ::readlink(path.c_str(), &target[0], target.size());
    if (n <= 0) return path;
    target.resize(static_cast<std::size_t>(n));
    if (target[0] != '/') {
      const std::size_t slash = path.rfind('/');
      if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
    }
    path = target;
  }
  return path;
}

void RemoveStaleTemps(const std::string& path) { RemoveStaleIn(PlaceOf(FinalTarget(path))); }

FileWriteResult ReplaceFile(const std::string& path, std::string_view contents, const ReplaceOptions& options) {
  return Write(path, contents, options, Existing::Replace);
}

FileWriteResult CreateNewFile(const std::string& path, std::string_view contents, const ReplaceOptions& options) {
  return Write(path, contents, options, Existing::Refuse);
}
