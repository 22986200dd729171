/*
 * Holds encoded frames in one byte queue and releases them through the caller's write function at
 * the pace, in the pieces and up to the count that the configuration sets. Send only appends; Pump
 * does the writing and must be called again, at NextWake when it is Waiting or once the line has
 * room when it is Blocked.
 */
#include "tools/devsim/Transmitter.h"

#include <algorithm>
#include <chrono>

#include "protocol/WireFormat.h"
#include "tools/devsim/Signal.h"

namespace devsim {

uint64_t Transmitter::Random() { return Mix(Rng++); }

Transmitter::Transmitter(TransmitterConfig config, Note note)
    : Config(config), Say(std::move(note)), Rng(Mix(config.Seed ^ 0x7E57AB1Eull)) {}

bool Transmitter::Send(const std::vector<uint8_t>& frame, double byteTimeSec, Clock::time_point now) {
  // Only the backlog is measured, not the new frame, so a frame is queued whole or not at all and
  // the queue may end up longer than MaxQueued.
  if (Queue.size() - Offset >= MaxQueued) {
    if (Say) Say("the program is not reading: frame of " + std::to_string(frame.size()) + " bytes dropped");
    return false;
  }
  if (Empty()) {
    Queue.clear();
    Offset = 0;
    // An idle line starts sending now, not in the past.
    if (LineFree < now) LineFree = now;
  }
  // Holds for the whole queue, including bytes still waiting from earlier frames.
  ByteTime = byteTimeSec;
  if (Config.Noise && Random() % 2 == 0) {
    // Never a start byte: a reader that has seen 0xAA looks for 0xEF next and would drop
    // the first byte of the frame that follows.
    const int n = 1 + static_cast<int>(Random() % MaxNoise);
    for (int i = 0; i < n; ++i) {
      uint8_t b = static_cast<uint8_t>(Random());
      if (b == wire::Preamble[0]) b = 0x00;
      Queue.push_back(b);
    }
    if (Say) Say("noise: " + std::to_string(n) + " bytes before the next frame");
  }
  Queue.insert(Queue.end(), frame.begin(), frame.end());
  return true;
}

// Total is kept, so HangupAfter counts bytes over the whole run and not for each opening of the
// port.
void Transmitter::Discard(const std::string& why) {
  if (!Empty() && Say) Say(why + ": " + std::to_string(Queue.size() - Offset) + " bytes not sent");
  Queue.clear();
  Offset = 0;
  ChunkLeft = 0;
  Wake.reset();
}

Transmitter::State Transmitter::Pump(Clock::time_point now, const WriteFn& write) {
  Wake.reset();
  while (!Empty()) {
    if (HungUp()) return State::HungUp;
    if (now < PauseUntil) {
      Wake = PauseUntil;
      return State::Waiting;
    }
    std::size_t n = Queue.size() - Offset;
    const bool paced = Config.Pace && ByteTime > 0;
    const auto byteTime = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ByteTime));
    // LineFree may lag by at most 50 ms, so a late call sends a limited burst: 125 bytes at 0.4 ms
    // each.
    if (paced) {
      // A byte is handed over once it would have been received in full on a real line.
      if (LineFree < now - std::chrono::milliseconds(50)) LineFree = now - std::chrono::milliseconds(50);
      const auto due = byteTime.count() > 0 ? (now - LineFree) / byteTime : static_cast<long>(n);
      if (due <= 0) {
        Wake = LineFree + byteTime;
        return State::Waiting;
      }
      n = std::min<std::size_t>(n, static_cast<std::size_t>(due));
    }
    if (Config.Chunks) {
      if (ChunkLeft == 0) ChunkLeft = 1 + Random() % MaxChunk;
      n = std::min(n, ChunkLeft);
    }
    // Cannot underflow: the HungUp check above ensures that Total is still below the limit.
    if (Config.HangupAfter) n = std::min<std::size_t>(n, *Config.HangupAfter - Total);
    const std::size_t done = write(Queue.data() + Offset, n);
    if (done == 0) return State::Blocked;
    Offset += done;
    Total += done;
    // Waits until more than half the queue is sent, so each erase moves fewer bytes than it frees.
    if (Offset > 4096 && Offset * 2 > Queue.size()) {
      Queue.erase(Queue.begin(), Queue.begin() + static_cast<std::ptrdiff_t>(Offset));
      Offset = 0;
    }
    // Advances by the bytes taken rather than to now, which keeps the remainder: after 1 ms at 0.4
    // ms a byte, two go out and 0.2 ms counts towards the third.
    if (paced) LineFree += byteTime * static_cast<long>(done);
    if (Config.Chunks) {
      ChunkLeft -= std::min(ChunkLeft, done);
      if (ChunkLeft == 0) PauseUntil = now + std::chrono::milliseconds(1 + Random() % MaxPauseMs);
    }
  }
  // Catches a limit reached by the very byte that emptied the queue.
  if (HungUp()) return State::HungUp;
  return State::Idle;
}

}  // namespace devsim
