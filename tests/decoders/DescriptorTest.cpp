// The protocols' descriptors: what the dialog, the section, the rows and the CSV rely on in
// every listed one, and the new decoder's proposed settings.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "decoders/Decoder.h"
#include "decoders/I2cDecoder.h"
#include "decoders/SpiDecoder.h"
#include "decoders/UartDecoder.h"

using decoders::Descriptor;
using decoders::FieldKind;
using decoders::Setting;

TEST(Descriptors, EveryListedOneIsWholeAndItsNamesAreItsOwn) {
  ASSERT_FALSE(decoders::Protocols().empty());
  std::set<std::string> names, ids;
  for (const Descriptor* d : decoders::Protocols()) {
    SCOPED_TRACE(d->Name);
    // The section finds a decoder by its name, the command line by its id.
    EXPECT_TRUE(names.insert(d->Name).second) << "name listed twice";
    EXPECT_TRUE(ids.insert(d->Id).second) << "id listed twice";
    EXPECT_EQ(decoders::FindProtocol(d->Name), d);
    EXPECT_EQ(decoders::FindProtocol(d->Id), d);
    EXPECT_NE(d->Decode, nullptr);
    EXPECT_FALSE(d->Lines.empty());
    std::set<std::string> keys;
    for (const Setting& s : d->Settings) {
      SCOPED_TRACE(s.Key);
      // "Kind" is the section's own key for the protocol's name.
      EXPECT_TRUE(keys.insert(s.Key).second && std::string(s.Key) != "Kind") << "key taken";
      EXPECT_TRUE(s.Holds(s.Default)) << "a default the setting cannot hold";
      if (s.Kind == FieldKind::Choice) {
        EXPECT_FALSE(s.Choices.empty());
      }
      if (s.Kind == FieldKind::Number) {
        EXPECT_LE(s.Min, s.Max);
      }
      if (s.AutoCaption) {
        EXPECT_TRUE(s.Holds(0) && s.Holds(s.AutoShows));
      }
    }
    for (const decoders::DataLine& line : d->Lines) {
      // A stacked decoder's line is drawn in a lane of the decoder it reads.
      if (line.ChannelSetting == decoders::StackedLine) {
        EXPECT_NE(d->Stacks, nullptr) << line.Name;
        continue;
      }
      ASSERT_GE(line.ChannelSetting, 0);
      ASSERT_LT(line.ChannelSetting, static_cast<int>(d->Settings.size()));
      EXPECT_TRUE(d->Settings[static_cast<size_t>(line.ChannelSetting)].IsChannel()) << line.Name;
    }
    // A config of the defaults decodes an empty capture without a fault.
    const decoders::DecodeResult r = decoders::Decode({nullptr, 0, 10e-6}, decoders::DefaultConfig(*d));
    EXPECT_TRUE(r.Items.empty());
    if (d->Stacks) {
      EXPECT_NE(decoders::FindProtocol(d->Stacks), nullptr) << "stacks on no listed decoder";
      EXPECT_FALSE(r.Refused.empty()) << "decoded with nothing to read";
    }
  }
  EXPECT_EQ(decoders::FindProtocol("CAN"), nullptr);
}

