#pragma once
// The slow single-line buses as waveforms: PWM, IR NEC, IR RC-5, a DHT22 sensor and 1-Wire,
// each a seeded train of frames of random content and chosen faults, written in samples of
// the sample time it is meant for. Each also records what it sent, so a decoder's reading
// can be checked against the truth. The simulator shows them on a channel; the tests decode
// them.
#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

// One thing the waveform carries, named as the decoders name their items ("Data",
// "Command", "ROM code", ...), from its first sample to its last.
struct BusTruth {
  std::string Kind;
  int64_t Start = 0;
  int64_t End = 0;
  uint64_t Value = 0;
};

struct BusWave {
  std::vector<bool> Levels;  // the line, sample by sample
  double PeriodSec = 0;      // the sample time it is written for
  std::vector<BusTruth> Truth;
};

// What may go wrong in a generated train.
struct BusFaults {
  bool BadCheck = false;   // a wrong CRC, inverse or checksum in some frames
  bool Glitches = false;   // pulses of one sample, shorter than any slot: in some gaps (IR,
                           // DHT), inside some resets (1-Wire)
};

// PWM at 10 us: runs of periods of one random frequency and duty; servo: 20 ms periods
// of 0.5 to 2.5 ms pulses. Active high.
BusWave PwmWave(uint64_t seed, int count, bool servo);
// IR NEC (a whole frame fits at 25 us), as an active-low receiver gives it: frames with 8-
// or 16-bit addresses and repeat codes.
BusWave NecWave(uint64_t seed, int count, const BusFaults& faults, double periodSec = 25e-6);
// IR RC-5 (10 us suits it), active low: frames of random address, command and toggle.
BusWave Rc5Wave(uint64_t seed, int count, const BusFaults& faults, double periodSec = 10e-6);
// A DHT22 at 5 us: the host's start, the sensor's response and 40 bits, negative
// temperatures among them.
BusWave DhtWave(uint64_t seed, int count, const BusFaults& faults);
// 1-Wire at 5 us: resets with presence, ROM commands (Read, Match, Skip, Search) and data;
// every pulse at least 2 samples long. Missed: some write-1 pulses fall between samples.
BusWave OneWireWave(uint64_t seed, int count, const BusFaults& faults, bool missed = false);

}  // namespace devsim
