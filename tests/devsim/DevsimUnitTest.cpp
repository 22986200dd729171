// The simulator's signal and its options on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "tools/devsim/Device.h"
#include "tools/devsim/Packets.h"
#include "tools/devsim/Signal.h"
#include "tools/devsim/Simulator.h"
#include "tools/devsim/SpiFlash.h"
#include "tools/devsim/Transmitter.h"

namespace devsim {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// Channels count from 0 here, so channel 1 of the messages and help is bit 0. The shift is done
// before the mask.
int Bit(uint8_t sample, int channel) { return sample >> channel & 1; }

// ---- signal ---------------------------------------------------------------

class SignalTest : public ::testing::TestWithParam<uint64_t> {
 protected:
  SignalGenerator signal{GetParam()};
  // Must be declared after signal, since members are initialised in that order and this one uses
  // it.
  std::vector<uint8_t> capture = signal.Capture(0, 4000);
};

TEST_P(SignalTest, ClockChannelsToggleAtTheirRates) {
  for (std::size_t i = 1; i < capture.size(); ++i)
    ASSERT_NE(Bit(capture[i], 0), Bit(capture[i - 1], 0)) << "channel 1 at " << i;
  // Channel 2: runs of exactly 8 between its edges.
  std::vector<std::size_t> edges;
  for (std::size_t i = 1; i < capture.size(); ++i)
    if (Bit(capture[i], 1) != Bit(capture[i - 1], 1)) edges.push_back(i);
  // Makes sure there are gaps to compare; with no edges the loop below would pass without checking
  // anything. The run before the first edge is left out because the capture may begin in the
  // middle of it.
  ASSERT_GT(edges.size(), 100u);
  for (std::size_t k = 1; k < edges.size(); ++k) EXPECT_EQ(edges[k] - edges[k - 1], 8u);
}

TEST_P(SignalTest, SpiBurstsCarryTheirBytes) {
  // Read the bus as a mode-0 receiver would: data on each rising clock while select is low,
  // from the first falling select on.
  int bursts = 0;
  bool inBurst = false;
  int bits = 0, value = 0;
  uint64_t burst = 0;
  for (std::size_t i = 1; i < capture.size(); ++i) {
    // Select is bit 4 and active low, the clock is bit 2 and the data bit 3.
    const bool selected = !Bit(capture[i], 4), wasSelected = !Bit(capture[i - 1], 4);
    if (!selected) {
      EXPECT_EQ(Bit(capture[i], 2), 0) << "clock idles low";
      // Only a burst whose start was seen is judged. A capture that begins in the middle of one
      // would yield too few bits.
      if (inBurst) {
        EXPECT_EQ(bits, 8);
        EXPECT_EQ(value, signal.SpiByte(burst)) << "burst " << burst;
        ++bursts;
      }
      inBurst = false;
      continue;
    }
    if (!wasSelected) {
      inBurst = true;
      bits = value = 0;
      // The capture begins SpiOffset samples into the pattern, so the offset is added before
      // dividing by the period. With a period of 100 and an offset of 30, sample 180 would belong
      // to burst 2.
      burst = (i + signal.SpiOffset()) / SignalLayout::SpiPeriod;
    }
    if (inBurst && Bit(capture[i], 2) && !Bit(capture[i - 1], 2)) {
      // The most significant bit comes first: 1, 0, 1 builds up the value 5.
      value = value << 1 | Bit(capture[i], 3);
      ++bits;
    }
  }
  // The checks above run only when a burst ends, so a signal without bursts would pass them all.
  // This minimum prevents that.
  EXPECT_GE(bursts, 30);
}

TEST_P(SignalTest, UartFramesCarryPrintableBytes) {
  // A receiver that takes a falling edge after a long idle as a start bit and samples the
  // middle of each 4-sample bit.
  int frames = 0;
  int idle = 0;
  // A frame is 10 bits of 4 samples, 40 in all. The bound keeps its last read, at i + 38, inside
  // the capture.
  for (std::size_t i = 1; i + 40 < capture.size(); ++i) {
    const bool high = Bit(capture[i], 5);
    // Within a frame the line stays high for at most 36 samples, eight data bits and the stop bit.
    // Asking for 40 keeps a falling edge between data bits from passing as a start bit.
    if (!(Bit(capture[i - 1], 5) && !high && idle >= 40)) {
      idle = high ? idle + 1 : 0;
      continue;
    }
    int value = 0;
    // Skips the 4 samples of the start bit and reads 2 samples into each data bit: bit 0 at i + 6,
    // bit 7 at i + 34. The least significant bit comes first.
    for (int b = 0; b < 8; ++b) value |= Bit(capture[i + 4 + 4 * b + 2], 5) << b;
    EXPECT_EQ(Bit(capture[i + 36 + 2], 5), 1) << "stop bit";
    EXPECT_TRUE(value >= 'A' && value <= 'Z') << value;
    EXPECT_EQ(value, signal.UartByte((i + signal.UartOffset()) / SignalLayout::UartPeriod));
    ++frames;
    idle = 0;
    // Together with the loop's own increment this moves on by 40, just past the stop bit.
    i += 39;
  }
  EXPECT_GE(frames, 20);
}

TEST_P(SignalTest, CounterStepsByOneEvery32Samples) {
  int steps = 0;
  for (std::size_t i = 1; i < capture.size(); ++i) {
    const int before = capture[i - 1] >> 6, now = capture[i] >> 6;
    if (now != before) {
      // Bits 6 and 7 form a two-bit counter, and the mask lets 3 be followed by 0.
      EXPECT_EQ(now, (before + 1) & 3) << "at " << i;
      ++steps;
    }
  }
  // 4000 samples at 32 a step make about 125 steps, so 120 leaves room for the partial steps at
  // both ends.
  EXPECT_GE(steps, 120);
}

TEST_P(SignalTest, SameSeedSameSignalAndCapturesJoinUp) {
  const SignalGenerator again(GetParam());
  EXPECT_EQ(again.Capture(0, 4000), capture);
  // The second argument is a count, not an end: samples 0 to 999 and then 1000 to 3999. Joined,
  // they must equal the single capture, so asking in pieces leaves no gap or repeat.
  auto a = signal.Capture(0, 1000), b = signal.Capture(1000, 3000);
  a.insert(a.end(), b.begin(), b.end());
  EXPECT_EQ(a, capture);
  EXPECT_NE(SignalGenerator(GetParam() + 1).Capture(0, 4000), capture);
}

TEST_P(SignalTest, FindEdgeFindsTheNextEdgeAfterTheStart) {
  for (int channel = 0; channel < 8; ++channel) {
    for (bool rising : {true, false}) {
      for (uint64_t from : {0ull, 5ull, 777ull}) {
        const auto e = signal.FindEdge(channel, rising, from);
        ASSERT_TRUE(e.has_value()) << "channel " << channel + 1;
        // The edge must lie strictly after the start, which also makes the read of sample *e - 1
        // below valid.
        ASSERT_GT(*e, from);
        EXPECT_EQ(Bit(signal.SampleAt(*e - 1), channel), rising ? 0 : 1);
        EXPECT_EQ(Bit(signal.SampleAt(*e), channel), rising ? 1 : 0);
        // Goes through the samples before the reported edge. Edges in the other direction are
        // allowed there; one in the wanted direction means the search skipped it.
        for (uint64_t i = from + 1; i < *e; ++i) {
          const bool edge = Bit(signal.SampleAt(i), channel) != Bit(signal.SampleAt(i - 1), channel);
          ASSERT_FALSE(edge && Bit(signal.SampleAt(i), channel) == rising) << "an earlier edge at " << i;
        }
      }
    }
  }
  // A sample byte has eight bits, so channels 8 to 15 have no signal and must report no edge
  // instead of searching without end.
  for (int channel = 8; channel < 16; ++channel) EXPECT_FALSE(signal.FindEdge(channel, true, 0).has_value());
}

INSTANTIATE_TEST_SUITE_P(Seeds, SignalTest, ::testing::Values(1, 2, 99, 0xDEADBEEF));

// ---- options --------------------------------------------------------------

// Edges of channel 2, as (index, rising), in the first n samples.
std::vector<std::pair<uint64_t, bool>> SlowEdges(const SignalGenerator& g, uint64_t n) {
  std::vector<std::pair<uint64_t, bool>> out;
  for (uint64_t i = 1; i < n; ++i) {
    // The mask 2 picks bit 1, which is channel 2. The index stored is that of the first sample at
    // the new level.
    const bool was = g.SampleAt(i - 1) & 2, now = g.SampleAt(i) & 2;
    if (was != now) out.emplace_back(i, now);
  }
  return out;
}

// Jitter moves only channel 2, each edge by at most the amount asked and as seeded, and
// keeps the edges alternating: the same edges, nearer or farther.
TEST(SignalJitterTest, MovesEachEdgeOfChannel2WithinTheAmount) {
  for (int jitter : {1, 2, 3}) {
    SCOPED_TRACE(jitter);
    // calm gives the places the edges would have without jitter; again repeats shaken's settings
    // to show that the jitter depends on the seed.
    const SignalGenerator calm(5), shaken(5, SignalKind::Default, jitter), again(5, SignalKind::Default, jitter);
    constexpr uint64_t n = 4000;
    for (uint64_t i = 0; i < n; ++i) {
      // ~2 clears the bit of channel 2, so the other seven must match exactly.
      ASSERT_EQ(calm.SampleAt(i) & ~2, shaken.SampleAt(i) & ~2) << "other channels unchanged at " << i;
      ASSERT_EQ(shaken.SampleAt(i), again.SampleAt(i)) << "seeded";
    }
    const auto want = SlowEdges(calm, n), got = SlowEdges(shaken, n);
    // The first and last edge may move out of the window.
    ASSERT_GE(got.size() + 2, want.size());
    std::map<int64_t, int> shifts;
    size_t j = 0;
    // Walks both lists in step and pairs each moved edge with an unmoved one. With jitter 3, a
    // calm edge at 40 is passed over only for an edge beyond 43; an edge at 42 is paired with it
    // and counts as shift 2.
    for (const auto& [at, rising] : got) {
      while (j < want.size() && int64_t(want[j].first) + jitter < int64_t(at)) ++j;
      ASSERT_LT(j, want.size()) << "edge at " << at << " has no place";
      EXPECT_EQ(want[j].second, rising) << at;
      // Converted to signed first, because an edge that moved earlier gives a negative difference.
      const int64_t d = int64_t(at) - int64_t(want[j].first);
      EXPECT_LE(std::abs(d), jitter) << at;
      ++shifts[d];
      ++j;
    }
    // Jitter 2 must show the five shifts -2, -1, 0, 1 and 2.
    EXPECT_EQ(shifts.size(), size_t(2 * jitter + 1)) << "every shift from -jitter to +jitter shows";
    // Unmoved edges are 8 samples apart. Two neighbours moved 3 towards each other are still 8 - 6
    // = 2 apart; with a jitter of 4 they could meet, which is why the options stop at 3.
    for (size_t k = 1; k < got.size(); ++k) EXPECT_GE(got[k].first - got[k - 1].first, 2u) << got[k].first;
  }
}

struct OptionCase {
  std::vector<const char*> args;
  ParseResult result;
};
void PrintTo(const OptionCase& c, std::ostream* os) {
  for (const char* a : c.args) *os << a << ' ';
}

class OptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionsTest, Parses) {
  // Element 0 is the program's name as in main, so the options of the case start at index 1.
  std::vector<const char*> argv{"wavebrook-devsim"};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  Options o;
  std::string error;
  EXPECT_EQ(ParseOptions(static_cast<int>(argv.size()), argv.data(), o, error), GetParam().result) << error;
}

