// The program's own options: parsed before any window system is touched.
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ProgramOptions.h"

namespace {

using Action = ProgramOptions::Action;

struct Case {
  std::vector<std::string> Args;
  Action What;
  std::string IniPath;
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
  int Code = -1;
  std::string Out;
  std::string Err;
};

std::string ReadWhole(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::array<char, 4096> buffer{};
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), f)) text.append(buffer.data(), n);
    std::fclose(f);
  }
  return text;
}

// Runs the real program with no display of any kind, as from a text console.
ProgramRun RunWithoutDisplay(const std::string& arg) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  char outPath[] = "/tmp/wb_options_out_XXXXXX";
  char errPath[] = "/tmp/wb_options_err_XXXXXX";
  const int out = mkstemp(outPath), err = mkstemp(errPath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  std::string program = WB_PROGRAM_PATH, argument = arg;
  char* argv[] = {program.data(), argument.data(), nullptr};
  ProgramRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(out);
  close(err);
  run.Out = ReadWhole(outPath);
  run.Err = ReadWhole(errPath);
  unlink(outPath);
  unlink(errPath);
  return run;
}

TEST(ProgramOptions, TheProgramAnswersWithoutADisplay) {
  const ProgramRun version = RunWithoutDisplay("--version");
  EXPECT_EQ(version.Code, 0) << version.Err;
  EXPECT_EQ(version.Out, std::string("wavebrook ") + WB_VERSION + "\n");

  const ProgramRun help = RunWithoutDisplay("--help");
  EXPECT_EQ(help.Code, 0) << help.Err;
  EXPECT_NE(help.Out.find("--ini PATH"), std::string::npos) << help.Out;

  const ProgramRun bad = RunWithoutDisplay("--no-such-option");
  EXPECT_EQ(bad.Code, 1);
  EXPECT_NE(bad.Err.find("wavebrook: unknown option '--no-such-option'"), std::string::npos) << bad.Err;
  EXPECT_TRUE(bad.Out.empty()) << bad.Out;
}

}  // namespace
