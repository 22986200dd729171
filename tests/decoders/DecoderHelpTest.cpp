// The decoders' keys as the help and the manual page give them: made from the descriptors,
// and the page's copy held to them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "decoders/DecoderHelp.h"
#include "decoders/SpiDecoder.h"
#include "decoders/UartDecoder.h"

TEST(DecoderHelp, SaysEachSettingAsTheSectionStoresIt) {
  struct Case {
    const decoders::Descriptor* Protocol;
    const char* Key;
    const char* Text;
  };
  const Case cases[] = {
      {&decoders::SpiProtocol, "Clock", "Clock (CLK): 1 to 8; default 1"},
      {&decoders::SpiProtocol, "Select", "Select (CS): 1 to 8, 0 none; default 0"},
      {&decoders::SpiProtocol, "Polarity", "Polarity (CPOL): 0: clock idles low, 1: clock idles high; default 0"},
      {&decoders::UartProtocol, "Baud",
       "Baud (Baud rate): 0 to 100000000, 0: Find the baud rate from the pulse widths; default 0"},
      {&decoders::UartProtocol, "Parity", "Parity (Parity): 0 none, 1 odd, 2 even; default 0"},
      {&decoders::UartProtocol, "DataBits", "DataBits (Data bits): 5, 6, 7, 8; default 8"},
      {&decoders::UartProtocol, "Inverted", "Inverted (Inverted (idle low)): 1 or 0; default 0"},
  };
  for (const Case& c : cases) {
    const int k = c.Protocol->SettingIndex(c.Key);
    ASSERT_GE(k, 0) << c.Key;
    EXPECT_EQ(decoders::SettingHelp(c.Protocol->Settings[static_cast<size_t>(k)]), c.Text);
  }
  // Every protocol and every key is in the help, in the descriptors' order.
  const std::string help = decoders::DecodersHelp();
  size_t at = 0;
  for (const decoders::Descriptor* d : decoders::Protocols()) {
    at = help.find(std::string("  ") + d->Id + "  " + d->Name + "\n", at);
    ASSERT_NE(at, std::string::npos) << d->Name;
    for (const decoders::Setting& s : d->Settings) {
      at = help.find("      " + decoders::SettingHelp(s) + "\n", at);
      ASSERT_NE(at, std::string::npos) << d->Name << " " << s.Key;
    }
  }
}

// The page keeps its copy between two comment lines; a new or changed decoder fails here
// with the text to put there.
TEST(DecoderHelp, TheManualPageListsTheDecodersAsTheyAre) {
  std::ifstream in(WB_MAN_PAGE);
  ASSERT_TRUE(in) << WB_MAN_PAGE;
  std::stringstream page;
  page << in.rdbuf();
  const std::string text = page.str();
  const std::string begin = ".\\\" decoders:";
  const std::string end = ".\\\" end of decoders\n";
  const size_t from = text.find(begin);
  ASSERT_NE(from, std::string::npos);
  const size_t listed = text.find('\n', from) + 1;
  const size_t to = text.find(end, listed);
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(text.substr(listed, to - listed), decoders::DecodersManList());
}
