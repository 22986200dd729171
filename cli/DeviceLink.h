#pragma once
// The device for a command-line run: the window's link (port, reader thread, frame parser,
// writer) with its user-interface thread played by the caller's waits. Frames, the line
// hanging up and an interrupt are all noticed in Wait, on the caller's thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/CommThreadUnit.h"

namespace cli {

// Set when SIGINT or SIGTERM arrived; the waits end soon after.
extern std::atomic<bool> Interrupted;
// Blocks SIGINT and SIGTERM in every thread made afterwards and turns them into Interrupted.
// Call before any thread starts.
void CatchInterrupts();
// Ends the process the way the interrupt asked, once the caller has cleaned up.
[[noreturn]] void DieOfInterrupt();

class DeviceLink {
 public:
  using Clock = std::chrono::steady_clock;

  // ports resolves COM1..COM9 (the settings file's "Ports" section); devices lists the
  // system's serial devices (empty: the real list).
  DeviceLink(PortsLookup ports, DeviceLister devices = {});
  ~DeviceLink();
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  // number is 1-based. False with a message for the user (and its hint) when the port
  // cannot be opened or set. byPath: the port was given as a device path, not as COMn.
  bool Open(int number, bool byPath, const LineSettings& line, std::string& error);
  std::string PortPath() const { return Link->GetPortPath(); }
  // False when the bytes did not all go out.
  bool Write(const std::vector<uint8_t>& packet);

  enum class Result { Frame, TimedOut, HungUp, Interrupted };
  // Waits for a frame of this kind and length; frames of another length are counted in
  // Refused and skipped. tick runs about every 100 ms while waiting.
  Result Wait(uint8_t kind, std::size_t length, Clock::time_point deadline, std::vector<uint8_t>& payload,
              const std::function<void()>& tick = {});
  // Waits until the deadline unless the line hangs up or an interrupt comes first.
  Result Pause(Clock::time_point deadline);

  uint64_t BytesReceived() const { return *Received; }
  int Refused = 0;

 private:
  void Post(std::function<void()> call);
  // Runs what the reader posted; true once the link closed the port itself (hang-up).
  bool RunPosted();

  std::shared_ptr<std::atomic<uint64_t>> Received;
  std::mutex Mutex;
  std::condition_variable Cond;
  std::deque<std::function<void()>> Queue;
  struct Frame {
    uint8_t Kind;
    std::vector<uint8_t> Payload;
  };
  std::deque<Frame> Frames;
  std::string BoxText, BoxDetail, BoxAdvice;
  bool Opened = false;
  std::unique_ptr<TCommunication> Link;
};

}  // namespace cli
