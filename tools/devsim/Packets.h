#pragma once
// The device's side of the command packets: a reader fed with whatever arrives on the
// line, giving whole packets. Written from the wire tables on its own, so that it does
// not share a fault with the program's builder.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace devsim {

using Clock = std::chrono::steady_clock;
using Note = std::function<void(const std::string&)>;

// Codes 1, 2, 3 and 255: every packet carries all acquisition fields; the code says
// which of them apply.
struct AcquisitionPacket {
  uint8_t Code = 0;
  uint16_t Reload = 0;
  uint8_t Prescaler = 0;       // 1..5, or 0 when the host found no prescaler
  uint8_t TriggerChannel = 0;  // 0..15
  uint8_t Edge = 0;            // 0 falling, 1 rising, 2 none
  uint8_t Repeat = 0;          // 0 or 1
  uint16_t Samples = 0;        // 1..3000
};

struct SpiSetupPacket {
  uint8_t Mode = 0, Phase = 0, Polarity = 0, BitOrder = 0;
  uint8_t ClockRate = 0;  // 0..7, or 0xFF when the host had no item selected
  uint16_t ByteCount = 1;  // 1..1499
};

struct SpiTransferPacket {
  std::vector<uint8_t> Data;
};

using Packet = std::variant<AcquisitionPacket, SpiSetupPacket, SpiTransferPacket>;

// One reader per line. Bytes before a start byte, unknown codes and packets whose fields
// are out of range are skipped one byte at a time, so the next start byte is found even
// inside a broken packet. A packet that stops arriving for StallTimeout is given up.
class PacketReader {
 public:
  using PacketSink = std::function<void(const Packet&)>;
  static constexpr std::chrono::milliseconds StallTimeout{100};

  explicit PacketReader(PacketSink sink, Note note = {});

  void Feed(const uint8_t* data, std::size_t count, Clock::time_point now);
  // Gives up a packet that has been waiting for its rest since StallTimeout.
  void Tick(Clock::time_point now);
  // When Tick has something to do, if ever.
  std::optional<Clock::time_point> Deadline() const;
  // The line went away: drops a packet in progress.
  void Reset(const std::string& why);

  // How long the next SpiTransfer is: set by each valid SpiSetup, 1 before the first.
  uint16_t GetSpiByteCount() const { return SpiByteCount; }
  std::size_t GetPendingBytes() const { return Pending.size(); }

 private:
  void Process();
  void Skip(std::size_t count);
  void FlushSkipped();
  // 0 for an unknown code.
  std::size_t PacketLength(uint8_t code) const;
  // Empty when the packet is valid, else why not.
  std::string Decode(const uint8_t* p, Packet& out) const;

  PacketSink Sink;
  Note Say;
  std::vector<uint8_t> Pending;
  std::vector<uint8_t> Skipped;
  std::size_t SkippedTotal = 0;
  Clock::time_point LastByte{};
  uint16_t SpiByteCount = 1;
};

const char* CodeName(uint8_t code);
std::string Hex(const uint8_t* data, std::size_t count, std::size_t limit = 16);

}  // namespace devsim
