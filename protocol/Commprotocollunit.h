#pragma once
// The two wire formats: the device's frames cut out of the byte stream, and the
// command packets the host sends. Pure logic: no Qt, no threads, no port.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/SampleTime.h"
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

// One frame parser. The program uses a single instance behind FeedByte; tests make their own.
// Feeding allocates nothing; only a completed frame's payload copy is allocated.
class FrameParser {
 public:
  explicit FrameParser(FrameSink sink = {}) : Sink(std::move(sink)) {}

  void SetFrameSink(FrameSink sink) { Sink = std::move(sink); }
  // Inline for the payload, which is nearly every byte; the search and header out of line.
  void FeedByte(uint8_t b) {
    if (ParserState == ReadPayload) {
      FrameBuffer[ReceivedCount++] = b;
      if (ReceivedCount >= DeclaredLength) Complete();
    } else {
      FeedHeaderByte(b);
    }
  }
  // Same as feeding each byte in turn; copies runs of payload in one go.
  void Feed(const uint8_t* data, std::size_t count);
  // Drops a frame in progress and starts the preamble search afresh.
  void Reset();

  TParserState GetParserState() const { return ParserState; }
  uint8_t GetCurrentKind() const { return CurrentKind; }
  uint16_t GetDeclaredLength() const { return DeclaredLength; }
  uint16_t GetReceivedCount() const { return ReceivedCount; }

 private:
  void FeedHeaderByte(uint8_t b);
  void AfterPreambleMismatch(uint8_t b);
  void Complete();

  FrameSink Sink;
  TParserState ParserState = SeekAA;
  uint8_t LengthBytesSeen = 0;
  uint16_t DeclaredLength = 0;
  uint16_t ReceivedCount = 0;
  uint8_t CurrentKind = 0;
  uint8_t FrameBuffer[FrameBufferSize] = {};
};

// The program's one parser. Fed by the reader thread only; set the sink on that thread or
// before it starts.
void SetFrameSink(FrameSink sink);
void FeedByte(uint8_t b);
// Drops a frame in progress and starts the preamble search afresh (the line hung up).
void ResetParser();

// Where a completed frame goes, decided on the user-interface thread with the two
// "active" check boxes as they stand then.
enum class FrameTarget { Analyser, Spi, Dropped };
FrameTarget DispatchTarget(uint8_t kind, bool logicAnalyzerActive, bool spiCommunicatorActive,
                           bool analyserExists);

// ---- Host to device -------------------------------------------------------

enum class CommandCode : uint8_t {
  SetTrigger = wire::CodeSetTrigger,
  SetTimer = wire::CodeSetTimer,
  SetSamples = wire::CodeSetSamples,
  SpiSetup = wire::CodeSpiSetup,
  SpiTransfer = wire::CodeSpiTransfer,
  SetAll = wire::CodeSetAll,
};

// The radio buttons of the trigger group; the value is the byte sent.
enum class TriggerEdge : uint8_t {
  Falling = wire::EdgeFalling,
  Rising = wire::EdgeRising,
  None = wire::EdgeNone,
};

// The main window's controls at the moment a packet is built, as the controls hold them.
struct CommandInputs {
  int TriggerChannel = 1;                    // TriggerChannelUD, 1..16
  TriggerEdge Edge = TriggerEdge::Rising;    // RisingEdgeRB / FallingEdgeRB / "No Triggering"
  bool Repeat = false;                       // RepeatCB
  int SampleCount = 1;                       // SampleBufferUD, 1..3000
  int SampleTimeCode = 5;                    // SampleTimeTrkB, 5..2010
  int SpiModeIndex = 0;                      // SPIModeRG item index ("Master", "Slave"), -1 none
  int SpiClockPhaseIndex = 0;                // SPIClkPhRG ("First Edge", "Second Edge")
  int SpiClockPolarityIndex = 0;             // SPIClkPolRG ("Active Low", "Active High")
  int SpiBitOrderIndex = 0;                  // SPIBitModeRG ("MSB First", "LSB First")
  int SpiClockRateIndex = 0;                 // SPIClkRateCB item index 0..7, -1 none
  int SpiByteCount = 1;                      // SPIBytesCountUpDown, 1..1499
  std::string TransferText;                  // SPITransferMemo's whole text, 8-bit, CR LF breaks
};

// Bytes the caller writes for a code: 11, or byte count + 2 for SpiTransfer
// (the byte count is held to 0..1499).
std::size_t CommandPacketLength(CommandCode code, const CommandInputs& in);

// Replaces packet with the complete command, exactly as long as it goes on the wire.
// Reusing one vector avoids an allocation per packet.
void BuildCommand(CommandCode code, const CommandInputs& in, std::vector<uint8_t>& packet);

// The four codes that arm a capture, all in the one acquisition layout.
bool IsAcquisition(CommandCode code);
// What the device takes from an acquisition packet: the code alone says which fields apply
// ("Set All" applies them all).
bool AppliesTimer(CommandCode code);
bool AppliesTrigger(CommandCode code);
bool AppliesSampleCount(CommandCode code);

// A packet's fields as BuildCommand wrote them. It holds no sample-time code: codes 1000 and
// 2000 send the same bytes, so the caller keeps the code a packet was built from.
struct ParsedCommand {
  CommandCode Code = CommandCode::SetAll;
  // Acquisition (codes 1, 2, 3, 255): every packet of the four carries them all.
  std::optional<TimerSetting> Timer;  // bytes 2..4; none when byte 4 is no prescaler code
  int TriggerChannel = 1;             // byte 5 + 1
  TriggerEdge Edge = TriggerEdge::None;  // byte 6; a value of none of the three reads None
  bool Repeat = false;                // byte 7 is 1
  int SampleCount = 0;                // bytes 8, 9
  // SPI setup (code 4): 0 for a group's first item, else 1; the clock-rate byte as sent.
  int SpiMode = 0;
  int SpiClockPhase = 0;
  int SpiClockPolarity = 0;
  int SpiBitOrder = 0;
  int SpiClockRate = 0;
  int SpiByteCount = 0;  // bytes 8, 9
  // SPI transfer (code 5): the bytes after the code.
  std::vector<uint8_t> Payload;

  // The sample period the timer bytes ask for, in femtoseconds; 0 without a timer.
  uint64_t PeriodFs() const { return Timer ? TimerPeriodFs(Timer->Reload, Timer->PrescalerCode) : 0; }
};

// The inverse of BuildCommand: nothing for what is no whole packet (no start byte, a code
// the device does not know, 11-byte packets of another length, a transfer longer than
// 1499 bytes).
std::optional<ParsedCommand> ParseCommand(const uint8_t* packet, std::size_t length);

// Fills out[0..n) from the transfer text: "$$" is a "$", "$" and two characters a byte in
// hexadecimal, anything else itself; a cut-off escape and a used-up text give 0.
void DecodeTxText(const char* text, std::size_t textLength, uint8_t* out, std::size_t n);
// The bytes a whole transfer text stands for: DecodeTxText's steps until the text is used
// up, a cut-off escape at its end counting as its 0 byte.
std::size_t TxTextByteCount(const char* text, std::size_t textLength);

// "0".."9", "a".."f", "A".."F" give 0..15; any other character gives 0.
uint8_t HexDigitValue(char c);
