#pragma once
// One capture as the window, the capture files, the command line and the decoders share it:
// the samples as the device sent them, the time base they were taken with and the trigger
// that armed them. Plain data; no Qt, no drawing state.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Commprotocollunit.h"

namespace analysis {

constexpr int MaxSamples = 3000;   // one capture frame's worth
constexpr int MaxChannels = 16;
constexpr int DataChannels = 8;    // a byte per sample: channels 9..16 read low

struct TriggerSettings {
  int Channel = 1;                      // 1..16
  TriggerEdge Edge = TriggerEdge::None;
  bool Repeat = false;
};

struct TimeBase {
  uint64_t PeriodFs = 0;   // real sample period in femtoseconds; 0: none, sample indexes only
  int SampleTimeCode = 0;  // the nominal sample time as the track bar codes it (5..2010); 0: unknown
  bool Assumed = false;    // taken from the stored code, not from a timer packet sent in this run

  bool Known() const { return PeriodFs != 0; }
  double PeriodSeconds() const { return double(PeriodFs) * 1e-15; }
};

struct CaptureRecord {
  std::vector<uint8_t> Samples;            // a byte per sample; bit n is channel n + 1
  TimeBase Time;
  std::optional<TriggerSettings> Trigger;  // none when unknown (a file from another program)
  // Channel n's name at n - 1, as a file gave it or the user set it; empty or missing: none.
  std::vector<std::string> Names;

  int Count() const { return int(Samples.size()); }
  // 0 or 1: channel (1..16) at sample index (0..Count()-1); channels 9..16 read 0.
  int Level(int channel, int index) const {
    return channel <= DataChannels ? (Samples[std::size_t(index)] >> (channel - 1)) & 1 : 0;
  }
  // Channel (1..16)'s name; empty for none.
  const std::string& NameOf(int channel) const {
    static const std::string none;
    return channel >= 1 && std::size_t(channel) <= Names.size() ? Names[std::size_t(channel - 1)] : none;
  }
};

// The time base a "Set Timer" or "Set All" packet asks for; nothing for any other packet.
// sampleTimeCode is the code the packet was built from (the nominal time).
std::optional<TimeBase> TimeBaseFromPacket(const uint8_t* packet, std::size_t length,
                                           int sampleTimeCode);
// The time base a stored sample-time code stands for, through ComputeTimerSetting, marked
// assumed. A code no prescaler fits has no period.
TimeBase TimeBaseFromCode(int sampleTimeCode);
// The trigger a "Set" or "Set All" packet applies; nothing for any other packet.
std::optional<TriggerSettings> TriggerFromPacket(const uint8_t* packet, std::size_t length);

// Follows the acquisition packets written in this run so that each capture is stamped with
// the time base and trigger it was armed with. A capture that may have been in flight when
// the period changed (an arming not yet answered, or repeat on) cannot be told from the
// first capture of the new period: the first capture after such a change is marked assumed.
class ArmingTracker {
 public:
  // Call for each packet whose WriteData returned true, with the code it was built from.
  void PacketWritten(const uint8_t* packet, std::size_t length, int sampleTimeCode);
  // The record of a capture arriving now. storedSampleTimeCode (the store's "Timer" code)
  // gives the time base until a timer packet has been written.
  CaptureRecord CaptureArrived(const uint8_t* samples, std::size_t count, int storedSampleTimeCode);
  // The time base a capture arriving now would get.
  TimeBase Current(int storedSampleTimeCode) const;

 private:
  std::optional<TimeBase> Timer_;
  std::optional<TriggerSettings> Trigger_;
  bool Outstanding_ = false;  // an arming not yet answered
  bool Repeating_ = false;    // the device sends captures until the next command
  bool Uncertain_ = false;    // the next capture may be of either period
};

}  // namespace analysis
