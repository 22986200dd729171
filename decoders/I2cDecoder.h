#pragma once
// I2C: start, repeated start and stop conditions, the 7-bit address with R/W, data bytes,
// and the ACK or NACK after each.
#include "decoders/Decoder.h"

namespace decoders {

struct I2cSettings {
  int Scl = 6;  // channel bits, 0 = channel 1
  int Sda = 7;
};
bool operator==(const I2cSettings& a, const I2cSettings& b);
inline bool operator!=(const I2cSettings& a, const I2cSettings& b) { return !(a == b); }

// Items on line 0. A byte that a condition or the capture's end cuts short is Incomplete.
DecodeResult DecodeI2c(const SampleSpan& capture, const I2cSettings& settings);

extern const Descriptor I2cProtocol;
DecoderConfig ConfigOf(const I2cSettings& settings);
I2cSettings I2cSettingsOf(const DecoderConfig& config);  // config is an I2C decoder's

}  // namespace decoders
