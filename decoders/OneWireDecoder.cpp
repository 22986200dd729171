// 1-Wire at standard speed on an idle-high line: the master's reset (480 us low or more) and
// a device's presence, then time slots of 60 us or more, each begun by a low pulse: a write
// or read of a one lets the line go within 15 us, a zero holds it low past that. Bytes go
// LSB first; the first after a reset is a ROM command, which says whether a ROM code follows.
// A one's pulse is often a single sample or less at these sample times: a slot with no
// pulse where the slots' cadence wants one is marked missed, never taken for a one.
#include <algorithm>

#include "decoders/Decoder.h"
#include "decoders/Pulses.h"

namespace decoders {

namespace {

enum OneWireSetting { Line, OneWireSettingCount };

struct Slot {
  int64_t Start = 0, End = 0;
  int Bit = -1;  // -1: missed
};

const char* RomCommandName(uint32_t command) {
  switch (command) {
    case 0x33: return "Read ROM";
    case 0x0F: return "Read ROM";
    case 0x55: return "Match ROM";
    case 0xCC: return "Skip ROM";
    case 0xF0: return "Search ROM";
    case 0xEC: return "Alarm search";
    case 0x3C: return "Overdrive skip ROM";
    case 0x69: return "Overdrive match ROM";
    default: return nullptr;
  }
}

uint8_t Crc8(uint64_t rom) {
  uint8_t crc = 0;
  for (int b = 0; b < 56; ++b) {
    const bool mix = ((crc ^ (rom >> b)) & 1) != 0;
    crc >>= 1;
    if (mix) crc ^= 0x8C;
  }
  return crc;
}

std::string Hex64(uint64_t v) {
  return Hex(static_cast<uint32_t>(v >> 32), 8) + Hex(static_cast<uint32_t>(v), 8);
}

class Reader {
 public:
  Reader(DecodeResult& result, int64_t last) : R(result), Last(last) {}

  void Add(int64_t start, int64_t end, ItemKind kind, uint32_t value, std::string text) {
    AddWithin(R, Last, start, end, kind, value, std::move(text));
  }

  // The slots of one reset's transaction, read as the ROM command tells.
  void Transaction(const std::vector<Slot>& slots, int64_t end) {
    size_t at = 0;
    const auto take = [&](int n, uint64_t& value, bool& missed) {
      value = 0;
      missed = false;
      for (int b = 0; b < n; ++b) {
        const Slot& s = slots[at + static_cast<size_t>(b)];
        if (s.Bit < 0) missed = true;
        else if (s.Bit) value |= uint64_t{1} << b;
      }
      at += static_cast<size_t>(n);
    };
    const auto left = [&] { return static_cast<int>(slots.size() - at); };
    const auto cut = [&](const char* what) {
      if (at >= slots.size()) return;
      const int n = left();
      uint32_t value = 0;  // the bits that came, in their places (LSB first); a missed one 0
      for (int b = 0; b < n && b < 32; ++b)
        if (slots[at + static_cast<size_t>(b)].Bit == 1) value |= 1u << b;
      Add(slots[at].Start, end, ItemKind::Incomplete, value,
          std::string("Incomplete ") + what + " (" + std::to_string(n) + (n == 1 ? " bit)" : " bits)"));
      R.Items.back().Bits = n;
      at = slots.size();
    };
    if (slots.empty()) return;
    if (left() < 8) return cut("ROM command");
    const int64_t first = slots[at].Start;
    uint64_t command = 0;
    bool missed = false;
    take(8, command, missed);
    if (missed) {
      Add(first, slots[at - 1].End, ItemKind::MissedSlot, 8, "Missed slot in the ROM command");
    } else {
      const char* name = RomCommandName(static_cast<uint32_t>(command));
      Add(first, slots[at - 1].End, ItemKind::RomCommand, static_cast<uint32_t>(command),
          "ROM command " + Hex(static_cast<uint32_t>(command)) + (name ? std::string(" ") + name : std::string()));
      if (command == 0x3C || command == 0x69) {
        // What follows is at overdrive speed, ten times faster than these samples can follow.
        if (at < slots.size())
          Add(slots[at].Start, end, ItemKind::Overdrive, 0, "Overdrive speed: too fast to decode at this sample time");
        return;
      }
      if (command == 0x33 || command == 0x0F || command == 0x55 || command == 0xF0 || command == 0xEC) {
        const bool search = command == 0xF0 || command == 0xEC;
        const int need = search ? 3 * 64 : 64;
        if (left() < need) return cut("ROM code");
        const int64_t start = slots[at].Start;
        uint64_t rom = 0;
        if (search) {
          // Each ROM bit is three slots: the devices' bit, its complement, the master's choice.
          for (int b = 0; b < 64; ++b) {
            uint64_t triplet = 0;
            bool lost = false;
            take(3, triplet, lost);
            missed |= lost;
            if ((triplet >> 2) & 1) rom |= uint64_t{1} << b;
          }
        } else {
          take(64, rom, missed);
        }
        const int64_t stop = slots[at - 1].End;
        if (missed)
          Add(start, stop, ItemKind::MissedSlot, 64, "Missed slot in the ROM code");
        else if (Crc8(rom) == rom >> 56)
          Add(start, stop, ItemKind::RomCode, static_cast<uint32_t>(rom & 0xFF),
              "ROM " + Hex64(rom));
        else
          Add(start, stop, ItemKind::CrcError, static_cast<uint32_t>(rom >> 56),
              "ROM " + Hex64(rom) + ", CRC wrong (" + Hex(Crc8(rom)) + ")");
      }
    }
    while (left() >= 8) {
      const int64_t start = slots[at].Start;
      uint64_t value = 0;
      take(8, value, missed);
      if (missed)
        Add(start, slots[at - 1].End, ItemKind::MissedSlot, static_cast<uint32_t>(value), "Missed slot");
      else
        Add(start, slots[at - 1].End, ItemKind::Data, static_cast<uint32_t>(value), Hex(static_cast<uint32_t>(value)));
    }
    cut("byte");
  }

