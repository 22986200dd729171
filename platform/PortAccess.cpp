/*
 * Explains why a serial port could not be opened, in words for the user. For a permission error
 * the facts about the device and the user are gathered first, then judged by the kernel's rules,
 * then put into a sentence; keeping the judgement apart from the system calls lets it work on any
 * set of facts. For a busy port the process folder is searched for programs that have the device
 * open. OpenFailureAdvice picks between the two by the error number, and AccessNote gives the same
 * judgement in short form.
 */
#include "platform/PortAccess.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

bool Has(const std::vector<gid_t>& groups, gid_t gid) {
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// Read and write: what opening a port needs.
bool Grants(mode_t mode, mode_t read, mode_t write) { return (mode & read) && (mode & write); }

std::string GroupText(const AccessFacts& f) {
  return f.GroupName.empty() ? "number " + std::to_string(f.Group) : f.GroupName;
}

std::string UserText(const AccessFacts& f) {
  return f.UserName.empty() ? "number " + std::to_string(f.Uid) : f.UserName;
}

// Laid out as ls shows it: a character device with mode 0660 gives "crw-rw----". 0400 is the
// owner's read bit, and each shift to the right moves on to the next letter.
std::string ModeText(mode_t mode) {
  std::string text = S_ISCHR(mode) ? "c" : S_ISDIR(mode) ? "d" : "-";
  const char* letters = "rwxrwxrwx";
  for (int bit = 0; bit < 9; ++bit) text += (mode & (0400 >> bit)) ? letters[bit] : '-';
  return text;
}

// An unresolvable path is returned as it came, so the caller has something to compare with in any
// case.
std::string Canonical(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  std::string result = resolved ? resolved : path;
  std::free(resolved);
  return result;
}

}  // namespace

AccessFacts GatherAccessFacts(const std::string& path) {
  AccessFacts f;
  struct stat st {};
  // stat follows links, so a link to a device is judged by the device. When it fails, Exists stays
  // as AccessFacts sets it, and the facts about the user are still gathered.
  if (::stat(path.c_str(), &st) == 0) {
    f.Exists = true;
    f.Owner = st.st_uid;
    f.Group = st.st_gid;
    f.Mode = st.st_mode;
    if (const passwd* pw = ::getpwuid(st.st_uid)) f.OwnerName = pw->pw_name;
    if (const group* gr = ::getgrgid(st.st_gid)) f.GroupName = gr->gr_name;
  }
  f.Uid = ::geteuid();
  // getgroups need not include the effective group, so it is added by hand.
  f.LoginGroups.push_back(::getegid());
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    if (got > 0) f.LoginGroups.insert(f.LoginGroups.end(), groups.begin(), groups.begin() + got);
  }
  // FileGroups holds what the group database says now, LoginGroups what this process was given. A
  // user added to a group after logging in has it only in the first, and JudgeAccess tells the two
  // cases apart by that.
  if (const passwd* pw = ::getpwuid(f.Uid)) {
    f.UserName = pw->pw_name;
    int n = 64;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    // With too small a buffer getgrouplist returns -1 and puts the needed count into n, so the
    // second call has room. If that fails too, the list is left empty.
    if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &n) < 0) {
      groups.resize(static_cast<size_t>(n));
      if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &n) < 0) n = 0;
    }
    groups.resize(static_cast<size_t>(std::max(n, 0)));
    f.FileGroups = groups;
  }
  return f;
}

Access JudgeAccess(const AccessFacts& f) {
  if (!f.Exists) return Access::Missing;
  // Root passes whatever the mode bits say.
  if (f.Uid == 0) return Access::Allowed;
  // The kernel takes the first class that matches: owner, then group, then others.
  if (f.Owner == f.Uid) return Grants(f.Mode, S_IRUSR, S_IWUSR) ? Access::Allowed : Access::Denied;
  const bool groupMay = Grants(f.Mode, S_IRGRP, S_IWGRP);
  // A member of the group is refused when the group bits refuse, even if the bits for others would
  // allow it, so this test must come before the one for others.
  if (Has(f.LoginGroups, f.Group)) return groupMay ? Access::Allowed : Access::Denied;
  if (Grants(f.Mode, S_IROTH, S_IWOTH)) return Access::Allowed;
  // From here on the group is the only way in; if its bits do not grant both read and write,
  // joining it would not help. With mode 0660 the answer is NeedsNewLogin when the group file
  // lists the user, else NeedsGroup.
  if (!groupMay) return Access::Denied;
  return Has(f.FileGroups, f.Group) ? Access::NeedsNewLogin : Access::NeedsGroup;
}

