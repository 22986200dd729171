// The table of capture formats: what each front end offers, how a name or a path finds
// its format, and the writers and readers it points at.
#include "analysis/CaptureFormats.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "analysis/VcdFile.h"

namespace {

using analysis::CaptureFormat;
using analysis::InCli;
using analysis::InWindow;

// Joins the format names in the order FormatsOf gives them, each followed by a space, so one
// string comparison checks both the selection and its order.
std::string Names(analysis::FrontEnd end, bool readable = false) {
  std::string names;
  for (const CaptureFormat* f : analysis::FormatsOf(end, readable)) names += std::string(f->Name) + " ";
  return names;
}

TEST(CaptureFormatsTest, EachFrontEndOffersItsOwn) {
  EXPECT_EQ(Names(InWindow), "vcd csv png sr ");
  EXPECT_EQ(Names(InCli), "vcd csv hex sr ");
  EXPECT_EQ(Names(InWindow, true), "vcd sr ");
  // A name or an extension never finds two formats, and every filter names its extensions.
  std::set<std::string> names, extensions;
  for (const CaptureFormat& f : analysis::CaptureFormats()) {
    EXPECT_TRUE(names.insert(f.Name).second) << f.Name;
    ASSERT_FALSE(f.Extensions.empty()) << f.Name;
    for (const std::string& e : f.Extensions) {
      // The set spans all formats, so insert fails on an extension repeated within one format as
      // well as between two.
      EXPECT_TRUE(extensions.insert(e).second) << e;
      EXPECT_NE(std::string(f.Filter).find("(*." + e), std::string::npos) << f.Filter;
    }
    // A format may lack a Write function only if the window offers it.
    EXPECT_TRUE(f.Write || f.Offered(InWindow)) << f.Name << ": only the window draws a picture";
  }
}

TEST(CaptureFormatsTest, NamesAndPathsFindTheFrontEndsFormats) {
  struct Case {
    const char* path;
    analysis::FrontEnd end;
    const char* format;  // "" for none
  } cases[] = {
      {"run.vcd", InCli, "vcd"},          {"/a/b/RUN.CSV", InWindow, "csv"}, {"x.hex", InCli, "hex"},
      {"x.hex", InWindow, ""},            {"x.png", InCli, ""},              {"x.png", InWindow, "png"},
      {"dir.vcd/capture", InCli, ""},     {"capture", InWindow, ""},         {"x.vcd.txt", InCli, ""},
      {"/t/.vcd", InWindow, "vcd"},
  };
  // The paths cover the edges of the extension search: case is ignored, only the last extension
  // counts (x.vcd.txt), a dot in a folder name does not count, and a file named just ".vcd" does.
  // The same path can give a format for one front end and none for the other.
  for (const Case& c : cases) {
    const CaptureFormat* f = analysis::FormatOfPath(c.path, c.end);
    // A null result becomes an empty string, which matches the "" of the cases without a format.
    EXPECT_EQ(f ? f->Name : std::string(), c.format) << c.path;
  }
  EXPECT_STREQ(analysis::FormatNamed("HEX", InCli)->Name, "hex");
  EXPECT_EQ(analysis::FormatNamed("png", InCli), nullptr);
  EXPECT_EQ(analysis::FormatNamed("hex", InWindow), nullptr);
}

TEST(CaptureFormatsTest, WritersOfTheTableWriteTheirFormat) {
  analysis::CaptureRecord c;
  c.Samples = {0x00, 0xA5, 0xFF};
  EXPECT_EQ(analysis::FormatNamed("hex", InCli)->Write(c, 8), "00\nA5\nFF\n");
  // No time base is set, so the time column stays empty. One channel means bit 0 alone: 0x00 gives
  // 0, 0xA5 and 0xFF give 1.
  EXPECT_EQ(analysis::FormatNamed("csv", InCli)->Write(c, 1), "index,time (s),CH1\n0,,0\n1,,1\n2,,1\n");
  const CaptureFormat* vcd = analysis::FormatNamed("vcd", InCli);
  const std::string text = vcd->Write(c, 8);
  const analysis::CaptureReadResult back = analysis::ReadVcd(text.data(), text.size());
  ASSERT_TRUE(back.Ok) << back.Error;
  EXPECT_EQ(back.Capture.Samples, c.Samples);
  // Compares the function pointers, since the round trip above went through the in-memory reader
  // and not the table's own.
  EXPECT_EQ(vcd->Read, &analysis::ReadVcdFile);
}

}  // namespace
