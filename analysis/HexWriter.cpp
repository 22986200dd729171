/*
 * Turns a capture's samples into text, one line of two upper-case hexadecimal digits per sample:
 * 0x0A becomes "0A".
 */
#include "analysis/HexFile.h"

namespace analysis {

std::string HexText(const CaptureRecord& capture, int) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(capture.Samples.size() * 3);
  for (uint8_t sample : capture.Samples) {
    text += digits[sample >> 4];
    text += digits[sample & 0x0F];
    text += '\n';
  }
  return text;
}

}  // namespace analysis
