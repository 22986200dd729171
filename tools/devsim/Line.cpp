#include "tools/devsim/Line.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace devsim {

namespace {
std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

bool MakeRaw(int fd, bool setSpeed) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  if (setSpeed) cfsetspeed(&t, B9600);
  return tcsetattr(fd, TCSANOW, &t) == 0;
}
}  // namespace

Line::~Line() { Close(); }

void Line::Close() {
  if (Descriptor >= 0) ::close(Descriptor);
  Descriptor = -1;
}

bool Line::OpenPty(std::string& error) {
  const int m = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (m < 0) return error = Reason("cannot create a pseudo-terminal"), false;
  char name[PATH_MAX];
  if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
    error = Reason("cannot set up the pseudo-terminal");
    ::close(m);
    return false;
  }
  fcntl(m, F_SETFD, FD_CLOEXEC);
  // Settings made on the master apply to the slave side. Without raw mode the slave would
  // echo our frames back to us and turn CR into LF before the program set its own mode.
  if (!MakeRaw(m, true)) {
    error = Reason("cannot set the pseudo-terminal raw");
    ::close(m);
    return false;
  }
  // Open and close the slave once: from then on the master reports a hang-up exactly while
  // no program holds the port open, which is how we tell "closed" from "open".
  const int s = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (s >= 0) ::close(s);
  Descriptor = m;
  PortPath = name;
  Pty = true;
  return true;
}

void Line::WaitUntilRead(int timeoutMs) {
  if (!Pty) {
    tcdrain(Descriptor);
    return;
  }
  // The master cannot see how much the slave still holds; a second look at the slave can.
  // The program may have locked it (TIOCEXCL): then only a grace period is left.
  const int s = ::open(PortPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (s < 0) {
    usleep(200 * 1000);
    return;
  }
  // Bytes written to the master reach the slave's queue a moment later, so an empty queue
  // counts only after a short while and when it stays empty.
  int emptyLooks = 0;
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    usleep(10 * 1000);
    int queued = 0;
    if (ioctl(s, FIONREAD, &queued) != 0) break;
    emptyLooks = queued == 0 ? emptyLooks + 1 : 0;
    if (waited >= 50 && emptyLooks >= 3) break;
  }
  ::close(s);
}

bool Line::OpenTty(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return error = Reason("cannot open " + path), false;
  if (!isatty(fd)) {
    ::close(fd);
    error = path + " is not a terminal";
    return false;
  }
  if (!MakeRaw(fd, false)) {
    error = Reason("cannot set " + path + " raw");
    ::close(fd);
    return false;
  }
  Descriptor = fd;
  PortPath = path;
  Pty = false;
  return true;
}

bool Link::Create(const std::string& path, const std::string& target, std::string& error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    error = path + " exists and is not a symlink; not replacing it";
    return false;
  }
  // Made beside it and renamed over it, so a stale link from an earlier run is replaced
  // and the name never points nowhere.
  const std::string temp = path + ".devsim-" + std::to_string(getpid());
  ::unlink(temp.c_str());
  if (::symlink(target.c_str(), temp.c_str()) != 0) return error = Reason("cannot create " + temp), false;
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    error = Reason("cannot create " + path);
    ::unlink(temp.c_str());
    return false;
  }
  LinkPath = path;
  Target = target;
  return true;
}

void Link::Remove() {
  if (LinkPath.empty()) return;
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(LinkPath.c_str(), buf, sizeof buf - 1);
  if (n >= 0 && std::string(buf, n) == Target) ::unlink(LinkPath.c_str());
  LinkPath.clear();
}

}  // namespace devsim
