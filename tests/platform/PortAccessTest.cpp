// What a user is told when a port is not theirs to open.
#include "platform/PortAccess.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/SerialPort.h"

namespace {

// Fixed numbers make the judging tests independent of the machine's accounts. Only the last test
// uses Dialout on a real device, and it looks the group's name up.
constexpr gid_t Dialout = 20, Users = 100, Tty = 5;
constexpr uid_t Alice = 1000;

// Facts about a character device as seen by alice, who is in Users both in this login and in the
// group file. Tests start from here and change single fields.
AccessFacts Device(uid_t owner, gid_t group, mode_t mode) {
  AccessFacts f;
  f.Exists = true;
  f.Owner = owner;
  f.Group = group;
  f.Mode = S_IFCHR | mode;
  f.OwnerName = owner == 0 ? "root" : "alice";
  f.GroupName = group == Dialout ? "dialout" : group == Tty ? "tty" : "";
  f.Uid = Alice;
  f.UserName = "alice";
  f.LoginGroups = {Users};
  f.FileGroups = {Users};
  return f;
}

// As in Unix, the first class that fits decides alone: owner, then group, then others. Allowed
// needs both reading and writing.
TEST(PortAccess, JudgesFromOwnerGroupModeAndBothGroupLists) {
  struct Case {
    const char* what;
    AccessFacts facts;
    Access expected;
  };
  AccessFacts inDialout = Device(0, Dialout, 0660);
  inDialout.LoginGroups.push_back(Dialout);
  inDialout.FileGroups.push_back(Dialout);
  // Added to the group file but not to the running login, which keeps the groups it started with;
  // hence NeedsNewLogin.
  AccessFacts onlyInFile = Device(0, Dialout, 0660);
  onlyInFile.FileGroups.push_back(Dialout);
  AccessFacts root = Device(0, Dialout, 0600);
  root.Uid = 0;
  // Exists is what separates this from root: a default AccessFacts describes no device, and that
  // is judged Missing.
  AccessFacts missing;
  // 0466 gives the owner reading only, and everyone else both. Alice owns it, so she is refused.
  AccessFacts ownerReadOnly = Device(Alice, Dialout, 0466);  // owner class wins, even when others may
  AccessFacts groupDeniedOthersMay = Device(0, Users, 0606);  // in the group: the group bits count
  // NeedsGroup is right only if joining would help. With 0660 it would; with 0600 or 0640 members
  // cannot write either, so the answer is Denied.
  const Case cases[] = {
      {"in the group now", inDialout, Access::Allowed},
      {"not in the group", Device(0, Dialout, 0660), Access::NeedsGroup},
      {"in the group file only", onlyInFile, Access::NeedsNewLogin},
      {"owner only, not the owner", Device(0, Dialout, 0600), Access::Denied},
      {"the owner", Device(Alice, Tty, 0620), Access::Allowed},
      {"others may", Device(0, Dialout, 0666), Access::Allowed},
      {"group may read only", Device(0, Dialout, 0640), Access::Denied},
      {"root", root, Access::Allowed},
      {"nothing there", missing, Access::Missing},
      {"owner bits first", ownerReadOnly, Access::Denied},
      {"group bits first", groupDeniedOthersMay, Access::Denied},
  };
  for (const Case& c : cases) EXPECT_EQ(int(JudgeAccess(c.facts)), int(c.expected)) << c.what;
}

TEST(PortAccess, AdviceNamesTheDeviceTheGroupAndWhatToDo) {
  const AccessFacts notIn = Device(0, Dialout, 0660);
  const std::string need = PermissionAdvice("/dev/ttyUSB0", notIn);
  for (const char* part : {"/dev/ttyUSB0", "group dialout", "alice", "is not in it",
                           "sudo usermod -aG dialout alice", "log out and in again"})
    EXPECT_NE(need.find(part), std::string::npos) << part << " missing in: " << need;

  AccessFacts fileOnly = notIn;
  fileOnly.FileGroups.push_back(Dialout);
  const std::string relog = PermissionAdvice("/dev/ttyUSB0", fileOnly);
  EXPECT_NE(relog.find("not yet in this login"), std::string::npos) << relog;
  // Someone already in the group file needs only a new login, so the command must not be offered
  // again.
  EXPECT_EQ(relog.find("usermod"), std::string::npos) << "already in the group file: " << relog;

  AccessFacts unnamed = notIn;
  unnamed.GroupName.clear();
  EXPECT_NE(PermissionAdvice("/dev/x", unnamed).find("usermod -aG number 20"), std::string::npos)
      << "a group without a name is given by its number";

  // Mode 0600 shuts the group out, so joining dialout would not help. The advice shows the mode as
  // ls does and points to the administrator.
  const std::string denied = PermissionAdvice("/dev/ttyS0", Device(0, Dialout, 0600));
  EXPECT_NE(denied.find("crw-------"), std::string::npos) << denied;
  EXPECT_NE(denied.find("administrator"), std::string::npos) << denied;

  EXPECT_EQ(AccessNote(notIn), "You may not open it: it belongs to group dialout, which you are not in.");
  EXPECT_EQ(AccessNote(Device(0, Dialout, 0666)), "You may open it.");
  EXPECT_EQ(AccessNote(fileOnly), "You may not open it until you log in again (group dialout).");
}

TEST(PortAccess, FindsTheProcessesHoldingTheDeviceInProc) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs at the same time apart.
  const fs::path root = fs::temp_directory_path() / ("wb_proc_" + std::to_string(::getpid()));
  fs::create_directories(root / "4321/fd");
  fs::create_directories(root / "77/fd");
  // The real /proc has entries that are not process numbers as well; they must be passed over.
  fs::create_directories(root / "self/fd");
  std::ofstream(root / "device") << "";
  // The temporary folder may itself be reached through a link, and descriptors in /proc show
  // resolved paths, so the resolved form is used throughout.
  const std::string device = fs::canonical(root / "device").string();
  fs::create_symlink(device, root / "4321/fd/5");
  fs::create_symlink("/dev/null", root / "77/fd/0");
  // The device is not the first descriptor of process 77, so the search has to go on past
  // /dev/null.
  fs::create_symlink(device, root / "77/fd/9");
  std::ofstream(root / "4321/comm") << "minicom\n";
  std::ofstream(root / "77/comm") << "screen\n";