std::string PermissionAdvice(const std::string& path, const AccessFacts& f) {
  const std::string group = GroupText(f), user = UserText(f);
  switch (JudgeAccess(f)) {
    case Access::Missing:
      return path + " is not there.";
    case Access::NeedsGroup:
      return path + " belongs to group " + group + ", and user " + user +
             " is not in it. To get access, run: sudo usermod -aG " + group + " " + user +
             " and then log out and in again.";
    case Access::NeedsNewLogin:
      return path + " belongs to group " + group + ". User " + user +
             " is in that group in the group file, but not yet in this login: log out and in again "
             "(or start the program from a shell after: newgrp " + group + ").";
    case Access::Denied:
      return path + " (owner " + (f.OwnerName.empty() ? std::to_string(f.Owner) : f.OwnerName) + ", group " +
             group + ", " + ModeText(f.Mode) + ") may not be read and written by user " + user +
             ", nor by its group. Ask the administrator to give the device to a group you can join, "
             "such as dialout.";
    case Access::Allowed:
      // The mode bits allow the open, yet this advice is asked for after a failure, so the text
      // below points to causes the bits do not show.
      break;
  }
  return "The permissions of " + path + " let user " + user +
         " open it; something else refused (an access control list or a security module).";
}

std::string AccessNote(const AccessFacts& f) {
  switch (JudgeAccess(f)) {
    case Access::Allowed:
      return "You may open it.";
    case Access::Missing:
      return "";
    case Access::NeedsGroup:
      return "You may not open it: it belongs to group " + GroupText(f) + ", which you are not in.";
    case Access::NeedsNewLogin:
      return "You may not open it until you log in again (group " + GroupText(f) + ").";
    case Access::Denied:
      return "You may not open it.";
  }
  // Reached only with a value that is none of the cases above.
  return "";
}

std::vector<PortHolder> FindPortHolders(const std::string& path, const std::string& procRoot) {
  std::vector<PortHolder> holders;
  // The links under /proc/<pid>/fd name the device itself, so a path that is a link must be
  // resolved before it can match.
  const std::string target = Canonical(path);
  DIR* proc = ::opendir(procRoot.c_str());
  if (!proc) return holders;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Keeps the folders whose whole name is a process number, without this program's own.
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    const std::string fdFolder = procRoot + "/" + entry->d_name + "/fd";
    DIR* fds = ::opendir(fdFolder.c_str());
    // The fd folder of another user's process can usually not be opened. Such a process is passed
    // over, so an empty result does not prove that nobody holds the port.
    if (!fds) continue;
    bool holds = false;
    while (const dirent* fd = ::readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      char link[PATH_MAX];
      const ssize_t n = ::readlink((fdFolder + "/" + fd->d_name).c_str(), link, sizeof link - 1);
      // readlink writes no terminating zero, so the text is built from the length it returns.
      if (n > 0 && std::string(link, static_cast<size_t>(n)) == target) {
        holds = true;
        // One match is enough; a process that has the port open twice is listed once.
        break;
      }
    }
    ::closedir(fds);
    if (!holds) continue;
    PortHolder holder;
    holder.Pid = static_cast<pid_t>(pid);
    std::ifstream comm(procRoot + "/" + entry->d_name + "/comm");
    // If the process has ended meanwhile, the name stays empty and BusyAdvice gives the number
    // alone.
    std::getline(comm, holder.Command);
    holders.push_back(holder);
  }
  ::closedir(proc);
  // readdir promises no order; sorting gives the message a steady one.
  std::sort(holders.begin(), holders.end(), [](const PortHolder& a, const PortHolder& b) { return a.Pid < b.Pid; });
  return holders;
}

std::string BusyAdvice(const std::vector<PortHolder>& holders) {
  std::string text = "The port is in use by another program";
  // Still says that the port is in use, as holders may exist that could not be seen.
  if (holders.empty()) return text + "; close it and try again.";
  text += ": ";
  for (size_t i = 0; i < holders.size(); ++i) {
    if (i) text += ", ";
    text += "process " + std::to_string(holders[i].Pid);
    if (!holders[i].Command.empty()) text += " (" + holders[i].Command + ")";
  }
  return text + ". Close it and try again.";
}

std::string OpenFailureAdvice(const std::string& path, int err) {
  if (err == EACCES || err == EPERM) return PermissionAdvice(path, GatherAccessFacts(path));
  // EWOULDBLOCK is what a non-blocking lock attempt reports when another process has the lock, so
  // it is treated like a busy device.
  if (err == EBUSY || err == EWOULDBLOCK) return BusyAdvice(FindPortHolders(path));
  // Empty means that there is no advice for this error.
  return "";
}
