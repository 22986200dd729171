// wavebrook-cli against the device simulator on a pty: what it writes, prints and exits with.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "analysis/CaptureHistory.h"
#include "analysis/SigrokSession.h"
#include "analysis/VcdFile.h"
#include "tests/cli/CliDevsimFixture.h"
#include "tests/support/CliProcess.h"
#include "tests/support/DevsimClient.h"
#include "tests/support/TestFiles.h"
#include "tools/devsim/Signal.h"

namespace {

using cli_devsim_test::CliDevsimTest;
using cli_devsim_test::Lines;
using cli_devsim_test::Split;
using cli_test::CliProcess;
using cli_test::CliResult;
using cli_test::RunCli;
using namespace std::chrono_literals;

// 10 us is 159 ticks of the 16 MHz timer (both times rounded to single precision first).
constexpr uint64_t TenMicrosecondsFs = 159 * 62'500'000ull;

// The simulator's signal runs on from one capture to the next, so the order of the runs fixes what
// each must hold: the VCD file gets samples 0 to 249, the CSV 250 to 499, the hex output 500 to
// 749, the piped VCD 750 to 999 and the sigrok session 1000 to 1249. A run added or moved here
// shifts the offsets of those after it.
TEST_F(CliDevsimTest, CaptureFilesHoldTheSimulatorsSignal) {
  StartSim();
  const std::vector<uint8_t> expected = Expected(250);
  const std::vector<std::string> common = {"--samples", "250", "--sample-time", "10us", "--trigger", "none",
                                           "--channels", "8"};
  // The shared options go in right after the command word, and With then puts the port and the
  // settings file before them. What a caller adds therefore comes last, which is how the later
  // "--channels 3" takes over from the shared "--channels 8".
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin() + 1, common.begin(), common.end());
    return RunCli(With(args), config);
  };

  CliResult r = run({"capture", "-o", dir / "cap.vcd"});
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  const analysis::CaptureReadResult vcd = analysis::ReadVcdFile(dir / "cap.vcd");
  ASSERT_TRUE(vcd.Ok) << vcd.Error;
  EXPECT_EQ(vcd.Channels, 8);
  EXPECT_EQ(vcd.Capture.Samples, expected);
  EXPECT_EQ(vcd.Capture.Time.PeriodFs, TenMicrosecondsFs);

  // Each capture is the signal from where the last one ended.
  const std::vector<uint8_t> all = Expected(1000);
  r = run({"capture", "-o", dir / "cap.csv"});
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  const std::vector<std::string> rows = Lines(ReadFile(dir / "cap.csv"));
  // One header line and 250 samples.
  ASSERT_EQ(rows.size(), 251u);
  for (int i = 0; i < 250; ++i) {
    const std::vector<std::string> f = Split(rows[std::size_t(i) + 1], ',');
    // Ten fields: the index, the time and eight channel columns.
    ASSERT_EQ(f.size(), 10u) << rows[std::size_t(i) + 1];
    EXPECT_EQ(std::stoi(f[0]), i);
    EXPECT_NEAR(std::stod(f[1]), i * 9.9375e-6, 1e-12);
    int sample = 0;
    // Packs the channel columns back into a byte, channel 1 in bit 0. A row ending in
    // 1,0,1,0,0,0,0,0 gives 1 | 4 = 5.
    for (int c = 0; c < 8; ++c) sample |= std::stoi(f[std::size_t(c) + 2]) << c;
    EXPECT_EQ(sample, all[250 + std::size_t(i)]) << "sample " << i;
  }

  r = run({"capture", "-o", "-", "--format", "hex"});
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  const std::vector<std::string> hex = Lines(r.Out);
  ASSERT_EQ(hex.size(), 250u);
  for (std::size_t i = 0; i < hex.size(); ++i) {
    // Room for two hex digits and the terminating zero.
    char want[3];
    std::snprintf(want, sizeof want, "%02X", all[500 + i]);
    EXPECT_EQ(hex[i], want) << "sample " << i;
  }

  // Standard output takes VCD by default; nothing but the capture goes there.
  r = run({"capture", "-o", "-", "--channels", "3"});
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  const analysis::CaptureReadResult piped = analysis::ReadVcd(r.Out.data(), r.Out.size());
  ASSERT_TRUE(piped.Ok) << piped.Error;
  EXPECT_EQ(piped.Channels, 3);
  ASSERT_EQ(piped.Capture.Count(), 250);
  // With three channels only bits 0 to 2 are written, so a simulator byte of AD is expected back
  // as 5.
  for (int i = 0; i < 250; ++i) EXPECT_EQ(piped.Capture.Samples[std::size_t(i)], all[750 + std::size_t(i)] & 7);

  // A sigrok session, by its extension.
  const std::vector<uint8_t> more = Expected(1250);
  r = run({"capture", "-o", dir / "cap.sr"});
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  const analysis::CaptureReadResult session = analysis::ReadSigrokSession(dir / "cap.sr");
  ASSERT_TRUE(session.Ok) << session.Error;
  EXPECT_EQ(session.Capture.Samples, std::vector<uint8_t>(more.begin() + 1000, more.end()));
  EXPECT_EQ(session.Capture.Time.PeriodFs, TenMicrosecondsFs);
}

