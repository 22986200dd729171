#pragma once
// What the tests of wavebrook-cli against the device simulator share: the simulator on a
// pty, a settings file of their own in a temporary folder, and reading what was printed.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/DevsimClient.h"
#include "tests/support/TestFiles.h"
#include "tools/devsim/Signal.h"

namespace cli_devsim_test {

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> Split(const std::string& line, char by) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, by);) fields.push_back(field);
  return fields;
}

class CliDevsimTest : public ::testing::Test {
 protected:
  void StartSim(std::vector<std::string> args = {}) {
    args.push_back("--verbose");
    ASSERT_TRUE(sim.Start(args)) << sim.Stderr();
  }
  // The options every run shares: the simulator's line and a settings file of our own.
  std::vector<std::string> With(std::vector<std::string> args) const {
    args.insert(args.begin() + 1, {"--port", sim.Path(), "--ini", ini});
    return args;
  }
  // The first capture of the simulator's signal after start, channels 1..8 as bytes.
  static std::vector<uint8_t> Expected(int samples) { return devsim::SignalGenerator(1).Capture(0, samples); }
  std::string Folder() const { return ListFolder(dir.path()); }

  TempDir dir;
  std::string ini = dir / "wavebrook.INI";
  std::string config = dir / "config";
  devsim_test::Devsim sim;

  void SetUp() override { WriteFile(ini, "[AnalyzerSettings]\nTrigger=1\nTriggerChannel=2\nMaxSamples=40\n"); }
};

}  // namespace cli_devsim_test
