/*
 * Parses the arguments, runs one command and returns its exit code. Usage errors, --version and
 * --help are answered first, so they need neither port nor settings; errors go to standard error,
 * help to standard output. Interrupt handling and the Environment are set up just for the commands
 * after decode.
 */
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "cli/Decode.h"
#include "cli/DeviceLink.h"
#include "cli/Flash.h"
#include "platform/IniLocation.h"

namespace {

std::string ExePath(const char* argv0) {
  char path[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the returned length; on
  // failure argv[0] stands in.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return argv0;
  return std::string(path, std::size_t(n));
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  // A std::string must not be made from null, so an unset variable reads as an empty one.
  return value ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const cli::ParseResult parsed = cli::ParseCommandLine(args);
  if (!parsed.Ok) {
    const std::string help =
        parsed.Opts.Cmd == cli::Command::None ? "wavebrook-cli --help" : "wavebrook-cli " + args[0] + " --help";
    std::fprintf(stderr, "wavebrook-cli: %s\nTry '%s'.\n", parsed.Error.c_str(), help.c_str());
    return cli::ExitUsage;
  }
  const cli::Options& o = parsed.Opts;
  if (o.Version) {
    std::printf("wavebrook-cli %s\n", WB_VERSION);
    return cli::ExitDone;
  }
  if (o.Help || o.Cmd == cli::Command::None) {
    std::fputs(cli::Usage(o.Cmd).c_str(), stdout);
    return cli::ExitDone;
  }

  if (o.Cmd == cli::Command::Decode) return cli::RunDecode(o);  // no port, nothing to interrupt
  cli::CatchInterrupts();
  const cli::Environment env{ExePath(argv[0]), Env("XDG_CONFIG_HOME"), UserHome(), InstallBinDir()};
  int code = cli::ExitDone;
  switch (o.Cmd) {
    case cli::Command::Ports: code = cli::RunPorts(o, env); break;
    case cli::Command::Capture: code = cli::RunCapture(o, env); break;
    case cli::Command::Spi: code = cli::RunSpi(o, env); break;
    case cli::Command::Flash: code = cli::RunFlash(o, env); break;
    case cli::Command::Decode:
    case cli::Command::None: break;
  }
  // Done after the command has returned, when its local objects are already destroyed.
  if (code == cli::ExitInterrupted) cli::DieOfInterrupt();
  return code;
}
