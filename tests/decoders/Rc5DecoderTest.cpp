// The IR RC-5 decoder over seeded remote-control traffic, at 10 us (one frame a capture)
// and at 25 us (several, with repeats and the toggle): against what the generator sent,
// and against sigrok's ir_rc5.
#include <cstdlib>

#include "tests/decoders/BusCheck.h"

namespace {

using decoders::ItemKind;

decoders::DecoderConfig Rc5(int channel, bool activeHigh = false, bool extended = false) {
  return buscheck::Config("ir_rc5", {{"Line", channel}, {"ActiveHigh", activeHigh}, {"Extended", extended}});
}

struct Traffic {
  double PeriodSec;
  uint64_t FirstSeed, LastSeed;
};
const Traffic Runs[] = {{10e-6, 1, 10}, {25e-6, 11, 16}};

}  // namespace

TEST(Rc5Decoder, FramesAsSent) {
  for (const Traffic& t : Runs)
    for (bool glitches : {false, true})
      for (bool activeHigh : {false, true})
        for (uint64_t seed = t.FirstSeed; seed <= t.LastSeed; ++seed) {
          SCOPED_TRACE("seed " + std::to_string(seed) + (glitches ? ", glitches" : "") + (activeHigh ? ", active high" : ""));
          devsim::BusFaults f;
          f.Glitches = glitches;
          devsim::BusWave w = devsim::Rc5Wave(seed, 3000, f, t.PeriodSec);
          if (activeHigh) w.Levels.flip();
          // A half bit is 88.9 or 35.6 samples: the edges fall a sample either way.
          buscheck::ExpectTruth(buscheck::Decode(buscheck::Record(w, 3), Rc5(3, activeHigh)), w,
                                [](const decoders::DecodedItem& i) { return uint64_t{i.Value}; }, 1);
        }
}

TEST(Rc5Decoder, AFrameCutByTheCapturesEndIsIncomplete) {
  buscheck::ExpectCutFrame(devsim::Rc5Wave(12, 3000, {}, 25e-6), 0, Rc5(0));
}

// The extended form: a second start bit of 0 is the command's seventh bit, inverted.
TEST(Rc5Decoder, ExtendedCommandsTakeTheSecondStartBit) {
  // Start 1, start 0, toggle 1, address 5, command 0x21: 1 0 1 00101 100001.
  const uint32_t bits = 0b10100101100001;
  devsim::BusWave w;
  w.PeriodSec = 10e-6;
  w.Levels.assign(300, true);
  for (int b = 13; b >= 0; --b) {
    const bool one = (bits >> b) & 1;
    w.Levels.insert(w.Levels.end(), 89, one);  // a one: space (high) then mark (low)
    w.Levels.insert(w.Levels.end(), 89, !one);
  }
  w.Levels.insert(w.Levels.end(), 300, true);
  const auto record = buscheck::Record(w, 0);
  for (bool extended : {false, true}) {
    const auto items = buscheck::Decode(record, Rc5(0, false, extended)).Items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].Kind, ItemKind::Toggle);
    EXPECT_EQ(items[1].Value, 1u);
    EXPECT_EQ(items[2].Text, "Address 05");
    EXPECT_EQ(items[3].Value, extended ? 0x61u : 0x21u);
  }
}

TEST(Rc5Decoder, AHalfBitWithoutItsEdgeIsAnError) {
  devsim::BusWave w = devsim::Rc5Wave(3, 3000, {}, 10e-6);
  const auto& address = w.Truth.at(2);
  ASSERT_EQ(address.Kind, "Address");
  // Two half bits' worth held at one level in the middle of the address.
  const int64_t middle = (address.Start + address.End) / 2;
  for (int64_t i = middle; i < middle + 178; ++i) w.Levels[static_cast<size_t>(i)] = true;
  const auto items = buscheck::Decode(buscheck::Record(w, 0), Rc5(0)).Items;
  // The start bits and the toggle came whole; the address is where the frame broke.
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[0].Kind, ItemKind::Start);
  EXPECT_EQ(items[1].Kind, ItemKind::Toggle);
  EXPECT_EQ(items[2].Kind, ItemKind::BiphaseError) << items[2].Text;
}

// sigrok names the start bits apart and gives address and command in decimal with the
// device's name ("Address: 19 (Audio preamplifier 2)"): the numbers are compared.
TEST(Rc5Decoder, SameAsSigrok) {
  WB_NEEDS_TOOL("sigrok-cli", "sigrok-cli");
  int compared = 0;
  for (const Traffic& t : Runs)
    for (uint64_t seed = t.FirstSeed; seed <= t.LastSeed; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      const devsim::BusWave w = devsim::Rc5Wave(seed, 3000, {}, t.PeriodSec);
      const auto record = buscheck::Record(w, 0);
      std::vector<std::string> theirs, ours;
      for (const std::string& l :
           buscheck::Sigrok(record, "ir_rc5:ir=CH1", "ir_rc5=togglebit-0:togglebit-1:address:command")) {
        const std::string name = l.substr(0, l.find(':'));
        theirs.push_back(name + " " + std::to_string(std::atoi(l.c_str() + name.size() + 1)));
      }
      for (const auto& i : buscheck::Decode(record, Rc5(0)).Items) {
        if (i.Kind == ItemKind::Toggle) ours.push_back("Togglebit " + std::to_string(i.Value));
        if (i.Kind == ItemKind::DeviceAddress) ours.push_back("Address " + std::to_string(i.Value));
        if (i.Kind == ItemKind::Command) ours.push_back("Command " + std::to_string(i.Value));
      }
      EXPECT_EQ(ours, theirs);
      compared += static_cast<int>(ours.size());
    }
  EXPECT_GT(compared, 30);
}
