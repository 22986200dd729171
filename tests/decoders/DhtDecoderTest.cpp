// The AM230x/DHT22 decoder over seeded sensor readings at 5 us: against what the generator
// sent (negative temperatures and bad checksums among them), and against sigrok's am230x.
#include "tests/decoders/BusCheck.h"

namespace {

using decoders::ItemKind;

decoders::DecoderConfig Dht(int channel) { return buscheck::Config("am230x", {{"Line", channel}}); }

devsim::BusFaults Faults(bool glitches) {
  devsim::BusFaults f;
  f.BadCheck = true;
  f.Glitches = glitches;
  return f;
}

}  // namespace

TEST(DhtDecoder, ReadingsAsSent) {
  int negative = 0, bad = 0;
  for (bool glitches : {false, true})
    for (uint64_t seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (glitches ? ", glitches" : ""));
      const devsim::BusWave w = devsim::DhtWave(seed, 3000, Faults(glitches));
      buscheck::ExpectTruth(buscheck::Decode(buscheck::Record(w, 1), Dht(1)), w);
      for (const auto& t : w.Truth) {
        negative += t.Kind == "Temperature" && static_cast<int32_t>(t.Value) < 0;
        bad += t.Kind == "Checksum error";
      }
    }
  EXPECT_GT(negative, 0);
  EXPECT_GT(bad, 0);
}

TEST(DhtDecoder, TheReadingInWords) {
  const devsim::BusWave w = devsim::DhtWave(1, 3000, Faults(false));
  std::vector<std::string> texts;
  for (const auto& i : buscheck::Decode(buscheck::Record(w, 0), Dht(0)).Items) texts.push_back(i.Text);
  ASSERT_GE(texts.size(), 5u);
  // The generator's first reading, as the screen and the readout say it.
  const auto& t = w.Truth;
  const int h = static_cast<int>(t[2].Value), c = static_cast<int32_t>(t[3].Value);
  EXPECT_EQ(texts[2], "Humidity " + std::to_string(h / 10) + "." + std::to_string(h % 10) + " %");
  EXPECT_EQ(texts[3], std::string("Temperature ") + (c < 0 ? "-" : "") + std::to_string(std::abs(c) / 10) + "." +
                          std::to_string(std::abs(c) % 10) + " \xC2\xB0" "C");
}

TEST(DhtDecoder, AReadingCutByTheCapturesEndIsIncomplete) {
  buscheck::ExpectCutFrame(devsim::DhtWave(2, 3000, Faults(false)), 0, Dht(0));
}

TEST(DhtDecoder, AStartWithNoAnswer) {
  devsim::BusWave w;
  w.PeriodSec = 5e-6;
  w.Levels.assign(50, true);
  w.Levels.insert(w.Levels.end(), 300, false);
  w.Levels.insert(w.Levels.end(), 500, true);
  const auto items = buscheck::Decode(buscheck::Record(w, 0), Dht(0)).Items;
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Kind, ItemKind::Start);
  EXPECT_EQ(items[0].Text, "Start, no response");
}

// sigrok says the checksum is "OK" or "not OK"; we give the byte and the sum.
TEST(DhtDecoder, SameAsSigrok) {
  WB_NEEDS_TOOL("sigrok-cli", "sigrok-cli");
  int compared = 0;
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const devsim::BusWave w = devsim::DhtWave(seed, 3000, Faults(false));
    const auto record = buscheck::Record(w, 0);
    std::vector<std::string> theirs, ours;
    for (std::string l : buscheck::Sigrok(record, "am230x:sda=CH1", "am230x=humidity:temperature:checksum"))
      theirs.push_back(l.replace(l.find(": "), 2, " "));
    for (const auto& i : buscheck::Decode(record, Dht(0)).Items) {
      if (i.Kind == ItemKind::Humidity || i.Kind == ItemKind::Temperature) ours.push_back(i.Text);
      if (i.Kind == ItemKind::Checksum) ours.push_back("Checksum OK");
      if (i.Kind == ItemKind::ChecksumError) ours.push_back("Checksum not OK");
    }
    // A reading cut by the capture's end sigrok reports as far as it went.
    ASSERT_GE(theirs.size(), ours.size());
    theirs.resize(ours.size());
    EXPECT_EQ(ours, theirs);
    compared += static_cast<int>(ours.size());
  }
  EXPECT_GT(compared, 30);
}
