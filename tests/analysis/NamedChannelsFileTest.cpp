// Channel names in every capture file that names channels: VCD wires, CSV columns and the
// sigrok session's probes. Written and read back (CSV, which we do not read, through
// sigrok-cli's reader), the names of other programs' files kept, and a capture without names
// written byte for byte as before names existed.
#include <gtest/gtest.h>
#include <zip.h>

#include <sstream>
#include <string>
#include <vector>

#include "analysis/CaptureFormats.h"
#include "analysis/ChannelNames.h"
#include "analysis/CsvFile.h"
#include "analysis/SigrokSession.h"
#include "analysis/VcdFile.h"
#include "platform/ReplaceFile.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TestFiles.h"

namespace {

using analysis::CaptureReadResult;
using analysis::CaptureRecord;
using Names = std::vector<std::string>;

CaptureRecord Small(const Names& names = {}) {
  CaptureRecord c;
  c.Samples = {0x01, 0x03, 0x02};
  c.Time = analysis::TimeBaseFromCode(10);
  c.Time.Assumed = false;
  c.Trigger = analysis::TriggerSettings{2, TriggerEdge::Rising, false};
  c.Names = names;
  return c;
}

// An entry of a zip archive on disk; empty when it is not there.
std::string Entry(const std::string& path, const char* name) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!zip) return "";
  std::string out;
  if (zip_file_t* f = zip_fopen(zip, name, 0)) {
    char buffer[4096];
    for (zip_int64_t n; (n = zip_fread(f, buffer, sizeof buffer)) > 0;) out.append(buffer, std::size_t(n));
    zip_fclose(f);
  }
  zip_discard(zip);
  return out;
}

TEST(NamedChannelsFile, NameAFileGivesAChannel) {
  const struct {
    int channel;
    std::string name;
    std::string written;
  } cases[] = {
      {3, "", "CH3"},
      {12, "", "CH12"},
      {1, "SCK", "SCK"},
      {2, "+5V-a.b/c_d", "+5V-a.b/c_d"},
      {4, "0123456789abcdef", "0123456789abcdef"},
      // Only another program's file gives these; each character outside the rule is one '_'.
      {1, "my clock", "my_clock"},
      {1, "x,y;z", "x_y_z"},
      {1, "data[3]", "data_3_"},
      {1, "\"q\"$", "_q__"},
      {1, "tab\there", "tab_here"},
      {1, "\xc2\xb5s", "_s"},           // "µs": one character, one '_'
      {1, "\xe2\x86\x92x", "_x"},       // "→x"
      {1, std::string("a\0b", 3), "a_b"},
      {1, "\xb9\xb2\xb9", "___"},        // continuation bytes with no first byte: each its own
      {1, "a\xb9\xc2\xb5", "a__"},
      {1, "a_longer_name_than_sixteen", "a_longer_name_than_sixteen"},  // kept whole: every format holds it
  };
  for (const auto& c : cases) EXPECT_EQ(analysis::FileChannelName(c.channel, c.name), c.written) << c.name;
  EXPECT_FALSE(analysis::ValidChannelName(std::string("a\0b", 3)));
  // Whatever a file's wire is called, our own file of it opens again.
  const std::string foreign =
      "$timescale 1ns $end\n$var wire 1 ! \xb9\xb2\xb9 $end\n$enddefinitions $end\n#0\n0!\n#10\n1!\n#20\n";
  const analysis::CaptureReadResult read = analysis::ReadVcd(foreign.data(), foreign.size());
  ASSERT_TRUE(read.Ok) << read.Error;
  const std::string ours = analysis::VcdText(read.Capture, read.Channels);
  const analysis::CaptureReadResult again = analysis::ReadVcd(ours.data(), ours.size());
  ASSERT_TRUE(again.Ok) << again.Error << "\n" << ours;
  EXPECT_EQ(again.Capture.NameOf(1), "___");

  // What one of our own files gives back: "CH<n>" on channel n stands for no name.
  EXPECT_EQ(analysis::NameReadBack(3, "CH3"), "");
  EXPECT_EQ(analysis::NameReadBack(4, "CH3"), "CH3");
  EXPECT_EQ(analysis::NameReadBack(3, "ch3"), "ch3");
  EXPECT_EQ(analysis::NameReadBack(1, "SCK"), "SCK");
}

// The files of a small capture as the writers wrote them before channels had names.
std::string TodaysVcd() {
  return "$version Wavebrook " WB_VERSION " $end\n"
         "$comment\n  Wavebrook " WB_VERSION " capture\n  period=99375\n  samples=3\n  time-base=real\n"
         "  assumed=0\n  sample-time-code=10\n  sample-time=\"10 us\"\n  trigger-channel=2\n"
         "  trigger-edge=rising\n  repeat=0\n$end\n"
         "$timescale 100 ps $end\n$scope module wavebrook $end\n"
         "$var wire 1 ! CH1 $end\n$var wire 1 \" CH2 $end\n$var wire 1 # CH3 $end\n"
         "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n1!\n0\"\n0#\n$end\n"
         "#99375\n1\"\n#198750\n0!\n#298125\n";
}
const char TodaysCsv[] =
    "index,time (s),CH1,CH2,CH3\n0,0,1,0,0\n1,0.0000099375,1,1,0\n2,0.000019875,0,1,0\n";
