#pragma once
// UART: one receive line, start bit, 5..8 data bits LSB first, optional parity, 1 or 2 stop bits.
#include <cstdint>

#include "decoders/Decoder.h"

namespace decoders {

enum class UartParity : uint8_t { None, Odd, Even };

struct UartSettings {
  int Rx = 0;         // channel bit, 0 = channel 1
  uint32_t Baud = 0;  // bits per second; 0: found from the pulse widths
  int DataBits = 8;   // 5..8
  UartParity Parity = UartParity::None;
  int StopBits = 1;   // 1 or 2
  bool Inverted = false;  // idle low, bits inverted
};
bool operator==(const UartSettings& a, const UartSettings& b);
inline bool operator!=(const UartSettings& a, const UartSettings& b) { return !(a == b); }

// Fewer samples per bit than this cannot place the middle of a bit.
constexpr double MinSamplesPerBit = 2.0;

// Items on line 0. Refused (with the reason) when the bit is shorter than MinSamplesPerBit
// samples or the baud rate cannot be had; with Baud 0 the Note says what was found. Below 3
// samples per bit each edge sets the bits after it, and the Note says the bytes are doubtful.
DecodeResult DecodeUart(const SampleSpan& capture, const UartSettings& settings);

extern const Descriptor UartProtocol;
DecoderConfig ConfigOf(const UartSettings& settings);
UartSettings UartSettingsOf(const DecoderConfig& config);  // config is a UART decoder's

}  // namespace decoders
