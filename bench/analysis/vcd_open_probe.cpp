// Opens one VCD as the window does and exits: the benchmark measures this process's time and
// peak memory from outside, so nothing of the benchmark's own memory is counted.
#include <cstdio>

#include "analysis/VcdFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vcd_open_probe FILE\n");
    return 2;
  }
  analysis::CaptureReadResult r = analysis::ReadVcdFile(argv[1]);
  if (!r.Ok) {
    std::fprintf(stderr, "%s\n", r.Error.c_str());
    return 1;
  }
  std::printf("%d samples, %d channels%s\n", r.Capture.Count(), r.Channels, r.Cut ? ", cut" : "");
  return 0;
}