// Values may follow as a separate argument or after an equals sign, but a plain switch such as
// --pace takes none. The repeat interval is tried just outside its range, at 0 and 60001.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionsTest,
    ::testing::Values(OptionCase{{}, ParseResult::Run}, OptionCase{{"--help"}, ParseResult::Help},
                      OptionCase{{"--pace", "--baud", "9600", "--noise", "--chunks", "--seed=7", "--verbose",
                                  "--spi", "flash", "--link", "/tmp/x", "--hangup-after", "10"},
                                 ParseResult::Run},
                      OptionCase{{"--baud", "9600"}, ParseResult::Error},      // only with --pace
                      OptionCase{{"--seed", "x1"}, ParseResult::Error},
                      OptionCase{{"--hangup-after", "-1"}, ParseResult::Error},
                      OptionCase{{"--hangup-after"}, ParseResult::Error},
                      OptionCase{{"--spi", "eeprom"}, ParseResult::Error},
                      OptionCase{{"--signal", "known"}, ParseResult::Run},
                      OptionCase{{"--signal", "sine"}, ParseResult::Error},
                      OptionCase{{"--signal"}, ParseResult::Error},
                      OptionCase{{"--pace=1"}, ParseResult::Error},
                      OptionCase{{"--jitter", "3", "--repeat-interval", "10"}, ParseResult::Run},
                      OptionCase{{"--jitter", "4"}, ParseResult::Error},  // edges would cross
                      OptionCase{{"--jitter", "-1"}, ParseResult::Error},
                      OptionCase{{"--repeat-interval", "0"}, ParseResult::Error},
                      OptionCase{{"--repeat-interval", "60001"}, ParseResult::Error},
                      OptionCase{{"--frobnicate"}, ParseResult::Error}));

