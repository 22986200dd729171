#include <cstring>

#include "protocol/Commprotocollunit.h"

namespace {

constexpr uint8_t PreambleFirst = wire::Preamble[0];
constexpr uint8_t PreambleSecond = wire::Preamble[1];
constexpr uint8_t PreambleThird = wire::Preamble[2];
constexpr uint8_t PreambleLast = wire::Preamble[3];

// AfterPreambleMismatch is written for this preamble's one self-overlap, AA .. AA.
static_assert(PreambleFirst == PreambleThird && PreambleFirst != PreambleSecond &&
              PreambleSecond != PreambleLast && PreambleFirst != PreambleLast);

// A plain static rather than a function-local one: FeedByte runs for every byte read, and
// no other static object feeds the parser while the program starts or ends.
FrameParser TheProgramParser;

FrameParser& ProgramParser() { return TheProgramParser; }

}  // namespace

// A byte that breaks the preamble (or an invalid kind byte after it) may itself continue a
// shorter start of the preamble: keep the longest tail of the bytes seen that is one, as a
// string search does. With AA EF AA 55 the only overlaps are AA and AA EF.
void FrameParser::AfterPreambleMismatch(uint8_t b) {
  if (ParserState == Seek55 && b == PreambleSecond)
    ParserState = SeekSecondAA;  // AA EF AA + EF: the last AA EF
  else if (b == PreambleFirst)
    ParserState = SeekEF;
  else
    ParserState = SeekAA;
}

void FrameParser::Complete() {
  // Back in the search before the sink runs: the frame is over, whatever the sink does.
  ParserState = SeekAA;
  if (Sink) Sink(CurrentKind, std::vector<uint8_t>(FrameBuffer, FrameBuffer + ReceivedCount));
}

void FrameParser::FeedHeaderByte(uint8_t b) {
  switch (ParserState) {
    case SeekAA:
      if (b == PreambleFirst) ParserState = SeekEF;
      return;
    case SeekEF:
      if (b == PreambleSecond)
        ParserState = SeekSecondAA;
      else
        AfterPreambleMismatch(b);
      return;
    case SeekSecondAA:
      if (b == PreambleThird)
        ParserState = Seek55;
      else
        AfterPreambleMismatch(b);
      return;
    case Seek55:
      if (b == PreambleLast) {
        LengthBytesSeen = 0;
        DeclaredLength = 0;
        ParserState = ReadKind;
      } else {
        AfterPreambleMismatch(b);
      }
      return;
    case ReadKind:
      if (b == wire::KindCaptureData || b == wire::KindSpiData) {
        CurrentKind = b;
        ParserState = ReadLength;
      } else {
        CurrentKind = 0;
        AfterPreambleMismatch(b);
      }
      return;
    case ReadLength:
      if (LengthBytesSeen == 0) {
        DeclaredLength = b;
        LengthBytesSeen = 1;
        return;
      }
      DeclaredLength = static_cast<uint16_t>(DeclaredLength + 256 * b);
      ReceivedCount = 0;
      if (DeclaredLength >= FrameBufferSize) DeclaredLength = FrameBufferSize;
      // An empty frame is complete here; the next byte belongs to the next frame.
      if (DeclaredLength == 0)
        Complete();
      else
        ParserState = ReadPayload;
      return;
    case ReadPayload:
      FeedByte(b);
      return;
  }
}

void FrameParser::Feed(const uint8_t* data, std::size_t count) {
  const uint8_t* end = data + count;
  while (data < end) {
    if (ParserState == ReadPayload) {
      std::size_t run = static_cast<std::size_t>(DeclaredLength - ReceivedCount);
      if (run > static_cast<std::size_t>(end - data)) run = static_cast<std::size_t>(end - data);
      std::memcpy(FrameBuffer + ReceivedCount, data, run);
      ReceivedCount = static_cast<uint16_t>(ReceivedCount + run);
      data += run;
      if (ReceivedCount >= DeclaredLength) Complete();
    } else if (ParserState == SeekAA) {
      const void* hit = std::memchr(data, PreambleFirst, static_cast<std::size_t>(end - data));
      if (!hit) return;
      data = static_cast<const uint8_t*>(hit) + 1;
      ParserState = SeekEF;
    } else {
      FeedByte(*data++);
    }
  }
}

void FrameParser::Reset() {
  ParserState = SeekAA;
  LengthBytesSeen = 0;
  DeclaredLength = 0;
  ReceivedCount = 0;
  CurrentKind = 0;
}

void SetFrameSink(FrameSink sink) { ProgramParser().SetFrameSink(std::move(sink)); }
void FeedByte(uint8_t b) { ProgramParser().FeedByte(b); }
void ResetParser() { ProgramParser().Reset(); }

FrameTarget DispatchTarget(uint8_t kind, bool logicAnalyzerActive, bool spiCommunicatorActive,
                           bool analyserExists) {
  // A capture frame stops here when the analyser is on, even with no model to take it.
  if (logicAnalyzerActive && kind == CaptureData)
    return analyserExists ? FrameTarget::Analyser : FrameTarget::Dropped;
  if (spiCommunicatorActive && kind == SpiData) return FrameTarget::Spi;
  return FrameTarget::Dropped;
}
