#pragma once
// What every protocol decoder gives back: items on sample positions, one list per decoder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace decoders {

enum class ItemKind : uint8_t {
  Data,           // a whole word or byte
  Address,        // I2C: 7-bit address, Value = address << 1 | R/W
  Start,          // I2C "S"
  RepeatedStart,  // I2C "Sr"
  Stop,           // I2C "P"
  Ack,            // I2C "A"
  Nack,           // I2C "N"
  Incomplete,     // a word cut by select, by a condition or by the capture's end: Value holds
                  // the Bits received where the whole word has them, the rest 0
  FramingError,   // UART: a stop bit read low; Value = the data bits
  ParityError,    // UART: the parity bit disagrees; Value = the data bits
  ParityAndFramingError,  // UART: both in one frame; Value = the data bits
  // The slow single-line buses (1-Wire, IR remotes, DHT sensors, PWM).
  Reset,          // 1-Wire: the master's reset pulse
  Presence,       // 1-Wire: Value 1 a device answered the reset, 0 none did
  RomCommand,     // 1-Wire: Value = the ROM command byte, Text names it
  RomCode,        // 1-Wire: the 64-bit ROM code, CRC right; Value = family code, Text the code
  CrcError,       // 1-Wire: a ROM code whose CRC disagrees; Value = the CRC received
  MissedSlot,     // 1-Wire: a slot whose pulse fell between samples; Value = the bits read
  Overdrive,      // 1-Wire: overdrive speed, too fast to read at these sample times
  Leader,         // IR NEC: the leader
  Repeat,         // IR NEC: a repeat code
  DeviceAddress,  // IR: the address field (NEC: 8 bits, or 16 in the extended form)
  Command,        // IR: the command field
  InverseError,   // IR NEC: the command's inverse disagrees; Value = the command
  Toggle,         // IR RC-5: the toggle bit
  BiphaseError,   // IR RC-5: a half bit without its edge; Value = the bits read
  Response,       // DHT: the sensor's response to the host's start
  Humidity,       // DHT: Value = relative humidity in tenths of a percent
  Temperature,    // DHT: Value = temperature in tenths of a degree, as int32_t
  Checksum,       // DHT: the checksum byte, right
  ChecksumError,  // DHT: the checksum byte disagrees; Value = the byte received
  Period,         // PWM: one period; Text gives frequency, duty cycle, pulse width
  // Stacked on another decoder's bytes: a memory chip's commands.
  Operation,      // Value = the command byte (flash) or 1 read / 0 write (EEPROM); Text names it
  MemoryAddress,  // Value = the address in the chip; Text may add the page
  DeviceId,       // flash: the identification answer, Value = its three bytes
  Status,         // flash: a status register byte read
  CutShort,       // a command whose select or stop came before its address was whole
};

// Errors and cut words are drawn as faults, not as values.
bool IsFault(ItemKind kind);
// "Data", "Address", ... as the CSV export names them.
const char* KindName(ItemKind kind);

struct DecodedItem {
  int64_t Start = 0;  // first sample of the item
  int64_t End = 0;    // last sample, End >= Start
  ItemKind Kind = ItemKind::Data;
  uint32_t Value = 0;
  std::string Text;   // the full label: "A5", "41 'A'", "50 W", "S"
  int Line = 0;       // which data line of the decoder: 0 MOSI / RX / SDA, 1 MISO
  int Bits = 0;       // Incomplete: how many of the word's bits came
};

struct DecodeResult {
  std::vector<DecodedItem> Items;  // ordered by Start, then by Line
  std::string Refused;  // why nothing was decoded, or empty
  std::string Note;     // what the decoder found by itself (the baud rate), or empty
};

// For a decoder stacked on another's items: an item from the first sample of one item below
// to the last sample of another.
void AddSpanning(DecodeResult& out, const DecodedItem& from, const DecodedItem& to, ItemKind kind, uint32_t value,
                 std::string text);

// The capture as the decoders read it: a byte per sample, bit c the level of channel c + 1.
struct SampleSpan {
  const uint8_t* Data = nullptr;
  size_t Count = 0;
  double PeriodSec = 0;  // 0: no time base

  bool Level(size_t i, int channel) const { return (Data[i] >> channel) & 1; }
};

// The short label for a box too narrow for Text: the hex value or the condition's letter,
// or empty when even that is too much to say.
std::string ShortText(const DecodedItem& item);

// "Incomplete (3 bits)", "Incomplete (1 bit)".
std::string IncompleteText(int bits);

// Two hex digits (or more for wider values), upper case.
std::string Hex(uint32_t value, int digits = 2);

}  // namespace decoders
