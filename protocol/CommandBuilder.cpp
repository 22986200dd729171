#include "protocol/Commprotocollunit.h"

namespace {

constexpr int32_t PrescalerTable[5] = {1, 8, 64, 256, 1024};
constexpr float TimerClockHz = 1.6e7f;
constexpr int PrescalerCount = 5;

bool IsAcquisition(CommandCode code) {
  return code == CommandCode::SetTrigger || code == CommandCode::SetTimer ||
         code == CommandCode::SetSamples || code == CommandCode::SetAll;
}

int SpiTransferBytes(const CommandInputs& in) {
  if (in.SpiByteCount < 0) return 0;
  return in.SpiByteCount > wire::MaxSpiBytes ? wire::MaxSpiBytes : in.SpiByteCount;
}

void PutLittleEndian16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// Radio groups send 0 for their first item and 1 for anything else, none selected included.
uint8_t FirstItemOrOther(int itemIndex) { return itemIndex == 0 ? 0 : 1; }

}  // namespace

uint8_t HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return 0;
}

void DecodeTxText(const char* text, std::size_t textLength, uint8_t* out, std::size_t n) {
  std::size_t p = 0;
  for (std::size_t k = 0; k < n; ++k) {
    out[k] = 0;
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
    out[k] = static_cast<uint8_t>(16 * HexDigitValue(c) + HexDigitValue(low));
  }
}

// The float widths are part of what the device receives: t and tick are each rounded to
// single precision before the division, so 10 us gives 159 ticks, not 160.
std::optional<TimerSetting> ComputeTimerSetting(int sampleTimeCode) {
  float t;
  if (sampleTimeCode < 1000)
    t = static_cast<float>(static_cast<double>(sampleTimeCode) * 0.000001);
  else if (sampleTimeCode < 2000)
    t = static_cast<float>(static_cast<double>(sampleTimeCode - 1000) * 0.001);
  else
    t = static_cast<float>(static_cast<double>(sampleTimeCode - 2000));
  if (!(t >= 0.0f)) return std::nullopt;  // no timer setting for a negative time

  for (int i = 0; i < PrescalerCount; ++i) {
    const float tick = static_cast<float>(
        1.0 / (static_cast<double>(TimerClockHz) / static_cast<double>(PrescalerTable[i])));
    const double quotient = static_cast<double>(t) / static_cast<double>(tick);
    // Compared before truncating, so a huge quotient is never converted to int.
    if (quotient >= 65535.0) continue;
    const auto count = static_cast<int32_t>(quotient);
    return TimerSetting{static_cast<uint16_t>((65536 - count) & 0xFFFF),
                        static_cast<uint8_t>(i + 1)};
  }
  return std::nullopt;
}

std::size_t CommandPacketLength(CommandCode code, const CommandInputs& in) {
  if (code == CommandCode::SpiTransfer) return static_cast<std::size_t>(SpiTransferBytes(in)) + 2;
  return wire::FixedPacketSize;
}

void BuildCommand(CommandCode code, const CommandInputs& in, std::vector<uint8_t>& packet) {
  packet.assign(CommandPacketLength(code, in), 0);
  uint8_t* p = packet.data();
  p[0] = wire::CommandStart;
  p[1] = static_cast<uint8_t>(code);

  if (IsAcquisition(code)) {
    if (const auto timer = ComputeTimerSetting(in.SampleTimeCode)) {
      PutLittleEndian16(p + 2, timer->Reload);
      p[4] = timer->PrescalerCode;
    }
    p[5] = static_cast<uint8_t>(in.TriggerChannel - 1);
    p[6] = static_cast<uint8_t>(in.Edge);
    p[7] = in.Repeat ? 1 : 0;
    PutLittleEndian16(p + 8, static_cast<uint16_t>(in.SampleCount));
  } else if (code == CommandCode::SpiSetup) {
    p[2] = FirstItemOrOther(in.SpiModeIndex);
    p[3] = FirstItemOrOther(in.SpiClockPhaseIndex);
    p[4] = FirstItemOrOther(in.SpiClockPolarityIndex);
    p[5] = FirstItemOrOther(in.SpiBitOrderIndex);
    p[6] = static_cast<uint8_t>(in.SpiClockRateIndex & 0xFF);
    PutLittleEndian16(p + 8, static_cast<uint16_t>(in.SpiByteCount));
  } else if (code == CommandCode::SpiTransfer) {
    DecodeTxText(in.TransferText.data(), in.TransferText.size(), p + 2, packet.size() - 2);
  }
}
