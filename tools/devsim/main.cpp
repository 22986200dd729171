#include <cstdio>
#include <string>

#include <unistd.h>

#include "tools/devsim/Simulator.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::printf("wavebrook-devsim %s\n", WB_VERSION);
    return 0;
  }
  devsim::Options options;
  std::string error;
  switch (devsim::ParseOptions(argc, argv, options, error)) {
    case devsim::ParseResult::Help: {
      // One write: a reader that stops after the first line must not cut the rest short.
      const std::string usage = devsim::Usage();
      return ::write(STDOUT_FILENO, usage.data(), usage.size()) == ssize_t(usage.size()) ? 0 : 1;
    }
    case devsim::ParseResult::Error:
      std::fprintf(stderr, "wavebrook-devsim: %s\nTry 'wavebrook-devsim --help'.\n", error.c_str());
      return 2;
    case devsim::ParseResult::Run:
      break;
  }
  return devsim::RunSimulator(options);
}
