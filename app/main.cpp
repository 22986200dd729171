// Program entry: the program's own options, the two forms, the message loop, exit code 0.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MainUnit.h"
#include "app/ProgramOptions.h"

int main(int argc, char** argv) {
  const ProgramOptions options = ParseProgramOptions(std::vector<std::string>(argv, argv + argc));
  switch (options.What) {
    case ProgramOptions::Action::Help:
      std::fputs(ProgramUsage().c_str(), stdout);
      return 0;
    case ProgramOptions::Action::Version:
      std::printf("wavebrook %s\n", WB_VERSION);
      return 0;
    case ProgramOptions::Action::Error:
      std::fprintf(stderr, "wavebrook: %s\nTry 'wavebrook --help'.\n", options.Error.c_str());
      return 1;
    case ProgramOptions::Action::Run:
      break;
  }
  std::string iniPath;
  if (!options.IniPath.empty()) {
    std::error_code ignored;
    // Absolute, so a later change of the working folder cannot move the settings.
    iniPath = std::filesystem::absolute(options.IniPath, ignored).lexically_normal().string();
    if (iniPath.empty()) iniPath = options.IniPath;
  }

  // Qt would abort here without a display; say what is missing and how to run it instead.
  if (const std::string missing = MissingDisplayMessage(std::vector<std::string>(argv, argv + argc), ::getenv);
      !missing.empty()) {
    std::fputs(missing.c_str(), stderr);
    return 1;
  }

  QApplication application(argc, argv);
  application.setApplicationName("Wavebrook");
  try {
    CreateForms(iniPath)->show();
    application.exec();
    DestroyForms();
  } catch (const std::exception& error) {
    // Qt has no exception class of its own; whatever escapes is shown, and the exit code
    // stays 0.
    QMessageBox::critical(nullptr, "Wavebrook", QString::fromLocal8Bit(error.what()));
    DestroyForms();
  }
  return 0;
}
