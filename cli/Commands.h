#pragma once
// The three commands of wavebrook-cli. Each returns the process's exit code and writes its
// results to standard output, its messages and progress to standard error.
#include <string>

#include "cli/CliOptions.h"

namespace cli {

// Where the program runs: its own path and the two variables the settings file's
// location depends on.
struct Environment {
  std::string ExePath;
  std::string XdgConfigHome;
  std::string Home;
  std::string InstallBinDir;  // an executable there is an installed copy
};

// The window's settings file as the command line finds it, creating nothing: wavebrook.INI
// beside a "wavebrook" program in the executable's folder unless that is an installed
// copy's, else the per-user file (which may not exist: then every setting has its
// first-start value).
std::string FindSettingsFile(const Environment& env);

// What a command returns when an interrupt ended it: main ends the process by the signal
// once everything is closed.
constexpr int ExitInterrupted = -1;

int RunPorts(const Options& options, const Environment& env);
int RunCapture(const Options& options, const Environment& env);
int RunSpi(const Options& options, const Environment& env);

// NAME-001.EXT for capture k of several.
std::string NumberedName(const std::string& path, int k);

}  // namespace cli
