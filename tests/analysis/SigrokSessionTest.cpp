// Sigrok session files: ours read back as written, sessions as sigrok writes them (built
// here with libzip, a small fixture each), and ours read by Debian's sigrok-cli, an
// independent reader (skipped where it is not installed, never under CI=true).
#include "analysis/SigrokSession.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ReplaceFile.h"
#include "tests/support/ExternalTool.h"

namespace {

// A folder that lives as long as the object. The destructor removes it with its contents, also
// when a failed ASSERT leaves the test early.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/wb-session-XXXXXX";
    if (::mkdtemp(name)) path_ = name;
  }
  ~TempDir() { (void)!std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The stream is a temporary, closed at the end of the statement, so the file is complete when the
// caller goes on to read it.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

analysis::TimeBase Device(int code) {
  analysis::TimeBase t = analysis::TimeBaseFromCode(code);
  t.Assumed = false;
  return t;
}

// The same seed gives the same capture. All eight bits are random whatever number of channels is
// written later, so a comparison with fewer channels has to mask the rest.
analysis::CaptureRecord Random(int count, analysis::TimeBase time, unsigned seed) {
  analysis::CaptureRecord c;
  c.Time = time;
  std::mt19937 rng(seed);
  uint8_t s = 0;
  for (int i = 0; i < count; ++i) {
    if (rng() % 3 == 0) s = uint8_t(rng());
    c.Samples.push_back(s);
  }
  return c;
}

struct Case {
  const char* name;
  int count;
  int channels;
  analysis::TimeBase time;
};
// Both directions use these: our reader on our files, and sigrok-cli on the same kind of file. The
// assumed case keeps the mark that Device clears, and the one without a time base has no period to
// write.
const Case Cases[] = {
    {"16 channels, 3000 samples, 10 us asked", 3000, 16, Device(10)},
    {"3 channels, 5 us", 100, 3, Device(5)},
    {"4 s: below one hertz", 40, 5, Device(2004)},
    {"assumed", 20, 8, analysis::TimeBaseFromCode(1263)},
    {"no time base", 300, 8, analysis::TimeBase{}},
    {"one sample", 1, 1, Device(100)},
};

TEST(SigrokSessionTest, OursReadBackAsWritten) {
  TempDir dir;
  const std::string path = dir / "capture.sr";
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    const analysis::CaptureRecord capture = Random(c.count, c.time, unsigned(c.count));
    ASSERT_TRUE(ReplaceFile(path, analysis::SigrokSessionBytes(capture, c.channels)).Ok);
    analysis::ReadControl control;
    const analysis::CaptureReadResult r = analysis::ReadSigrokSession(path, &control);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_GT(control.BytesRead, 0u);
    // The flag is set before the second read starts, so that read has to notice it by itself. It
    // must end as a failure with this message, not as a shorter capture.
    control.Cancel = true;
    const analysis::CaptureReadResult cancelled = analysis::ReadSigrokSession(path, &control);
    EXPECT_FALSE(cancelled.Ok);
    EXPECT_EQ(cancelled.Error, "reading was cancelled");
    // The reader keeps at most eight channels and counts the others: 16 written give 8 kept and 8
    // left out, 3 written give 3 and 0.
    const int kept = c.channels < 8 ? c.channels : 8;
    EXPECT_EQ(r.Channels, kept);
    EXPECT_EQ(r.WiresLeftOut, c.channels - kept);
    ASSERT_EQ(r.Capture.Count(), c.count);
    // The mask drops the random bits of channels that were not written: with 3 kept it is 7, so a
    // sample of 0xFD has to come back as 5.
    for (int i = 0; i < c.count; ++i)
      ASSERT_EQ(r.Capture.Samples[std::size_t(i)], capture.Samples[std::size_t(i)] & ((1u << kept) - 1)) << i;
    // The samplerate entry alone could not give this back: 9.9375 us is written as 100629 Hz,
    // which would read as 9937493168 fs. The exact period, the code and the assumed mark travel in
    // comment lines of the metadata.
    EXPECT_EQ(r.Capture.Time.PeriodFs, c.time.PeriodFs);
    EXPECT_EQ(r.Capture.Time.SampleTimeCode, c.time.SampleTimeCode);
    EXPECT_EQ(r.Capture.Time.Assumed, c.time.Assumed);
    EXPECT_EQ(r.Names.front(), "CH1");
  }
}

