#pragma once
// The two wire formats: the device's frames cut out of the byte stream, and the
// command packets the host sends. Pure logic: no Qt, no threads, no port.
#include <cstdint>
#include <functional>
#include <vector>

#include "protocol/WireFormat.h"

// ---- Device to host -------------------------------------------------------

enum FrameKind : uint8_t { CaptureData = 1, SpiData = 2 };

enum TParserState : uint8_t {
  SeekAA = 0,
  SeekEF = 1,
  SeekSecondAA = 2,
  Seek55 = 3,
  ReadKind = 4,
  ReadLength = 5,
  ReadPayload = 6,
};

constexpr int FrameBufferSize = 3000;

// Receives each completed frame: its kind and a copy of its payload (0..3000 bytes).
// Runs on the thread that feeds the parser.
using FrameSink = std::function<void(uint8_t kind, std::vector<uint8_t> payload)>;

// The program's one parser. Fed by the reader thread only.
void SetFrameSink(FrameSink sink);
void FeedByte(uint8_t b);
// Drops a frame in progress and starts the preamble search afresh (the line hung up).
void ResetParser();

// Where a completed frame goes, decided on the user-interface thread with the two
// "active" check boxes as they stand then.
enum class FrameTarget { Analyser, Spi, Dropped };
FrameTarget DispatchTarget(uint8_t kind, bool logicAnalyzerActive, bool spiCommunicatorActive,
                           bool analyserExists);
