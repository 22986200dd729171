// The 1-Wire decoder over seeded bus traffic at 5 us (resets, presence, Read, Match, Skip and
// Search ROM, data; glitches in resets), against what the generator sent. sigrok's onewire_link wants 400 kHz
// or more and warns at 200 kHz, and onewire_network checks no CRC: the truth is the check.
#include <cstdlib>

#include "tests/decoders/BusCheck.h"

namespace {

using decoders::ItemKind;

decoders::DecoderConfig OneWire(int channel) { return buscheck::Config("onewire", {{"Line", channel}}); }

// A ROM code's value as the generator records it, from the item's text ("ROM 9F...28").
uint64_t ValueOf(const decoders::DecodedItem& i) {
  if (i.Kind == ItemKind::RomCode || i.Kind == ItemKind::CrcError) return std::strtoull(i.Text.c_str() + 4, nullptr, 16);
  if (i.Kind == ItemKind::MissedSlot) return 0;  // what was sent there, no sample saw
  return i.Value;
}

// A line written slot by slot at 5 us, as a master does it.
struct Bus {
  devsim::BusWave W;
  Bus() {
    W.PeriodSec = 5e-6;
    Hold(true, 20);
  }
  void Hold(bool level, int n) { W.Levels.insert(W.Levels.end(), static_cast<size_t>(n), level); }
  void Reset(bool answer) {
    Hold(false, 100);
    Hold(true, 6);
    if (answer) Hold(false, 30);
    Hold(true, answer ? 70 : 100);
  }
  void Byte(uint32_t v) {
    for (int b = 0; b < 8; ++b) {
      const int low = (v >> b) & 1 ? 2 : 12;
      Hold(false, low);
      Hold(true, 15 - low);
    }
  }
};

}  // namespace

TEST(OneWireDecoder, TrafficAsSent) {
  int commands[256] = {}, crcErrors = 0, missed = 0;
  for (bool lost : {false, true})
    for (uint64_t seed = 1; seed <= 16; ++seed) {
      // Some seeds with a sample of glitch inside a reset too.
      const bool glitches = seed % 2 == 0;
      SCOPED_TRACE("seed " + std::to_string(seed) + (lost ? ", pulses lost between samples" : "") +
                   (glitches ? ", glitches" : ""));
      devsim::BusFaults f;
      f.BadCheck = true;
      f.Glitches = glitches;
      const devsim::BusWave w = devsim::OneWireWave(seed, 3000, f, lost);
      buscheck::ExpectTruth(buscheck::Decode(buscheck::Record(w, 5), OneWire(5)), w, ValueOf);
      for (const auto& t : w.Truth) {
        if (t.Kind == "ROM command") ++commands[t.Value & 0xFF];
        crcErrors += t.Kind == "CRC error";
        missed += t.Kind == "Missed slot";
      }
    }
  // The seeds reach every ROM command, a bad CRC and a lost pulse.
  for (int c : {0x33, 0x55, 0xCC, 0xF0}) EXPECT_GT(commands[c], 0) << c;
  EXPECT_GT(crcErrors, 0);
  EXPECT_GT(missed, 0);
}

TEST(OneWireDecoder, NamesTheRomCommandsAndTheCode) {
  Bus bus;
  bus.Reset(true);
  bus.Byte(0x55);
  // Family 28, serial 00000A1B2C3D, CRC 5E... whatever the CRC is, computed here.
  const uint8_t rom[7] = {0x28, 0x3D, 0x2C, 0x1B, 0x0A, 0x00, 0x00};
  uint8_t crc = 0;
  for (uint8_t byte : rom)
    for (int b = 0; b < 8; ++b) {
      const bool mix = ((crc ^ (byte >> b)) & 1) != 0;
      crc = static_cast<uint8_t>(crc >> 1);
      if (mix) crc ^= 0x8C;
    }
  for (uint8_t byte : rom) bus.Byte(byte);
  bus.Byte(crc);
  bus.Byte(0x44);
  bus.Hold(true, 40);
  const auto items = buscheck::Decode(buscheck::Record(bus.W, 0), OneWire(0)).Items;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].Text, "Reset");
  EXPECT_EQ(items[1].Text, "Presence");
  EXPECT_EQ(items[2].Text, "ROM command 55 Match ROM");
  EXPECT_EQ(items[3].Kind, ItemKind::RomCode);
  EXPECT_EQ(items[3].Value, 0x28u);  // the family code
  EXPECT_EQ(items[3].Text, "ROM " + decoders::Hex(crc) + "00000A1B2C3D28");
  EXPECT_EQ(items[4].Kind, ItemKind::Data);
  EXPECT_EQ(items[4].Value, 0x44u);
}

TEST(OneWireDecoder, NoPresenceAndOverdriveAreSaid) {
  Bus bus;
  bus.Reset(false);
  bus.Reset(true);
  bus.Byte(0x3C);  // Overdrive skip ROM: what follows is ten times faster
  for (int k = 0; k < 20; ++k) bus.Hold(false, 1), bus.Hold(true, 1);
  bus.Reset(true);
  bus.Byte(0xCC);
  bus.Hold(true, 40);
  std::vector<std::string> texts;
  for (const auto& i : buscheck::Decode(buscheck::Record(bus.W, 0), OneWire(0)).Items) texts.push_back(i.Text);
  const std::vector<std::string> want = {"Reset", "No presence", "Reset", "Presence", "ROM command 3C Overdrive skip ROM",
                                         "Overdrive speed: too fast to decode at this sample time", "Reset", "Presence",
                                         "ROM command CC Skip ROM"};
  EXPECT_EQ(texts, want);
}

TEST(OneWireDecoder, ACutTransactionIsIncomplete) {
  devsim::BusFaults f;
  buscheck::ExpectCutFrame(devsim::OneWireWave(4, 3000, f), 0, OneWire(0));
}

TEST(OneWireDecoder, RefusesSampleTimesItsSlotsDoNotFit) {
  const devsim::BusWave w = devsim::OneWireWave(4, 3000, {});
  analysis::CaptureRecord r = buscheck::Record(w, 0);
  r.Time.PeriodFs = 50'000'000'000;  // 50 us
  EXPECT_NE(buscheck::Decode(r, OneWire(0)).Refused, "");
  EXPECT_EQ(decoders::SampleTimeAdvice(*decoders::FindProtocol("onewire"), 10e-6),
            "At 10 us a sample, 1-Wire pulses are too short to tell apart: use 5 us or less.");
}
