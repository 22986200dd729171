// How received SPI bytes are shown: each byte's character, the CR LF rule across answers,
// and the terminal's text of a run of answers.
#include "analysis/SpiText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using analysis::SpiShownChar;

TEST(SpiTextTest, EachByteShowsAsOneCharacterThatLeadsBack) {
  struct Case {
    uint8_t byte;
    char16_t shown;
  } cases[] = {
      {0x00, u'.'},    {0x01, 0x2401}, {0x09, u'\t'},  {0x0A, 0x240A}, {0x0D, 0x240D}, {0x1F, 0x241F},
      {0x20, u' '},    {0x41, u'A'},   {0x7E, u'~'},   {0x7F, 0x2421}, {0x80, 0x0080}, {0xA0, 0x00A0},
      {0xE9, 0x00E9},  {0xFF, 0x00FF},
  };
  for (const Case& c : cases) EXPECT_EQ(SpiShownChar(c.byte), c.shown) << int(c.byte);
  // Every byte but 0 (shown as a plain ".") comes back from its character.
  for (int b = 1; b < 256; ++b) EXPECT_EQ(analysis::SpiLogicalChar(SpiShownChar(uint8_t(b))), char16_t(b)) << b;
  EXPECT_EQ(analysis::SpiLogicalChar(u'.'), u'.');
}

TEST(SpiTextTest, CrLfEndsALineAlsoAcrossAnswers) {
  struct Case {
    const char* name;
    std::string bytes;
    bool endsWithCr;
    bool takesBack;
    std::u16string text;
  } cases[] = {
      {"CR LF", "A\r\nB", false, false, u"A\nB"},
      {"LF after the text's CR", "\nB", true, true, u"\nB"},
      {"LF with no CR before", "\nB", false, false, u"\u240AB"},
      {"lone CR", "A\rB", false, false, u"A\u240DB"},
      {"CR CR LF", "\r\r\n", false, false, u"\u240D\n"},
      {"the text's CR, then CR LF", "\r\n", true, false, u"\n"},
      {"LF LF after the text's CR", "\n\n", true, true, u"\n\u240A"},
      {"nothing", "", true, false, u""},
  };
  for (const Case& c : cases) {
    const auto r = analysis::SpiCharsText(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                                          c.endsWithCr);
    EXPECT_EQ(r.TakesBackCr, c.takesBack) << c.name;
    EXPECT_TRUE(r.Text == c.text) << c.name;
  }
}

std::string Terminal(bool chars, const std::vector<std::string>& answers) {
  analysis::SpiTerminalText text(chars);
  std::string out;
  for (const std::string& a : answers) out += text.Answer(reinterpret_cast<const uint8_t*>(a.data()), a.size());
  return out + text.End();
}

TEST(SpiTextTest, TerminalTextOfAnswers) {
  // Hex: a line an answer, no leading blank.
  EXPECT_EQ(Terminal(false, {std::string("A\r\0", 3), "\xFF"}), "41 0D 00\nFF\n");
  // Characters run on as in the memo, one line end at the end; UTF-8 for what is not ASCII.
  EXPECT_EQ(Terminal(true, {"AB", "C"}), "ABC\n");
  EXPECT_EQ(Terminal(true, {std::string("\x01\t\x1F" "A\x7F\0\xE9", 7)}),
            "\u2401\t\u241F" "A\u2421.\u00E9\n");
  // A CR at an answer's end waits for the next: taken by its LF, else shown.
  EXPECT_EQ(Terminal(true, {"A\r", "\nB"}), "A\nB\n");
  EXPECT_EQ(Terminal(true, {"A\r", "B"}), "A\u240DB\n");
  EXPECT_EQ(Terminal(true, {"A\r"}), "A\u240D\n");
  // A text that ends with its line end gets no second one.
  EXPECT_EQ(Terminal(true, {"A\r\n"}), "A\n");
}

}  // namespace
