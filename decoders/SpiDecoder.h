#pragma once
// SPI: 8-bit words read on the clock's sampling edge, MOSI and MISO side by side.
#include "decoders/Decoder.h"

namespace decoders {

struct SpiSettings {
  int Clk = 0;    // channel bits, 0 = channel 1
  int Mosi = 1;
  int Miso = -1;  // -1: not decoded
  int Cs = -1;    // -1: no select, every clock edge counts
  bool CsActiveHigh = false;
  // The SPI tab's item indexes: polarity 0 "Active Low" (clock idles low), phase 0 "First Edge".
  int Cpol = 0;
  int Cpha = 0;
  bool LsbFirst = false;
};
bool operator==(const SpiSettings& a, const SpiSettings& b);
inline bool operator!=(const SpiSettings& a, const SpiSettings& b) { return !(a == b); }

// Items on line 0 for MOSI and on line 1 for MISO. A word that select or the capture's end
// cuts short is one Incomplete item holding the bits read so far.
DecodeResult DecodeSpi(const SampleSpan& capture, const SpiSettings& settings);

extern const Descriptor SpiProtocol;
DecoderConfig ConfigOf(const SpiSettings& settings);
SpiSettings SpiSettingsOf(const DecoderConfig& config);  // config is an SPI decoder's

}  // namespace decoders
