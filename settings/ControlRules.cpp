/*
 * Turns stored numbers into the positions and item indexes controls would hold, and those into
 * line settings and packet inputs. Position, RadioGroupIndex and ListIndex settle out-of-range
 * values first: nearer end, last item, or -1. The Line functions then look the result up and read
 * an index outside their table as "keep the previous value". LineFromStored and InputsFromStored
 * chain these steps over a TConfig and keep no state between calls.
 */
#include "settings/ControlRules.h"

#include <iterator>

#include "settings/Configunit.h"

namespace ControlRules {

int Position(int32_t stored, Range range) {
  if (stored < range.Min) return range.Min;
  if (stored > range.Max) return range.Max;
  return stored;
}

int RadioGroupIndex(int32_t stored, int count) {
  if (count <= 0 || stored < 0) return -1;
  return stored >= count ? count - 1 : stored;
}

int ListIndex(int32_t stored, int count) { return stored >= 0 && stored < count ? stored : -1; }

TriggerEdge EdgeFromStored(int32_t stored) {
  if (stored == 1) return TriggerEdge::Rising;
  return stored == 0 ? TriggerEdge::Falling : TriggerEdge::None;
}

uint32_t LineBaudRate(int itemIndex, uint32_t previous) {
  return itemIndex >= 0 && itemIndex < int(std::size(BaudRateTable)) ? BaudRateTable[itemIndex] : previous;
}

uint8_t LineParity(int itemIndex, uint8_t previous) {
  return itemIndex >= 0 && itemIndex < int(std::size(ParityTable)) ? ParityTable[itemIndex] : previous;
}

// Unlike baud rate and parity this needs no table: the item index is itself the stop bit constant,
// ONESTOPBIT (0) to TWOSTOPBITS (2).
uint8_t LineStopBits(int itemIndex, uint8_t previous) {
  return itemIndex >= ONESTOPBIT && itemIndex <= TWOSTOPBITS ? uint8_t(itemIndex) : previous;
}

uint8_t LineByteSize(int position) { return uint8_t(Position(position, LineByteSizeRange)); }

LineSettings LineFromStored(const TConfig& config, const LineSettings& previous) {
  LineSettings line = previous;
  // Stored 8 is past the eight rates, so ListIndex gives -1 and the previous rate stays.
  line.LineBaudRate = LineBaudRate(ListIndex(config.GetBaudRateNum(), int(std::size(BaudRateTable))),
                                   previous.LineBaudRate);
  // Two ranges apply in turn: a stored 3 is a valid dialog position, but the line then gets 5.
  line.LineByteSize = LineByteSize(Position(config.GetByteSize(), ByteSizeRange));
  line.LineParity =
      LineParity(RadioGroupIndex(config.GetParityNum(), int(std::size(ParityItems))), previous.LineParity);
  // A stored 7 gives item 2, two stop bits; a stored -4 gives -1 and keeps the previous value.
  line.LineStopBits =
      LineStopBits(RadioGroupIndex(config.GetStopBitNum(), int(std::size(StopBitsItems))), previous.LineStopBits);
  return line;
}

std::string MemoText(const std::string& stored) {
  std::string text;
  text.reserve(stored.size() + 8);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i];
    if (c == '\r' || c == '\n') {
      text += "\r\n";
      // Skips the LF of a CR LF pair, which would otherwise count as a second break. LF CR is no
      // pair and gives two.
      if (c == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') ++i;
    } else {
      text += c;
    }
  }
  return text;
}

CommandInputs InputsFromStored(const TConfig& config) {
  CommandInputs in;
  in.TriggerChannel = Position(config.GetTriggerChannel(), TriggerChannelRange);
  in.Edge = EdgeFromStored(config.GetTrigger());
  in.Repeat = CheckedBy(config.GetTriggerRepeat());
  in.SampleCount = Position(config.GetMaxSamples(), SampleCountRange);
  in.SampleTimeCode = Position(config.GetTimer(), SampleTimeRange);
  in.SpiModeIndex = RadioGroupIndex(config.GetSPIPeripheryMode(), 2);
  in.SpiClockPhaseIndex = RadioGroupIndex(config.GetSPIClockPhase(), 2);
  in.SpiClockPolarityIndex = RadioGroupIndex(config.GetSPIClockPolarity(), 2);
  in.SpiBitOrderIndex = RadioGroupIndex(config.GetSPIBitMode(), 2);
  in.SpiClockRateIndex = ListIndex(config.GetSPIClockRate(), int(ClockRateCount));
  in.SpiByteCount = Position(config.GetSPIBytesCount(), SpiByteCountRange);
  in.TransferText = MemoText(config.GetTxString());
  return in;
}

}  // namespace ControlRules
