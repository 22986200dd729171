/*
 * Turns the values of the window's controls into command packets and reads such packets back into
 * fields. BuildCommand sizes and clears the packet, then fills it in the layout its code calls
 * for; ParseCommand reads the same byte positions, so a change of layout has to be made in both.
 * DecodeTxText and TxTextByteCount walk the transfer text by the same escape rules and must
 * likewise change together. Nothing is kept between calls.
 */
#include "protocol/Commprotocollunit.h"

namespace {

int SpiTransferBytes(const CommandInputs& in) {
  if (in.SpiByteCount < 0) return 0;
  return in.SpiByteCount > wire::MaxSpiBytes ? wire::MaxSpiBytes : in.SpiByteCount;
}

void PutLittleEndian16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// Both bytes are promoted to int before the shift, so the high byte is not lost: 61 FF reads as
// 0xFF61.
uint16_t GetLittleEndian16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// Radio groups send 0 for their first item and 1 for anything else, none selected included.
uint8_t FirstItemOrOther(int itemIndex) { return itemIndex == 0 ? 0 : 1; }

}  // namespace

bool IsAcquisition(CommandCode code) {
  return code == CommandCode::SetTrigger || code == CommandCode::SetTimer ||
         code == CommandCode::SetSamples || code == CommandCode::SetAll;
}

bool AppliesTimer(CommandCode code) { return code == CommandCode::SetTimer || code == CommandCode::SetAll; }

bool AppliesTrigger(CommandCode code) { return code == CommandCode::SetTrigger || code == CommandCode::SetAll; }

bool AppliesSampleCount(CommandCode code) { return code == CommandCode::SetSamples || code == CommandCode::SetAll; }

uint8_t HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return 0;
}

// Each pass makes one output byte from one, two or three characters: "A$0d$$" gives 41 0D 24 in
// hexadecimal.
void DecodeTxText(const char* text, std::size_t textLength, uint8_t* out, std::size_t n) {
  std::size_t p = 0;
  for (std::size_t k = 0; k < n; ++k) {
    out[k] = 0;
    // Goes on rather than stopping, so the rest of out is zeroed and the caller need not clear it
    // first.
    if (p == textLength) continue;
    char c = text[p++];
    if (c != '$') {
      out[k] = static_cast<uint8_t>(c);
      continue;
    }
    if (p == textLength) continue;
    c = text[p++];
    if (c == '$') {
      out[k] = '$';
      continue;
    }
    if (p == textLength) continue;  // the high digit was the last character
    const char low = text[p++];
    // A character that is no hexadecimal digit counts as 0 but is still used up: "$4G" gives 0x40.
    out[k] = static_cast<uint8_t>(16 * HexDigitValue(c) + HexDigitValue(low));
  }
}

std::size_t TxTextByteCount(const char* text, std::size_t textLength) {
  std::size_t bytes = 0;
  std::size_t p = 0;
  while (p < textLength) {
    // Counted before the escape is looked at, so a cut-off one still has its byte: "A$$$0" gives
    // 3, for "A", "$$" and "$0".
    ++bytes;
    if (text[p++] != '$' || p == textLength) continue;
    // "$$" is two characters; "$" and two digits three, or what is left of them.
    if (text[p++] != '$' && p < textLength) ++p;
  }
  return bytes;
}

std::size_t CommandPacketLength(CommandCode code, const CommandInputs& in) {
  if (code == CommandCode::SpiTransfer) return static_cast<std::size_t>(SpiTransferBytes(in)) + 2;
  return wire::FixedPacketSize;
}

void BuildCommand(CommandCode code, const CommandInputs& in, std::vector<uint8_t>& packet) {
  // Zeroing also wipes what a reused vector held before; bytes that no branch below sets, such as
  // byte 10, go out as 0.
  packet.assign(CommandPacketLength(code, in), 0);
  uint8_t* p = packet.data();
  p[0] = wire::CommandStart;
  p[1] = static_cast<uint8_t>(code);

  if (IsAcquisition(code)) {
    if (const auto timer = ComputeTimerSetting(in.SampleTimeCode)) {
      // For 10 us the timer needs 159 ticks, so the reload is 65536 - 159 = 65377 (0xFF61): bytes
      // 2..4 are 61 FF 01.
      PutLittleEndian16(p + 2, timer->Reload);
      p[4] = timer->PrescalerCode;
    }
    // Channels 1..16 travel as 0..15; ParseCommand adds the 1 back.
    p[5] = static_cast<uint8_t>(in.TriggerChannel - 1);
    p[6] = static_cast<uint8_t>(in.Edge);
    p[7] = in.Repeat ? 1 : 0;
    PutLittleEndian16(p + 8, static_cast<uint16_t>(in.SampleCount));
  } else if (code == CommandCode::SpiSetup) {
    p[2] = FirstItemOrOther(in.SpiModeIndex);
    p[3] = FirstItemOrOther(in.SpiClockPhaseIndex);
    p[4] = FirstItemOrOther(in.SpiClockPolarityIndex);
    p[5] = FirstItemOrOther(in.SpiBitOrderIndex);
    // With no item selected the index is -1, which goes out as 255.
    p[6] = static_cast<uint8_t>(in.SpiClockRateIndex & 0xFF);
    PutLittleEndian16(p + 8, static_cast<uint16_t>(in.SpiByteCount));
  } else if (code == CommandCode::SpiTransfer) {
    // The byte count, not the text, sets the length: a shorter text is filled up with zeros, a
    // longer one is cut off.
    DecodeTxText(in.TransferText.data(), in.TransferText.size(), p + 2, packet.size() - 2);
  }
}

std::optional<ParsedCommand> ParseCommand(const uint8_t* p, std::size_t length) {
  if (!p || length < 2 || p[0] != wire::CommandStart) return std::nullopt;
  ParsedCommand command;
  // The enum's underlying type is uint8_t, so it can hold any byte; unknown codes are turned away
  // below.
  command.Code = static_cast<CommandCode>(p[1]);
  if (command.Code == CommandCode::SpiTransfer) {
    // Two bytes alone are a valid transfer with an empty payload.
    if (length > std::size_t(wire::MaxSpiBytes) + 2) return std::nullopt;
    command.Payload.assign(p + 2, p + length);
    return command;
  }
  if (!IsAcquisition(command.Code) && command.Code != CommandCode::SpiSetup) return std::nullopt;
  if (length != std::size_t(wire::FixedPacketSize)) return std::nullopt;

  if (command.Code == CommandCode::SpiSetup) {
    command.SpiMode = p[2];
    command.SpiClockPhase = p[3];
    command.SpiClockPolarity = p[4];
    command.SpiBitOrder = p[5];
    command.SpiClockRate = p[6];
    command.SpiByteCount = GetLittleEndian16(p + 8);
    return command;
  }
  // With no prescaler fitted the builder left bytes 2..4 zero: code 0 selects no clock.
  if (p[4] >= 1 && p[4] <= PrescalerCount) command.Timer = TimerSetting{GetLittleEndian16(p + 2), p[4]};
  command.TriggerChannel = p[5] + 1;
  command.Edge = p[6] == wire::EdgeRising    ? TriggerEdge::Rising
                 : p[6] == wire::EdgeFalling ? TriggerEdge::Falling
                                             : TriggerEdge::None;
  command.Repeat = p[7] == 1;
  command.SampleCount = GetLittleEndian16(p + 8);
  return command;
}
