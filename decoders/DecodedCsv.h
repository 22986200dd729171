#pragma once
// The decoded items as a table other programs read: one line per item.
#include <string>
#include <vector>

#include "decoders/Decoder.h"

namespace decoders {

// "MOSI", "MISO", "RX", "SDA": the data line an annotation row belongs to.
std::string LineName(const DecoderConfig& config, int line);
// "1: SPI MOSI": the decoder's number in the view, its protocol and the line; the line's name
// left out where it is a word of the protocol's ("1: 1-Wire", "2: SPI flash").
std::string RowName(int number, const DecoderConfig& config, int line);

struct DecoderOutput {
  int Number = 1;  // 1..4, as the view lists them
  DecoderConfig Config;
  DecodeResult Result;
};

// A header line "decoder,start time,end time,kind,value,bits", then a line per item: the row's
// name, the times of its first and last sample in seconds (empty without a time base, "."
// whatever the locale), the kind and the value in hex (empty for conditions and acknowledges;
// an I2C address as on the screen, the 7 bits and R or W: "21 R"), and for a cut word the
// number of its bits that came (its value holds them where the whole word has them, the rest
// 0: SPI's 0, 1, 1 MSB first is 60). The lines come decoder by
// decoder, in the view's order, and in time order within each; a refused decoder has one
// line of kind "Refused" with the reason as its value.
std::string DecodedCsv(const std::vector<DecoderOutput>& outputs, double periodSec);

// Seconds with "." as the decimal point and no trailing zeros.
std::string SecondsText(double seconds);

}  // namespace decoders