 private:
  DecodeResult& R;
  int64_t Last;
};

DecodeResult DecodeOneWire(const DecodeInput& input, const DecoderConfig& config) {
  static_assert(OneWireSettingCount == 1, "one value per setting");
  DecodeResult result;
  const SampleSpan& c = input.Samples;
  const int line = config.Value(Line);
  if (line < 0 || line >= 8) return result.Refused = "The 1-Wire channel is not set", result;
  if (c.PeriodSec <= 0) return result.Refused = "The capture has no sample time to time the slots with", result;
  const double T = c.PeriodSec;
  if (SamplesOf(60, T) < 3) return result.Refused = "The sample time is too long for 1-Wire's 60 us slots", result;
  const auto us = [&](int64_t samples) { return static_cast<double>(samples) * T * 1e6; };
  // One sample high inside a low too long for any slot is a glitch in a reset; between two
  // slots it may be a short recovery, and stays.
  std::vector<Run> runs;
  for (const Run& r : Runs(c, line, false)) {
    const size_t n = runs.size();
    if (r.Active && n >= 2 && runs[n - 1].Length == 1 && runs[n - 2].Active &&
        us(runs[n - 2].Length + 1 + r.Length) >= 400) {
      runs.pop_back();
      runs.back().Length += 1 + r.Length;
      continue;
    }
    runs.push_back(r);
  }
  const int64_t last = static_cast<int64_t>(c.Count) - 1;
  Reader reader(result, last);

  bool inTransaction = false;
  std::vector<Slot> slots;
  const auto close = [&](int64_t end) {
    if (!inTransaction) return;
    // A slot's box runs to the next slot at the latest.
    for (size_t s = 0; s + 1 < slots.size(); ++s) slots[s].End = std::min(slots[s].End, slots[s + 1].Start - 1);
    reader.Transaction(slots, end);
    slots.clear();
  };
  int64_t cadence = 0;  // the shortest step from one slot to the next in this transaction
  for (size_t k = 1; k < runs.size(); ++k) {
    const Run& low = runs[k];
    if (!low.Active) continue;
    if (low.End() > last) {
      // Cut by the capture's end: a reset or a slot, no one can say.
      close(low.Start - 1);
      inTransaction = false;
      if (us(low.Length) >= 60) reader.Add(low.Start, last, ItemKind::Incomplete, 0, "Incomplete");
      break;
    }
    if (us(low.Length) >= 400) {
      close(low.Start - 1);
      reader.Add(low.Start, low.End() - 1, ItemKind::Reset, 0, "Reset");
      // A device answers within 15 to 60 us by pulling the line low for 60 to 240 us.
      bool present = false;
      if (k + 2 < runs.size()) {
        const Run& answer = runs[k + 2];
        const double wait = us(answer.Start - low.End());
        if (wait <= 100 && us(answer.Length) >= 40 && us(answer.Length) <= 300 && answer.End() <= last) {
          reader.Add(answer.Start, answer.End() - 1, ItemKind::Presence, 1, "Presence");
          present = true;
          k += 2;
        }
      }
      if (!present && low.End() + static_cast<int64_t>(SamplesOf(300, T)) > last) {
        // The capture ends before a device's answer would be over.
        reader.Add(low.End(), last, ItemKind::Incomplete, 0, "Incomplete");
        break;
      }
      if (!present) reader.Add(low.End(), low.End(), ItemKind::Presence, 0, "No presence");
      inTransaction = true;
      cadence = 0;
      continue;
    }
    if (!inTransaction) continue;
    Slot s;
    s.Start = low.Start;
    s.Bit = us(low.Length) > 15 ? 0 : 1;
    if (!slots.empty()) {
      const int64_t step = low.Start - slots.back().Start;
      if (cadence > 0) {
        // A gap of a whole number of slots is slots whose pulse no sample saw.
        const double n = static_cast<double>(step) / static_cast<double>(cadence);
        const double whole = std::round(n);
        if (whole >= 2 && whole <= 8 && std::abs(n - whole) <= 0.2) {
          for (int m = 1; m < static_cast<int>(whole); ++m) {
            Slot lost;
            lost.Start = slots.back().Start + cadence;
            lost.End = lost.Start + cadence - 1;
            slots.push_back(lost);
          }
        }
      }
      const int64_t gap = low.Start - slots.back().Start;
      if (cadence == 0 || gap < cadence) cadence = gap;
    }
    s.End = low.Start + std::max<int64_t>(low.Length, cadence) - 1;
    slots.push_back(s);
  }
  close(last);
  return result;
}

}  // namespace

extern const Descriptor OneWireProtocol;
const Descriptor OneWireProtocol = [] {
  Descriptor d;
  d.Name = "1-Wire";
  d.Id = "onewire";
  d.Settings = {ChannelSetting("Line", "1-Wire", 0, 7)};
  d.Lines = {{"1-Wire", Line}};
  d.Decode = DecodeOneWire;
  // A one's pulse is 1 to 15 us: at 5 us one sample or none, any longer and most are lost.
  d.LongestSampleSec = 5e-6;
  return d;
}();

}  // namespace decoders
