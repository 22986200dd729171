// 24xx I2C EEPROM reads and writes read off an I2C decoder's items: the operation, the memory
// address and the page it falls in, and the data bytes.
#include "decoders/Decoder.h"

namespace decoders {

namespace {

enum EepromSetting { AddressBytes, PageSize, EepromSettingCount };

// One address and the bytes after it, up to the next condition.
struct Segment {
  const DecodedItem* Address = nullptr;
  std::vector<const DecodedItem*> Bytes;
  bool Cut = false;  // a byte the condition or the capture's end cut short
};

bool IsEeprom(const DecodedItem& address) { return (address.Value >> 1 & 0x78) == 0x50; }
bool Reads(const DecodedItem& address) { return address.Value & 1; }

class Reader {
 public:
  Reader(int addressBytes, int pageSize, DecodeResult& out) : Bytes(addressBytes), Page(pageSize), Out(out) {}

  void Transaction(const std::vector<Segment>& segments) {
    if (segments.empty() || !segments[0].Address || !IsEeprom(*segments[0].Address)) return;
    const Segment& first = segments[0];
    const std::string device = Hex(first.Address->Value >> 1);
    if (Reads(*first.Address)) {
      // Reads on from where the last access left the chip's address counter.
      Add(*first.Address, *first.Address, ItemKind::Operation, 1, "Read " + device);
      Data(first, Known ? Next : -1);
      return;
    }
    if (first.Bytes.size() < static_cast<size_t>(Bytes)) {
      const DecodedItem& from = first.Bytes.empty() ? *first.Address : *first.Bytes.front();
      Add(from, first.Bytes.empty() ? from : *first.Bytes.back(), ItemKind::CutShort, 0, "Cut short");
      return;
    }
    uint32_t address = 0;
    for (int k = 0; k < Bytes; ++k) address = address << 8 | first.Bytes[static_cast<size_t>(k)]->Value;
    const bool write = first.Bytes.size() > static_cast<size_t>(Bytes);
    const Segment* read = segments.size() > 1 && segments[1].Address && Reads(*segments[1].Address) &&
                                  (segments[1].Address->Value >> 1) == (first.Address->Value >> 1)
                              ? &segments[1]
                              : nullptr;
    const char* what = write ? "Write " : read ? "Read " : "Set address ";
    Add(*first.Address, *first.Address, ItemKind::Operation, write ? 0 : 1, what + device);
    Add(*first.Bytes.front(), *first.Bytes[static_cast<size_t>(Bytes) - 1], ItemKind::MemoryAddress, address,
        "Address " + Hex(address, 4) + ", page " + std::to_string(address / static_cast<uint32_t>(Page)));
    Known = true;
    Next = address;
    if (write) {
      Segment data = first;
      data.Bytes.erase(data.Bytes.begin(), data.Bytes.begin() + Bytes);
      Data(data, address, true);
    } else if (read) {
      Data(*read, address);
    }
  }

 private:
  void Add(const DecodedItem& from, const DecodedItem& to, ItemKind kind, uint32_t value, std::string text) {
    AddSpanning(Out, from, to, kind, value, std::move(text));
  }

  // The data bytes, each with the address it goes to or comes from where that is known. A
  // write stays in its page, wrapping to the page's start; a read runs on through the chip.
  void Data(const Segment& s, int64_t address, bool write = false) {
    for (const DecodedItem* b : s.Bytes) {
      std::string text = Hex(b->Value);
      if (address >= 0) text = Hex(static_cast<uint32_t>(address), 4) + ": " + text;
      Add(*b, *b, ItemKind::Data, b->Value, text);
      if (address < 0) continue;
      if (write)
        address = address / Page * Page + (address % Page + 1) % Page;
      else
        ++address;
    }
    Known = address >= 0;
    Next = address;
  }

  int Bytes, Page;
  DecodeResult& Out;
  bool Known = false;
  int64_t Next = 0;
};

DecodeResult DecodeEeprom(const DecodeInput& input, const DecoderConfig& config) {
  DecodeResult result;
  Reader reader(config.Value(AddressBytes), config.Value(PageSize), result);
  std::vector<Segment> segments;
  bool open = false;  // inside a start .. stop
  for (const DecodedItem& item : input.Below->Items) {
    switch (item.Kind) {
      case ItemKind::Start:
        if (open) reader.Transaction(segments);
        segments.clear();
        open = true;
        break;
      case ItemKind::RepeatedStart: segments.push_back({}); break;
      case ItemKind::Stop:
        if (open) reader.Transaction(segments);
        segments.clear();
        open = false;
        break;
      case ItemKind::Address:
        if (!open) break;
        if (segments.empty() || segments.back().Address) segments.push_back({});
        segments.back().Address = &item;
        break;
      case ItemKind::Data:
        if (open && !segments.empty() && segments.back().Address) segments.back().Bytes.push_back(&item);
        break;
      case ItemKind::Incomplete:
        if (open && !segments.empty()) segments.back().Cut = true;
        break;
      default: break;
    }
  }
  // A transaction the capture's end cut short: what came of it.
  if (open) reader.Transaction(segments);
  return result;
}

}  // namespace

extern const Descriptor Eeprom24xxProtocol;
const Descriptor Eeprom24xxProtocol = [] {
  Descriptor d;
  d.Name = "24xx EEPROM";
  d.Id = "eeprom24xx";
  d.Stacks = "i2c";
  d.Settings = {
      ChoiceSetting("AddressBytes", "Address bytes", 1, {{"1 (24C01 to 24C16)", 1}, {"2 (24C32 and larger)", 2}}),
      ChoiceSetting("PageSize", "Page size", 8,
                    {{"8 bytes", 8}, {"16 bytes", 16}, {"32 bytes", 32}, {"64 bytes", 64}, {"128 bytes", 128}}),
  };
  static_assert(EepromSettingCount == 2, "one entry per setting");
  d.Lines = {{"EEPROM", StackedLine}};
  d.Decode = DecodeEeprom;
  return d;
}();

}  // namespace decoders
