#pragma once
// Why a port may not be opened, in words a user can act on: which group owns the
// device, whether the user is in it now or only in the group file, who holds a busy
// port. The judgement is a plain function of what stat, getgroups and getgrouplist
// return, so the tests can hand in any such facts.
#include <sys/types.h>

#include <string>
#include <vector>

struct AccessFacts {
  bool Exists = false;
  uid_t Owner = 0;
  gid_t Group = 0;
  mode_t Mode = 0;
  std::string OwnerName;  // "" when unknown; the number is shown then
  std::string GroupName;
  uid_t Uid = 0;                     // the effective user
  std::string UserName;
  std::vector<gid_t> LoginGroups;    // effective group and getgroups(): this login's
  std::vector<gid_t> FileGroups;     // getgrouplist(): the group file's, as at the next login
};

enum class Access {
  Allowed,        // the permissions let this user read and write it
  Missing,        // nothing there
  NeedsGroup,     // the device's group may; the user is not in it
  NeedsNewLogin,  // the user is in that group in the group file, not yet in this login
  Denied,         // neither the user, the group nor others may
};

AccessFacts GatherAccessFacts(const std::string& path);
Access JudgeAccess(const AccessFacts& facts);

// The detail of a failed open for lack of permission: the device, its group, the user's
// standing in it and what to do ("sudo usermod -aG dialout alice", then log in again).
std::string PermissionAdvice(const std::string& path, const AccessFacts& facts);

// One short sentence for a tool tip: whether this user may open the device.
std::string AccessNote(const AccessFacts& facts);

struct PortHolder {
  pid_t Pid = 0;
  std::string Command;  // as /proc/PID/comm gives it
};

// Other processes with the device open, as fuser finds them: every /proc/PID/fd link that
// leads to it. Processes this user may not look into are not seen.
std::vector<PortHolder> FindPortHolders(const std::string& path, const std::string& procRoot = "/proc");

// The detail of a failed open of a busy port: in use, and by whom where /proc tells.
std::string BusyAdvice(const std::vector<PortHolder>& holders);

// The detail for a failed open with errno err: the advice that fits it, or "" when
// neither permission nor a busy port explains it.
std::string OpenFailureAdvice(const std::string& path, int err);
