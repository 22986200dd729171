#pragma once
// How received SPI bytes are shown, in character and in hex mode: the SPI tab's memo and
// wavebrook-cli's spi output both follow these rules, so the two read the same.
//
// Character mode: each byte is one character. 0 is ".", a tab stays a tab, the other
// control bytes 0x01..0x1F show as their Unicode control pictures U+2401..U+241F and 0x7F
// as U+2421 (a lone control character has no glyph of its own), every other byte as its
// Latin-1 character. A CR LF ends a line, also when the CR came with the answer before:
// the CR's picture shows until the LF comes and then goes. A lone CR or LF stays a picture.
//
// Hex mode: a blank and two upper-case hexadecimal digits per byte, no line breaks.
#include <cstddef>
#include <cstdint>
#include <string>

namespace analysis {

char16_t SpiShownChar(uint8_t byte);
// The character a shown one stands for: a control picture gives its control character
// back; any other character is itself.
char16_t SpiLogicalChar(char16_t shown);
constexpr char16_t SpiCrPicture = 0x240D;

struct SpiChars {
  bool TakesBackCr = false;  // the shown text's last character, a CR's picture, goes first
  std::u16string Text;       // then these characters; '\n' where a line ends
};
// What bytes add to a shown text that ends with a CR's picture (endsWithCr) or not.
SpiChars SpiCharsText(const uint8_t* bytes, std::size_t count, bool endsWithCr);

std::string SpiHexText(const uint8_t* bytes, std::size_t count);  // " 41 0D 00"

std::string Utf8(const std::u16string& text);  // of characters below U+D800, as these are

// The same text for a terminal, in UTF-8, one answer after another. Hex mode: one line an
// answer, without the leading blank. Character mode: the answers run on as in the memo, a
// CR at an answer's end waiting for the next answer to tell whether an LF follows it.
class SpiTerminalText {
 public:
  explicit SpiTerminalText(bool chars) : Chars(chars) {}
  // What can be printed once this answer is in.
  std::string Answer(const uint8_t* bytes, std::size_t count);
  // What is left after the last answer: a CR still held back, as its picture, and the
  // end of the last line.
  std::string End();

 private:
  bool Chars;
  bool HeldCr = false;
  bool LineOpen = false;  // something is printed since the last line end
};

}  // namespace analysis
