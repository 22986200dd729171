#pragma once
// The program's own command line, read before the application object exists, so that
// --help and --version work without a display.
#include <string>
#include <vector>

struct ProgramOptions {
  enum class Action { Run, Help, Version, Error };
  Action What = Action::Run;
  std::string IniPath;  // empty: the usual place
  std::string Error;    // for Action::Error, the message without the program's name
};

// Qt's own options (-platform, -style, ...) are let through for the application object;
// anything else that looks like an option, or a stray argument, is an error.
ProgramOptions ParseProgramOptions(const std::vector<std::string>& args);

std::string ProgramUsage();
