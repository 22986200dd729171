#pragma once
// wavebrook-cli decode: a capture file through the window's decoders, the items written out.
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "decoders/DecodedCsv.h"

namespace cli {

// The decoders as the window would list them: a stacked decoder after the one it reads, each
// numbered in that order.
std::vector<decoders::DecoderConfig> DecoderList(const std::vector<decoders::DecoderConfig>& given);

// The decoded items in the chosen format: csv is the window's "Save decoded..." file.
std::string DecodedOutput(const std::vector<decoders::DecoderOutput>& outputs, double periodSec,
                          DecodedFormat format);

// A capture through the decoders given, in the chosen format.
std::string DecodeCapture(const analysis::CaptureRecord& capture, const std::vector<decoders::DecoderConfig>& given,
                          DecodedFormat format);

int RunDecode(const Options& options);

}  // namespace cli
