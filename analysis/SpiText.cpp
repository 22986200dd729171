/*
 * Turns received SPI bytes into shown characters or hexadecimal text, and both into terminal
 * output. SpiCharsText maps bytes one by one and joins CR LF pairs; SpiTerminalText carries a
 * trailing CR from one answer to the next in HeldCr, so that a pair split between two answers
 * still joins. Answer must be called in order of arrival, and End after the last one.
 */
#include "analysis/SpiText.h"

namespace analysis {

namespace {

constexpr char16_t ControlPictures = 0x2400;  // U+2401..U+241F stand for 0x01..0x1F
constexpr char16_t DeletePicture = 0x2421;

}  // namespace

char16_t SpiShownChar(uint8_t byte) {
  if (byte == 0) return u'.';
  if (byte == '\t') return u'\t';
  if (byte < 0x20) return char16_t(ControlPictures + byte);
  if (byte == 0x7F) return DeletePicture;
  return char16_t(byte);  // Latin-1 is the first page of Unicode
}

// A shown "." stays ".", whether it came from 0 or from 0x2E.
char16_t SpiLogicalChar(char16_t shown) {
  if (shown > ControlPictures && shown < ControlPictures + 0x20) return char16_t(shown - ControlPictures);
  if (shown == DeletePicture) return 0x7F;
  return shown;
}

SpiChars SpiCharsText(const uint8_t* bytes, std::size_t count, bool endsWithCr) {
  SpiChars out;
  out.Text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] == '\n') {
      // Text is empty only at the first byte, so only that byte can take back a CR from the text
      // before.
      const bool crBefore = out.Text.empty() ? endsWithCr : out.Text.back() == SpiCrPicture;
      if (crBefore) {
        if (out.Text.empty())
          out.TakesBackCr = true;
        else
          out.Text.pop_back();
        out.Text += u'\n';
        continue;
      }
    }
    out.Text += SpiShownChar(bytes[i]);
  }
  return out;
}

std::string SpiHexText(const uint8_t* bytes, std::size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0F];
  }
  return out;
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      // U+240D becomes E2 90 8D.
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string SpiTerminalText::Answer(const uint8_t* bytes, std::size_t count) {
  if (!Chars) return SpiHexText(bytes, count).substr(count > 0 ? 1 : 0) + "\n";
  SpiChars shown = SpiCharsText(bytes, count, HeldCr);
  std::string out;
  // A CR held back that no LF took shows now, as the memo has shown it all along.
  if (HeldCr && !shown.TakesBackCr) out = Utf8(std::u16string(1, SpiCrPicture));
  HeldCr = !shown.Text.empty() && shown.Text.back() == SpiCrPicture;
  // After 41 0D only "A" is printed; if 0A comes next, a line end follows and no picture.
  if (HeldCr) shown.Text.pop_back();
  out += Utf8(shown.Text);
  // With nothing to print, the line stays as it was.
  if (!out.empty()) LineOpen = out.back() != '\n';
  if (HeldCr) LineOpen = true;
  return out;
}

std::string SpiTerminalText::End() {
  std::string out;
  if (HeldCr) out = Utf8(std::u16string(1, SpiCrPicture));
  HeldCr = false;
  if (LineOpen) out += '\n';
  LineOpen = false;
  return out;
}

}  // namespace analysis
