#include <cstdio>
#include <string>

#include "tools/devsim/Simulator.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::printf("wavebrook-devsim %s\n", WB_VERSION);
    return 0;
  }
  devsim::Options options;
  std::string error;
  switch (devsim::ParseOptions(argc, argv, options, error)) {
    case devsim::ParseResult::Help:
      std::fputs(devsim::Usage().c_str(), stdout);
      return 0;
    case devsim::ParseResult::Error:
      std::fprintf(stderr, "wavebrook-devsim: %s\nTry 'wavebrook-devsim --help'.\n", error.c_str());
      return 2;
    case devsim::ParseResult::Run:
      break;
  }
  return devsim::RunSimulator(options);
}
