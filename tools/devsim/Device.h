#pragma once
// The device's behaviour without the line: which settings a packet applies, when a capture
// fires, what an SPI transfer answers. Time is passed in, so tests can drive it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/devsim/Packets.h"
#include "tools/devsim/Signal.h"

namespace devsim {

struct Frame {
  uint8_t Kind = 0;
  std::vector<uint8_t> Payload;
};

// AA EF AA 55, kind, length low, length high, payload.
std::vector<uint8_t> EncodeFrame(const Frame& frame);

// The sample time a 16-bit timer on 16 MHz gives for a reload value and a prescaler code
// (1..5: divide by 1, 8, 64, 256, 1024): it overflows after 65536 - reload ticks, so a
// reload of 0 counts the full 65536. Nothing for a prescaler code that selects no clock.
std::optional<double> SampleTimeSec(uint16_t reload, uint8_t prescaler);

enum class SpiDevice { Loopback, Flash };

class Device {
 public:
  // With repeat, how long after a capture was sent the next one is armed, unless told.
  static constexpr std::chrono::milliseconds RepeatInterval{200};
  // How long a slave transfer waits for a master; none ever clocks the simulator's port,
  // so it answers with SlaveUnclocked bytes after this.
  static constexpr std::chrono::milliseconds SlaveWait{500};
  static constexpr uint8_t SlaveUnclocked = 0xFF;

  Device(uint64_t seed, SpiDevice spi, Note note = {}, SignalKind signal = SignalKind::Default, int jitter = 0,
         std::chrono::milliseconds repeatInterval = RepeatInterval);

  void Apply(const Packet& packet, Clock::time_point now);
  // Fires a capture that is due.
  void Advance(Clock::time_point now);
  std::optional<Clock::time_point> NextWake() const;
  // The frames produced since the last call, in order.
  std::vector<Frame> TakeFrames();

  uint16_t GetSamples() const { return Samples; }
  double GetSampleTimeSec() const { return SampleTime; }
  uint8_t GetTriggerChannel() const { return TriggerChannel; }
  uint8_t GetEdge() const { return Edge; }
  bool GetRepeat() const { return Repeat; }
  bool IsArmed() const { return Armed; }
  uint64_t GetPosition() const { return Position; }
  const SignalGenerator& GetSignal() const { return Signal; }

 private:
  void ApplyAcquisition(const AcquisitionPacket& a);
  void Arm(Clock::time_point now);
  void Transfer(const SpiTransferPacket& t, Clock::time_point now);

  SignalGenerator Signal;
  SpiDevice Spi;
  Note Say;
  std::chrono::milliseconds RepeatEvery;
  // The program's own defaults until the first packet: 100 samples, no trigger, 10 us.
  uint16_t Samples = 100;
  uint16_t Reload = 0xFF61;
  uint8_t Prescaler = 1;
  double SampleTime = 159 / 16e6;
  uint8_t TriggerChannel = 0;
  uint8_t Edge = 2;
  bool Repeat = false;
  SpiSetupPacket SpiSettings;
  // The signal's own clock: it runs while the device samples or waits for a trigger.
  uint64_t Position = 0;
  bool Armed = false;
  std::optional<Clock::time_point> CaptureAt;
  uint64_t CaptureStart = 0;
  // Slave answers waiting out SlaveWait, in order.
  std::vector<std::pair<Clock::time_point, Frame>> SlaveAnswers;
  std::vector<Frame> Out;
};

}  // namespace devsim
