/*
 * Works out the paths of the settings file and the state file from the executable's place and the
 * user's environment. The overloads that take plain strings hold the rules, and the short ones
 * feed them the process's variables. LocateIniFile also acts on the disk: when the user's own
 * settings file does not exist yet, it makes the folders and copies the file beside the executable
 * there.
 */
#include "platform/IniLocation.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/ReplaceFile.h"

namespace {

// A bare name lies in ".", and "/x" lies in "/", where cutting at the slash would leave an empty
// string.
std::string Folder(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool MakeFolders(const std::string& path) {
  // Makes one prefix after another: "/a/b" gives "/a", then "/a/b". Starting at 1 skips the
  // leading slash, which would give an empty name.
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  // EEXIST is also what mkdir reports for a plain file of that name, so the end result is checked
  // to be a folder.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whole or not at all, so that a copy cut short never counts as the first use's file; a
// file that appeared meanwhile is not replaced.
void CopyFile(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return;
  }
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(in);
      return;
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(in);
  // The result is not looked at: if the copy fails, LocateIniFile still returns the same path, and
  // the settings start without the old values.
  CreateNewFile(to, data);
}

}  // namespace

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  std::size_t slash = path.rfind('/');
  std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  // A dot in a folder's name is no extension: "/opt/v1.2/wavebrook" gets ext appended.
  if (dot == std::string::npos || dot < nameStart) return path + ext;
  return path.substr(0, dot) + ext;
}

bool IsInstalledExecutable(const std::string& exePath, const std::string& installBinDir) {
  if (installBinDir.empty()) return false;
  char* exe = ::realpath(exePath.c_str(), nullptr);
  // Only when the executable itself cannot be resolved does its folder decide. Otherwise the
  // link's target counts, so a link elsewhere to an installed program is still an installed copy.
  char* exeFolder = exe ? nullptr : ::realpath(Folder(exePath).c_str(), nullptr);
  char* bin = ::realpath(installBinDir.c_str(), nullptr);
  const bool installed = bin && ((exe && Folder(exe) == bin) || (exeFolder && std::string(exeFolder) == bin));
  std::free(exe);
  std::free(exeFolder);
  std::free(bin);
  return installed;
}

std::string InstallBinDir() {
#ifdef WB_INSTALL_BINDIR
  return WB_INSTALL_BINDIR;
#else
  return {};
#endif
}

std::string LocateIniFile(const std::string& exePath, const std::string& xdgConfigHome,
                          const std::string& home, const std::string& installBinDir) {
  const std::string beside = ChangeFileExt(exePath, ".INI");
  // root may write to /usr/bin, but an installed program's settings belong to its user.
  if (!IsInstalledExecutable(exePath, installBinDir) && ::access(Folder(exePath).c_str(), W_OK | X_OK) == 0)
    return beside;

  const std::string file = UserIniFile(xdgConfigHome, home);
  if (file.empty()) return beside;  // nowhere else to go; saving will say no
  const std::string folder = Folder(file);
  struct stat st {};
  // Only a file that is certainly absent is set up; any other stat error leaves the disk alone.
  // errno has to be read before another call can change it.
  if (::stat(file.c_str(), &st) != 0 && errno == ENOENT && MakeFolders(folder))
    CopyFile(beside, file);
  return file;
}

std::string UserIniFile(const std::string& xdgConfigHome, const std::string& home) {
  std::string base = xdgConfigHome;
  // A relative path would depend on the folder the program was started from, so it gives way to
  // the home folder.
  if (base.empty() || base[0] != '/') base = home.empty() ? std::string() : home + "/.config";
  return base.empty() ? std::string() : base + "/wavebrook/wavebrook.INI";
}

std::string UserStateFile(const std::string& xdgStateHome, const std::string& home) {
  std::string base = xdgStateHome;
  if (base.empty() || base[0] != '/') base = home.empty() ? std::string() : home + "/.local/state";
  return base.empty() ? std::string() : base + "/wavebrook/state.INI";
}

std::string UserStateFile() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  // getenv may return null, from which no std::string can be made.
  return UserStateFile(xdg ? xdg : "", UserHome());
}

bool MakeFoldersFor(const std::string& file) { return MakeFolders(Folder(file)); }

std::string UserHome() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset and falls through to the user database.
  if (home && *home) return home;
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

std::string LocateIniFile(const std::string& exePath) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  return LocateIniFile(exePath, xdg ? xdg : "", UserHome(), InstallBinDir());
}
