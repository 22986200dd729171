/*
 * Classifies, names and labels decoded items by their kind, and lets a stacked decoder append
 * items that span those below it. The functions share no state and can be called in any order;
 * AddSpanning alone changes something, the result passed to it. A new item kind needs an entry in
 * both switches, KindName and ShortText, and one in IsFault if it is an error.
 */
#include "decoders/DecodedItem.h"

#include <cstdio>
#include <utility>

namespace decoders {

// The kinds are listed by hand, and one left out counts as a value. Nack and Presence are left
// out, so a device that does not answer is not drawn as a fault.
bool IsFault(ItemKind kind) {
  return kind == ItemKind::Incomplete || kind == ItemKind::FramingError ||
         kind == ItemKind::ParityError || kind == ItemKind::ParityAndFramingError ||
         kind == ItemKind::CrcError || kind == ItemKind::MissedSlot || kind == ItemKind::Overdrive ||
         kind == ItemKind::InverseError || kind == ItemKind::BiphaseError ||
         kind == ItemKind::ChecksumError || kind == ItemKind::CutShort;
}

// The result points to a string literal, so it stays valid for the whole run and nobody frees it.
// Address and DeviceAddress share one name, so a name does not always lead back to a single kind.
const char* KindName(ItemKind kind) {
  switch (kind) {
    case ItemKind::Data: return "Data";
    case ItemKind::Address: return "Address";
    case ItemKind::Start: return "Start";
    case ItemKind::RepeatedStart: return "Repeated start";
    case ItemKind::Stop: return "Stop";
    case ItemKind::Ack: return "ACK";
    case ItemKind::Nack: return "NACK";
    case ItemKind::Incomplete: return "Incomplete";
    case ItemKind::FramingError: return "Framing error";
    case ItemKind::ParityError: return "Parity error";
    case ItemKind::ParityAndFramingError: return "Parity and framing error";
    case ItemKind::Reset: return "Reset";
    case ItemKind::Presence: return "Presence";
    case ItemKind::RomCommand: return "ROM command";
    case ItemKind::RomCode: return "ROM code";
    case ItemKind::CrcError: return "CRC error";
    case ItemKind::MissedSlot: return "Missed slot";
    case ItemKind::Overdrive: return "Overdrive";
    case ItemKind::Leader: return "Leader";
    case ItemKind::Repeat: return "Repeat";
    case ItemKind::DeviceAddress: return "Address";
    case ItemKind::Command: return "Command";
    case ItemKind::InverseError: return "Inverse error";
    case ItemKind::Toggle: return "Toggle";
    case ItemKind::BiphaseError: return "Biphase error";
    case ItemKind::Response: return "Response";
    case ItemKind::Humidity: return "Humidity";
    case ItemKind::Temperature: return "Temperature";
    case ItemKind::Checksum: return "Checksum";
    case ItemKind::ChecksumError: return "Checksum error";
    case ItemKind::Period: return "Period";
    case ItemKind::Operation: return "Operation";
    case ItemKind::MemoryAddress: return "Memory address";
    case ItemKind::DeviceId: return "Device id";
    case ItemKind::Status: return "Status";
    case ItemKind::CutShort: return "Cut short";
  }
  return "";
}

std::string IncompleteText(int bits) {
  return "Incomplete (" + std::to_string(bits) + (bits == 1 ? " bit)" : " bits)");
}

std::string Hex(uint32_t value, int digits) {
  char text[16];
  // `digits` is the least width, not a limit: 5 gives "05" and 0x1A5 gives "1A5". A uint32_t needs
  // at most eight digits, so the buffer holds any value as long as `digits` is 15 or less.
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

// Labels are not unique: "R" stands for a reset, a repeat and a response, and "?" for several
// faults. Use Kind, not this text, to tell items apart.
std::string ShortText(const DecodedItem& item) {
  switch (item.Kind) {
    case ItemKind::Data: return Hex(item.Value);
    // The lowest bit is the direction and the rest the address: 0x43 gives 0x21 and a set bit,
    // "21R".
    case ItemKind::Address: return Hex(item.Value >> 1) + ((item.Value & 1) ? "R" : "W");
    case ItemKind::Start: return "S";
    case ItemKind::RepeatedStart: return "Sr";
    case ItemKind::Stop: return "P";
    case ItemKind::Ack: return "A";
    case ItemKind::Nack: return "N";
    case ItemKind::Incomplete: return "?";
    case ItemKind::FramingError: return "FE";
    case ItemKind::ParityError: return "PE";
    case ItemKind::ParityAndFramingError: return "PE FE";
    case ItemKind::Reset: return "R";
    case ItemKind::Presence: return item.Value ? "P" : "-";
    case ItemKind::RomCommand: return Hex(item.Value);
    case ItemKind::RomCode: return "ROM";
    case ItemKind::CrcError: return "CRC";
    case ItemKind::MissedSlot: return "?";
    case ItemKind::Overdrive: return "OD";
    case ItemKind::Leader: return "L";
    case ItemKind::Repeat: return "R";
    case ItemKind::DeviceAddress: return Hex(item.Value);
    case ItemKind::Command: return Hex(item.Value);
    case ItemKind::InverseError: return "INV";
    case ItemKind::Toggle: return item.Value ? "T1" : "T0";
    case ItemKind::BiphaseError: return "?";
    case ItemKind::Response: return "R";
    case ItemKind::Humidity: return "RH";
    case ItemKind::Temperature: return "T";
    case ItemKind::Checksum: return Hex(item.Value);
    case ItemKind::ChecksumError: return "CS";
    case ItemKind::Period: return "";
    // A name of up to four characters fits the narrow box; a longer one gives way to the value in
    // hex.
    case ItemKind::Operation: return item.Text.size() <= 4 ? item.Text : Hex(item.Value);
    case ItemKind::MemoryAddress: return Hex(item.Value, 4);
    case ItemKind::DeviceId: return "ID";
    case ItemKind::Status: return Hex(item.Value);
    case ItemKind::CutShort: return "?";
  }
  return "";
}

// Line and Bits keep their default 0, so the item lands on the decoder's first line. It is
// appended without sorting: callers must add items in order of Start to keep the list ordered.
void AddSpanning(DecodeResult& out, const DecodedItem& from, const DecodedItem& to, ItemKind kind, uint32_t value,
                 std::string text) {
  DecodedItem item;
  item.Start = from.Start;
  item.End = to.End;
  item.Kind = kind;
  item.Value = value;
  item.Text = std::move(text);
  // `from` and `to` are no longer read here, so they may be elements of out.Items even if this
  // call moves the vector's storage.
  out.Items.push_back(std::move(item));
}

}  // namespace decoders
