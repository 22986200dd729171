/*
 * Checks how the time between two samples is found, attached to captures and shown as text. The
 * period, in femtoseconds, comes from a stored sample time code, from timer reload and prescaler
 * bytes, or from a command packet built with BuildCommand. ArmingTracker joins these sources: it
 * is told of packets and captures in the order they happen, and its answer for a capture depends
 * on what came before. The last tests cover channel levels and the rounding and units of the
 * texts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "analysis/CaptureRecord.h"
#include "analysis/TimeFormat.h"
#include "protocol/SampleTime.h"

namespace {

using analysis::ArmingTracker;
using analysis::CaptureRecord;
using analysis::TimeBase;

constexpr uint64_t NsFs = 1'000'000;  // femtoseconds per nanosecond

// Fills every input whatever the command, so a packet can be built with values its command does
// not apply; the trigger tests rely on that.
std::vector<uint8_t> Packet(CommandCode code, int sampleTimeCode, int triggerChannel = 1,
                            TriggerEdge edge = TriggerEdge::None, bool repeat = false) {
  CommandInputs in;
  in.SampleTimeCode = sampleTimeCode;
  in.TriggerChannel = triggerChannel;
  in.Edge = edge;
  in.Repeat = repeat;
  in.SampleCount = 100;
  std::vector<uint8_t> packet;
  BuildCommand(code, in, packet);
  return packet;
}

// The stored code through the device's timer rules: ticks x divisor / 16 MHz.
struct CodeCase {
  int code;
  // 0 stands for a code that no prescaler fits; Known() must then be false.
  uint64_t periodFs;
  const char* text;
};

TEST(TimeBase, FromStoredCode) {
  // Code 10 asks for 10 us, which is 160 ticks of 62.5 ns, but the period is 159 ticks, 9.9375 us.
  // Codes 5, 1005 and 1262 fall one tick short in the same way, while 500, 2001 and 2004 come out
  // exact, so the lost tick is no general rule.
  const CodeCase cases[] = {
      {10, 159 * 62'500'000ull, "9.9375 us (10 us, assumed)"},
      {5, 79 * 62'500'000ull, "4.9375 us (5 us, assumed)"},
      {500, 500'000 * NsFs, "500 us (500 us, assumed)"},
      // Codes 1000 and 2000 send reload 0: the timer runs its whole 65536 ticks.
      {1000, 65536 * 62'500'000ull, "4.096 ms (0 ms, assumed)"},
      {2000, 65536 * 62'500'000ull, "4.096 ms (0 s, assumed)"},
      {1005, 9999ull * 8 * 62'500'000ull, "4.9995 ms (5 ms, assumed)"},
      {1262, 65499ull * 64 * 62'500'000ull, "261.996 ms (262 ms, assumed)"},
      {2001, 1'000'000'000'000'000ull, "1 s (1 s, assumed)"},
      {2004, 4'000'000'000'000'000ull, "4 s (4 s, assumed)"},
      // No prescaler fits: sample indexes only.
      {2005, 0, "no time base (5 s, assumed)"},
      {2010, 0, "no time base (10 s, assumed)"},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.code);
    TimeBase time = analysis::TimeBaseFromCode(c.code);
    EXPECT_EQ(time.PeriodFs, c.periodFs);
    EXPECT_EQ(time.Known(), c.periodFs != 0);
    EXPECT_TRUE(time.Assumed);
    // The code is kept even without a period, so the text can still name the time asked for.
    EXPECT_EQ(time.SampleTimeCode, c.code);
    EXPECT_EQ(analysis::TimeBaseText(time), c.text);
  }
}

TEST(TimeBase, FromTimerBytes) {
  struct Case {
    uint16_t reload;
    uint8_t prescaler;
    uint64_t periodFs;
  };
  // The ticks are 65536 less the reload: 0xFF61 is 65377, which leaves 159, and 0 leaves all
  // 65536. Prescaler codes 1, 2, 4 and 5 divide by 1, 8, 256 and 1024, so 0x0BDC (3036) with code
  // 4 gives 62500 x 256 x 62.5 ns = 1 s.
  const Case cases[] = {
      {0xFF61, 1, 159 * 62'500'000ull},
      {0x0000, 1, 65536 * 62'500'000ull},
      {0x0000, 5, 65536ull * 1024 * 62'500'000ull},
      {0xFFFF, 2, 8 * 62'500'000ull},
      {0x0BDC, 4, 62500ull * 256 * 62'500'000ull},
      {0x1234, 0, 0},  // the bytes of a packet for which no prescaler fitted
      {0x1234, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reload << "/" << int(c.prescaler));
    EXPECT_EQ(TimerPeriodFs(c.reload, c.prescaler), c.periodFs);
  }
}

TEST(TimeBase, FromPacketsOnlyTimerOnesCount) {
  for (CommandCode code : {CommandCode::SetTimer, CommandCode::SetAll}) {
    std::vector<uint8_t> p = Packet(code, 10);
    std::optional<TimeBase> time = analysis::TimeBaseFromPacket(p.data(), p.size(), 10);
    ASSERT_TRUE(time);
    EXPECT_EQ(time->PeriodFs, 9'937'500'000ull);
    // A period read from a packet is not a guess from the stored code, so the text drops
    // "assumed".
    EXPECT_FALSE(time->Assumed);
    EXPECT_EQ(analysis::TimeBaseText(*time), "9.9375 us (10 us)");
  }
  std::vector<uint8_t> slow = Packet(CommandCode::SetTimer, 2007);
  std::optional<TimeBase> none = analysis::TimeBaseFromPacket(slow.data(), slow.size(), 2007);
  // A timer packet for 7 s still gives a result, with an unknown period. An empty optional means
  // something else: the packet does not set the timer.
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->Known());
  EXPECT_EQ(analysis::TimeBaseText(*none), "no time base (7 s)");

  for (CommandCode code : {CommandCode::SetTrigger, CommandCode::SetSamples, CommandCode::SpiSetup}) {
    std::vector<uint8_t> p = Packet(code, 10);
    EXPECT_FALSE(analysis::TimeBaseFromPacket(p.data(), p.size(), 10)) << int(code);
  }
  // Both refusals start from a good packet: first the size alone hides its last byte, then the
  // full size is given with the first byte overwritten.
  std::vector<uint8_t> p = Packet(CommandCode::SetAll, 10);
  EXPECT_FALSE(analysis::TimeBaseFromPacket(p.data(), p.size() - 1, 10)) << "cut short";
  p[0] = 0;
  EXPECT_FALSE(analysis::TimeBaseFromPacket(p.data(), p.size(), 10)) << "no start byte";
}

TEST(TimeBase, TriggerFromPackets) {
  std::vector<uint8_t> all = Packet(CommandCode::SetAll, 10, 16, TriggerEdge::Falling, true);
  std::optional<analysis::TriggerSettings> t = analysis::TriggerFromPacket(all.data(), all.size());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Channel, 16);
  EXPECT_EQ(t->Edge, TriggerEdge::Falling);
  EXPECT_TRUE(t->Repeat);
  std::vector<uint8_t> set = Packet(CommandCode::SetTrigger, 10, 3, TriggerEdge::Rising, false);
  t = analysis::TriggerFromPacket(set.data(), set.size());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Channel, 3);
  EXPECT_EQ(t->Edge, TriggerEdge::Rising);
  EXPECT_FALSE(t->Repeat);
  std::vector<uint8_t> timer = Packet(CommandCode::SetTimer, 10, 3, TriggerEdge::Rising);
  EXPECT_FALSE(analysis::TriggerFromPacket(timer.data(), timer.size()));
}

// Steps of a run: a packet written (code != 0) or a capture arriving; what the capture gets.
struct Step {
  // On a capture step this only helps the reader: the loop tells the two kinds of step apart by
  // sampleTimeCode.
  CommandCode code;
  int sampleTimeCode;  // 0: a capture arrives instead
  bool repeat;
  // Compared on capture steps; packet steps leave this and the next field at 0 and false.
  uint64_t expectPeriodFs;
  bool expectAssumed;
};
constexpr uint64_t P10 = 159 * 62'500'000ull;   // 10 us asked
constexpr uint64_t P100 = 1599 * 62'500'000ull; // 100 us asked
constexpr uint64_t P5 = 79 * 62'500'000ull;     // 5 us, the stored code below
constexpr CommandCode Capture = CommandCode::SpiTransfer;  // marks a capture step

TEST(ArmingTracker, StampsEachCaptureWithItsArming) {
  struct Run {
    const char* name;
    std::vector<Step> steps;
  };
  // With set all at 10 us and then a timer packet at 100 us, no capture between, the next capture
  // could belong to either period: it gets P100, marked as assumed. The capture after the next
  // arming is certain again. With repeat on, no new arming is needed: the first capture after the
  // timer change is doubtful, the second is not.
  const Run runs[] = {
      {"nothing written: the stored code, assumed", {{Capture, 0, false, P5, true}}},
      {"a trigger packet leaves the stored code",
       {{CommandCode::SetTrigger, 10, false, 0, false}, {Capture, 0, false, P5, true}}},
      {"set all",
       {{CommandCode::SetAll, 10, false, 0, false}, {Capture, 0, false, P10, false}}},
      {"answered, then a new timer",
       {{CommandCode::SetAll, 10, false, 0, false},
        {Capture, 0, false, P10, false},
        {CommandCode::SetTimer, 100, false, 0, false},
        {Capture, 0, false, P100, false}}},
      {"new timer while an arming waits: the next capture is uncertain",
       {{CommandCode::SetAll, 10, false, 0, false},
        {CommandCode::SetTimer, 100, false, 0, false},
        {Capture, 0, false, P100, true},
        {CommandCode::SetSamples, 100, false, 0, false},
        {Capture, 0, false, P100, false}}},
      {"the same period again is no change",
       {{CommandCode::SetAll, 10, false, 0, false},
        {CommandCode::SetTimer, 10, false, 0, false},
        {Capture, 0, false, P10, false}}},
      {"repeating captures keep coming across a timer change",
       {{CommandCode::SetAll, 10, true, 0, false},
        {Capture, 0, false, P10, false},
        {Capture, 0, false, P10, false},
        {CommandCode::SetTimer, 100, true, 0, false},
        {Capture, 0, false, P100, true},
        {Capture, 0, false, P100, false}}},
      {"SPI packets arm nothing",
       {{CommandCode::SetAll, 10, false, 0, false},
        {Capture, 0, false, P10, false},
        {CommandCode::SpiSetup, 100, false, 0, false},
        {Capture, 0, false, P10, false}}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    // The tracker carries state from step to step, so each run needs a new one.
    ArmingTracker tracker;
    int n = 0;
    for (const Step& s : run.steps) {
      SCOPED_TRACE(n++);
      if (s.sampleTimeCode != 0) {
        std::vector<uint8_t> p = Packet(s.code, s.sampleTimeCode, 2, TriggerEdge::Rising, s.repeat);
        tracker.PacketWritten(p.data(), p.size(), s.sampleTimeCode);
        continue;
      }
      const uint8_t samples[3] = {1, 2, 3};
      // The 5 is the stored code, which decides the period until a timer packet has been written.
      CaptureRecord r = tracker.CaptureArrived(samples, 3, 5);
      EXPECT_EQ(r.Count(), 3);
      EXPECT_EQ(r.Samples[2], 3);
      EXPECT_EQ(r.Time.PeriodFs, s.expectPeriodFs);
      EXPECT_EQ(r.Time.Assumed, s.expectAssumed);
    }
  }
}

TEST(ArmingTracker, TriggerInForce) {
  ArmingTracker tracker;
  const uint8_t sample = 0;
  EXPECT_FALSE(tracker.CaptureArrived(&sample, 1, 10).Trigger);
  std::vector<uint8_t> set = Packet(CommandCode::SetTrigger, 10, 4, TriggerEdge::Falling);
  tracker.PacketWritten(set.data(), set.size(), 10);
  // A timer packet carries trigger bytes too, but the device does not apply them.
  std::vector<uint8_t> timer = Packet(CommandCode::SetTimer, 10, 9, TriggerEdge::Rising);
  tracker.PacketWritten(timer.data(), timer.size(), 10);
  CaptureRecord r = tracker.CaptureArrived(&sample, 1, 10);
  ASSERT_TRUE(r.Trigger);
  EXPECT_EQ(r.Trigger->Channel, 4);
  EXPECT_EQ(r.Trigger->Edge, TriggerEdge::Falling);
  // The stored code 5 is passed as the fallback, but the 10 us timer packet takes its place.
  EXPECT_EQ(tracker.Current(5).PeriodFs, P10);
}

TEST(CaptureRecord, LevelsOfTheDataChannelsOnly) {
  CaptureRecord r;
  // Bit 0 is channel 1 and bit 7 is channel 8, so 0x81 raises just those two. Channels above 8
  // have no bit in a sample and read 0 even for 0xFF.
  r.Samples = {0x00, 0xFF, 0x81};
  for (int ch = 1; ch <= analysis::MaxChannels; ++ch) {
    SCOPED_TRACE(ch);
    EXPECT_EQ(r.Level(ch, 0), 0);
    EXPECT_EQ(r.Level(ch, 1), ch <= 8 ? 1 : 0);
    EXPECT_EQ(r.Level(ch, 2), ch == 1 || ch == 8 ? 1 : 0);
  }
}

TEST(TimeFormat, SecondsAndHertz) {
  struct Case {
    double value;
    const char* text;
  };
  // Numbers keep seven significant digits without trailing zeros. Past the smallest and largest
  // units the number itself shrinks or grows, as in 0.25 fs and 3600 s.
  const Case seconds[] = {
      {0, "0 s"},
      {1.5e-3, "1.5 ms"},
      {9.9375e-6, "9.9375 us"},
      {12.3456789e-3, "12.34568 ms"},
      {0.99999999, "1 s"},        // rounds up into the next unit, not "1000 ms"
      {999.99999e-9, "1 us"},
      {3600, "3600 s"},
      {-2e-6, "-2 us"},
      {62.5e-9, "62.5 ns"},
      {2.5e-16, "0.25 fs"},
  };
  for (const Case& c : seconds) EXPECT_EQ(analysis::FormatSeconds(c.value), c.text) << c.value;
  const Case hertz[] = {
      {0, "0 Hz"},
      {100628.9308176, "100.6289 kHz"},
      {16e6, "16 MHz"},
      {0.25, "0.25 Hz"},
      {1.0 / 3000, "0.0003333333 Hz"},
      {2.4e9, "2.4 GHz"},
  };
  for (const Case& c : hertz) EXPECT_EQ(analysis::FormatFrequency(c.value), c.text) << c.value;
}

TEST(TimeFormat, NominalSampleTimes) {
  // Codes up to 999 are microseconds, 1000 to 1999 milliseconds counted from 1000, and 2000 to
  // 2010 seconds counted from 2000. 2011 lies past the last range and gives a bare 0.
  const std::pair<int, const char*> cases[] = {
      {5, "5 us"}, {999, "999 us"}, {1000, "0 ms"}, {1999, "999 ms"},
      {2000, "0 s"}, {2010, "10 s"}, {2011, "0"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(SampleTimeText(code), text) << code;
}

TEST(TimeFormat, TimeBaseWithoutNominalCode) {
  // Without a sample time code the text is the period alone, with no nominal time in brackets.
  TimeBase time;
  time.PeriodFs = 1'000'000'000;  // a file's own period
  EXPECT_EQ(analysis::TimeBaseText(time), "1 us");
  time.PeriodFs = 4'095'937'500'000;  // 65535 ticks: more digits than the readout rounds to
  EXPECT_EQ(analysis::TimeBaseText(time), "4.0959375 ms");
  time.PeriodFs = 0;
  EXPECT_EQ(analysis::TimeBaseText(time), "no time base");
}

}  // namespace
