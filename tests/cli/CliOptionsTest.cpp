// The command line parsed on its own: what each option sets, and a clear refusal naming
// the option for everything it does not take.
#include "cli/CliOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Commands.h"
#include "platform/SerialPort.h"
#include "tests/support/TestFiles.h"

namespace cli {
namespace {

using Args = std::vector<std::string>;

// One command line that must be refused. Args starts at the command word, without the program's
// name, so an empty list means that no command was typed.
struct BadCase {
  Args args;
  // Looked for as a substring of the message: a long entry pins the wording and the range or
  // choices offered, while a short one such as "--hex" pins only which option is blamed.
  const char* mentions;  // the option (or word) the message must name
};

TEST(CliOptions, EveryBadOptionIsRefusedWithAMessageNamingIt) {
  // The capture rows about other options also give a valid "-o x.vcd", so the missing file cannot
  // be what gets refused. The sample time rows pin the neighbours offered: one at either end of
  // the range (3us gives 5us, 12s gives 10s), two in between. 1000us is refused although 1ms lasts
  // as long, because microseconds stop at 999. Options belong to a command: --mode is unknown to
  // capture, and -o to spi.
  const BadCase cases[] = {
      {{}, "no command"},
      {{"scan"}, "'scan' is not a command"},
      {{"capture"}, "-o FILE is missing"},
      {{"capture", "-o"}, "-o needs a value"},
      {{"capture", "-o", "x.bin"}, "--format"},
      {{"capture", "-o", "x.vcd", "--samples", "0"}, "--samples: 0 is outside 1..3000"},
      {{"capture", "-o", "x.vcd", "--samples", "3001"}, "--samples: 3001 is outside 1..3000"},
      {{"capture", "-o", "x.vcd", "--samples", "12a"}, "--samples: '12a' is not a whole number"},
      {{"capture", "-o", "x.vcd", "--sample-time", "10"}, "--sample-time: '10' is no sample time"},
      {{"capture", "-o", "x.vcd", "--sample-time", "3us"}, "nearest: 5us"},
      {{"capture", "-o", "x.vcd", "--sample-time", "1500us"}, "nearest: 1ms or 2ms"},
      {{"capture", "-o", "x.vcd", "--sample-time", "1000us"}, "nearest: 999us or 1ms"},
      {{"capture", "-o", "x.vcd", "--sample-time", "0ms"}, "nearest: 5us"},
      {{"capture", "-o", "x.vcd", "--sample-time", "12s"}, "nearest: 10s"},
      {{"capture", "-o", "x.vcd", "--sample-time", "2.5ms"}, "nearest: 2ms or 3ms"},
      {{"capture", "-o", "x.vcd", "--trigger", "up"}, "--trigger: 'up' is not one of none|rising|falling"},
      {{"capture", "-o", "x.vcd", "--trigger-channel", "17"}, "--trigger-channel: 17 is outside 1..16"},
      {{"capture", "-o", "x.vcd", "--channels", "0"}, "--channels: 0 is outside 1..16"},
      {{"capture", "-o", "x.vcd", "--captures", "0"}, "--captures: 0 is outside"},
      {{"capture", "-o", "x.vcd", "--format", "png"}, "--format: 'png' is not one of vcd|csv|hex|sr"},
      {{"capture", "-o", "x.vcd", "--timeout", "0"}, "--timeout: '0' is not a number of seconds"},
      {{"capture", "-o", "x.vcd", "--timeout", "soon"}, "--timeout"},
      {{"capture", "-o", "x.vcd", "--baud", "300"}, "--baud: '300' is not a rate of the device"},
      {{"capture", "-o", "x.vcd", "--parity", "space"}, "--parity: 'space' is not one of none|odd|even|mark"},
      {{"capture", "-o", "x.vcd", "--stop-bits", "1.5"}, "--stop-bits: '1.5' is not one of 1|2"},
      {{"capture", "-o", "x.vcd", "--data-bits", "4"}, "--data-bits: 4 is outside 5..8"},
      {{"capture", "-o", "x.vcd", "--port", "COM10"}, "--port: 'COM10' is no port"},
      {{"capture", "-o", "x.vcd", "--port", "com0"}, "--port: 'com0' is no port"},
      {{"capture", "-o", "x.vcd", "--quiet=yes"}, "--quiet takes no value"},
      {{"capture", "-o", "x.vcd", "--mode", "master"}, "unknown option '--mode'"},
      {{"spi", "--clock-divider", "3"}, "--clock-divider: '3' is not one of 4|16|64|128|2|8|32|64d"},
      {{"spi", "--mode", "boss"}, "--mode: 'boss' is not one of master|slave"},
      {{"spi", "--polarity", "low"}, "--polarity"},
      {{"spi", "--phase", "third"}, "--phase"},
      {{"spi", "--bit-order", "middle"}, "--bit-order"},
      {{"spi", "--count", "1500"}, "--count: 1500 is outside 1..1499"},
      {{"spi", "--hex", "9F 0G"}, "--hex: '9F 0G' is not a list of hexadecimal bytes"},
      {{"spi", "--hex", "123"}, "--hex"},
      {{"spi", "--hex", ""}, "--hex"},
      {{"spi", "--hex", "9F", "--text", "A"}, "--text or --hex, not both"},
      {{"spi", "--repeat", "-1"}, "--repeat"},
      {{"spi", "--interval", "x"}, "--interval"},
      {{"spi", "-o", "x.vcd"}, "unknown option '-o'"},
      {{"ports", "--port", "COM1"}, "unknown option '--port'"},
  };
  for (const BadCase& c : cases) {
    const ParseResult r = ParseCommandLine(c.args);
    // EXPECT rather than ASSERT, so one run reports every row that fails.
    EXPECT_FALSE(r.Ok) << c.mentions;
    EXPECT_NE(r.Error.find(c.mentions), std::string::npos) << "message: " << r.Error;
  }
}

// Two long command lines set nearly every option of capture and of spi at once, so an option that
// wrote into another's field would show up here. The short ones after them cover defaults and
// precedence.
TEST(CliOptions, OptionsSetWhatTheyName) {
  {
    // The spellings are mixed on purpose: --port joins its value with '=', the others take the
    // next argument, and "Mark" and "out.CSV" show that case does not matter. 3000 samples and
    // trigger channel 16 are the upper ends of their ranges, which must still be accepted.
    const ParseResult r = ParseCommandLine({"capture", "--port=/dev/pts/7", "--baud", "115200", "--parity", "Mark",
                                            "--stop-bits", "2", "--data-bits", "7", "--samples", "3000",
                                            "--sample-time", "263ms", "--trigger", "falling", "--trigger-channel",
                                            "16", "--channels", "3", "--captures", "4", "--timeout", "0.5", "-o",
                                            "out.CSV", "--quiet"});
    // Stops here on a refusal, as the options of a failed parse would only add misleading failures
    // below.
    ASSERT_TRUE(r.Ok) << r.Error;
    const Options& o = r.Opts;
    EXPECT_EQ(o.Cmd, Command::Capture);
    EXPECT_EQ(o.Port, "/dev/pts/7");
    EXPECT_EQ(o.Line.Baud, 115200u);
    EXPECT_EQ(o.Line.Parity, MARKPARITY);
    EXPECT_EQ(o.Line.StopBits, TWOSTOPBITS);
    EXPECT_EQ(o.Line.DataBits, 7);
    EXPECT_EQ(o.Capture.Samples, 3000);
    // The code holds unit and number together: microseconds stand as they are, milliseconds are
    // added to 1000 and seconds to 2000, so 263ms is 1000 + 263.
    EXPECT_EQ(o.Capture.SampleTimeCode, 1263);
    EXPECT_EQ(o.Capture.Trigger, TriggerEdge::Falling);
    // Kept as typed, counting from 1, not turned into a bit index from 0.
    EXPECT_EQ(o.Capture.TriggerChannel, 16);
    EXPECT_EQ(o.Capture.Channels, 3);
    EXPECT_EQ(o.Capture.Captures, 4);
    EXPECT_DOUBLE_EQ(o.TimeoutSeconds, 0.5);
    // No --format was given, so the file's extension chose it.
    EXPECT_EQ(o.Capture.Format, analysis::FormatNamed("csv", analysis::InCli));
    EXPECT_TRUE(o.Quiet);
  }
  {
    const ParseResult r = ParseCommandLine({"spi", "--mode", "slave", "--polarity", "active-high", "--phase",
                                            "second", "--bit-order", "lsb", "--clock-divider", "64D", "--hex",
                                            "9f,0x00 A", "--repeat", "3", "--interval", "20", "--chars"});
    ASSERT_TRUE(r.Ok) << r.Error;
    const SpiOptions& s = r.Opts.Spi;
    EXPECT_EQ(s.Mode, 1);
    EXPECT_EQ(s.Polarity, 1);
    EXPECT_EQ(s.Phase, 1);
    EXPECT_EQ(s.BitOrder, 1);
    // The position, from 0, in the list 4|16|64|128|2|8|32|64d that the refusal above prints, not
    // the divider itself.
    EXPECT_EQ(s.ClockRate, 7);
    // Commas and blanks both separate bytes, 0x may be left out, and a lone digit is a whole byte:
    // A becomes 0x0A.
    EXPECT_EQ(s.Hex, (std::vector<uint8_t>{0x9F, 0x00, 0x0A}));
    // Not filled in from the three bytes of --hex: without --count it stays unset.
    EXPECT_FALSE(s.Count);
    EXPECT_EQ(s.Repeat, 3);
    EXPECT_EQ(s.IntervalMs, 20);
    EXPECT_TRUE(s.Chars);
  }
  // The first 64 and the second are two items of the list.
  EXPECT_EQ(ParseCommandLine({"spi", "--clock-divider", "64"}).Opts.Spi.ClockRate, 2);
  // Standard output takes VCD unless told otherwise.
  EXPECT_STREQ(ParseCommandLine({"capture", "-o", "-"}).Opts.Capture.Format->Name, "vcd");
  EXPECT_STREQ(ParseCommandLine({"capture", "-o", "-", "--format", "hex"}).Opts.Capture.Format->Name, "hex");
  // --help wins over what is missing.
  const ParseResult help = ParseCommandLine({"capture", "--help"});
  // The same line without --help is refused above for its missing -o. The command is still set, so
  // the help can be that command's own.
  EXPECT_TRUE(help.Ok && help.Opts.Help && help.Opts.Cmd == Command::Capture);
}

// A round trip: each code is turned into its name and parsed back, so the two functions cannot
// drift apart in units, spacing or offsets.
TEST(CliOptions, EverySampleTimeTheTrackBarHoldsIsTakenAtItsCode) {
  std::string error;
  int taken = 0;
  for (int code = 5; code <= 2010; ++code) {
    if (code == 1000 || code == 2000) continue;  // "0 ms" and "0 s" are no sample time
    const std::optional<int> parsed = ParseSampleTime(SampleTimeName(code), error);
    // Must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(parsed) << SampleTimeName(code) << ": " << error;
    EXPECT_EQ(*parsed, code);
    ++taken;
  }
  // 5..999 us, 1..999 ms and 1..10 s make 2004 codes. The count fails if the loop's bounds or its
  // skips change and leave codes untried.
  EXPECT_EQ(taken, 995 + 999 + 10);
  // The unit may be in capitals and follow the number without a blank.
  EXPECT_EQ(ParseSampleTime("10US", error), 10);
}

// What the table below fixes is said in "spi --help" too, where a user looks first.
TEST(CliOptions, SpiHelpSaysHowTextAndCharactersAreEncoded) {
  const std::string help = Usage(Command::Spi);
  for (const char* part : {"read as UTF-8", "Latin-1", "\u20ac", "sent as CR LF", "80..FF"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
}

// Each character becomes one byte, and a lone LF, a lone CR and a CR LF pair each become a single
// CR LF, so an existing pair is not doubled. In the fourth row E9 would open a three-byte UTF-8
// sequence, but 't' cannot continue it, so the bytes pass unchanged.
TEST(CliOptions, TheTransferTextIsTheSpiTabsLatin1WithCrLfBreaks) {
  const struct {
    std::string argument;
    // Empty when a character lies above U+00FF, which is different from an empty text.
    std::optional<std::string> text;
  } cases[] = {
      {"AB$43", "AB$43"},
      {"caf\xC3\xA9 \xC2\xA0", "caf\xE9 \xA0"},  // UTF-8 from a terminal
      {"A\nB\rC\r\nD", "A\r\nB\r\nC\r\nD"},
      {"\xE9t\xE9", "\xE9t\xE9"},  // no UTF-8: bytes as given
      {"\xE2\x82\xAC", std::nullopt},  // the euro sign has no Latin-1 byte
      {"\xC4\x80", std::nullopt},       // nor has U+0100
  };
  for (const auto& c : cases) EXPECT_EQ(TransferTextFromArgument(c.argument), c.text) << c.argument;
  // The same refusal must come out of the whole command line while it is parsed, naming the
  // option.
  const ParseResult r = ParseCommandLine({"spi", "--text", "\xE2\x82\xAC"});
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Error.find("--text"), std::string::npos) << r.Error;
}

// The number goes before the extension, padded to three digits: 12 gives -012. Only a dot inside
// the file's own name starts an extension: the one in the folder "a.b" does not, nor does the
// leading dot of ".hidden", so there the number goes at the end.
TEST(CliOptions, NumberedNamesKeepTheExtension) {
  const struct {
    const char* path;
    int k;
    const char* expected;
  } cases[] = {{"run.vcd", 1, "run-001.vcd"},  {"out/a.b/run.csv", 12, "out/a.b/run-012.csv"},
               {"a.b/run", 3, "a.b/run-003"}, {".hidden", 2, ".hidden-002"}};
  for (const auto& c : cases) EXPECT_EQ(NumberedName(c.path, c.k), c.expected);
}

// The steps build on each other in one folder: the INI file is written first and the window's
// program second, so each check differs from the one before by a single condition.
TEST(CliSettingsFile, BesideTheWindowElseTheUsersFile) {
  TempDir dir;
  const std::string bin = dir / "bin";
  ::mkdir(bin.c_str(), 0700);
  const Environment env{bin + "/wavebrook-cli", dir / "xdg", dir.path(), ""};
  // Neither this file nor its folders are ever made: the path is worked out from the environment
  // alone, and the last check relies on that.
  const std::string user = dir / "xdg/wavebrook/wavebrook.INI";
  // An INI file without the window beside it is not the window's.
  WriteFile(bin + "/wavebrook.INI", "");
  EXPECT_EQ(FindSettingsFile(env), user);
  WriteFile(bin + "/wavebrook", "");
  EXPECT_EQ(FindSettingsFile(env), bin + "/wavebrook.INI");
  // An installed copy keeps its settings in the user's folder, whatever lies beside it.
  Environment installed = env;
  // The program now lies in the install folder itself. Both files are still beside it, so only
  // this field can change the answer.
  installed.InstallBinDir = bin;
  EXPECT_EQ(FindSettingsFile(installed), user);
  // A relative XDG_CONFIG_HOME counts as unset.
  EXPECT_EQ(FindSettingsFile({dir / "elsewhere/wavebrook-cli", "rel", dir.path(), ""}),
            dir / ".config/wavebrook/wavebrook.INI");
  // Looking creates nothing.
  EXPECT_FALSE(FileExists(dir / "xdg"));
}

}  // namespace
}  // namespace cli
