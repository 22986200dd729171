#pragma once
// The program wavebrook-devsim: options and the one loop that serves the line.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/devsim/Device.h"

namespace devsim {

struct Options {
  std::string LinkPath;
  std::string TtyPath;
  bool Pace = false;
  unsigned Baud = 0;  // 0: the speed the program set on the line
  bool Noise = false;
  bool Chunks = false;
  std::optional<uint64_t> HangupAfter;
  uint64_t Seed = 1;
  SpiDevice Spi = SpiDevice::Loopback;
  SignalKind Signal = SignalKind::Default;
  int Jitter = 0;
  std::chrono::milliseconds RepeatInterval = Device::RepeatInterval;
  bool Verbose = false;
};

enum class ParseResult { Run, Help, Error };
ParseResult ParseOptions(int argc, const char* const* argv, Options& options, std::string& error);
std::string Usage();

// Serves the line until SIGINT, SIGTERM or the hang-up; returns the exit status.
int RunSimulator(const Options& options);

}  // namespace devsim
