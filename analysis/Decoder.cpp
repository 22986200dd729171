/*
 * Dispatches on a decoder's kind, so that callers can compare, name, query and run any protocol
 * through one DecoderConfig. Each function reads only the settings of the config's own kind. The
 * returns after the switches serve a value outside the enum and give a neutral result: false, or
 * an empty name, list or decode.
 */
#include "analysis/Decoder.h"

namespace analysis {

bool operator==(const DecoderConfig& a, const DecoderConfig& b) {
  if (a.Kind != b.Kind) return false;
  switch (a.Kind) {
    case DecoderKind::Spi: return a.Spi == b.Spi;
    case DecoderKind::Uart: return a.Uart == b.Uart;
    case DecoderKind::I2c: return a.I2c == b.I2c;
  }
  return false;
}

const char* DecoderName(DecoderKind kind) {
  switch (kind) {
    case DecoderKind::Spi: return "SPI";
    case DecoderKind::Uart: return "UART";
    case DecoderKind::I2c: return "I2C";
  }
  return "";
}

std::vector<int> AnnotationChannels(const DecoderConfig& c) {
  switch (c.Kind) {
    case DecoderKind::Spi:
      // A negative channel means the line is not used, so MISO then gets no lane.
      if (c.Spi.Miso >= 0) return {c.Spi.Mosi, c.Spi.Miso};
      return {c.Spi.Mosi};
    case DecoderKind::Uart: return {c.Uart.Rx};
    case DecoderKind::I2c: return {c.I2c.Sda};
  }
  return {};
}

std::vector<int> UsedChannels(const DecoderConfig& c) {
  switch (c.Kind) {
    case DecoderKind::Spi: {
      // With Clk 1, Mosi 2, Miso -1 and Cs 4 this gives {1, 2, 4}, where AnnotationChannels gives
      // only {2}.
      std::vector<int> used{c.Spi.Clk, c.Spi.Mosi};
      if (c.Spi.Miso >= 0) used.push_back(c.Spi.Miso);
      if (c.Spi.Cs >= 0) used.push_back(c.Spi.Cs);
      return used;
    }
    case DecoderKind::Uart: return {c.Uart.Rx};
    case DecoderKind::I2c: return {c.I2c.Scl, c.I2c.Sda};
  }
  return {};
}

DecodeResult Decode(const SampleSpan& capture, const DecoderConfig& c) {
  switch (c.Kind) {
    case DecoderKind::Spi: return DecodeSpi(capture, c.Spi);
    case DecoderKind::Uart: return DecodeUart(capture, c.Uart);
    case DecoderKind::I2c: return DecodeI2c(capture, c.I2c);
  }
  return {};
}

}  // namespace analysis
