/*
 * Checks when DecoderCache decodes again and how long its results stay usable. A made-up trace of
 * five UART characters goes to Get with varying samples, period and settings, and the growth of
 * Runs tells whether a call decoded or reused a kept result. Results are also compared with a
 * direct Decode, by item count. Each test has its own cache, because the expected run counts build
 * on its earlier calls.
 */
#include <gtest/gtest.h>

#include "decoders/DecoderCache.h"
#include "decoders/UartDecoder.h"
#include "tests/decoders/Waveforms.h"

using decoders::DecoderCache;
using decoders::DecoderConfig;

namespace {

// Five characters on channel 0 at 4 samples per bit. At a 10 us period a bit lasts 40 us, which is
// why 25000 baud is the rate that yields five items.
waves::Trace UartLine() {
  waves::Trace t;
  t.Set(0, true);
  t.Hold(4);
  for (char c : std::string("cache")) {
    waves::UartByte(t, 0, waves::UartFrame{}, static_cast<uint8_t>(c), 4);
    t.Hold(3);
  }
  return t;
}

DecoderConfig Uart(uint32_t baud) {
  decoders::UartSettings s;
  s.Rx = 0;
  s.Baud = baud;
  return decoders::ConfigOf(s);
}

}  // namespace

// The decoder runs again exactly when the samples, the period or the settings change.
TEST(DecoderCache, DecodesAgainOnlyOnAChange) {
  waves::Trace t = UartLine();
  DecoderCache cache;
  const auto first = cache.Get(t.Span(10e-6), Uart(25000)).Items;
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(cache.Runs(), 1);

  struct Step {
    const char* Name;
    void (*Change)(waves::Trace&, DecoderConfig&, double&);
    bool Runs;
  };
  // The changes pile up, since trace, config and period carry over from step to step. Order
  // matters: flipping sample 30 back needs no run only because the result from before the flip is
  // still kept beside the newer one.
  const Step steps[] = {
      {"nothing changed", [](waves::Trace&, DecoderConfig&, double&) {}, false},
      {"the same settings made anew", [](waves::Trace&, DecoderConfig& c, double&) { c = Uart(25000); }, false},
      {"one sample", [](waves::Trace& t, DecoderConfig&, double&) { t.Samples[30] ^= 1; }, true},
      {"the same sample back: still kept", [](waves::Trace& t, DecoderConfig&, double&) { t.Samples[30] ^= 1; }, false},
      {"the baud rate", [](waves::Trace&, DecoderConfig& c, double&) { c = Uart(12500); }, true},
      {"the period", [](waves::Trace&, DecoderConfig&, double& p) { p = 20e-6; }, true},
      {"one sample fewer", [](waves::Trace& t, DecoderConfig&, double&) { t.Samples.pop_back(); }, true},
      {"an unread channel: a new capture all the same", [](waves::Trace& t, DecoderConfig&, double&) { t.Samples[3] ^= 0x80; }, true},
  };
  DecoderConfig config = Uart(25000);
  double period = 10e-6;
  int runs = cache.Runs();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Name);
    s.Change(t, config, period);
    const auto& result = cache.Get(t.Span(period), config);
    runs += s.Runs ? 1 : 0;
    EXPECT_EQ(cache.Runs(), runs);
    // Whatever the cache did, the result is the decoder's.
    EXPECT_EQ(result.Items.size(), decoders::Decode(t.Span(period), config).Items.size());
  }
}

// Four decoders taking turns never decode again; a ninth setting pushes out the oldest.
TEST(DecoderCache, KeepsTheRecentlyUsed) {
  const waves::Trace t = UartLine();
  DecoderCache cache;
  for (int round = 0; round < 3; ++round)
    for (uint32_t baud : {25000u, 12500u, 50000u, 20000u}) cache.Get(t.Span(10e-6), Uart(baud));
  EXPECT_EQ(cache.Runs(), 4);
  // Eight new rates after the four make 12 runs and push those four out. So 25000 is decoded again
  // as run 13, while 1007, the latest of the eight, is still there.
  for (uint32_t baud = 1000; baud < 1008; ++baud) cache.Get(t.Span(10e-6), Uart(baud));
  EXPECT_EQ(cache.Runs(), 12);
  cache.Get(t.Span(10e-6), Uart(25000));
  EXPECT_EQ(cache.Runs(), 13);
  cache.Get(t.Span(10e-6), Uart(1007));
  EXPECT_EQ(cache.Runs(), 13);
}

// The view asks for four results, then draws them all: each must still be its own.
TEST(DecoderCache, ResultsStayPutWhileOthersAreAskedFor) {
  const waves::Trace t = UartLine();
  DecoderCache cache;
  const uint32_t bauds[] = {25000, 12500, 50000, 20000};
  for (int round = 0; round < 2; ++round) {
    std::vector<const decoders::DecodeResult*> held;
    // Results are held by address, so an entry must neither move nor be dropped while the other
    // three are asked for. The second round checks the same for results already kept.
    for (uint32_t baud : bauds) held.push_back(&cache.Get(t.Span(10e-6), Uart(baud)));
    for (size_t k = 0; k < held.size(); ++k)
      EXPECT_EQ(held[k]->Items.size(), decoders::Decode(t.Span(10e-6), Uart(bauds[k])).Items.size())
          << round << " " << k;
  }
}
