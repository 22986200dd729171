#pragma once
// One protocol decoder as the view keeps it: which protocol, and its settings.
#include <string>
#include <vector>

#include "analysis/CaptureRecord.h"
#include "analysis/I2cDecoder.h"
#include "analysis/SpiDecoder.h"
#include "analysis/UartDecoder.h"

namespace analysis {

enum class DecoderKind : uint8_t { Spi, Uart, I2c };

struct DecoderConfig {
  DecoderKind Kind = DecoderKind::Spi;
  SpiSettings Spi;
  UartSettings Uart;
  I2cSettings I2c;
};
// Only the settings of the config's own protocol count.
bool operator==(const DecoderConfig& a, const DecoderConfig& b);
inline bool operator!=(const DecoderConfig& a, const DecoderConfig& b) { return !(a == b); }

const char* DecoderName(DecoderKind kind);  // "SPI", "UART", "I2C"
// The channel each annotation line belongs to (its lane): SPI MOSI then MISO, UART RX, I2C SDA.
std::vector<int> AnnotationChannels(const DecoderConfig& config);
// Every channel the decoder reads.
std::vector<int> UsedChannels(const DecoderConfig& config);

DecodeResult Decode(const SampleSpan& capture, const DecoderConfig& config);

// The decoders' view of a capture record.
inline SampleSpan SpanOf(const CaptureRecord& capture) {
  return {capture.Samples.data(), capture.Samples.size(),
          capture.Time.Known() ? capture.Time.PeriodSeconds() : 0.0};
}

}  // namespace analysis
