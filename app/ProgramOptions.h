#pragma once
// The program's own command line, read before the application object exists, so that
// --help and --version work without a display.
#include <functional>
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

// Qt ends in an abort when the window system it picks cannot be reached, so that is looked
// at first. Returns the whole message for standard error (what was missing and how to run
// the program on a virtual display), or "" when a display answers, when Wayland is named
// (Qt's own choice then), or when the platform was chosen outright (-platform,
// QT_QPA_PLATFORM). getEnv stands in for getenv in the tests.
std::string MissingDisplayMessage(const std::vector<std::string>& args,
                                  const std::function<const char*(const char*)>& getEnv);

// Connects to the X display named as in DISPLAY ("[host]:number[.screen]"); "" when it
// answers, else why not.
std::string ReachXDisplay(const std::string& display);