std::string TodaysMetadata() {
  return "[global]\nsigrok version=0.5.2\n# wavebrook period-fs=9937500000\n# wavebrook assumed=0\n"
         "# wavebrook sample-time-code=10\n# wavebrook sample-time=10 us\n# wavebrook version=" WB_VERSION "\n"
         "\n[device 1]\ncapturefile=logic-1\ntotal probes=3\nsamplerate=100629 Hz\ntotal analog=0\n"
         "probe1=CH1\nprobe2=CH2\nprobe3=CH3\nunitsize=1\n";
}

TEST(NamedChannelsFile, WithoutNamesTheFilesAreAsBefore) {
  TempDir dir;
  const std::string session = dir / "capture.sr";
  // No names at all, empty ones, fewer than the channels: all three are "no name".
  for (const Names& none : {Names{}, Names{"", "", ""}, Names{""}}) {
    SCOPED_TRACE(none.size());
    const CaptureRecord c = Small(none);
    EXPECT_EQ(analysis::VcdText(c, 3), TodaysVcd());
    EXPECT_EQ(analysis::CsvText(c, 3), TodaysCsv);
    ASSERT_TRUE(ReplaceFile(session, analysis::SigrokSessionBytes(c, 3)).Ok);
    EXPECT_EQ(Entry(session, "metadata"), TodaysMetadata());
    EXPECT_EQ(Entry(session, "logic-1-1"), std::string("\x01\x03\x02"));
  }
}

// The channel count each case is written with, and what each of our readers gives back.
struct NamedCase {
  const char* what;
  int channels;
  Names names;
  Names back;  // channels 1..8 as read
};
const NamedCase NamedCases[] = {
    {"plain names", 4, {"SCK", "MOSI", "MISO", "CS"}, {"SCK", "MOSI", "MISO", "CS"}},
    {"every character of the rule and sixteen of them", 8,
     {"+5V", "-RST", "a.b", "SPI/CS", "_x_", "ABCDEFGHIJKLMNOP", "3V3", "x"},
     {"+5V", "-RST", "a.b", "SPI/CS", "_x_", "ABCDEFGHIJKLMNOP", "3V3", "x"}},
    {"some named, some not, one named as another's default", 6,
     {"", "SDA", "", "SCL", "CH2"},
     {"", "SDA", "", "SCL", "CH2", ""}},
    {"names past the channels written are left out", 2, {"A", "B", "C"}, {"A", "B"}},
    {"channels 9..16 are written, 1..8 read", 10, {"", "", "", "", "", "", "", "", "NINE", "TEN"},
     {"", "", "", "", "", "", "", ""}},
    {"another program's names", 3, {"my clock", "x,y", "\xc2\xb5s"}, {"my_clock", "x_y", "_s"}},
};

TEST(NamedChannelsFile, OurReadersGiveBackTheNamesWritten) {
  TempDir dir;
  const std::string session = dir / "capture.sr", vcdPath = dir / "capture.vcd";
  for (const NamedCase& c : NamedCases) {
    SCOPED_TRACE(c.what);
    CaptureRecord capture = Small(c.names);
    const std::string vcd = analysis::VcdText(capture, c.channels);
    const CaptureReadResult fromVcd = analysis::ReadVcd(vcd.data(), vcd.size());
    ASSERT_TRUE(fromVcd.Ok) << fromVcd.Error;
    EXPECT_EQ(fromVcd.Capture.Names, c.back);
    EXPECT_EQ(fromVcd.Capture.Samples, capture.Samples);
    // The file read from disk, in pieces, the same.
    ASSERT_TRUE(ReplaceFile(vcdPath, vcd).Ok);
    EXPECT_EQ(analysis::ReadVcdFile(vcdPath).Capture.Names, c.back);

    ASSERT_TRUE(ReplaceFile(session, analysis::SigrokSessionBytes(capture, c.channels)).Ok);
    const CaptureReadResult fromSession = analysis::ReadSigrokSession(session);
    ASSERT_TRUE(fromSession.Ok) << fromSession.Error;
    EXPECT_EQ(fromSession.Capture.Names, c.back);
    EXPECT_EQ(fromSession.Capture.Samples, capture.Samples);

    // What was read writes the same file again.
    if (c.channels <= 8) {
      EXPECT_EQ(analysis::VcdText(fromVcd.Capture, c.channels), vcd);
    }
  }
}

