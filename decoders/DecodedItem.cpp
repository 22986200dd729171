#include "decoders/DecodedItem.h"

#include <cstdio>

namespace decoders {

bool IsFault(ItemKind kind) {
  return kind == ItemKind::Incomplete || kind == ItemKind::FramingError ||
         kind == ItemKind::ParityError || kind == ItemKind::ParityAndFramingError;
}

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
  }
  return "";
}

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

std::string ShortText(const DecodedItem& item) {
  switch (item.Kind) {
    case ItemKind::Data: return Hex(item.Value);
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
  }
  return "";
}

}  // namespace decoders
