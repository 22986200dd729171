#include "app/ProgramOptions.h"


namespace {

// The options QGuiApplication and QApplication take, and whether each takes a value.
struct QtOption {
  const char* Name;
  bool TakesValue;
};
constexpr QtOption QtOptions[] = {
    {"platform", true},    {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},    {"qwindowtitle", true}, {"geometry", true},
    {"title", true},       {"display", true},            {"name", true},         {"style", true},
    {"stylesheet", true},  {"session", true},            {"qmljsdebugger", true}, {"reverse", false},
    {"widgetcount", false}, {"nograb", false},           {"dograb", false},      {"sync", false},
    {"visual", true},      {"ncols", true},              {"cmap", false},        {"im", true},
    {"nocompositing", false},
};

const QtOption* FindQtOption(const std::string& arg) {
  // Qt accepts its options with one dash or two, and "-opt=value".
  std::string name = arg.substr(arg.compare(0, 2, "--") == 0 ? 2 : 1);
  name = name.substr(0, name.find('='));
  for (const QtOption& option : QtOptions)
    if (name == option.Name) return &option;
  return nullptr;
}

}  // namespace

ProgramOptions ParseProgramOptions(const std::vector<std::string>& args) {
  ProgramOptions result;
  auto fail = [&result](std::string message) {
    result.What = ProgramOptions::Action::Error;
    result.Error = std::move(message);
    return result;
  };
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      result.What = ProgramOptions::Action::Help;
    } else if (arg == "--version") {
      if (result.What != ProgramOptions::Action::Help) result.What = ProgramOptions::Action::Version;
    } else if (arg == "--ini") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return fail("option '--ini' needs a file name");
      result.IniPath = args[++i];
    } else if (arg.compare(0, 6, "--ini=") == 0) {
      if (arg.size() == 6) return fail("option '--ini' needs a file name");
      result.IniPath = arg.substr(6);
    } else if (arg.size() > 1 && arg[0] == '-') {
      const QtOption* qt = FindQtOption(arg);
      if (!qt) return fail("unknown option '" + arg + "'");
      if (qt->TakesValue && arg.find('=') == std::string::npos) {
        if (i + 1 >= args.size()) return fail("option '" + arg + "' needs a value");
        ++i;
      }
    } else {
      return fail("unexpected argument '" + arg + "'");
    }
  }
  return result;
}

std::string ProgramUsage() {
  return "Usage: wavebrook [OPTION]...\n"
         "The front end of the Wavebrook logic analyzer and SPI communicator.\n"
         "\n"
         "  --ini PATH   keep the settings in this file (for example one per device)\n"
         "  --help       show this text and exit\n"
         "  --version    show the version and exit\n"
         "\n"
         "Qt's own options, such as -platform NAME or -style NAME, are accepted too.\n"
         "Without --ini, the settings are kept in wavebrook.INI beside a portable copy,\n"
         "else in $XDG_CONFIG_HOME/wavebrook/ (by default ~/.config/wavebrook/).\n";
}
