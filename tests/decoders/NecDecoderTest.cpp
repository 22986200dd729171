// The IR NEC decoder over seeded remote-control traffic at 25 us (a whole frame fits in a
// capture from 22.5 us on): against what the generator sent, and against sigrok's ir_nec.
#include "tests/decoders/BusCheck.h"

namespace {

using decoders::ItemKind;

devsim::BusFaults Faults(bool glitches) {
  devsim::BusFaults f;
  f.BadCheck = true;
  f.Glitches = glitches;
  return f;
}

decoders::DecoderConfig Nec(int channel, bool activeHigh = false) {
  return buscheck::Config("ir_nec", {{"Line", channel}, {"ActiveHigh", activeHigh}});
}

}  // namespace

TEST(NecDecoder, FramesAndRepeatsAsSent) {
  int extended = 0, inverse = 0, repeats = 0;
  for (bool glitches : {false, true})
    for (bool activeHigh : {false, true})
      for (uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed) + (glitches ? ", glitches" : "") + (activeHigh ? ", active high" : ""));
        devsim::BusWave w = devsim::NecWave(seed, 3000, Faults(glitches));
        if (activeHigh) w.Levels.flip();
        buscheck::ExpectTruth(buscheck::Decode(buscheck::Record(w, 4), Nec(4, activeHigh)), w);
        for (const auto& t : w.Truth) {
          extended += t.Kind == "Address" && t.Value > 0xFF;
          inverse += t.Kind == "Inverse error";
          repeats += t.Kind == "Repeat";
        }
      }
  // The seeds reach every form.
  EXPECT_GT(extended, 0);
  EXPECT_GT(inverse, 0);
  EXPECT_GT(repeats, 0);
}

TEST(NecDecoder, AFrameCutByTheCapturesEndIsIncomplete) {
  buscheck::ExpectCutFrame(devsim::NecWave(2, 3000, Faults(false)), 0, Nec(0));
}

TEST(NecDecoder, RefusesWhatItCannotTime) {
  devsim::BusWave w = devsim::NecWave(2, 3000, Faults(false));
  analysis::CaptureRecord r = buscheck::Record(w, 0);
  r.Time = {};
  EXPECT_NE(buscheck::Decode(r, Nec(0)).Refused, "");
  r.Time.PeriodFs = 500'000'000'000;  // 500 us: the short pulses are a sample
  EXPECT_NE(buscheck::Decode(r, Nec(0)).Refused, "");
}

// sigrok names the fields apart ("Address: 0xAB", "Address#: 0x54", "Command: 0x5F",
// "Command#: 0xA0"); we give a field with its inverse checked: both are compared as the two
// bytes sent. sigrok sometimes takes an extended (16-bit) address for a broken inverse
// ("Address# error") and drops the rest of the frame: there the generator's truth is the
// check (FramesAndRepeatsAsSent), and the frame is left out here. A frame cut by the
// capture's end sigrok reports as far as it went, we as incomplete: it is left out too.
TEST(NecDecoder, SameAsSigrok) {
  WB_NEEDS_TOOL("sigrok-cli", "sigrok-cli");
  int compared = 0;
  for (uint64_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const devsim::BusWave w = devsim::NecWave(seed, 3000, Faults(false));
    const auto record = buscheck::Record(w, 0);
    const auto lines = buscheck::Sigrok(record, "ir_nec:ir=CH1",
                                        "ir_nec=leader-code:addr:addr-inv:cmd:cmd-inv:repeat-code:warnings");
    // Frame by frame, each "Leader A1 A2 C1 C2" or "Repeat".
    std::vector<std::string> theirs;
    std::vector<bool> whole;  // all four bytes came, with no error
    for (const std::string& l : lines) {
      const auto hex = [&] { return l.substr(l.find("0x") + 2); };
      if (l == "Leader code" || l == "Repeat code") {
        theirs.push_back(l == "Leader code" ? "Leader" : "Repeat");
        whole.push_back(l != "Leader code");
      } else if (theirs.empty() || l.find("error") != std::string::npos) {
        if (!whole.empty()) whole.back() = false, theirs.back() += " dropped";
      } else if (l.rfind("Address", 0) == 0 || l.rfind("Command", 0) == 0) {
        theirs.back() += " " + hex();
        whole.back() = l.rfind("Command#", 0) == 0 && theirs.back().find("dropped") == std::string::npos;
      }
    }
    std::vector<std::string> ours;
    for (const auto& i : buscheck::Decode(record, Nec(0)).Items) {
      if (i.Kind == ItemKind::Leader || i.Kind == ItemKind::Repeat) ours.push_back(i.Text);
      if (i.Kind == ItemKind::DeviceAddress)
        ours.back() += " " + decoders::Hex(i.Value & 0xFF) + " " + decoders::Hex(i.Value > 0xFF ? i.Value >> 8 : ~i.Value & 0xFF);
      if (i.Kind == ItemKind::Command) ours.back() += " " + decoders::Hex(i.Value) + " " + decoders::Hex(~i.Value & 0xFF);
      if (i.Kind == ItemKind::InverseError)
        ours.back() += " " + decoders::Hex(i.Value) + " " + i.Text.substr(i.Text.find("inverse ") + 8, 2);
    }
    ASSERT_EQ(ours.size(), theirs.size()) << ::testing::PrintToString(lines);
    for (size_t k = 0; k < ours.size(); ++k) {
      if (!whole[k] || (k + 1 == ours.size() && ours[k].size() < theirs[k].size())) continue;
      EXPECT_EQ(ours[k], theirs[k]);
      ++compared;
    }
  }
  EXPECT_GT(compared, 10);
}

// The dialog's word on the sample time, from the descriptor's two limits.
TEST(NecDecoder, SaysWhichSampleTimesSuitIt) {
  const decoders::Descriptor& nec = *decoders::FindProtocol("ir_nec");
  EXPECT_EQ(decoders::SampleTimeAdvice(nec, 10e-6),
            "At 10 us a sample, a whole frame does not fit in 3000 samples: it needs 22.5 us or more.");
  EXPECT_EQ(decoders::SampleTimeAdvice(nec, 25e-6), "");
  EXPECT_EQ(decoders::SampleTimeAdvice(nec, 100.5e-6), "");  // the device's 100 us, as timed
  EXPECT_EQ(decoders::SampleTimeAdvice(nec, 200e-6),
            "At 200 us a sample, IR NEC pulses are too short to tell apart: use 100 us or less.");
  EXPECT_EQ(decoders::SampleTimeAdvice(nec, 0), "");  // no time base, nothing to say
}