TEST(OptionsTest, ValuesLandInTheirFields) {
  const char* argv[] = {"x", "--seed", "0x10", "--spi=flash", "--hangup-after", "0", "--link", "/tmp/l"};
  Options o;
  std::string error;
  ASSERT_EQ(ParseOptions(8, argv, o, error), ParseResult::Run);
  EXPECT_EQ(o.Seed, 16u);
  EXPECT_EQ(o.Spi, SpiDevice::Flash);
  // Compared with an optional that holds 0: a limit of zero bytes was asked for and must not look
  // like no limit at all.
  EXPECT_EQ(o.HangupAfter, std::optional<uint64_t>(0));
  EXPECT_EQ(o.LinkPath, "/tmp/l");
  EXPECT_EQ(o.Signal, SignalKind::Default);
  EXPECT_EQ(o.Jitter, 0);
  EXPECT_EQ(o.RepeatInterval, 200ms);
  const char* timing[] = {"x", "--jitter=2", "--repeat-interval", "15"};
  // Fills the same Options again, with a count of 4 that matches this shorter list.
  ASSERT_EQ(ParseOptions(4, timing, o, error), ParseResult::Run) << error;
  EXPECT_EQ(o.Jitter, 2);
  EXPECT_EQ(o.RepeatInterval, 15ms);
  for (const auto& [arg, kind] : {std::pair{"--signal=known", SignalKind::Known},
                                  std::pair{"--signal=i2c", SignalKind::I2c},
                                  std::pair{"--signal=onewire", SignalKind::OneWire},
                                  std::pair{"--signal=ir", SignalKind::Ir}, std::pair{"--signal=dht", SignalKind::Dht},
                                  std::pair{"--signal=pwm", SignalKind::Pwm},
                                  std::pair{"--signal=default", SignalKind::Default}}) {
    // --signal is given twice and the later one must win. The leading i2c also makes the last pair
    // meaningful: Default has to be set, not merely left untouched.
    const char* one[] = {"x", "--signal=i2c", arg};
    ASSERT_EQ(ParseOptions(3, one, o, error), ParseResult::Run) << error;
    EXPECT_EQ(o.Signal, kind) << arg;
  }
}

