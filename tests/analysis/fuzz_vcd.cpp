// libFuzzer target: the VCD reader on any bytes. What it accepts keeps the capture's limits
// and reads back the same after our writer; what it refuses says on which line.
#include <cstdio>
#include <cstdlib>

#include "analysis/VcdFile.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_vcd: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const analysis::CaptureReadResult r = analysis::ReadVcd(reinterpret_cast<const char*>(data), size);
  if (!r.Ok) {
    Check(r.Error.rfind("line ", 0) == 0, "an error without a line");
    Check(r.Capture.Count() == 0, "a refused file left samples");
    return 0;
  }
  const analysis::CaptureRecord& c = r.Capture;
  Check(c.Count() >= 1 && c.Count() <= analysis::MaxSamples, "sample count out of range");
  Check(r.Channels >= 1 && r.Channels <= analysis::DataChannels, "channel count out of range");
  Check(int(r.Names.size()) == r.Channels, "a name per channel");
  const unsigned mask = (1u << r.Channels) - 1;
  for (uint8_t s : c.Samples) Check((s & ~mask) == 0, "a level on a channel the file does not have");

  const std::string again = analysis::VcdText(c, r.Channels);
  const analysis::CaptureReadResult back = analysis::ReadVcd(again.data(), again.size());
  Check(back.Ok, "our own file of it is refused");
  Check(back.Capture.Samples == c.Samples, "our own file of it reads back other samples");
  Check(back.Capture.Time.PeriodFs == c.Time.PeriodFs, "our own file of it reads back another period");
  return 0;
}