// No --samples is given, so the count comes from MaxSamples=40 in the settings file that SetUp
// writes. The number goes between the name and its extension, starting at 001, and the plain name
// must not appear as a file.
TEST_F(CliDevsimTest, SeveralCapturesAreNumberedAndTheRepeatIsStopped) {
  StartSim();
  const CliResult r = RunCli(With({"capture", "--captures", "3", "--trigger", "none", "-o", dir / "run.csv"}), config);
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  for (const char* name : {"run-001.csv", "run-002.csv", "run-003.csv"}) {
    // The stored 40 samples, a header line each.
    EXPECT_EQ(Lines(ReadFile(dir / name)).size(), 41u) << name;
  }
  EXPECT_FALSE(FileExists(dir / "run.csv"));
  EXPECT_FALSE(FileExists(dir / "run-004.csv"));
  // The simulator may still be handling the last command when the program has already exited, and
  // its log is read just once below.
  std::this_thread::sleep_for(100ms);
  EXPECT_NE(sim.Stderr().find("repeat stopped by the next command"), std::string::npos) << sim.Stderr();
}

// capture --decode prints what decode prints for the file it wrote: the flash conversation
// of --signal spiflash, its read ID answer among it.
TEST_F(CliDevsimTest, CaptureDecodesWhatItCaptured) {
  StartSim({"--signal", "spiflash"});
  // Both runs take the same decoder text, so any difference in output comes from the capture or
  // its file. The channel numbers have to match the lines on which the simulator puts the flash
  // conversation.
  const std::string flash = "spi:Clock=3:Mosi=4:Miso=7:Select=5,spiflash";
  const CliResult r = RunCli(With({"capture", "--trigger", "none", "--samples", "3000", "--sample-time", "10us",
                                   "-o", dir / "flash.vcd", "--decode", flash}),
                             config);
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  EXPECT_NE(r.Out.find(" 2: SPI flash: ID EF 40 17\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find(" 2: SPI flash: Sector erase\n"), std::string::npos) << r.Out;
  const CliResult again = RunCli({"decode", dir / "flash.vcd", "-P", flash}, config);
  ASSERT_TRUE(again.Exited(0)) << again.Err;
  // Compares the whole output, so capture may print nothing of its own on standard output next to
  // the decoded lines.
  EXPECT_EQ(r.Out, again.Out);
}

TEST_F(CliDevsimTest, TheFlashAnswersItsJedecId) {
  StartSim({"--spi", "flash"});
  // SPI returns one byte for each byte sent, so the three zeros after the 9F command are there
  // only to clock out the three ID bytes.
  const CliResult r = RunCli(With({"spi", "--hex", "9F 00 00 00"}), config);
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  // The flash drives nothing while it takes the command byte, then EF 40 17.
  EXPECT_EQ(r.Out, "FF EF 40 17\n");
}

TEST_F(CliDevsimTest, TransfersRepeatAndPrintAsCharacters) {
  StartSim();
  // The text stands for the four bytes 41 42 43 24, since $43 is given in hex and a dollar sign
  // remains at the end. --count 5 adds a zero, which prints as a dot, and three repeats give
  // fifteen characters on one line.
  const CliResult r = RunCli(With({"spi", "--text", "AB$43$$", "--count", "5", "--repeat", "3", "--interval", "5",
                                   "--chars"}),
                             config);
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  // The loopback sends back what went out; the fifth byte is beyond the text, so 0. The
  // answers run on, as in the SPI tab, and the text ends with a line end.
  EXPECT_EQ(r.Out, "ABC$.ABC$.ABC$.\n");
}

TEST_F(CliDevsimTest, CharactersShowControlBytesAsTheSpiTabDoes) {
  StartSim();
  // Control codes appear as the Unicode picture at 2400 hex plus the code, so 01 becomes U+2401
  // and 1F becomes U+241F, while 7F has its own picture, U+2421. The tab stays a tab, 00 prints as
  // a dot and E9 as the Latin-1 letter.
  const CliResult r = RunCli(With({"spi", "--hex", "01 09 1F 41 7F 00 E9 0D", "--repeat", "2", "--chars"}), config);
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  // The first answer's CR finds no LF in the second, so it shows as its picture there.
  const std::string answer = "\u2401\t\u241F" "A\u2421.\u00E9";
  EXPECT_EQ(r.Out, answer + "\u240D" + answer + "\u240D\n");
}

TEST_F(CliDevsimTest, DefaultsComeFromTheUsersSettingsFileAndItStaysAsItWas) {
  StartSim();
  // This run does not go through With: neither --port nor --ini is given, so the program has to
  // find this file below the configuration folder handed to RunCli. The port is found in two
  // steps: ComPortNum=2 counts from zero and means COM3, which the Ports section maps to the
  // simulator's pty.
  const std::string user = config + "/wavebrook/wavebrook.INI";
  ::mkdir(config.c_str(), 0700);
  ::mkdir((config + "/wavebrook").c_str(), 0700);
  // Out-of-range values as the window's controls take them: 9999 samples is 3000, channel 0
  // of the trigger is channel 1 (a clock, so it fires at once).
  const std::string text = "[Ports]\nCOM3=" + sim.Path() +
                           "\n[CommSettings]\nComPortNum=2\nBaudRateNum=12\n"
                           "[AnalyzerSettings]\nMaxSamples=9999\nTrigger=1\nTriggerChannel=0\nChannelsToShow=2\n";
  WriteFile(user, text);
  // The listing is compared again after the run, so a file left beside the settings file is
  // noticed as well as a change to its text.
  const std::string folderBefore = ListFolder(config + "/wavebrook");
  const CliResult r = RunCli({"capture", "-o", dir / "defaults.csv"}, config);
  ASSERT_TRUE(r.Exited(0)) << r.Err;
  const std::vector<std::string> rows = Lines(ReadFile(dir / "defaults.csv"));
  // The 9999 stored samples are held to 3000, and the header line makes 3001.
  ASSERT_EQ(rows.size(), 3001u);
  EXPECT_EQ(Split(rows[1], ',').size(), 4u);  // index, time, two channels
  EXPECT_EQ(ReadFile(user), text);
  EXPECT_EQ(ListFolder(config + "/wavebrook"), folderBefore);
}

// Read what a pty got, until it has been quiet for a while.
std::string Drain(int master) {
  std::string got;
  // Counts empty reads in a row: 20 of them, 10 ms apart, mean about 200 ms of silence, and any
  // data starts the count again. The master must be non-blocking, otherwise read would wait
  // forever once the output ends.
  for (int quiet = 0; quiet < 20;) {
    char buffer[512];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, std::size_t(n));
      quiet = 0;
    } else {
      // An error counts as quiet just like no data, because a pty master can report one after the
      // last user of the terminal side has closed it.
      std::this_thread::sleep_for(10ms);
      ++quiet;
    }
  }
  return got;
}

