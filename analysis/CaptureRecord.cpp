/*
 * Turns command packets into time bases and triggers, and stamps each arriving capture with those
 * in force. ArmingTracker takes written packets in PacketWritten, keeps the last timer and trigger
 * settings, and copies them into the record in CaptureArrived. Calls must follow the real order of
 * writes and arrivals, because the doubt about a changed period rests on it.
 */
#include "analysis/CaptureRecord.h"

namespace analysis {

namespace {

std::optional<TimeBase> TimeBaseOf(const std::optional<ParsedCommand>& command, int sampleTimeCode) {
  if (!command || !AppliesTimer(command->Code)) return std::nullopt;
  TimeBase time;
  time.PeriodFs = command->PeriodFs();
  time.SampleTimeCode = sampleTimeCode;
  return time;
}

std::optional<TriggerSettings> TriggerOf(const std::optional<ParsedCommand>& command) {
  if (!command || !AppliesTrigger(command->Code)) return std::nullopt;
  return TriggerSettings{command->TriggerChannel, command->Edge, command->Repeat};
}

}  // namespace

std::optional<TimeBase> TimeBaseFromPacket(const uint8_t* packet, std::size_t length,
                                           int sampleTimeCode) {
  return TimeBaseOf(ParseCommand(packet, length), sampleTimeCode);
}

// When no setting fits the code, PeriodFs stays 0 and Known() is false.
TimeBase TimeBaseFromCode(int sampleTimeCode) {
  TimeBase time;
  time.SampleTimeCode = sampleTimeCode;
  time.Assumed = true;
  if (std::optional<TimerSetting> setting = ComputeTimerSetting(sampleTimeCode))
    time.PeriodFs = TimerPeriodFs(setting->Reload, setting->PrescalerCode);
  return time;
}

std::optional<TriggerSettings> TriggerFromPacket(const uint8_t* packet, std::size_t length) {
  return TriggerOf(ParseCommand(packet, length));
}

void ArmingTracker::PacketWritten(const uint8_t* packet, std::size_t length, int sampleTimeCode) {
  const std::optional<ParsedCommand> command = ParseCommand(packet, length);
  if (!command || !IsAcquisition(command->Code)) return;
  if (std::optional<TimeBase> time = TimeBaseOf(command, sampleTimeCode)) {
    // The first timer packet counts as a change too. This test must run before Repeating_ and
    // Outstanding_ are updated below: it asks whether captures were due under the earlier arming,
    // and this packet's own arming would otherwise count as one.
    const bool changed = !Timer_ || Timer_->PeriodFs != time->PeriodFs;
    if (changed && (Outstanding_ || Repeating_)) Uncertain_ = true;
    Timer_ = time;
  }
  // A packet that sets only the timer leaves the trigger and the repeat state as they were.
  if (std::optional<TriggerSettings> trigger = TriggerOf(command)) {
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
  // Marks the record's copy, not Timer_, so the following capture is not marked assumed by this
  // change.
  if (Uncertain_) record.Time.Assumed = true;
  record.Trigger = Trigger_;
  Uncertain_ = false;
  // Repeating_ stays set, since under repeat more captures may follow this one.
  Outstanding_ = false;
  return record;
}

TimeBase ArmingTracker::Current(int storedSampleTimeCode) const {
  return Timer_ ? *Timer_ : TimeBaseFromCode(storedSampleTimeCode);
}

}  // namespace analysis
