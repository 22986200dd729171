// The program's own options: parsed before any window system is touched.
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ProgramOptions.h"

namespace {

using Action = ProgramOptions::Action;

// Checks the command line and display handling at two levels: by calling the parser and the
// display check directly, and by running the built program as a child process. Tables of cases
// drive the direct calls, with a small lookup standing in for the environment. RunProgram starts
// the child with the inherited display variables removed, collects its output through temporary
// files and turns its end into one number. FreeDisplay and FakeXServer provide a display that
// cannot be reached and ones that can, so the results do not depend on the desktop the tests run
// on.
struct Case {
  std::vector<std::string> Args;
  Action What;
  std::string IniPath;
  // A part of the expected message; when empty, the error text is not looked at.
  std::string ErrorPart;
};

TEST(ProgramOptions, TableOfCommandLines) {
  const Case cases[] = {
      {{}, Action::Run, "", ""},
      {{"--help"}, Action::Help, "", ""},
      {{"-h"}, Action::Help, "", ""},
      {{"--version"}, Action::Version, "", ""},
      {{"--version", "--help"}, Action::Help, "", ""},
      {{"--ini", "dev1.INI"}, Action::Run, "dev1.INI", ""},
      {{"--ini=/tmp/a b.INI"}, Action::Run, "/tmp/a b.INI", ""},
      {{"--ini"}, Action::Error, "", "'--ini' needs a file name"},
      {{"--ini="}, Action::Error, "", "'--ini' needs a file name"},
      {{"--ini", ""}, Action::Error, "", "'--ini' needs a file name"},
      // Qt's own options pass, with their values, in either spelling.
      {{"-platform", "offscreen", "--ini", "x.INI"}, Action::Run, "x.INI", ""},
      {{"--style=fusion"}, Action::Run, "", ""},
      {{"-reverse", "-style", "fusion"}, Action::Run, "", ""},
      {{"-platform"}, Action::Error, "", "'-platform' needs a value"},
      {{"--bogus"}, Action::Error, "", "unknown option '--bogus'"},
      {{"-x"}, Action::Error, "", "unknown option '-x'"},
      {{"capture.vcd"}, Action::Error, "", "unexpected argument 'capture.vcd'"},
  };
  for (const Case& c : cases) {
    // The parser expects the program's name as the first word, as in argv, so each case's words go
    // behind it.
    std::vector<std::string> args{"wavebrook"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const ProgramOptions got = ParseProgramOptions(args);
    SCOPED_TRACE(args.size() > 1 ? args[1] : "(none)");
    EXPECT_EQ(int(got.What), int(c.What));
    EXPECT_EQ(got.IniPath, c.IniPath);
    if (!c.ErrorPart.empty()) {
      EXPECT_NE(got.Error.find(c.ErrorPart), std::string::npos) << got.Error;
    }
  }
}

struct ProgramRun {
  // 0 to 255 is the program's own exit code, 128 plus the number an end by signal, and -1 stays
  // when the program could not be started.
  int Code = -1;
  std::string Out;
  std::string Err;
};

// A file that cannot be opened gives the same empty text as an empty one.
std::string ReadWhole(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::array<char, 4096> buffer{};
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), f)) text.append(buffer.data(), n);
    std::fclose(f);
  }
  return text;
}