TEST_F(CliDevsimTest, ProgressGoesToATerminalUnlessQuiet) {
  StartSim();
  for (const bool quiet : {false, true}) {
    // O_NONBLOCK is what Drain relies on, and O_NOCTTY keeps the pty from becoming the controlling
    // terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    // The terminal side can be opened only after it has been granted and unlocked, so these two
    // calls come before the open.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    // The simulator brings no rising edge on channel 10 in that time, so the run ends by its
    // time-out with exit code 3 and has a waiting message to show until then.
    std::vector<std::string> args = {"capture", "--trigger", "rising", "--trigger-channel", "10", "--timeout", "0.5",
                                     "-o", dir / "none.vcd"};
    if (quiet) args.push_back("--quiet");
    CliProcess cli;
    ASSERT_TRUE(cli.Start(With(args), config, terminal));
    ::close(terminal);
    const CliResult r = cli.Wait(10s);
    const std::string shown = Drain(master);
    ::close(master);
    EXPECT_TRUE(r.Exited(3)) << r.Status;
    // Checks both directions at once: the message has to be there without --quiet and has to be
    // missing with it.
    EXPECT_EQ(shown.find("waiting for the trigger (rising edge on channel 10)") != std::string::npos, !quiet)
        << shown;
    // The error itself is always there.
    EXPECT_NE(shown.find("the 0.5 s time-out"), std::string::npos) << shown;
  }
  // Not a terminal: the error alone.
  const CliResult r = RunCli(With({"capture", "--trigger", "rising", "--trigger-channel", "10", "--timeout", "0.2",
                                   "-o", dir / "none.vcd"}),
                             config);
  EXPECT_EQ(r.Err.find("waiting"), std::string::npos) << r.Err;
}