// A session as another program writes it: the named entries, nothing of ours.
void WriteSession(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  // The truncate flag drops what an earlier case left at this path, so each session holds just the
  // entries given.
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  for (const auto& e : entries) {
    // With the last argument 0 libzip neither copies nor frees the bytes. They are read in
    // zip_close, so the entries must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(zip, e.second.data(), e.second.size(), 0);
    ASSERT_GE(zip_file_add(zip, e.first.c_str(), source, 0), 0);
  }
  ASSERT_EQ(zip_close(zip), 0);
}

TEST(SigrokSessionTest, SessionsOfOtherProgramsAreRead) {
  TempDir dir;
  const std::string path = dir / "other.sr";
  // Twelve probes in two bytes a sample, in two chunks; the rate in sigrok's own words.
  std::string first, second;
  // The low byte, channels 1 to 8, comes first and holds the sample's number; 0x0F in the second
  // byte sets probes 9 to 12, which must not show up in the samples. Building from a list of two
  // chars keeps the zero byte of sample 0.
  for (int i = 0; i < 10; ++i) first += std::string{char(i), char(0x0F)};
  // Shifted up by four bits, these samples differ from the first chunk's, so a chunk that is lost
  // or out of order shows. The last one is 14 * 16 = 0xE0.
  for (int i = 10; i < 15; ++i) second += std::string{char(i * 16), char(0x0F)};
  std::string metadata = "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=12\n"
                         "samplerate=1 MHz\ntotal analog=0\nprobe1=SCK\nprobe2=MOSI\nunitsize=2\n";
  WriteSession(path, {{"version", "2"}, {"metadata", metadata}, {"logic-1-1", first}, {"logic-1-2", second}});
  analysis::CaptureReadResult r = analysis::ReadSigrokSession(path);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Channels, 8);
  EXPECT_EQ(r.WiresLeftOut, 4);
  EXPECT_EQ(r.AnalogLeftOut, 0);
  // The file names only two of its twelve probes; the other channels kept get their default names.
  EXPECT_EQ(r.Names, (std::vector<std::string>{"SCK", "MOSI", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8"}));
  ASSERT_EQ(r.Capture.Count(), 15);
  EXPECT_EQ(r.Capture.Samples[9], 9);
  EXPECT_EQ(r.Capture.Samples[14], 0xE0);
  // 1 MHz is 10^15 / 10^6 = 10^9 fs.
  EXPECT_EQ(r.Capture.Time.PeriodFs, 1'000'000'000u);
  EXPECT_FALSE(r.Cut);

  // Longer than a capture: cut; a rate with a fraction; two analog channels beside the logic.
  metadata = "[device 1]\ncapturefile=logic-1\ntotal probes=2\nsamplerate=100.629 kHz\ntotal analog=2\n"
             "unitsize=1\nanalog3=A0\nanalog4=A1\n";
  WriteSession(path, {{"version", "2"}, {"metadata", metadata}, {"logic-1-1", std::string(4000, '\x03')},
                      {"analog-1-3-1", std::string(16, '\0')}, {"analog-1-4-1", std::string(16, '\0')}});
  r = analysis::ReadSigrokSession(path);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.AnalogLeftOut, 2);
  EXPECT_EQ(r.Channels, 2);
  // 4000 samples of one byte each are more than a capture holds. The read still succeeds, keeps
  // the first MaxSamples and reports the rest through Cut.
  EXPECT_EQ(r.Capture.Count(), analysis::MaxSamples);
  EXPECT_TRUE(r.Cut);
  EXPECT_EQ(r.Capture.Time.PeriodFs, 9'937'493'168u);  // 1 / 100629 Hz, to the femtosecond

  struct Bad {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
  } bad[] = {
      {"version 1", {{"version", "1"}, {"metadata", metadata}}},
      {"no metadata", {{"version", "2"}}},
      {"no unit size", {{"version", "2"}, {"metadata", "[device 1]\ncapturefile=logic-1\ntotal probes=2\n"}}},
  };
  for (const Bad& b : bad) {
    WriteSession(path, b.entries);
    EXPECT_FALSE(analysis::ReadSigrokSession(path).Ok) << b.name;
  }
  // Plain text is no zip archive, so opening it already fails. The message has to begin with the
  // path; the reason after it is left open here.
  WriteFile(path, "$timescale 1 us $end\n");
  r = analysis::ReadSigrokSession(path);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error.rfind("Cannot open " + path + ": ", 0), 0u) << r.Error;
}

// sigrok-cli's demo device: 8 logic and 5 analog channels at 200 kHz, in chunks; the
// first 3000 samples of the logic channels are read, as sigrok-cli itself reads them.
TEST(SigrokSessionTest, SessionsSigrokCliWroteOpen) {
  WB_NEEDS_TOOL("sigrok-cli", "sigrok-cli");
  TempDir dir;
  const std::string path = dir / "demo.sr";
  int status = -1;
  // 5000 samples are asked for so that the session is longer than a capture and the reader has to
  // cut it.
  const std::string made = testtool::Output("sigrok-cli -d demo --samples 5000 -o '" + path + "' 2>&1", status);
  ASSERT_EQ(status, 0) << made;
  const analysis::CaptureReadResult r = analysis::ReadSigrokSession(path);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Channels, 8);
  EXPECT_EQ(r.Names.front(), "D0");
  EXPECT_EQ(r.WiresLeftOut, 0);  // analog channels are no wires of ours
  EXPECT_EQ(r.AnalogLeftOut, 5);
  EXPECT_TRUE(r.Cut);
  ASSERT_EQ(r.Capture.Count(), analysis::MaxSamples);
  // 200 kHz is 10^15 / 200000 = 5 * 10^9 fs.
  EXPECT_EQ(r.Capture.Time.PeriodFs, 5'000'000'000u);
  // Only the logic channels are asked for, as columns of the analog ones would spoil the
  // comparison of whole rows.
  const std::string csv = testtool::Output("sigrok-cli -i '" + path + "' -C D0,D1,D2,D3,D4,D5,D6,D7 -O csv 2>&1", status);
  ASSERT_EQ(status, 0) << csv;
  std::istringstream in(csv);
  std::vector<std::string> rows;
  bool header = false;
  for (std::string line; std::getline(in, line);) {
    // The command sends its error output into the same text, so lines starting with "sr: " can
    // stand among the rows.
    if (line.empty() || line[0] == ';' || line.rfind("sr: ", 0) == 0) continue;  // its own notes
    if (!header) {
      header = true;
      continue;
    }
    rows.push_back(line);
  }
  // sigrok-cli prints the whole session while our capture stops at MaxSamples, so there may be
  // more rows than samples and only the first ones are compared.
  ASSERT_GE(rows.size(), std::size_t(analysis::MaxSamples));
  for (int i = 0; i < analysis::MaxSamples; ++i) {
    std::string want;
    for (int ch = 1; ch <= 8; ++ch) want += (ch > 1 ? "," : "") + std::to_string(r.Capture.Level(ch, i));
    // Comparing the row as text checks the number of columns along with the levels.
    ASSERT_EQ(rows[std::size_t(i)], want) << "sample " << i;
  }
}

TEST(SigrokSessionTest, SigrokCliReadsOursAsWeWroteThem) {
  WB_NEEDS_TOOL("sigrok-cli", "sigrok-cli");
  TempDir dir;
  const std::string path = dir / "capture.sr";
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    const analysis::CaptureRecord capture = Random(c.count, c.time, 7);
    ASSERT_TRUE(ReplaceFile(path, analysis::SigrokSessionBytes(capture, c.channels)).Ok);
    int status = -1;
    const std::string csv = testtool::Output("sigrok-cli -i '" + path + "' -O csv 2>&1", status);
    ASSERT_EQ(status, 0) << csv;
    std::istringstream in(csv);
    std::vector<std::string> rows;
    std::string header, rate;
    for (std::string line; std::getline(in, line);) {
      // The rate stands in a comment line, so it has to be picked out before the next line skips
      // those. 14 is the length of "; Samplerate: ".
      if (line.rfind("; Samplerate: ", 0) == 0) rate = line.substr(14);
      if (line.empty() || line[0] == ';') continue;
      if (header.empty())
        header = line;
      else
        rows.push_back(line);
    }
    std::string logic = "logic";
    for (int ch = 2; ch <= c.channels; ++ch) logic += ",logic";
    EXPECT_EQ(header, logic);
    ASSERT_EQ(int(rows.size()), c.count) << csv.substr(0, 400);
    for (int i = 0; i < c.count; ++i) {
      std::string want;
      // Level gives 0 for channels 9 to 16, so the 16-channel case expects eight columns of zeros
      // after the real ones.
      for (int ch = 1; ch <= c.channels; ++ch) want += (ch > 1 ? "," : "") + std::to_string(capture.Level(ch, i));
      ASSERT_EQ(rows[std::size_t(i)], want) << "sample " << i;
    }
    // 10^15 / 9937500000 is about 100628.93 Hz, which the session holds rounded to 100629 Hz. The
    // rate is checked for this period alone; the other cases compare only header and rows.
    if (c.time.PeriodFs == 9'937'500'000u) {
      EXPECT_EQ(rate, "100.629 kHz");
    }
  }
}

}  // namespace