TEST(NamedChannelsFile, OtherProgramsNamesAreKeptAsTheFileGivesThem) {
  TempDir dir;
  // sigrok's demo names its channels D0.., other programs CH1..: theirs, not our "no name".
  const std::string vcd =
      "$timescale 1 us $end\n$scope module top $end\n$var wire 1 ! D0 $end\n$var wire 1 \" CH2 $end\n"
      "$var wire 1 # data [3] $end\n$upscope $end\n$enddefinitions $end\n#0\n0!\n1\"\n0#\n#1\n1!\n#2\n";
  const CaptureReadResult v = analysis::ReadVcd(vcd.data(), vcd.size());
  ASSERT_TRUE(v.Ok) << v.Error;
  EXPECT_EQ(v.Capture.Names, (Names{"D0", "CH2", "data[3]"}));
  EXPECT_EQ(v.Names, v.Capture.Names);

  const std::string session = dir / "other.sr";
  {
    int error = 0;
    zip_t* zip = zip_open(session.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    const std::string metadata =
        "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=4\nsamplerate=1 MHz\n"
        "probe1=CH1\nprobe2=my clock\nprobe4=D3\nunitsize=1\n";
    const std::pair<const char*, std::string> entries[] = {
        {"version", "2"}, {"metadata", metadata}, {"logic-1-1", std::string("\x01\x02\x0f", 3)}};
    for (const auto& e : entries)
      ASSERT_GE(zip_file_add(zip, e.first, zip_source_buffer(zip, e.second.data(), e.second.size(), 0), 0), 0);
    ASSERT_EQ(zip_close(zip), 0);
  }
  const CaptureReadResult s = analysis::ReadSigrokSession(session);
  ASSERT_TRUE(s.Ok) << s.Error;
  // A probe the file does not name has no name.
  EXPECT_EQ(s.Capture.Names, (Names{"CH1", "my clock", "", "D3"}));
  // Written again, each is the file's own, made fit for the format.
  const std::string csv = analysis::CsvText(s.Capture, 4);
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "index,time (s),CH1,my_clock,CH3,D3");
}

// sigrok-cli's own reader of each format lists the channels by the names we wrote.
TEST(NamedChannelsFile, SigrokCliReadsTheNamesOfEveryFormat) {
  WB_NEEDS_TOOL("sigrok-cli", "sigrok-cli");
  TempDir dir;
  for (const NamedCase& c : NamedCases) {
    SCOPED_TRACE(c.what);
    const CaptureRecord capture = Small(c.names);
    Names expected;
    for (int ch = 1; ch <= c.channels; ++ch) expected.push_back(analysis::FileChannelName(ch, capture.NameOf(ch)));
    for (const char* format : {"vcd", "csv", "sr"}) {
      SCOPED_TRACE(format);
      const std::string path = dir / (std::string("capture.") + format);
      ASSERT_TRUE(ReplaceFile(path, analysis::FormatNamed(format, analysis::InCli)->Write(capture, c.channels)).Ok);
      // The CSV's columns: index and time left out, then a logic channel each.
      const std::string input =
          format == std::string("csv") ? " -I csv:column_formats=-,-," + std::to_string(c.channels) + "l" : "";
      int status = -1;
      const std::string shown = testtool::Output("sigrok-cli -i '" + path + "'" + input + " --show 2>&1", status);
      ASSERT_EQ(status, 0) << shown;
      Names listed;
      std::istringstream in(shown);
      for (std::string line; std::getline(in, line);)
        if (line.rfind("- ", 0) == 0 && line.size() > 9 && line.compare(line.size() - 7, 7, ": logic") == 0)
          listed.push_back(line.substr(2, line.size() - 9));
      EXPECT_EQ(listed, expected) << shown;
    }
  }
}

// GTKWave's reader (through its database and back) keeps the wires' names.
TEST(NamedChannelsFile, GtkwaveKeepsTheWiresNames) {
  WB_NEEDS_TOOL("vcd2fst", "gtkwave");
  WB_NEEDS_TOOL("fst2vcd", "gtkwave");
  TempDir dir;
  const std::string vcd = dir / "capture.vcd", fst = dir / "capture.fst", back = dir / "back.vcd";
  for (const NamedCase& c : NamedCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ReplaceFile(vcd, analysis::VcdText(Small(c.names), c.channels)).Ok);
    ASSERT_EQ(std::system(("vcd2fst '" + vcd + "' '" + fst + "' >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system(("fst2vcd '" + fst + "' >'" + back + "' 2>/dev/null").c_str()), 0);
    const CaptureReadResult r = analysis::ReadVcdFile(back);
    ASSERT_TRUE(r.Ok) << r.Error;
    // No comment of ours is left, so every name is the file's, "CH<n>" too.
    Names expected;
    for (int ch = 1; ch <= r.Channels; ++ch) expected.push_back(analysis::FileChannelName(ch, Small(c.names).NameOf(ch)));
    EXPECT_EQ(r.Capture.Names, expected);
  }
}

}  // namespace
