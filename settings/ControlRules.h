#pragma once
// What the window's controls make of stored values, as plain rules: the item tables, the
// ranges the controls hold their positions to, and the line settings the dialog applies.
// The window and the command line both send what these rules give, so one stored file
// puts the same bytes on the line from either front end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/SerialPort.h"
#include "protocol/Commprotocollunit.h"

class TConfig;

namespace ControlRules {

// The ends an up-down or track bar holds its position to.
struct Range {
  int Min;
  int Max;
};

inline constexpr Range ChannelsRange{1, 16};         // ChannelsUpDown
inline constexpr Range TriggerChannelRange{1, 16};   // TriggerChannelUD
inline constexpr Range SampleTimeRange{MinSampleTimeCode, MaxSampleTimeCode};  // SampleTimeTrkB, STimeUD
inline constexpr Range SampleCountRange{1, 3000};    // SampleBufferUD
inline constexpr Range SpiByteCountRange{1, 1499};   // SPIBytesCountUpDown
inline constexpr Range ByteSizeRange{1, 8};          // the dialog's BSUpDown
// What the port runs: a byte size below 5 cannot be set on a serial line.
inline constexpr Range LineByteSizeRange{5, 8};

// BRComboBox's items, by item index.
inline constexpr uint32_t BaudRateTable[8] = {1200, 9600, 19200, 36600, 38400, 57600, 115200, 128000};
// ParityRG's items and the LineParity each selects.
inline constexpr const char* ParityItems[4] = {"Even", "Mark", "No parity", "Odd"};
inline constexpr uint8_t ParityTable[4] = {EVENPARITY, MARKPARITY, NOPARITY, ODDPARITY};
inline constexpr const char* StopBitsItems[3] = {"1 stop bit", "1.5 stop bits", "2 stop bits"};
// SPIClkRateCB's items: divisors of the device's clock, sent as the item index.
inline constexpr const char* ClockRateItems[8] = {"4", "16", "64", "128", "2", "8", "32", "64(D)"};
inline constexpr std::size_t ClockRateCount = sizeof ClockRateItems / sizeof ClockRateItems[0];

// An up-down's or track bar's position for a stored value: the nearer end when outside.
int Position(int32_t stored, Range range);
// A radio group's item index: past the last item the last one, below 0 none (-1).
int RadioGroupIndex(int32_t stored, int count);
// A list's item index: an index the list does not have selects nothing (-1).
int ListIndex(int32_t stored, int count);
// A stored check box is checked only by a 1.
inline bool CheckedBy(int32_t stored) { return stored == 1; }
// The stored trigger: 1 rising, 0 falling, anything else none.
TriggerEdge EdgeFromStored(int32_t stored);

// The line settings the dialog applies. An item index that selects nothing leaves the
// value the line had (previous); the byte size is the up-down's position held to 5..8.
uint32_t LineBaudRate(int itemIndex, uint32_t previous);
uint8_t LineParity(int itemIndex, uint8_t previous);
uint8_t LineStopBits(int itemIndex, uint8_t previous);
uint8_t LineByteSize(int position);

// The line a dialog made from the store's four values applies, starting from previous
// (a fresh dialog's line: LineSettings{}).
LineSettings LineFromStored(const TConfig& config, const LineSettings& previous = {});

// The transfer text as the memo gives it back: CR LF, a lone CR and a lone LF all
// become one CR LF line break; every other byte stays.
std::string MemoText(const std::string& stored);

// The packet inputs the main window's controls hold once they are loaded from the store
// (trigger, sample time and count, the SPI items and count, the transfer text).
CommandInputs InputsFromStored(const TConfig& config);

}  // namespace ControlRules