// The dialog's proposal for a new decoder: the simulator's wiring where it is shown, else the
// last channel there is that no other role has, an optional role left out, the SPI tab's
// mode where it is one.
TEST(Descriptors, NewDecodersFollowTheShownChannelsAndTheSpiTab) {
  struct Case {
    int Shown, Polarity, Phase;
    decoders::SpiSettings Spi;
    int UartRx;
    decoders::I2cSettings I2c;
  };
  const Case cases[] = {
      {8, 0, 0, {2, 3, -1, 4, false, 0, 0, false}, 5, {6, 7}},
      {16, 1, 1, {2, 3, -1, 4, false, 1, 1, false}, 5, {6, 7}},  // 9..16 carry no data
      {5, 1, 0, {2, 3, -1, 4, false, 1, 0, false}, 4, {4, 3}},  // SDA takes the next free one
      {4, 0, 1, {2, 3, -1, -1, false, 0, 1, false}, 3, {3, 2}},  // no room for select
      {2, 0, 0, {1, 0, -1, -1, false, 0, 0, false}, 1, {1, 0}},
      {1, 7, -1, {0, 0, -1, -1, false, 0, 0, false}, 0, {0, 0}},  // no such tab items: defaults
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Shown);
    const decoders::SuggestionSources from{c.Shown, c.Polarity, c.Phase};
    EXPECT_EQ(decoders::SpiSettingsOf(decoders::SuggestedConfig(decoders::SpiProtocol, from)), c.Spi);
    EXPECT_EQ(decoders::UartSettingsOf(decoders::SuggestedConfig(decoders::UartProtocol, from)).Rx, c.UartRx);
    EXPECT_EQ(decoders::I2cSettingsOf(decoders::SuggestedConfig(decoders::I2cProtocol, from)), c.I2c);
  }
}

// Rows and the channels a decoder needs shown come from its lines and channel settings.
TEST(Descriptors, LinesAndChannelsFollowTheSettings) {
  const decoders::DecoderConfig both = decoders::ConfigOf(decoders::SpiSettings{2, 3, 1, 4, false, 0, 0, false});
  const auto lines = decoders::AnnotationLines(both);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Channel, 3);  // MOSI
  EXPECT_EQ(lines[0].Line, 0);
  EXPECT_EQ(lines[1].Channel, 1);  // MISO
  EXPECT_EQ(lines[1].Line, 1);
  EXPECT_EQ(decoders::UsedChannels(both), (std::vector<int>{2, 3, 1, 4}));

  const decoders::DecoderConfig mosiOnly = decoders::ConfigOf(decoders::SpiSettings{2, 3, -1, -1, false, 0, 0, false});
  ASSERT_EQ(decoders::AnnotationLines(mosiOnly).size(), 1u);
  EXPECT_EQ(decoders::UsedChannels(mosiOnly), (std::vector<int>{2, 3}));
  EXPECT_EQ(decoders::UsedChannels(decoders::ConfigOf(decoders::I2cSettings{6, 7})), (std::vector<int>{6, 7}));

  // A config of no protocol, or with the wrong number of values, decodes nothing.
  EXPECT_FALSE(decoders::Decode({nullptr, 0, 0}, decoders::DecoderConfig{}).Refused.empty());
  decoders::DecoderConfig shortOne = decoders::DefaultConfig(decoders::UartProtocol);
  shortOne.Values.pop_back();
  EXPECT_FALSE(decoders::Decode({nullptr, 0, 0}, shortOne).Refused.empty());
}

// One channel for two roles cannot be decoded; the dialog names the clash.
TEST(Descriptors, OneChannelForTwoRolesIsAClash) {
  struct Case {
    decoders::DecoderConfig Config;
    const char* Clash;
  };
  const Case cases[] = {
      {decoders::ConfigOf(decoders::SpiSettings{2, 3, -1, 4, false, 0, 0, false}), ""},
      {decoders::ConfigOf(decoders::SpiSettings{2, 3, -1, -1, false, 0, 0, false}), ""},  // two "none"s
      {decoders::ConfigOf(decoders::SpiSettings{2, 2, -1, 4, false, 0, 0, false}), "CLK and MOSI are both channel 3"},
      {decoders::ConfigOf(decoders::SpiSettings{2, 3, 3, 4, false, 0, 0, false}), "MOSI and MISO are both channel 4"},
      {decoders::ConfigOf(decoders::SpiSettings{0, 3, 1, 0, false, 0, 0, false}), "CLK and CS are both channel 1"},
      {decoders::ConfigOf(decoders::I2cSettings{6, 6}), "SCL and SDA are both channel 7"},
      {decoders::ConfigOf(decoders::I2cSettings{6, 7}), ""},
      {decoders::DefaultConfig(decoders::UartProtocol), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(decoders::ChannelClash(c.Config), c.Clash);
}