TEST_F(CliDevsimTest, ASampleTimeNoTimerReachesGoesOutWithZeroTimerBytesAndIsSaid) {
  StartSim();
  const CliResult r = RunCli(
      With({"capture", "--sample-time", "7s", "--trigger", "none", "--samples", "20", "--quiet", "-o", dir / "slow.vcd"}),
      config);
  ASSERT_TRUE(r.Exited(0)) << r.Status << r.Err;
  // The warning appears in spite of --quiet, and the capture still succeeds with exit code 0.
  EXPECT_NE(r.Err.find("7s is too long for the device's timer"), std::string::npos) << r.Err;
  // The bytes as the window sends them: no timer.
  std::this_thread::sleep_for(100ms);
  EXPECT_NE(sim.Stderr().find("timer 00 00 00 selects no clock"), std::string::npos) << sim.Stderr();
  const analysis::CaptureReadResult vcd = analysis::ReadVcdFile(dir / "slow.vcd");
  ASSERT_TRUE(vcd.Ok) << vcd.Error;
  EXPECT_EQ(vcd.Capture.Count(), 20);
  // With no clock selected there is no true sample period, so the file must read back with its
  // time unknown instead of claiming 7 s.
  EXPECT_FALSE(vcd.Capture.Time.Known());

  // A time the timer reaches says nothing.
  const CliResult fits = RunCli(
      With({"capture", "--sample-time", "4s", "--trigger", "none", "--samples", "2", "--quiet", "-o", dir / "fits.vcd"}),
      config);
  ASSERT_TRUE(fits.Exited(0)) << fits.Status << fits.Err;
  EXPECT_EQ(fits.Err, "");
}