// Runs the real program with no display of any kind, as from a text console, but for
// the variables given. A program still running after stillRunningAfterMs (when not 0) is
// ended and reported with Code -2.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& setEnv = {},
                      int stillRunningAfterMs = 0) {
  // The caller's variables go in first and skip the filter below, so a DISPLAY given on purpose
  // reaches the child while an inherited one does not.
  std::vector<std::string> env = setEnv;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // rfind with position 0 tests for a prefix; the equals sign in it keeps variables with longer
    // names in the environment.
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  // These pointers lead into the strings of env, so env must not change from here until the child
  // has been started.
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // mkstemp writes the final name over the X's, so these have to be writable arrays; the same
  // names are used for reading and unlinking at the end.
  char outPath[] = "/tmp/wb_options_out_XXXXXX";
  char errPath[] = "/tmp/wb_options_err_XXXXXX";
  const int out = mkstemp(outPath), err = mkstemp(errPath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child writes into files and not pipes, so it cannot block on a full pipe while this
  // process is waiting for it to end.
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  std::vector<std::string> words{WB_PROGRAM_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ProgramRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    bool ended = false;
    // With 0 the loop is skipped and the blocking wait further down is used. With 2000 there are
    // up to 100 looks, 20 ms apart, and a program that ends early stops the waiting.
    for (int waited = 0; stillRunningAfterMs && waited < stillRunningAfterMs && !ended; waited += 20) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) usleep(20 * 1000);
    }
    if (stillRunningAfterMs && !ended) {
      kill(pid, SIGKILL);
      // Collects the killed child so that no zombie stays behind; its status is not used.
      waitpid(pid, &status, 0);
      run.Code = -2;
    } else {
      if (!ended) waitpid(pid, &status, 0);
      // A child that aborts, for example, gives 128 + 6 = 134, which cannot be mistaken for the
      // exit code 1 the tests expect.
      run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  close(out);
  close(err);
  // Read after the child has been waited for, when all it wrote is in the files.
  run.Out = ReadWhole(outPath);
  run.Err = ReadWhole(errPath);
  unlink(outPath);
  unlink(errPath);
  return run;
}

TEST(ProgramOptions, TheProgramAnswersWithoutADisplay) {
  const ProgramRun version = RunProgram({"--version"});
  EXPECT_EQ(version.Code, 0) << version.Err;
  EXPECT_EQ(version.Out, std::string("wavebrook ") + WB_VERSION + "\n");

  const ProgramRun help = RunProgram({"--help"});
  EXPECT_EQ(help.Code, 0) << help.Err;
  EXPECT_NE(help.Out.find("--ini PATH"), std::string::npos) << help.Out;

  const ProgramRun bad = RunProgram({"--no-such-option"});
  EXPECT_EQ(bad.Code, 1);
  EXPECT_NE(bad.Err.find("wavebrook: unknown option '--no-such-option'"), std::string::npos) << bad.Err;
  // An error belongs on the error stream alone, so that standard output stays empty for a caller
  // that reads it.
  EXPECT_TRUE(bad.Out.empty()) << bad.Out;
}

// An X display number nobody listens on, local or over TCP.
std::string FreeDisplay() {
  // A non-empty answer from ReachXDisplay is the reason it failed, so the first number that gives
  // one is free. Nothing reserves the number afterwards.
  for (int n = 4242;; ++n)
    if (!ReachXDisplay(":" + std::to_string(n)).empty()) return ":" + std::to_string(n);
}

// A listening socket that stands for an X server; Port() is its TCP port, 0 for a local one.
class FakeXServer {
 public:
  // Display is set once the address is bound and cleared again if listening fails, so a non-empty
  // Display means that a client can connect.
  explicit FakeXServer(bool tcp) {
    if (tcp) {
      Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t size = sizeof address;
      if (bind(Fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
          getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        Display = "127.0.0.1:" + std::to_string(ntohs(address.sin_port) - 6000);
    } else {
      const std::string free = FreeDisplay();
      // Drops the colon: ":4242" gives /tmp/.X11-unix/X4242.
      const std::string name = "/tmp/.X11-unix/X" + free.substr(1);
      Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path + 1, name.data(), name.size());  // abstract: no file is made
      // In an abstract name each byte within the length counts, so the length has to end with the
      // name: 2 + 1 + 20 = 23 for X4242. The whole structure's size would bind a different name.
      if (bind(Fd, reinterpret_cast<sockaddr*>(&address), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0)
        Display = free + ".0";
    }
    // No connection is ever accepted here; the kernel completes them in the backlog, which is
    // enough for a client's connect to succeed.
    if (listen(Fd, 4) != 0) Display.clear();
  }
  ~FakeXServer() { close(Fd); }
  std::string Display;  // "" when it could not listen

 private:
  int Fd = -1;
};

struct DisplayCase {
  const char* Name;
  std::vector<std::string> Args;
  // The whole environment the check gets to see; other names read as not set.
  std::vector<std::pair<std::string, std::string>> Env;
  std::vector<std::string> Says;  // "" means no message at all
};

TEST(ProgramOptions, WhetherADisplayCanBeReached) {
  FakeXServer local(false), tcp(true);
  ASSERT_FALSE(local.Display.empty());
  ASSERT_FALSE(tcp.Display.empty());
  // Asked for after the local server is listening, so its number is passed over and the two
  // displays differ.
  const std::string free = FreeDisplay();
  const DisplayCase cases[] = {
      {"nothing set", {}, {}, {"wavebrook: no display found", "    xvfb-run -a wavebrook\n"}},
      {"the user's options are in the command", {"--ini", "a b.INI"}, {},
       {"no display found", "xvfb-run -a wavebrook --ini 'a b.INI'\n"}},
      {"DISPLAY unreachable", {}, {{"DISPLAY", free}}, {"the display " + free + " (DISPLAY) cannot be reached: "}},
      {"DISPLAY not a display name", {}, {{"DISPLAY", "nowhere"}}, {"it is not of the form [host]:number"}},
      {"-display unreachable", {"-display", free}, {{"DISPLAY", local.Display}}, {"(-display) cannot be reached"}},
      {"local display answers", {}, {{"DISPLAY", local.Display}}, {""}},
      {"display over TCP answers", {}, {{"DISPLAY", tcp.Display}}, {""}},
      {"-platform chosen", {"-platform", "offscreen"}, {}, {""}},
      {"--platform= chosen", {"--platform=offscreen"}, {{"DISPLAY", free}}, {""}},
      {"QT_QPA_PLATFORM chosen", {}, {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", free}}, {""}},
      {"Wayland named: Qt's choice", {}, {{"WAYLAND_DISPLAY", "wayland-0"}}, {""}},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> args{"wavebrook"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    // Behaves as getenv does: a null pointer for a variable that is not set. The returned text
    // belongs to the case and outlives the call.
    const std::string message = MissingDisplayMessage(args, [&c](const char* name) -> const char* {
      for (const auto& [key, value] : c.Env)
        if (key == name) return value.c_str();
      return nullptr;
    });
    // Each part has to occur somewhere in the message, while an empty part demands that the
    // message itself is empty.
    for (const std::string& part : c.Says) {
      if (part.empty())
        EXPECT_EQ(message, "");
      else
        EXPECT_NE(message.find(part), std::string::npos) << message;
    }
  }
}

// The real program: a clear word and exit code 1 where Qt would abort; -platform and
// QT_QPA_PLATFORM still choose.
TEST(ProgramOptions, TheProgramWithoutADisplay) {
  char folder[] = "/tmp/wb_display_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // A settings file in a fresh folder keeps these runs away from the user's own settings.
  const std::string ini = std::string(folder) + "/wavebrook.INI";
  const std::string free = FreeDisplay();

  const ProgramRun none = RunProgram({"--ini", ini});
  EXPECT_EQ(none.Code, 1) << none.Err;
  EXPECT_NE(none.Err.find("no display found"), std::string::npos) << none.Err;
  // This path has nothing that needs quoting, so it stands bare in the suggested command, unlike
  // 'a b.INI' in the table above.
  EXPECT_NE(none.Err.find("xvfb-run -a wavebrook --ini " + ini), std::string::npos) << none.Err;

  const ProgramRun unreachable = RunProgram({"--ini", ini}, {"DISPLAY=" + free});
  EXPECT_EQ(unreachable.Code, 1) << unreachable.Err;
  EXPECT_NE(unreachable.Err.find("the display " + free + " (DISPLAY) cannot be reached"), std::string::npos)
      << unreachable.Err;

  // These run until they are ended: the window is up, on Qt's offscreen platform.
  const ProgramRun byOption = RunProgram({"--ini", ini, "-platform", "offscreen"}, {"DISPLAY=" + free}, 2000);
  // -2 says that the program was still running after 2000 ms; an early exit or an abort would give
  // another number.
  EXPECT_EQ(byOption.Code, -2) << byOption.Err;
  const ProgramRun byVariable = RunProgram({"--ini", ini}, {"QT_QPA_PLATFORM=offscreen"}, 2000);
  EXPECT_EQ(byVariable.Code, -2) << byVariable.Err;

  // The result is ignored, as the file need not exist; it has to go first because rmdir removes an
  // empty folder only.
  std::remove(ini.c_str());
  rmdir(folder);
}

}  // namespace
