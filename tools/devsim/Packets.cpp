/*
 * Turns a raw byte stream into checked command packets. Fed bytes gather in one buffer, where a
 * loop finds a start byte, takes the packet length from the code after it, decodes once enough
 * bytes are there and hands the result to the sink. An SPI setup changes the length of later SPI
 * transfers, so packets must be handled strictly in arrival order. Anything unusable loses only
 * its first byte before the search resumes, and a timer call does the same for a packet that
 * stalls.
 */
#include "tools/devsim/Packets.h"

#include <algorithm>
#include <cstdio>

#include "protocol/WireFormat.h"

namespace devsim {

const char* CodeName(uint8_t code) {
  switch (code) {
    case wire::CodeSetTrigger: return "SetTrigger";
    case wire::CodeSetTimer: return "SetTimer";
    case wire::CodeSetSamples: return "SetSamples";
    case wire::CodeSetAll: return "SetAll";
    case wire::CodeSpiSetup: return "SpiSetup";
    case wire::CodeSpiTransfer: return "SpiTransfer";
    default: return "unknown";
  }
}

// Stops after limit bytes and adds dots only if some were left out: 16 bytes at limit 16 print in
// full, 17 end in " ...". The buffer of 4 just holds a space, two digits and the terminator.
std::string Hex(const uint8_t* data, std::size_t count, std::size_t limit) {
  std::string s;
  char b[4];
  for (std::size_t i = 0; i < count && i < limit; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", data[i]);
    s += b;
  }
  if (count > limit) s += " ...";
  return s;
}

PacketReader::PacketReader(PacketSink sink, Note note)
    : Sink(std::move(sink)), Say(std::move(note)) {}

// The transfer length is two header bytes plus the current SpiByteCount, so the same code can give
// a different length after another setup.
std::size_t PacketReader::PacketLength(uint8_t code) const {
  switch (code) {
    case wire::CodeSetTrigger:
    case wire::CodeSetTimer:
    case wire::CodeSetSamples:
    case wire::CodeSetAll:
    case wire::CodeSpiSetup:
      return wire::FixedPacketSize;
    case wire::CodeSpiTransfer:
      return 2u + SpiByteCount;
    default:
      return 0;
  }
}

namespace {
// Low byte first: B8 0B gives 0x0BB8, which is 3000.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

std::string Field(const char* name, int value) {
  return std::string(name) + " " + std::to_string(value) + " out of range";
}
}  // namespace

// The caller must have PacketLength bytes ready at p, as nothing here checks the size. The output
// is written only when the packet is valid.
std::string PacketReader::Decode(const uint8_t* p, Packet& out) const {
  const uint8_t code = p[1];
  if (code == wire::CodeSpiTransfer) {
    out = SpiTransferPacket{std::vector<uint8_t>(p + 2, p + 2 + SpiByteCount)};
    return {};
  }
  if (code == wire::CodeSpiSetup) {
    SpiSetupPacket s;
    s.Mode = p[2];
    s.Phase = p[3];
    s.Polarity = p[4];
    s.BitOrder = p[5];
    s.ClockRate = p[6];
    s.ByteCount = Le16(p + 8);
    for (int i = 2; i <= 5; ++i)
      if (p[i] > 1) return Field(("byte " + std::to_string(i)).c_str(), p[i]);
    if (s.ClockRate > 7 && s.ClockRate != 0xFF) return Field("clock rate", s.ClockRate);
    if (s.ByteCount < 1 || s.ByteCount > wire::MaxSpiBytes) return Field("byte count", s.ByteCount);
    out = s;
    return {};
  }
  AcquisitionPacket a;
  a.Code = code;
  a.Reload = Le16(p + 2);
  a.Prescaler = p[4];
  a.TriggerChannel = p[5];
  a.Edge = p[6];
  a.Repeat = p[7];
  a.Samples = Le16(p + 8);
  // Only the fields the code applies are looked at; the others may hold anything.
  const bool all = code == wire::CodeSetAll;
  if (all || code == wire::CodeSetTimer) {
    // The host sends bytes 2 to 4 as zeros when no prescaler fits; anything else is broken.
    if (a.Prescaler > 5 || (a.Prescaler == 0 && a.Reload != 0)) return Field("prescaler", a.Prescaler);
  }
  if (all || code == wire::CodeSetTrigger) {
    if (a.TriggerChannel > 15) return Field("trigger channel", a.TriggerChannel);
    if (a.Edge > 2) return Field("trigger edge", a.Edge);
    if (a.Repeat > 1) return Field("repeat", a.Repeat);
  }
  if (all || code == wire::CodeSetSamples) {
    if (a.Samples < 1 || a.Samples > wire::MaxPayload) return Field("sample count", a.Samples);
  }
  out = a;
  return {};
}

void PacketReader::Skip(std::size_t count) {
  // Only the first few are shown.
  const std::size_t keep = std::min(count, 16 - std::min<std::size_t>(16, Skipped.size()));
  // With 14 bytes already kept and 5 more to skip, keep is 2, while the total still grows by 5.
  Skipped.insert(Skipped.end(), Pending.begin(), Pending.begin() + keep);
  SkippedTotal += count;
  Pending.erase(Pending.begin(), Pending.begin() + count);
}

void PacketReader::FlushSkipped() {
  if (SkippedTotal == 0) return;
  if (Say)
    Say("skipped " + std::to_string(SkippedTotal) + " byte" + (SkippedTotal == 1 ? "" : "s") +
        ": " + Hex(Skipped.data(), Skipped.size(), 16) + (SkippedTotal > Skipped.size() ? " ..." : ""));
  Skipped.clear();
  SkippedTotal = 0;
}

void PacketReader::Process() {
  for (;;) {
    std::size_t start = 0;
    while (start < Pending.size() && Pending[start] != wire::CommandStart) ++start;
    if (start) Skip(start);
    if (Pending.size() < 2) break;
    const uint8_t code = Pending[1];
    const std::size_t length = PacketLength(code);
    if (length == 0) {
      FlushSkipped();
      if (Say) Say("unknown command code " + Hex(&code, 1) + ": dropped its start byte");
      // Only one byte goes, because the byte taken for a code may itself be the start of a real
      // packet.
      Pending.erase(Pending.begin());
      continue;
    }
    if (Pending.size() < length) break;
    Packet packet;
    const std::string fault = Decode(Pending.data(), packet);
    if (!fault.empty()) {
      FlushSkipped();
      if (Say) Say(std::string(CodeName(code)) + " packet rejected (" + fault + "): " +
                   Hex(Pending.data(), length) + "; dropped its start byte");
      Pending.erase(Pending.begin());
      continue;
    }
    FlushSkipped();
    Pending.erase(Pending.begin(), Pending.begin() + length);
    // Must be set before the next pass, since a transfer already waiting in the buffer is measured
    // with it.
    if (auto* setup = std::get_if<SpiSetupPacket>(&packet)) SpiByteCount = setup->ByteCount;
    if (Sink) Sink(packet);
  }
  // Garbage is reported once a run of it ends, or at once when nothing is left waiting.
  if (Pending.empty()) FlushSkipped();
}

void PacketReader::Feed(const uint8_t* data, std::size_t count, Clock::time_point now) {
  if (count == 0) return;
  LastByte = now;
  Pending.insert(Pending.end(), data, data + count);
  Process();
}

// Counts from the last byte received, so a slow packet stays alive while its gaps stay below the
// time-out.
std::optional<Clock::time_point> PacketReader::Deadline() const {
  if (Pending.empty()) return std::nullopt;
  return LastByte + StallTimeout;
}

// LastByte is not renewed here, so what remains after a dropped byte is overdue too and the loop
// goes on until the buffer is empty. Process may still deliver whole packets found inside the
// stalled one.
void PacketReader::Tick(Clock::time_point now) {
  while (!Pending.empty() && now >= LastByte + StallTimeout) {
    const std::size_t length = Pending.size() >= 2 ? PacketLength(Pending[1]) : 0;
    FlushSkipped();
    if (Say) {
      std::string what = Pending.size() >= 2 ? CodeName(Pending[1]) : "packet";
      Say(what + " cut short: " + std::to_string(Pending.size()) + " of " +
          (length ? std::to_string(length) : std::string("?")) + " bytes came (" +
          Hex(Pending.data(), Pending.size()) + "); dropped its start byte");
    }
    Pending.erase(Pending.begin());
    Process();
  }
  FlushSkipped();
}

// SpiByteCount is kept, so the last setup still sets the transfer length afterwards.
void PacketReader::Reset(const std::string& why) {
  FlushSkipped();
  if (!Pending.empty() && Say)
    Say(why + ": dropped " + std::to_string(Pending.size()) + " bytes of an unfinished packet");
  Pending.clear();
}

}  // namespace devsim
