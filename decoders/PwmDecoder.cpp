// PWM: each period, from one active edge to the next, as its frequency, duty cycle and pulse
// width, which for a servo is the figure that counts.
#include "decoders/Pulses.h"
#include "decoders/Decoder.h"

namespace decoders {

namespace {

enum PwmSetting { Line, ActiveLow, PwmSettingCount };

std::string Frequency(double hz) {
  if (hz >= 1000) return Decimal(hz / 1000, hz >= 10000 ? 2 : 3) + " kHz";
  return Decimal(hz, hz >= 100 ? 1 : 2) + " Hz";
}

DecodeResult DecodePwm(const DecodeInput& input, const DecoderConfig& config) {
  static_assert(PwmSettingCount == 2, "one value per setting");
  DecodeResult result;
  const SampleSpan& c = input.Samples;
  const int line = config.Value(Line);
  if (line < 0 || line >= 8) return result.Refused = "The PWM channel is not set", result;
  const std::vector<Run> runs = Runs(c, line, config.Value(ActiveLow) == 0);
  // A period starts with an active run that has an edge before it and ends where the next
  // one starts; the runs cut by the capture's ends are no periods.
  for (size_t k = 1; k + 2 < runs.size(); ++k) {
    const Run& pulse = runs[k];
    if (!pulse.Active) continue;
    const int64_t period = runs[k + 2].Start - pulse.Start;
    DecodedItem item;
    item.Start = pulse.Start;
    item.End = runs[k + 2].Start - 1;
    item.Kind = ItemKind::Period;
    item.Value = static_cast<uint32_t>(pulse.Length);
    const double duty = 100.0 * static_cast<double>(pulse.Length) / static_cast<double>(period);
    if (c.PeriodSec > 0)
      item.Text = Frequency(1.0 / (static_cast<double>(period) * c.PeriodSec)) + " " + Decimal(duty, 1) + " % " +
                  Decimal(static_cast<double>(pulse.Length) * c.PeriodSec * 1e6, 1) + " us";
    else
      item.Text = Decimal(duty, 1) + " % (" + std::to_string(pulse.Length) + " of " + std::to_string(period) +
                  " samples)";
    result.Items.push_back(std::move(item));
  }
  return result;
}

}  // namespace

extern const Descriptor PwmProtocol;
const Descriptor PwmProtocol = [] {
  Descriptor d;
  d.Name = "PWM";
  d.Id = "pwm";
  d.Settings = {
      ChannelSetting("Line", "PWM", 0, 6),
      CheckSetting("ActiveLow", "Active low (the pulse is the low part)", 0),
  };
  d.Lines = {{"PWM", Line}};
  d.Decode = DecodePwm;
  // A hobby servo's 20 ms period.
  d.FrameFitsSec = 20e-3 / 3000;
  d.FrameName = "20 ms servo period";
  return d;
}();

}  // namespace decoders
