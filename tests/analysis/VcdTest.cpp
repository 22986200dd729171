/*
 * Checks that captures survive being written as a value change dump and read back, and that dumps
 * from other programs are read or refused with a line number. The writing tests compare the text
 * of VcdText and CsvText line by line; the round trip feeds random captures through VcdText and
 * ReadVcd. The reading tests build small dumps from Header and Clock, then check samples, period,
 * wire names and the Cut flag. Error cases compare whole messages, so the line count of each built
 * text matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/CsvFile.h"
#include "analysis/VcdFile.h"

namespace {

using analysis::CaptureRecord;
using analysis::CaptureReadResult;

// Leaves Assumed and Trigger at their defaults; tests that need them set them afterwards.
CaptureRecord Capture(std::vector<uint8_t> samples, uint64_t periodFs, int code = 0) {
  CaptureRecord c;
  c.Samples = std::move(samples);
  c.Time.PeriodFs = periodFs;
  c.Time.SampleTimeCode = code;
  return c;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines after $enddefinitions.
std::vector<std::string> Body(const std::string& vcd) {
  std::vector<std::string> lines = Lines(vcd);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == "$enddefinitions $end") return {lines.begin() + long(i) + 1, lines.end()};
  // No end of the header gives an empty body, which fails the comparison instead of reading out of
  // range.
  return {};
}

// Gives the first match, or an empty string when no line starts that way; the tests use the empty
// result to prove that a line is absent.
std::string LineStartingWith(const std::string& text, const std::string& start) {
  for (const std::string& line : Lines(text))
    if (line.compare(0, start.size(), start) == 0) return line;
  return "";
}

CaptureReadResult Read(const std::string& text) { return analysis::ReadVcd(text.data(), text.size()); }

// ---- Writing -----------------------------------------------------------------------------

TEST(VcdWrite, TimescaleIsTheLargestUnitWithAWholePeriod) {
  struct Case {
    uint64_t periodFs;
    const char* timescale;
    const char* period;  // P in that unit
  };
  // The period must be a whole number of units, and the largest such unit wins. 9.9375 us is
  // 9937.5 ns, so 1 ns and 10 ns fail and 100 ps gives 99375. For 4 s the 10 s unit is too large,
  // so it is 4 units of 1 s.
  const Case cases[] = {
      {9'937'500'000, "100 ps", "99375"},              // 10 us asked: 159 ticks
      {4'096'000'000'000, "1 us", "4096"},             // reload 0: 65536 ticks
      {1'000'000'000'000'000, "1 s", "1"},
      {4'000'000'000'000'000, "1 s", "4"},
      {500'000'000'000, "100 us", "5"},
      {62'500'000, "100 ps", "625"},                  // one tick of 16 MHz
      {2'500, "100 fs", "25"},
      {20'000'000'000'000'000, "10 s", "2"},
      {300'000'000'000'000'000, "100 s", "3"},
      {7, "1 fs", "7"},
      {0, "1 s", "1"},                                 // no time base: a unit per sample
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.periodFs);
    // Sample 2 repeats sample 1, so no stamp is written at 2P. The stamp at 4P has no change after
    // it: it marks where the last sample ends.
    std::string vcd = analysis::VcdText(Capture({0, 1, 1, 0}, c.periodFs), 1);
    EXPECT_EQ(LineStartingWith(vcd, "$timescale"), std::string("$timescale ") + c.timescale + " $end");
    EXPECT_EQ(LineStartingWith(vcd, "  period="), std::string("  period=") + c.period);
    const uint64_t p = std::stoull(c.period);
    // #k*P before each change, #N*P at the end.
    const std::vector<std::string> expect = {"#0", "$dumpvars", "0!", "$end",
                                             "#" + std::to_string(p), "1!",
                                             "#" + std::to_string(3 * p), "0!",
                                             "#" + std::to_string(4 * p)};
    EXPECT_EQ(Body(vcd), expect);
  }
}

TEST(VcdWrite, WiresAndComment) {
  CaptureRecord c = Capture({0xFF, 0x7E}, 9'937'500'000, 10);
  c.Time.Assumed = true;
  c.Trigger = analysis::TriggerSettings{12, TriggerEdge::Falling, true};
  const std::string vcd = analysis::VcdText(c, 10);
  // Identifiers run through the printable characters from "!" for channel 1, which makes "("
  // channel 8, "*" channel 10 and "+" the first one not asked for.
  EXPECT_EQ(LineStartingWith(vcd, "$var wire 1 ! "), "$var wire 1 ! CH1 $end");
  EXPECT_EQ(LineStartingWith(vcd, "$var wire 1 * "), "$var wire 1 * CH10 $end");
  EXPECT_EQ(LineStartingWith(vcd, "$var wire 1 + "), "") << "only the channels asked for";
  EXPECT_EQ(LineStartingWith(vcd, "$version"), std::string("$version Wavebrook ") + WB_VERSION + " $end");
  for (const char* line : {"  samples=2", "  time-base=real", "  assumed=1", "  sample-time-code=10",
                           "  sample-time=\"10 us\"", "  trigger-channel=12", "  trigger-edge=falling",
                           "  repeat=1"})
    EXPECT_NE(LineStartingWith(vcd, line), "") << line;
  // Channels 9 and 10 read low, and only channels 1 and 8 change.
  const std::vector<std::string> body = Body(vcd);
  // The first 13 lines are #0, $dumpvars, ten start values and $end. From 0xFF to 0x7E bits 0 and
  // 7 fall, hence "0!" and "0(" at 99375; the end stands at 2 x 99375 = 198750.
  EXPECT_EQ(std::vector<std::string>(body.begin() + 13, body.end()),
            (std::vector<std::string>{"#99375", "0!", "0(", "#198750"}));

  c.Time = analysis::TimeBase();  // no time base, nominal unknown
  c.Trigger.reset();
  const std::string plain = analysis::VcdText(c, 1);
  EXPECT_NE(LineStartingWith(plain, "  time-base=none"), "");
  EXPECT_NE(LineStartingWith(plain, "  no time base: one time unit per sample"), "");
  // The prefix also matches sample-time-code, so neither line may appear; the next check covers
  // the trigger's channel and edge in the same way.
  EXPECT_EQ(LineStartingWith(plain, "  sample-time"), "");
  EXPECT_EQ(LineStartingWith(plain, "  trigger"), "");
}

TEST(CsvWrite, IndexTimeAndLevels) {
  CaptureRecord c = Capture({0x02, 0x03, 0xFE}, 9'937'500'000);
  // Times are exact plain decimals in seconds, with no exponent and no rounding: sample 2 stands
  // at 2 x 9.9375 us = 0.000019875.
  EXPECT_EQ(analysis::CsvText(c, 2),
            "index,time (s),CH1,CH2\n"
            "0,0,0,1\n"
            "1,0.0000099375,1,1\n"
            "2,0.000019875,0,1\n");
  c.Time.PeriodFs = 4'000'000'000'000'000;  // whole seconds
  EXPECT_EQ(Lines(analysis::CsvText(c, 9))[3], "2,8,0,1,1,1,1,1,1,1,0");
  c.Time.PeriodFs = 0;
  // Without a period the time column stays but is empty, so the level columns do not shift.
  EXPECT_EQ(Lines(analysis::CsvText(c, 1)), (std::vector<std::string>{"index,time (s),CH1", "0,,0", "1,,1", "2,,0"}));
}

// ---- Reading what we write --------------------------------------------------------------

CaptureRecord RandomCapture(std::mt19937& rng, int& channels) {
  CaptureRecord c;
  const int n = 1 + int(rng() % analysis::MaxSamples);
  const unsigned hold = rng() % 8;  // from a change every sample to long runs
  uint8_t s = uint8_t(rng());
  for (int i = 0; i < n; ++i) {
    // With hold 0 a new value is drawn at each sample; with hold 7 only about one time in eight.
    if (rng() % 8 >= hold) s = uint8_t(s ^ (rng() & 0xFF));
    c.Samples.push_back(s);
  }
  channels = 1 + int(rng() % analysis::MaxChannels);
  static const int codes[] = {5, 10, 99, 100, 500, 1000, 1004, 1005, 1262, 1263, 1999, 2000, 2001, 2004, 2005, 2010};
  c.Time = analysis::TimeBaseFromCode(codes[rng() % std::size(codes)]);
  c.Time.Assumed = rng() % 2;
  // Replaces the period but keeps the sample time code, so the two no longer agree and must each
  // come back on their own.
  if (rng() % 3 == 0) c.Time.PeriodFs = 1 + rng() % 1'000'000'000'000;  // a file's odd period
  if (rng() % 2) {
    c.Trigger = analysis::TriggerSettings{1 + int(rng() % 16), TriggerEdge(rng() % 3), rng() % 2 == 1};
  }
  return c;
}

TEST(VcdRoundTrip, RandomCapturesComeBackTheSame) {
  // A fixed seed makes the generator give the same numbers on each run, so a failing round can be
  // repeated.
  std::mt19937 rng(20261222);
  for (int round = 0; round < 200; ++round) {
    int channels = 0;
    const CaptureRecord c = RandomCapture(rng, channels);
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << c.Count() << " samples, "
                                    << channels << " channels, period " << c.Time.PeriodFs);
    const std::string vcd = analysis::VcdText(c, channels);
    CaptureReadResult r = Read(vcd);
    ASSERT_TRUE(r.Ok) << r.Error;
    const int kept = std::min(channels, 8);
    EXPECT_EQ(r.Channels, kept);
    EXPECT_EQ(r.WiresLeftOut, channels - kept);
    EXPECT_FALSE(r.Cut);
    ASSERT_EQ(r.Capture.Count(), c.Count());
    // The reader keeps at most 8 wires, and channels that were not written come back as 0. Three
    // channels give the mask 0x07; for eight, the shift is done in unsigned int, so 256 - 1 =
    // 0xFF.
    const uint8_t mask = uint8_t((1u << kept) - 1);
    for (int i = 0; i < c.Count(); ++i)
      ASSERT_EQ(r.Capture.Samples[std::size_t(i)], c.Samples[std::size_t(i)] & mask) << "sample " << i;
    // Stamps alone could not give this back: samples 0, 0, 1, 1 leave stamps at 0, 2P and 4P,
    // whose common step is 2P. The exact period has to come from the comment in the file.
    EXPECT_EQ(r.Capture.Time.PeriodFs, c.Time.PeriodFs);
    EXPECT_EQ(r.Capture.Time.SampleTimeCode, c.Time.SampleTimeCode);
    EXPECT_EQ(r.Capture.Time.Assumed, c.Time.Assumed);
    ASSERT_EQ(r.Capture.Trigger.has_value(), c.Trigger.has_value());
    if (c.Trigger) {
      EXPECT_EQ(r.Capture.Trigger->Channel, c.Trigger->Channel);
      EXPECT_EQ(r.Capture.Trigger->Edge, c.Trigger->Edge);
      EXPECT_EQ(r.Capture.Trigger->Repeat, c.Trigger->Repeat);
    }
    EXPECT_EQ(r.Names[0], "CH1");
  }
}

// ---- Reading other programs' files ------------------------------------------------------

std::string Header(const std::string& timescale, const std::string& vars) {
  return "$date today $end\n$timescale " + timescale + " $end\n$scope module top $end\n" + vars +
         "$upscope $end\n$enddefinitions $end\n";
}

struct ForeignCase {
  const char* name;
  std::string text;
  // Bit 0 is the first one-bit wire declared, bit 1 the second; vectors take no bit.
  std::vector<uint8_t> samples;
  uint64_t periodFs;
  int channels;
  int leftOut;
};

TEST(VcdRead, OtherProgramsFiles) {
  const std::string twoWires = "$var wire 1 a clk $end\n$var reg 1 b data $end\n";
  // In the first case the stamps 0, 20, 50 and 60 ns have the common step 10 ns, so there are 6
  // samples: two before a rises, three with both high, one with both low. A last stamp with no
  // change only ends the sample before it; with a change, even of a vector left out, it adds one
  // more sample.
  const ForeignCase cases[] = {
      {"period from the greatest common divisor of the steps",
       Header("1 ns", twoWires) + "#0\n0a\n1b\n#20\n1a\n#50\n0a\n0b\n#60\n",
       {0x02, 0x02, 0x03, 0x03, 0x03, 0x00}, 10'000'000, 2, 0},
      {"changes at the last time stamp make one more sample",
       Header("10us", twoWires) + "#0\n0a\n0b\n#1\n1a\n#2\n1b\n", {0x00, 0x01, 0x03}, 10'000'000'000, 2, 0},
      {"time starts where the file does",
       Header("1 ms", twoWires) + "#1000\n1a\n0b\n#1002\n0a\n#1004\n", {0x01, 0x00}, 2'000'000'000'000, 2, 0},
      {"x and z read as 0",
       Header("1 us", twoWires) + "#0\nxa\n1b\n#1\nZa\nzb\n#2\n1a\nXb\n#3\n", {0x02, 0x00, 0x01}, 1'000'000'000, 2, 0},
      {"vectors are left out; a one-bit wire may be written as a vector",
       Header("1 ps", "$var wire 8 # bus $end\n$var wire 1 a clk $end\n$var wire 4 $ nib [3:0] $end\n") +
           "#0\nb10101010 #\nb0 a\nb1x0z $\n#5\nb1 a\nb11111111 #\n#10\n",
       {0x00, 0x01}, 5'000, 1, 0},
      {"only the first 8 one-bit wires",
       Header("1 s", "$var wire 1 ! a $end\n$var wire 1 \" b $end\n$var wire 1 # c $end\n$var wire 1 $ d $end\n"
                     "$var wire 1 % e $end\n$var wire 1 & f $end\n$var wire 1 ' g $end\n$var wire 1 ( h $end\n"
                     "$var wire 1 ) i $end\n$var wire 1 * j $end\n") +
           "#0\n1!\n1(\n1)\n#1\n0!\n1*\n#2\n",
       {0x81, 0x80}, 1'000'000'000'000'000, 8, 2},
      {"a change of a left-out vector at the last time stamp makes a sample too",
       Header("1 ns", twoWires + "$var wire 4 v nib $end\n") + "#0\n1a\n0b\n#7\n0a\n#14\nb0101 v\n",
       {0x01, 0x00, 0x00}, 7'000'000, 2, 0},
      {"identifiers of several bytes beside one of one byte that begins them",
       Header("1 ns", "$var wire 1 a x $end\n$var wire 1 ab y $end\n$var wire 1 <9 z $end\n") +
           "#0\n1ab\n0a\n1<9\n#1\n1a\n0ab\n#2\n",
       {0x06, 0x05}, 1'000'000, 3, 0},
      {"one time stamp: one sample, no time base",
       Header("1 ns", twoWires) + "#0\n$dumpvars\n1a\n1b\n$end\n", {0x03}, 0, 2, 0},
      {"comments and dump sections in the body",
       Header("100 ns", twoWires) + "$comment a note $end\n#0\n$dumpvars 1a 0b $end\n#3\n$dumpoff 0a $end\n#6\n",
       {0x01, 0x00}, 300'000'000, 2, 0},
  };
  for (const ForeignCase& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureReadResult r = Read(c.text);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Capture.Samples, c.samples);
    EXPECT_EQ(r.Capture.Time.PeriodFs, c.periodFs);
    // These files carry none of our comment lines, so nothing is assumed and there is no code and
    // no trigger.
    EXPECT_FALSE(r.Capture.Time.Assumed);
    EXPECT_EQ(r.Capture.Time.SampleTimeCode, 0);
    EXPECT_FALSE(r.Capture.Trigger);
    EXPECT_EQ(r.Channels, c.channels);
    EXPECT_EQ(int(r.Names.size()), c.channels);
    EXPECT_EQ(r.WiresLeftOut, c.leftOut);
    EXPECT_FALSE(r.Cut);
  }
  // Case 4 is the one with vectors: their names are dropped along with their values.
  EXPECT_EQ(Read(cases[4].text).Names, std::vector<std::string>{"clk"});
  EXPECT_EQ(Read(cases[0].text).Names, (std::vector<std::string>{"clk", "data"}));
}

// A clock on one wire: `stamps` time stamps one unit apart, then `tail`.
std::string Clock(int stamps, const std::string& tail) {
  std::string text = Header("1 ns", "$var wire 1 c clk $end\n");
  // The wire is low at even stamps and high at odd ones. Each stamp has a change, so sample t is t
  // % 2.
  for (int t = 0; t < stamps; ++t) text += "#" + std::to_string(t) + "\n" + (t % 2 ? "1c\n" : "0c\n");
  return text + tail;
}

TEST(VcdRead, StopsAtTheSampleLimit) {
  struct Case {
    const char* name;
    std::string text;
    int count;
    bool cut;
  };
  // The limit is 3000 samples. A bare #3000 only ends sample 2999, so nothing is cut; a change at
  // #3000 would be sample 3000, one too many. With 3001 stamps the limit is already passed, so the
  // backward #1 and the junk raise no error. The vector case takes the one-wire header off Clock's
  // text and puts its own in front.
  const Case cases[] = {
      {"exactly the limit", Clock(3000, "#3000\n"), 3000, false},
      {"the limit, its last sample changing", Clock(3000, ""), 3000, false},
      {"more time stamps", Clock(5000, ""), 3000, true},
      {"a change after the end of the limit", Clock(3000, "#3000\n1c\n"), 3000, true},
      // Whatever follows the limit is not looked at, not even to be refused.
      {"junk after the limit", Clock(3001, "#1\nnonsense\n"), 3000, true},
      {"a vector changing after the limit",
       Header("1 ns", "$var wire 1 c clk $end\n$var wire 2 v pair $end\n") + Clock(3000, "#3000\nb11 v\n").substr(
           Header("1 ns", "$var wire 1 c clk $end\n").size()), 3000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureReadResult r = Read(c.text);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Capture.Count(), c.count);
    EXPECT_EQ(r.Cut, c.cut);
    for (int i = 0; i < r.Capture.Count(); ++i) ASSERT_EQ(r.Capture.Samples[std::size_t(i)], i % 2) << i;
  }
}

TEST(VcdRead, BadFilesSayWhatAndWhere) {
  const std::string wire = "$var wire 1 ! a $end\n";
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"empty", "", "line 1: the file is empty, not a value change dump"},
      {"blank lines only", "\n\n\n", "line 1: the file is empty, not a value change dump"},
      {"not a VCD", "time,value\n0,1\n", "line 1: not a value change dump: it does not begin with a $ keyword"},
      {"binary noise", std::string("\x7f" "ELF\x02\x01\x01\x00\x00", 9) + "\n", "line 1: binary data, not a value change dump"},
      {"binary noise in the body", Header("1 ns", wire) + "#0\n1!\n\x01\x02\x03\n", "line 9: binary data, not a value change dump"},
      {"multi-bit vectors only", Header("1 ns", "$var wire 8 ! bus $end\n$var reg 4 \" nib $end\n") + "#0\n",
       "line 7: only multi-bit vectors: no one-bit wire to show"},
      {"no wires", Header("1 ns", ""), "line 5: no wires are declared"},
      {"time going back", Header("1 ns", wire) + "#0\n1!\n#10\n0!\n#5\n1!\n",
       "line 11: time goes back, from 10 to 5"},
      {"header cut short", "$timescale 1 ns $end\n$scope module top $end\n$var wire 1 ! a $end\n",
       "line 3: the header ends before $enddefinitions: the file is cut short"},
      {"header cut inside a declaration", "$timescale 1 ns $end\n$var wire 1 ! a\n",
       "line 2: $var is not closed by $end (the file ends first)"},
      {"no timescale", "$var wire 1 ! a $end\n$enddefinitions $end\n#0\n1!\n",
       "line 2: no $timescale before $enddefinitions"},
      {"odd timescale", "$timescale 3 ns $end\n", "line 1: timescale \"3ns\" is not 1, 10 or 100 of s, ms, us, ns, ps or fs"},
      {"two timescales", "$timescale 1 ns $end\n$timescale 1 us $end\n", "line 2: a second, different $timescale"},
      {"a var without a name", "$timescale 1 ns $end\n$var wire 1 ! $end\n",
       "line 2: $var needs a type, a size, an identifier and a name"},
      {"a var of no size", "$timescale 1 ns $end\n$var wire one ! a $end\n",
       "line 2: the size of $var \"a\" is not a number"},
      {"a stray $end", "$timescale 1 ns $end\n$end\n", "line 2: $end without a keyword before it"},
      {"text in the header", "$timescale 1 ns $end\nhello\n", "line 2: expected a declaration, found \"hello\""},
      {"undeclared identifier", Header("1 ns", wire) + "#0\n1!\n1?\n", "line 9: value change for \"?\", which no $var declares"},
      {"not a value change", Header("1 ns", wire) + "#0\n1!\nhello\n", "line 9: not a value change or time stamp: \"hello\""},
      {"bad time stamp", Header("1 ns", wire) + "#0\n1!\n#12a\n", "line 9: time stamp \"#12a\" is not a whole number"},
      {"time stamp too large", Header("1 ns", wire) + "#0\n1!\n#99999999999999999999\n",
       "line 9: time stamp \"#99999999999999999999\" is not a whole number"},
      {"a declaration in the body", Header("1 ns", wire) + "#0\n$var wire 1 # b $end\n", "line 8: $var after $enddefinitions"},
      {"vector without identifier", Header("1 ns", wire) + "#0\nb101", "line 8: vector value \"b101\" without an identifier"},
      {"no samples", Header("1 ns", wire), "line 6: the file holds no samples"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureReadResult r = Read(c.text);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, c.error);
    // A refused file must leave no samples behind, even when the error comes after good ones.
    EXPECT_EQ(r.Capture.Count(), 0);
  }
}

// Any cut of a file we wrote is read or refused, never read past its end.
TEST(VcdRead, EveryCutOfAFileIsReadOrRefused) {
  CaptureRecord c = Capture({0x01, 0x02, 0x03, 0x00, 0xFF}, 9'937'500'000, 10);
  const std::string vcd = analysis::VcdText(c, 8);
  // 20 is the length of the searched text, so header is the offset just past it; any shorter cut
  // lacks part of the header and must be refused.
  const std::size_t header = vcd.find("$enddefinitions $end") + 20;
  for (std::size_t n = 0; n < vcd.size(); ++n) {
    SCOPED_TRACE(n);
    // The buffer is exactly n bytes with no terminating zero, so a read past the given size leaves
    // the allocation.
    std::vector<char> cut(vcd.begin(), vcd.begin() + long(n));  // its own allocation, for ASan
    CaptureReadResult r = analysis::ReadVcd(cut.data(), cut.size());
    if (n < header) {
      EXPECT_FALSE(r.Ok);
    }
    if (r.Ok) {
      EXPECT_LE(r.Capture.Count(), c.Count());
    } else {
      // rfind from position 0 can match only at the start, so this asks that the message begins
      // with a line number.
      EXPECT_EQ(r.Error.rfind("line ", 0), 0u) << r.Error;
    }
  }
}

TEST(VcdRead, PeriodFromTheStampsOrAtTheDeclaredUnit) {
  using analysis::PeriodRule;
  // Declared at 10 us, every change on a multiple of 50 us: high, low, high, low, to 200 us.
  const std::string coarse =
      "$timescale 10 us $end\n$var wire 1 ! CH1 $end\n$enddefinitions $end\n"
      "#0\n1!\n#5\n0!\n#10\n1!\n#15\n0!\n#20\n1!\n";
  // Ours: the comment's period is exact, 3 stamps of 100 ps apart.
  const std::string ours = VcdText(Capture({0, 1, 0}, 9'937'500'000), 1);
  struct Case {
    const char* name;
    // A reference, not a copy: the check of TimeUnitFs compares addresses to tell which of the two
    // texts a case uses.
    const std::string& text;
    PeriodRule rule;
    uint64_t periodFs;
    std::vector<uint8_t> samples;  // empty: only the count is checked
    int count;
  };
  // Stamps 0 to 20 in steps of 5 give four runs of five samples at the declared unit. The change
  // at #20 adds the last one, 21 in all.
  const std::vector<uint8_t> atUnit = {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1};
  // The same text gives 5 samples of 50 us by its stamps and 21 of 10 us by its unit. For ours the
  // unit rule sets aside the period in the comment: 3 x 99375 = 298125 samples of 100 ps, far over
  // the limit, so the count is capped and Cut is set.
  const Case cases[] = {
      {"stamps, 50 us", coarse, PeriodRule::FromStamps, 50'000'000'000, {1, 0, 1, 0, 1}, 5},
      {"unit, 10 us", coarse, PeriodRule::DeclaredUnit, 10'000'000'000, atUnit, 21},
      {"ours, stamps", ours, PeriodRule::FromStamps, 9'937'500'000, {0, 1, 0}, 3},
      {"ours, unit of 100 ps", ours, PeriodRule::DeclaredUnit, 100'000, {}, 3 * 99375},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    analysis::ReadOptions options;
    options.Period = c.rule;
    const CaptureReadResult r = analysis::ReadVcd(c.text.data(), c.text.size(), options);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.TimeUnitFs, &c.text == &coarse ? uint64_t(10'000'000'000) : uint64_t(100'000));
    EXPECT_EQ(r.Capture.Time.PeriodFs, c.periodFs);
    EXPECT_EQ(r.Cut, c.count > analysis::MaxSamples);
    EXPECT_EQ(r.Capture.Count(), std::min(c.count, analysis::MaxSamples));
    if (!c.samples.empty()) {
      EXPECT_EQ(r.Capture.Samples, c.samples);
    }
  }
}

}  // namespace
