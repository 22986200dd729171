#include "link/FirmwareBanner.h"

#include <cstring>

// The prefix's only 'W' is its first byte, so a byte that breaks a match can only begin a
// new one if it is that 'W'.
void TFirmwareBanner::Restart(uint8_t byte) {
  Matched = byte == uint8_t(Prefix[0]) ? 1 : 0;
  Collected.clear();
  InVersion = false;
  SawCr = false;
}

bool TFirmwareBanner::Feed(uint8_t byte) {
  if (!InVersion) {
    if (byte == uint8_t(Prefix[Matched])) {
      if (++Matched == std::strlen(Prefix)) InVersion = true;
    } else {
      Restart(byte);
    }
    return false;
  }
  if (SawCr) {
    if (byte == '\n' && !Collected.empty()) {
      Found = Collected;
      Restart(0);
      return true;
    }
    Restart(byte);
    return false;
  }
  if (byte == '\r') {
    SawCr = true;
  } else if (byte >= 0x20 && byte < 0x7F && Collected.size() < MaxVersion) {
    Collected.push_back(char(byte));
  } else {
    Restart(byte);
  }
  return false;
}