TEST(OptionsTest, HelpNamesEveryOption) {
  const std::string help = Usage();
  for (const char* name : {"--link", "--tty", "--spi loopback", "--spi flash", "--pace", "--baud", "--noise", "--chunks",
                           "--hangup-after", "--seed", "--verbose", "--jitter", "--repeat-interval", "--help", "SIGTERM", "--signal default",
                           "--signal known", "--signal i2c", "--signal onewire", "--signal ir",
                           "--signal dht", "--signal pwm"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
}

// The known signal's bytes are promised in the help: the text must name the very tables.
TEST(OptionsTest, HelpGivesTheKnownBytes) {
  const std::string help = Usage();
  std::string spi;
  for (uint8_t b : KnownSpiBytes) {
    // The longest piece is a space, two digits and the closing zero, 4 bytes in all.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%s%02X", spi.empty() ? "" : " ", b);
    spi += hex;
  }
  std::string text;
  // The help shows carriage return and line feed as visible escapes, so they are spelled out the
  // same way before the search.
  for (const char* c = KnownUartText; *c; ++c) text += *c == '\r' ? "\\r" : *c == '\n' ? "\\n" : std::string(1, *c);
  char part[8];
  // The first I2C byte holds the 7-bit address above the read/write bit, so shifting right by one
  // gives the address: 0xA0 would be shown as 50. W stands for write and A for acknowledge.
  std::snprintf(part, sizeof part, "%02X W A", KnownI2cBytes[0] >> 1);
  std::string i2c = std::string("S ") + part;
  // sizeof serves as the element count here, which holds as long as the table is an array of
  // single bytes.
  for (size_t k = 1; k < sizeof KnownI2cBytes; ++k) {
    std::snprintf(part, sizeof part, " %02X A", KnownI2cBytes[k]);
    i2c += part;
  }
  i2c += " P";
  for (const std::string& want : {spi, "\"" + text + "\"", i2c})
    EXPECT_NE(help.find(want), std::string::npos) << want;
}

}  // namespace
}  // namespace devsim
