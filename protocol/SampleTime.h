#pragma once
// The sample time as the device and the program know it: the track bar's code, the seconds
// and the text it stands for, the command line's "10us" notation, and the 16-bit timer that
// the device counts it with. The device simulator keeps its own reading of the timer bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// ---- The code ---------------------------------------------------------------------------

// Below 1000 the code counts microseconds, 1000..1999 milliseconds from 1000, 2000..2010
// seconds from 2000. The track bar holds 5..2010.
constexpr int MinSampleTimeCode = 5;
constexpr int MaxSampleTimeCode = 2010;

// The seconds a code stands for, formed in double: 0 above 2010. Codes 1000 and 2000 are
// zero time too.
double SampleTimeSeconds(int code);
// The window's text of a code: "10 us", "0 ms", "10 s"; "0" above 2010.
std::string SampleTimeText(int code);

// A unit of the command line's notation and the codes the track bar holds in it.
struct SampleTimeUnit {
  const char* Name;  // "us", "ms", "s"
  int FirstCode;     // the code of the value 0 in this unit
  int Min, Max;      // the values the track bar holds in it; 0 ms and 0 s are no sample time
  double Seconds;    // one of the unit
};
inline constexpr SampleTimeUnit SampleTimeUnits[] = {
    {"us", 0, 5, 999, 1e-6}, {"ms", 1000, 1, 999, 1e-3}, {"s", 2000, 1, 10, 1.0}};

// The code as the command line writes it: "10us", "5ms", "2s".
std::string SampleTimeName(int code);

struct SampleTimeReading {
  bool Understood = false;  // a number and a unit ("10us", "2.5 ms" is not: no blank)
  double Seconds = 0;       // what the text asks for, when understood
  std::optional<int> Code;  // the code, when the text is a whole value the track bar holds
};
// "10us", "10US", "999ms", "2s". A fraction ("2.5ms") is understood but has no code.
SampleTimeReading ReadSampleTime(const std::string& text);

// The codes the track bar holds on either side of a time: the longest below it and the
// shortest at or above it (0 ms and 0 s left out); 0 where there is none.
struct NearestCodes {
  int Below = 0;
  int AtOrAbove = 0;
};
NearestCodes NearestSampleTimeCodes(double seconds);

// ---- The device's timer -----------------------------------------------------------------

// The device counts samples with a 16-bit timer at 16 MHz behind one of five prescalers;
// byte 4 of an acquisition packet selects it with the codes 1..5.
inline constexpr int32_t PrescalerTable[5] = {1, 8, 64, 256, 1024};
constexpr int PrescalerCount = 5;
constexpr float TimerClockHz = 1.6e7f;
// One tick of the 16 MHz clock.
constexpr uint64_t TimerTickFs = 62'500'000;

// Reload value and prescaler code (1..5) for the device's 16-bit timer at 16 MHz.
struct TimerSetting {
  uint16_t Reload = 0;
  uint8_t PrescalerCode = 0;
};
// Nothing when no prescaler fits (5 s and above).
std::optional<TimerSetting> ComputeTimerSetting(int sampleTimeCode);

// Timer ticks per sample for a reload value: (65536 - reload) mod 65536, 0 read as 65536.
uint32_t TimerTicks(uint16_t reload);
// The sample period a reload and a prescaler code give, in femtoseconds; 0 when the code is
// none of 1..5.
uint64_t TimerPeriodFs(uint16_t reload, uint8_t prescalerCode);
