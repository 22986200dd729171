// SPI flash (25-series) commands read off an SPI decoder's bytes, a command per selection:
// the command byte, its address and the data or answer that follow.
#include "decoders/SpiDecoder.h"

namespace decoders {

namespace {

// Data says which line carries what follows: Write takes MOSI, Answer and Read take MISO, None
// ends the command after its address, if it has one.
struct Command {
  uint8_t Code;
  const char* Name;
  bool Address;  // three address bytes follow
  enum { None, Answer, Read, Write } Data;
};

constexpr Command Commands[] = {
    {0x9F, "Read ID", false, Command::Answer},    {0x03, "Read", true, Command::Read},
    {0x0B, "Fast read", true, Command::Read},     {0x06, "Write enable", false, Command::None},
    {0x04, "Write disable", false, Command::None}, {0x05, "Read status", false, Command::Answer},
    {0x02, "Page program", true, Command::Write}, {0x20, "Sector erase", true, Command::None},
    {0xD8, "Block erase", true, Command::None},   {0xC7, "Chip erase", false, Command::None},
    {0x60, "Chip erase", false, Command::None},
};

const Command* Find(uint32_t code) {
  for (const Command& c : Commands)
    if (c.Code == code) return &c;
  return nullptr;
}

// Points into the SPI decoder's items and owns nothing. Out is set for each Byte DecodeFlash
// builds; In stays null when no MISO item follows.
struct Byte {
  const DecodedItem* Out = nullptr;  // MOSI
  const DecodedItem* In = nullptr;   // MISO, where it is decoded
};

// Reads the bytes of one selection front to back: command, address, then data. It returns early
// when the command is unknown, is cut short or has nothing more to show.
void Transaction(const std::vector<Byte>& bytes, DecodeResult& result) {
  if (bytes.empty()) return;
  const auto whole = [](const DecodedItem* i) { return i && i->Kind == ItemKind::Data; };
  const auto add = [&](const DecodedItem& from, const DecodedItem& to, ItemKind kind, uint32_t value,
                       std::string text) { AddSpanning(result, from, to, kind, value, std::move(text)); };
  if (!whole(bytes[0].Out)) {
    add(*bytes[0].Out, *bytes[0].Out, ItemKind::CutShort, 0, "Cut short");
    return;
  }
  const uint32_t code = bytes[0].Out->Value;
  const Command* c = Find(code);
  add(*bytes[0].Out, *bytes[0].Out, ItemKind::Operation, code, c ? c->Name : "Command " + Hex(code));
  if (!c) return;
  size_t next = 1;
  if (c->Address) {
    uint32_t address = 0;
    // Stops at the first byte that is missing or incomplete; bytes 0x01, 0x20, 0x00 give 0x012000
    // and leave next at 4.
    for (; next < 4 && next < bytes.size() && whole(bytes[next].Out); ++next)
      address = address << 8 | bytes[next].Out->Value;
    if (next < 4) {
      // If two of the three address bytes came, the item covers those two; with the command byte
      // alone it sits on that byte.
      add(*bytes[1 < bytes.size() ? 1 : 0].Out, *bytes[next - 1 < bytes.size() ? next - 1 : 0].Out,
          ItemKind::CutShort, 0, "Cut short");
      return;
    }
    add(*bytes[1].Out, *bytes[3].Out, ItemKind::MemoryAddress, address, "Address " + Hex(address, 6));
    if (code == 0x0B) ++next;  // a dummy byte before the data
  }
  if (c->Data == Command::None) return;
  if (code == 0x9F) {
    // The manufacturer and the two device bytes as one answer.
    if (bytes.size() >= 4 && whole(bytes[1].In) && whole(bytes[2].In) && whole(bytes[3].In)) {
      // Answers 0x12, 0x34, 0x56 make 0x123456. With fewer than three whole MISO bytes no ID is
      // added, and any after the third are ignored.
      const uint32_t id = bytes[1].In->Value << 16 | bytes[2].In->Value << 8 | bytes[3].In->Value;
      add(*bytes[1].In, *bytes[3].In, ItemKind::DeviceId, id,
          "ID " + Hex(bytes[1].In->Value) + " " + Hex(bytes[2].In->Value) + " " + Hex(bytes[3].In->Value));
    }
    return;
  }
  for (; next < bytes.size(); ++next) {
    const DecodedItem* b = c->Data == Command::Write ? bytes[next].Out : bytes[next].In;
    // Without MISO, In is null and a read shows no data; a partial last byte is passed over as
    // well.
    if (!whole(b)) continue;
    if (code == 0x05)
      add(*b, *b, ItemKind::Status, b->Value, "Status " + Hex(b->Value));
    else
      add(*b, *b, ItemKind::Data, b->Value, Hex(b->Value));
  }
}

DecodeResult DecodeFlash(const DecodeInput& input, const DecoderConfig&) {
  DecodeResult result;
  const SpiSettings spi = SpiSettingsOf(*input.BelowConfig);
  if (spi.Cs < 0) {
    result.Refused = "The SPI decoder reads no CS: commands end with the select";
    return result;
  }
  const SampleSpan& s = input.Samples;
  const auto selected = [&](size_t i) { return s.Level(i, spi.Cs) == spi.CsActiveHigh; };
  // A selection already under way when the capture began has lost its command byte.
  size_t i = 0;
  if (s.Count > 0 && selected(0))
    while (i < s.Count && selected(i)) ++i;
  const std::vector<DecodedItem>& items = input.Below->Items;
  size_t k = 0;
  while (i < s.Count) {
    while (i < s.Count && !selected(i)) ++i;
    const size_t first = i;
    while (i < s.Count && selected(i)) ++i;
    const int64_t begin = static_cast<int64_t>(first), end = static_cast<int64_t>(i);
    std::vector<Byte> bytes;
    // k only moves forward across selections, which works because DecodeSpi appends items in order
    // of Start. Items from before begin, such as those of a skipped first selection, are passed
    // over.
    for (; k < items.size() && items[k].Start < end; ++k) {
      if (items[k].Start < begin) continue;
      // DecodeSpi emits MOSI before MISO for the same word, so a MISO item belongs to the Byte
      // added last.
      if (items[k].Line == 0) bytes.push_back({&items[k], nullptr});
      else if (!bytes.empty()) bytes.back().In = &items[k];
    }
    Transaction(bytes, result);
  }
  return result;
}

}  // namespace

extern const Descriptor SpiFlashProtocol;
const Descriptor SpiFlashProtocol = [] {
  Descriptor d;
  d.Name = "SPI flash";
  d.Id = "spiflash";
  // Names SpiProtocol's Id; DecodeFlash relies on that decoder's config and items arriving as
  // BelowConfig and Below.
  d.Stacks = "spi";
  d.Lines = {{"Flash", StackedLine}};
  d.Decode = DecodeFlash;
  return d;
}();

}  // namespace decoders
