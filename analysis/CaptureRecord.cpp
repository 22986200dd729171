#include "analysis/CaptureRecord.h"

namespace analysis {

namespace {

// The prescaler codes 1..5 of byte 4 select these divisors of the 16 MHz clock.
constexpr uint32_t Divisors[5] = {1, 8, 64, 256, 1024};

bool IsAcquisition(uint8_t code) {
  return code == wire::CodeSetTrigger || code == wire::CodeSetTimer ||
         code == wire::CodeSetSamples || code == wire::CodeSetAll;
}

// The packet's code when it is a whole acquisition packet, else 0.
uint8_t AcquisitionCode(const uint8_t* packet, std::size_t length) {
  if (!packet || length < std::size_t(wire::FixedPacketSize) || packet[0] != wire::CommandStart)
    return 0;
  return IsAcquisition(packet[1]) ? packet[1] : 0;
}

}  // namespace

uint32_t TimerTicks(uint16_t reload) {
  // A reload of 0 lets the 16-bit timer run the whole way round.
  return reload == 0 ? 65536u : 65536u - reload;
}

uint64_t TimerPeriodFs(uint16_t reload, uint8_t prescalerCode) {
  if (prescalerCode < 1 || prescalerCode > 5) return 0;
  return uint64_t(TimerTicks(reload)) * Divisors[prescalerCode - 1] * FemtosecondsPerTimerTick;
}

std::optional<TimeBase> TimeBaseFromPacket(const uint8_t* packet, std::size_t length,
                                           int sampleTimeCode) {
  const uint8_t code = AcquisitionCode(packet, length);
  if (code != wire::CodeSetTimer && code != wire::CodeSetAll) return std::nullopt;
  TimeBase time;
  time.PeriodFs = TimerPeriodFs(uint16_t(packet[2] | packet[3] << 8), packet[4]);
  time.SampleTimeCode = sampleTimeCode;
  return time;
}

TimeBase TimeBaseFromCode(int sampleTimeCode) {
  TimeBase time;
  time.SampleTimeCode = sampleTimeCode;
  time.Assumed = true;
  if (std::optional<TimerSetting> setting = ComputeTimerSetting(sampleTimeCode))
    time.PeriodFs = TimerPeriodFs(setting->Reload, setting->PrescalerCode);
  return time;
}

std::optional<TriggerSettings> TriggerFromPacket(const uint8_t* packet, std::size_t length) {
  const uint8_t code = AcquisitionCode(packet, length);
  if (code != wire::CodeSetTrigger && code != wire::CodeSetAll) return std::nullopt;
  TriggerSettings trigger;
  trigger.Channel = packet[5] + 1;
  trigger.Edge = packet[6] == wire::EdgeRising    ? TriggerEdge::Rising
                 : packet[6] == wire::EdgeFalling ? TriggerEdge::Falling
                                                  : TriggerEdge::None;
  trigger.Repeat = packet[7] == 1;
  return trigger;
}

void ArmingTracker::PacketWritten(const uint8_t* packet, std::size_t length, int sampleTimeCode) {
  if (!AcquisitionCode(packet, length)) return;
  if (std::optional<TimeBase> time = TimeBaseFromPacket(packet, length, sampleTimeCode)) {
    const bool changed = !Timer_ || Timer_->PeriodFs != time->PeriodFs;
    if (changed && (Outstanding_ || Repeating_)) Uncertain_ = true;
    Timer_ = time;
  }
  if (std::optional<TriggerSettings> trigger = TriggerFromPacket(packet, length)) {
    Trigger_ = trigger;
    Repeating_ = trigger->Repeat;
  }
  Outstanding_ = true;
}

CaptureRecord ArmingTracker::CaptureArrived(const uint8_t* samples, std::size_t count,
                                            int storedSampleTimeCode) {
  CaptureRecord record;
  if (samples) record.Samples.assign(samples, samples + count);
  record.Time = Current(storedSampleTimeCode);
  if (Uncertain_) record.Time.Assumed = true;
  record.Trigger = Trigger_;
  Uncertain_ = false;
  Outstanding_ = false;
  return record;
}

TimeBase ArmingTracker::Current(int storedSampleTimeCode) const {
  return Timer_ ? *Timer_ : TimeBaseFromCode(storedSampleTimeCode);
}

}  // namespace analysis