  const auto holders = FindPortHolders(device, root.string());
  ASSERT_EQ(holders.size(), 2u);
  // Holders come in numeric order: 77 precedes 4321, though as text "4321" would sort first. The
  // line feed that ends comm is not part of Command.
  EXPECT_EQ(holders[0].Pid, 77);
  EXPECT_EQ(holders[0].Command, "screen");
  EXPECT_EQ(holders[1].Pid, 4321);
  EXPECT_EQ(BusyAdvice(holders),
            "The port is in use by another program: process 77 (screen), process 4321 (minicom). "
            "Close it and try again.");
  // With no holder found, the advice still says that the port is busy but names nobody.
  EXPECT_EQ(BusyAdvice({}), "The port is in use by another program; close it and try again.");
  fs::remove_all(root);
}

// The real thing: another process holds a pty, and ours is told who.
TEST(PortAccess, ABusyPortNamesTheRealHolder) {
  // O_NOCTTY keeps the terminal from becoming the controlling one of the test program.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  // The child reports through this pipe once its open has been tried, so the parent does not race
  // it for the port.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    auto port = MakePosixSerialPort();
    const bool opened = port->Open(slave).Ok();
    (void)!::write(ready[1], opened ? "y" : "n", 1);
    ::pause();
    _exit(0);
  }
  char answer = 0;
  // Blocks until the child has answered; from here on it holds the port and sleeps until it is
  // killed at the end.
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');

  auto port = MakePosixSerialPort();
  const SerialStatus status = port->Open(slave);
  EXPECT_FALSE(status.Ok());
  // Has to be asked while the holder is alive, as its process id is looked up from the descriptors
  // it has open.
  const std::string advice = OpenFailureAdvice(slave, status.Errno);
  EXPECT_NE(advice.find("in use by another program: process " + std::to_string(holder)), std::string::npos)
      << status.Reason << " / " << advice;
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(master);
}

// An unprivileged user opening a device of a group they are not in (CI runs as root,
// which opens anything, so the child gives root up).
TEST(PortAccess, AnUnprivilegedOpenIsToldWhichGroupToJoin) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  // Root as owner, Dialout as group and 0660 leave others nothing, which is the usual state of a
  // serial device.
  ASSERT_EQ(::chown(slave.c_str(), 0, Dialout), 0);
  ASSERT_EQ(::chmod(slave.c_str(), 0660), 0);
  const group* dialout = ::getgrgid(Dialout);
  // The group may have no entry on this machine; the fallback is the wording the advice uses for a
  // group without a name.
  const std::string groupName = dialout ? dialout->gr_name : "number 20";

  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(out[0]);
    const uid_t nobody = 65534;
    // The order is fixed: once the user id is given up, the process may no longer change its
    // groups. The extra groups are cleared too, or one inherited from root could still grant
    // access.
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) _exit(77);
    auto port = MakePosixSerialPort();
    const SerialStatus status = port->Open(slave);
    // Sent as the error number, a '|' and the advice; the parent splits it there.
    std::string text = status.Ok() ? "opened" : std::to_string(status.Errno) + "|" + OpenFailureAdvice(slave, status.Errno);
    (void)!::write(out[1], text.data(), text.size());
    _exit(0);
  }
  ::close(out[1]);
  std::string text;
  char buf[1024];
  // Reads until end of file, which comes only when every writing end is closed. That is why the
  // parent closed its own copy before this loop.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(master);
  // Exit code 77 means that the change of user failed, in which case the text says nothing about
  // access.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not become nobody";
  // If the open succeeded, the text is "opened" without a '|', so the whole of it is compared and
  // the check fails.
  EXPECT_EQ(text.substr(0, text.find('|')), std::to_string(EACCES)) << text;
  EXPECT_NE(text.find(slave + " belongs to group " + groupName), std::string::npos) << text;
  EXPECT_NE(text.find("sudo usermod -aG " + groupName + " nobody"), std::string::npos) << text;
}

}  // namespace
