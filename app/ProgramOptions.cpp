/*
 * Scans the argument list twice for two independent answers: ParseProgramOptions turns it into an
 * action, a settings path or an error, and MissingDisplayMessage picks the display it names, or
 * the environment's, and probes it. The probe goes from ReachXDisplay to ConnectLocal or
 * ConnectTcp and ends in ConnectWithin, whose connection is closed again at once. These helpers
 * return "" for success and otherwise a reason, which ends up in the message. Both scans start at
 * index 1, since element 0 is the program's name, and nothing is kept between calls.
 */
#include "app/ProgramOptions.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>


namespace {

// The options QGuiApplication and QApplication take, and whether each takes a value.
struct QtOption {
  const char* Name;
  bool TakesValue;
};
// TakesValue decides whether the parser skips the next argument: were it false for "style", the
// word after -style would be refused as a stray argument.
constexpr QtOption QtOptions[] = {
    {"platform", true},    {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},    {"qwindowtitle", true}, {"geometry", true},
    {"title", true},       {"display", true},            {"name", true},         {"style", true},
    {"stylesheet", true},  {"session", true},            {"qmljsdebugger", true}, {"reverse", false},
    {"widgetcount", false}, {"nograb", false},           {"dograb", false},      {"sync", false},
    {"visual", true},      {"ncols", true},              {"cmap", false},        {"im", true},
    {"nocompositing", false},
};

// The caller has made sure that arg starts with a dash. Both "-style=fusion" and "--style" are
// looked up as "style".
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
      // Help wins in either order: it overwrites Version above, and Version gives way to it here.
      // A bad argument later still turns both into an error.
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
      // A value in an argument of its own is stepped over here, unread: after "-platform
      // offscreen" the loop goes on behind "offscreen", while "-platform=offscreen" has nothing to
      // skip.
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

namespace {

// A non-blocking connect given at most two seconds: a display across a network may be slow,
// never endless.
std::string ConnectWithin(int fd, const sockaddr* address, socklen_t length) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (::connect(fd, address, length) == 0) return "";
  if (errno != EINPROGRESS) return std::strerror(errno);
  pollfd ready{fd, POLLOUT, 0};
  if (::poll(&ready, 1, 2000) != 1) return "no answer within 2 s";
  // Poll reports a refused connection as ready too, so the outcome has to be read from SO_ERROR.
  int error = 0;
  socklen_t size = sizeof error;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
  return error ? std::strerror(error) : "";
}

std::string ConnectLocal(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;  // an abstract name begins with a zero byte
  // The >= keeps one zero byte behind the name: with a sun_path of 108 bytes a file path may have
  // 107 characters, an abstract name 106.
  if (path.size() + offset >= sizeof address.sun_path) return "the socket's name is too long";
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::strerror(errno);
  // The length must be exact, since every byte counted belongs to an abstract name; passing the
  // size of the full structure would add its trailing zeros and name another socket.
  const std::string why = ConnectWithin(fd, reinterpret_cast<const sockaddr*>(&address),
                                        socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size()));
  ::close(fd);
  return why;
}

std::string ConnectTcp(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int error = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found))
    return ::gai_strerror(error);
  std::string why = "no address";
  // Addresses are tried in turn until one answers, each with its own two seconds; if none does,
  // the last attempt's reason is returned.
  for (addrinfo* a = found; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    why = ConnectWithin(fd, a->ai_addr, a->ai_addrlen);
    ::close(fd);
    if (why.empty()) break;
  }
  ::freeaddrinfo(found);
  return why;
}

// Makes an argument one shell word. Inside single quotes only the quote itself needs care, so it's
// becomes 'it'\''s'; an empty argument becomes '', or it would vanish from the command.
std::string Quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_=./:@,+") ==
                          std::string::npos)
    return arg;
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string ReachXDisplay(const std::string& display) {
  // The last colon divides, so a host that has colons itself stays whole: "::1:0" gives "::1" and
  // "0".
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return "it is not of the form [host]:number";
  const std::string host = display.substr(0, colon);
  const std::string rest = display.substr(colon + 1);
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  // At most five digits keep std::stoi from overflowing. A screen is allowed and ignored:
  // "localhost:10.0" is display 10, on TCP port 6010.
  if (digits == 0 || digits > 5 || (digits < rest.size() && rest[digits] != '.'))
    return "it is not of the form [host]:number";
  const int number = std::stoi(rest.substr(0, digits));
  if (host.empty() || host == "unix") {
    // The X server listens on an abstract socket and on the file; either will do.
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    if (ConnectLocal(path, true).empty()) return "";
    return ConnectLocal(path, false);
  }
  return ConnectTcp(host, 6000 + number);
}

std::string MissingDisplayMessage(const std::vector<std::string>& args,
                                  const std::function<const char*(const char*)>& getEnv) {
  auto set = [&getEnv](const char* name) {
    const char* value = getEnv(name);
    return value && *value;
  };
  if (set("QT_QPA_PLATFORM") || set("WAYLAND_DISPLAY")) return "";
  std::string display = set("DISPLAY") ? getEnv("DISPLAY") : "";
  std::string named = "DISPLAY";
  for (std::size_t i = 1; i < args.size(); ++i) {
    // The test for an empty argument matters: substr(1) on an empty string throws.
    std::string name = args[i].compare(0, 2, "--") == 0 ? args[i].substr(2) : args[i].substr(args[i].empty() ? 0 : 1);
    const std::size_t equals = name.find('=');
    std::string value;
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.erase(equals);
    } else if (i + 1 < args.size()) {
      value = args[i + 1];
    }
    if (args[i].empty() || args[i][0] != '-') continue;
    if (name == "platform") return "";
    if (name == "display") {
      display = value;
      named = "-display";
    }
  }

  std::string what;
  if (display.empty()) {
    what = "no display found: neither DISPLAY nor WAYLAND_DISPLAY is set";
  } else {
    const std::string why = ReachXDisplay(display);
    if (why.empty()) return "";
    what = "the display " + display + " (" + named + ") cannot be reached: " + why;
  }
  std::string command = "xvfb-run -a wavebrook";
  // The user's arguments are repeated, quoted, so the suggested command can be pasted into a shell
  // and starts the program the same way.
  for (std::size_t i = 1; i < args.size(); ++i) command += " " + Quoted(args[i]);
  return "wavebrook: " + what + ".\n"
         "Its window needs a display. Without one, run it on a virtual display (Debian package xvfb):\n"
         "\n"
         "    " + command + "\n";
}
