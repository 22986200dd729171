// Numbers in the readout and the files use "." whatever the locale: the program runs under
// the user's locale (Qt sets it), where printf would write "9,9375".
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "analysis/CsvFile.h"
#include "analysis/VcdFile.h"
#include "analysis/TimeFormat.h"

namespace {

// A German locale built into a temporary folder, as no locale but C may be installed.
class CommaLocale : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/wb-locale-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
    const std::string make = "localedef -i de_DE -f UTF-8 '" + dir_ + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
      GTEST_SKIP() << "localedef could not build de_DE.UTF-8 (Debian package locales); skipped";
    ::setenv("LOCPATH", dir_.c_str(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 did not load";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the locale must show the fault";
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    (void)!std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string dir_;
};

TEST_F(CommaLocale, TextsAndFilesKeepThePoint) {
  EXPECT_EQ(analysis::FormatSeconds(9.9375e-6), "9.9375 us");
  EXPECT_EQ(analysis::FormatFrequency(100628.9308), "100.6289 kHz");
  analysis::CaptureRecord c;
  c.Samples = {0, 1, 0};
  c.Time = analysis::TimeBaseFromCode(10);
  EXPECT_EQ(analysis::TimeBaseText(c.Time), "9.9375 us (10 us, assumed)");
  EXPECT_EQ(analysis::CsvText(c, 1), "index,time (s),CH1\n0,0,0\n1,0.0000099375,1\n2,0.000019875,0\n");
  const std::string vcd = analysis::VcdText(c, 1);
  analysis::CaptureReadResult r = analysis::ReadVcd(vcd.data(), vcd.size());
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Capture.Samples, c.Samples);
  EXPECT_EQ(r.Capture.Time.PeriodFs, c.Time.PeriodFs);
}

}  // namespace