TEST_F(CliDevsimTest, ATextWithoutAByteCountSendsAllItsBytes) {
  StartSim();
  // The cases fix the order in which the byte count is chosen: --count first, then the stored
  // SPIBytesCount, then the length of the text in bytes. "hello" with a stored 3 sends 68 65 6C,
  // while "hi" with --count 1 sends only 68 although 3 is stored.
  const struct {
    std::string stored;  // the settings file's SPI section
    std::vector<std::string> args;
    const char* answer;
  } cases[] = {
      {"", {"--text", "hello"}, "68 65 6C 6C 6F\n"},
      {"", {"--text", "A$42$$"}, "41 42 24\n"},  // bytes, not characters
      {"", {"--text", "hello", "--count", "2"}, "68 65\n"},
      {"[SPILoggerSettings]\nSPIBytesCount=3\n", {"--text", "hello"}, "68 65 6C\n"},
      {"[SPILoggerSettings]\nSPIBytesCount=3\n", {"--text", "hi", "--count", "1"}, "68\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " / " + c.stored);
    // Replaces the whole settings file each time, so a count stored for one case does not reach
    // the next.
    WriteFile(ini, c.stored);
    std::vector<std::string> args = {"spi"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = RunCli(With(args), config);
    ASSERT_TRUE(r.Exited(0)) << r.Status << r.Err;
    EXPECT_EQ(r.Out, c.answer);
  }
  const CliResult help = RunCli({"spi", "--help"}, config);
  EXPECT_NE(help.Out.find("the bytes the text stands for"), std::string::npos) << help.Out;
}

// A number after "key": in a JSON line of ours, or NaN.
double JsonNumber(const std::string& line, const std::string& key, std::size_t from = 0) {
  // The search begins at "from" because some keys, such as "had" and "mean", occur once for the
  // edge and again inside its width object.
  const std::size_t at = line.find("\"" + key + "\":", from);
  // NaN compares unequal to everything, so a missing key fails the caller's check.
  if (at == std::string::npos) return std::nan("");
  // Skips the key, its two quotes and the colon: for "had" that is 3 + 3 = 6 characters. strtod
  // then stops by itself at the comma or brace after the number.
  return std::strtod(line.c_str() + at + key.size() + 3, nullptr);
}

// The simulator's jittering channel, triggered on its rising edge: --stats gives what the
// history's own figures give for the files written.
TEST_F(CliDevsimTest, StatsGiveTheEdgeFiguresOfTheSavedCaptures) {
  StartSim({"--jitter", "3", "--repeat-interval", "20"});
  constexpr int n = 6;
  const std::vector<std::string> common = {"capture", "--captures", std::to_string(n), "--samples", "100",
                                           "--sample-time", "10us", "--trigger", "rising", "--trigger-channel", "2",
                                           "--stats", "2"};
  auto args = common;
  args.insert(args.end(), {"--stats-format", "json", "-o", dir / "run.vcd"});
  const CliResult json = RunCli(With(args), config);
  ASSERT_TRUE(json.Exited(0)) << json.Err;

  std::vector<analysis::CaptureRecord> records;
  for (int k = 1; k <= n; ++k) {
    // Has to give the same names as the program's own numbering, run-001.vcd to run-006.vcd.
    char name[32];
    std::snprintf(name, sizeof name, "run-%03d.vcd", k);
    const analysis::CaptureReadResult read = analysis::ReadVcdFile(dir / name);
    ASSERT_TRUE(read.Ok) << name << ": " << read.Error;
    records.push_back(read.Capture);
  }
  // The pointers are taken only once all records are stored, since a growing vector may move its
  // elements and leave earlier pointers dangling.
  std::vector<const analysis::CaptureRecord*> captures;
  for (const auto& r : records) captures.push_back(&r);
  const analysis::HistoryStatistics want = analysis::EdgeStatistics(captures, 2);
  // The figures are in seconds only if the files' sample times were read back; the unit and the
  // microsecond values checked below depend on it.
  ASSERT_TRUE(want.Seconds);

  const std::vector<std::string> lines = Lines(json.Out);
  ASSERT_EQ(lines.size(), want.Edges.size()) << json.Out;
  // 100 samples hold about six periods of 16 samples with two edges each, so around 12 edges; 10
  // leaves room for the jitter.
  ASSERT_GE(lines.size(), 10u) << "100 samples of a 16-sample clock";
  bool moved = false;
  for (std::size_t e = 0; e < lines.size(); ++e) {
    const std::string& l = lines[e];
    const analysis::EdgeSpread& w = want.Edges[e];
    SCOPED_TRACE(l);
    EXPECT_EQ(JsonNumber(l, "edge"), double(e + 1));
    EXPECT_EQ(JsonNumber(l, "sample"), w.Index);
    EXPECT_NE(l.find(w.Rising ? "\"rising\"" : "\"falling\""), std::string::npos);
    EXPECT_NE(l.find("\"unit\":\"s\""), std::string::npos);
    EXPECT_EQ(JsonNumber(l, "captures"), n);
    EXPECT_EQ(JsonNumber(l, "had"), w.Had);
    // The expected figures are computed from the files, so the JSON numbers need enough digits to
    // give practically the same double again.
    EXPECT_DOUBLE_EQ(JsonNumber(l, "earliest"), w.Time.Min);
    EXPECT_DOUBLE_EQ(JsonNumber(l, "latest"), w.Time.Max);
    EXPECT_DOUBLE_EQ(JsonNumber(l, "mean"), w.Time.Mean);
    EXPECT_DOUBLE_EQ(JsonNumber(l, "deviation"), w.Time.Deviation);
    // Each edge and the trigger edge move by up to 3 samples: 12 at most between captures.
    EXPECT_LE(w.Time.Max - w.Time.Min, 12 * 9.9375e-6 + 1e-12);
    // Collected over all edges, because a single edge may happen to stand still in every capture.
    moved = moved || w.Time.Deviation > 0;
    const std::size_t width = l.find("\"width\":");
    // The width object must be present exactly when the history's figures have a width for this
    // edge.
    ASSERT_EQ(width != std::string::npos, w.Width.has_value());
    if (w.Width) {
      // Starting at the width object finds its own "had" and not the edge's count earlier in the
      // line.
      EXPECT_EQ(JsonNumber(l, "had", width), w.WidthHad);
      EXPECT_DOUBLE_EQ(JsonNumber(l, "min", width), w.Width->Min);
      EXPECT_DOUBLE_EQ(JsonNumber(l, "mean", width), w.Width->Mean);
      EXPECT_DOUBLE_EQ(JsonNumber(l, "max", width), w.Width->Max);
    }
  }
  EXPECT_TRUE(moved) << "the jitter shows in the figures";

  // This run takes new captures with their own jitter, so its figures cannot be compared with
  // those above. Only the first row is checked: its edge lies at sample 1, which is 1 x 9.9375 us.
  args = common;
  args.insert(args.end(), {"-o", dir / "text.csv"});
  const CliResult text = RunCli(With(args), config);
  ASSERT_TRUE(text.Exited(0)) << text.Err;
  const std::vector<std::string> rows = Lines(text.Out);
  ASSERT_GE(rows.size(), 10u) << text.Out;
  // Searching backwards from position 0 can match only at the start, so this tests how the row
  // begins.
  EXPECT_EQ(rows[0].rfind("channel 2 edge 1 rising at sample 1: in 6 of 6 captures, earliest 9.9375 us", 0), 0u)
      << rows[0];
  EXPECT_NE(rows[0].find("; pulse width in "), std::string::npos) << rows[0];
}

TEST(CliProgram, BadUsageHelpAndVersion) {
  TempDir dir;
  // Each of these must end with exit code 1, a message on standard error and nothing on standard
  // output. No simulator is started, so the errors have to be found without a device.
  const struct {
    std::vector<std::string> args;
    const char* err;
  } bad[] = {{{"capture", "--samples", "0", "-o", "x.vcd"}, "--samples: 0 is outside 1..3000\nTry 'wavebrook-cli capture --help'."},
             {{"spi", "--ini", dir / "missing.INI"}, "--ini: cannot read"},
             {{"capture", "-o", dir / "no/such/folder/x.vcd"}, "-o: cannot write into"},
             {{"capture", "--stats", "2", "-o", "-"}, "--stats prints on standard output"},
             {{"capture", "--stats", "17", "-o", "x.vcd"}, "--stats: 17 is outside 1..16"},
             {{"capture", "--stats-format", "csv", "-o", "x.vcd"}, "--stats-format: 'csv' is not one of"},
             {{"frobnicate"}, "Try 'wavebrook-cli --help'."}};
  for (const auto& c : bad) {
    const CliResult r = RunCli(c.args, dir.path());
    EXPECT_TRUE(r.Exited(1)) << r.Status << " " << c.args[0];
    EXPECT_NE(r.Err.find(c.err), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
  for (const char* command : {"ports", "capture", "spi"}) {
    const CliResult r = RunCli({command, "--help"}, dir.path());
    EXPECT_TRUE(r.Exited(0));
    EXPECT_EQ(r.Out.rfind(std::string("Usage: wavebrook-cli ") + command, 0), 0u) << r.Out;
  }
  const CliResult help = RunCli({"--help"}, dir.path());
  EXPECT_TRUE(help.Exited(0));
  EXPECT_NE(help.Out.find("Exit codes"), std::string::npos);
  const CliResult version = RunCli({"--version"}, dir.path());
  EXPECT_TRUE(version.Exited(0));
  EXPECT_EQ(version.Out, std::string("wavebrook-cli ") + WB_VERSION + "\n");
}

}  // namespace
