#pragma once
// The single-line bus tests' common ground: a generated wave as a capture, decoded by ours
// and by sigrok-cli from the VCD our writer makes of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/VcdFile.h"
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

// Ours against what the generator sent, item by item: kind, first and last sample (within
// `slack` samples where the protocol's times fall between samples), value. A frame cut by
// the capture's end is not in the truth, nor is its Incomplete item here.
inline void ExpectTruth(const decoders::DecodeResult& r, const devsim::BusWave& w,
                        const std::function<uint64_t(const decoders::DecodedItem&)>& value =
                            [](const decoders::DecodedItem& i) { return uint64_t{i.Value}; },
                        int64_t slack = 0) {
  ASSERT_TRUE(r.Refused.empty()) << r.Refused;
  std::vector<const decoders::DecodedItem*> ours;
  std::vector<std::string> shown;
  for (const auto& i : r.Items)
    if (i.Kind != decoders::ItemKind::Incomplete) {
      ours.push_back(&i);
      shown.push_back(std::string(decoders::KindName(i.Kind)) + " " + std::to_string(i.Start) + ".." +
                      std::to_string(i.End) + " " + i.Text);
    }
  ASSERT_EQ(ours.size(), w.Truth.size()) << ::testing::PrintToString(shown);
  for (size_t k = 0; k < ours.size(); ++k) {
    const auto& t = w.Truth[k];
    SCOPED_TRACE(shown[k] + " against " + t.Kind + " " + std::to_string(t.Start) + ".." + std::to_string(t.End));
    EXPECT_EQ(decoders::KindName(ours[k]->Kind), t.Kind);
    EXPECT_NEAR(static_cast<double>(ours[k]->Start), static_cast<double>(t.Start), static_cast<double>(slack));
    EXPECT_NEAR(static_cast<double>(ours[k]->End), static_cast<double>(t.End), static_cast<double>(slack));
    EXPECT_EQ(value(*ours[k]), t.Value);
  }
}

// The wave cut in the middle of its last whole frame's last item: ours ends with an
// Incomplete item that runs to the capture's last sample.
inline void ExpectCutFrame(devsim::BusWave w, int channel, const decoders::DecoderConfig& c) {
  ASSERT_FALSE(w.Truth.empty());
  const auto& t = w.Truth.back();
  w.Levels.resize(static_cast<size_t>((t.Start + t.End) / 2));
  const auto r = Decode(Record(w, channel), c);
  ASSERT_FALSE(r.Items.empty());
  EXPECT_EQ(r.Items.back().Kind, decoders::ItemKind::Incomplete) << r.Items.back().Text;
  EXPECT_EQ(r.Items.back().End, static_cast<int64_t>(w.Levels.size()) - 1);
}

}  // namespace buscheck
