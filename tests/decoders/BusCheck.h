#pragma once
// The single-line bus tests' common ground: a generated wave as a capture, decoded by ours
// and by sigrok-cli from the VCD our writer makes of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/CaptureFiles.h"
#include "decoders/Decoder.h"
#include "platform/ReplaceFile.h"
#include "tests/support/ExternalTool.h"
#include "tools/devsim/BusSignals.h"

namespace buscheck {

inline analysis::CaptureRecord Record(const devsim::BusWave& wave, int channel) {
  analysis::CaptureRecord r;
  r.Time = analysis::TimeBase{static_cast<uint64_t>(std::llround(wave.PeriodSec * 1e15)), 0, false};
  for (bool level : wave.Levels) r.Samples.push_back(static_cast<uint8_t>(level ? 1u << channel : 0u));
  return r;
}

inline decoders::DecodeResult Decode(const analysis::CaptureRecord& r, const decoders::DecoderConfig& c) {
  return decoders::Decode(decoders::SpanOf(r), c);
}

inline decoders::DecoderConfig Config(const char* id, std::vector<std::pair<const char*, int>> values) {
  const decoders::Descriptor* d = decoders::FindProtocol(id);
  EXPECT_NE(d, nullptr) << id;
  decoders::DecoderConfig c = decoders::DefaultConfig(*d);
  for (auto [key, v] : values) c.Values.at(static_cast<size_t>(d->SettingIndex(key))) = v;
  return c;
}

// The annotations sigrok-cli prints ("ir_nec-1: Address: 0x12" gives "Address: 0x12"), one
// per line, for the decoder options and annotation classes given.
inline std::vector<std::string> Sigrok(const analysis::CaptureRecord& r, const std::string& decoder,
                                       const std::string& classes) {
  char dir[] = "/tmp/wb-bus-XXXXXX";
  EXPECT_NE(::mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/capture.vcd";
  const std::string vcd = analysis::VcdText(r, 8);
  EXPECT_TRUE(ReplaceFile(path, vcd).Ok);
  const std::size_t at = vcd.find("  period=") + 9;
  const std::string period = vcd.substr(at, vcd.find('\n', at) - at);
  int status = -1;
  const std::string out = testtool::Output("sigrok-cli -I vcd:downsample=" + period + " -i '" + path + "' -P " +
                                               decoder + " -A " + classes + " 2>/dev/null",
                                           status);
  EXPECT_EQ(status, 0) << out;
  (void)!std::system((std::string("rm -rf '") + dir + "'").c_str());
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const auto colon = line.find(": ");
    if (colon != std::string::npos) lines.push_back(line.substr(colon + 2));
  }
  return lines;
}

}  // namespace buscheck
