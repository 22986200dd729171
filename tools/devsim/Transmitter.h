#pragma once
// The device's transmitter: queues encoded frames and hands them to the line as the test
// options ask, at the line's own speed, with noise between frames, in small pieces,
// or only up to a hang-up.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tools/devsim/Packets.h"

namespace devsim {

struct TransmitterConfig {
  bool Pace = false;
  bool Noise = false;
  bool Chunks = false;
  std::optional<uint64_t> HangupAfter;
  uint64_t Seed = 1;
};

class Transmitter {
 public:
  // Takes as many bytes as it can; returns how many it took, 0 when the line is full.
  using WriteFn = std::function<std::size_t(const uint8_t* data, std::size_t count)>;
  enum class State { Idle, Waiting, Blocked, HungUp };

  static constexpr int MaxNoise = 16;
  static constexpr int MaxChunk = 16;
  static constexpr int MaxPauseMs = 20;
  // A program that does not read must not make the device hoard captures without end.
  static constexpr std::size_t MaxQueued = 64 * 1024;

  explicit Transmitter(TransmitterConfig config, Note note = {});

  // byteTimeSec is how long one character takes on the line now (used with Pace).
  // False when the frame was dropped because MaxQueued bytes are still waiting.
  bool Send(const std::vector<uint8_t>& frame, double byteTimeSec, Clock::time_point now);
  State Pump(Clock::time_point now, const WriteFn& write);
  // When Pump has more to do, while it is Waiting.
  std::optional<Clock::time_point> NextWake() const { return Wake; }
  void Discard(const std::string& why);

  bool Empty() const { return Offset == Queue.size(); }
  uint64_t Written() const { return Total; }
  bool HungUp() const { return Config.HangupAfter && Total >= *Config.HangupAfter; }

 private:
  uint64_t Random();

  TransmitterConfig Config;
  Note Say;
  uint64_t Rng;
  std::vector<uint8_t> Queue;
  std::size_t Offset = 0;
  uint64_t Total = 0;
  double ByteTime = 0;
  // The moment the last byte written would have left a real line.
  Clock::time_point LineFree{};
  Clock::time_point PauseUntil{};
  std::size_t ChunkLeft = 0;
  std::optional<Clock::time_point> Wake;
};

}  // namespace devsim
