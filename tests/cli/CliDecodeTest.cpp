// wavebrook-cli decode: its -P arguments, its three outputs, its help and manual page made
// from the decoders' descriptors, and the program itself on a capture file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "analysis/CaptureFormats.h"
#include "cli/CliOptions.h"
#include "cli/Decode.h"
#include "decoders/DecoderHelp.h"
#include "decoders/SpiDecoder.h"
#include "tests/support/CliProcess.h"
#include "tests/support/TestFiles.h"

namespace cli {
namespace {

using Args = std::vector<std::string>;
using cli_test::CliProcess;
using cli_test::CliResult;

// A flash read ID answered EF 40 17, then a write enable: CLK 1, MOSI 2, MISO 3, CS 4 (low).
analysis::CaptureRecord FlashCapture() {
  analysis::CaptureRecord r;
  // Bit n-1 of a sample holds channel n, so 0x08 is CS high with the clock and both data lines
  // low, the bus at rest.
  uint8_t now = 0x08;
  // It reads now by reference, so each call repeats the level set last: change now first, then
  // hold it.
  const auto hold = [&](int n) { r.Samples.insert(r.Samples.end(), size_t(n), now); };
  hold(4);
  // Each pair is the MOSI and MISO bytes of one transfer, equal in length because one index walks
  // both. A byte takes 32 samples, and each transfer adds 2 before, 2 after and 4 idle: 136 and 40
  // samples, 180 in all with the 4 idle ones in front.
  const std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> transfers = {
      {{0x9F, 0, 0, 0}, {0xFF, 0xEF, 0x40, 0x17}}, {{0x06}, {0xFF}}};
  for (const auto& [out, in] : transfers) {
    now = 0;
    hold(2);
    for (size_t k = 0; k < out.size(); ++k)
      for (int b = 7; b >= 0; --b) {
        // Mode 0, MSB first: data set while the clock is low, read as it rises.
        now = uint8_t(((out[k] >> b) & 1) << 1 | ((in[k] >> b) & 1) << 2);
        // For the first bit, 9F against FF, both data lines are 1: now is 0x06 here and 0x07 once
        // the clock has risen.
        hold(2);
        now |= 1;
        hold(2);
      }
    // The clock falls while CS is still low, so the last bit's pulse is complete before the
    // transfer ends.
    now = 0;
    hold(2);
    // CS must go high between transfers, or the 06 would be one more byte of the read ID instead
    // of a new command.
    now = 0x08;
    hold(4);
  }
  // In femtoseconds; it must agree with the 10e-6 seconds the tests hand to the output functions.
  r.Time.PeriodFs = 10'000'000'000;  // 10 us
  return r;
}

// The comma stacks spiflash on the spi before it. Channels count from 1 here, as on the command
// line.
const char* const FlashArgument = "spi:Clock=1:Mosi=2:Miso=3:Select=4,spiflash";

// Takes the argument through the real command-line parser, then decodes the record in memory;
// x.vcd is just a name to satisfy the parser. A parse failure is reported without stopping, since
// a fatal assertion cannot be used in a function that returns a value.
std::vector<decoders::DecoderOutput> Decoded(const analysis::CaptureRecord& r, const std::string& argument) {
  const ParseResult p = ParseCommandLine({"decode", "x.vcd", "-P", argument});
  EXPECT_TRUE(p.Ok) << p.Error;
  std::vector<decoders::DecoderOutput> out;
  const auto list = DecoderList(p.Opts.Decode.Decoders);
  // Decoders are numbered from 1 in list order, so for FlashArgument spi is 1 and spiflash is 2.
  for (size_t k = 0; k < list.size(); ++k)
    out.push_back({int(k) + 1, list[k], decoders::Decode(decoders::SpanOf(r), list[k])});
  return out;
}

TEST(CliDecode, ArgumentsAreCheckedAndNameTheValidOnes) {
  const ParseResult ok = ParseCommandLine({"decode", "run.vcd", "-P", FlashArgument, "-P", "uart:Rx=5", "--format", "json"});
  ASSERT_TRUE(ok.Ok) << ok.Error;
  EXPECT_EQ(ok.Opts.Cmd, Command::Decode);
  EXPECT_EQ(ok.Opts.Decode.File, "run.vcd");
  EXPECT_EQ(ok.Opts.Decode.Format, DecodedFormat::Json);
  // No --period was given, so this is the default.
  EXPECT_EQ(ok.Opts.Decode.Read.Period, analysis::PeriodRule::FromStamps);
  for (const auto& [word, rule] : {std::pair{"stamps", analysis::PeriodRule::FromStamps},
                                   std::pair{"unit", analysis::PeriodRule::DeclaredUnit}}) {
    const ParseResult p = ParseCommandLine({"decode", "run.vcd", "-P", "spi", "--period", word});
    ASSERT_TRUE(p.Ok) << p.Error;
    EXPECT_EQ(p.Opts.Decode.Read.Period, rule) << word;
  }
  // One entry for each -P, the stacked pair counting as one; DecoderList below opens it up into
  // three.
  ASSERT_EQ(ok.Opts.Decode.Decoders.size(), 2u);
  // The stacked decoder and the one it reads are listed as the window lists them.
  const auto list = DecoderList(ok.Opts.Decode.Decoders);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(std::string(list[0].Protocol->Id), "spi");
  // Select=4 is stored counting from 0, hence 3.
  EXPECT_EQ(decoders::SpiSettingsOf(list[0]).Cs, 3);
  EXPECT_EQ(std::string(list[1].Protocol->Id), "spiflash");
  EXPECT_EQ(std::string(list[2].Protocol->Id), "uart");

  const std::pair<Args, const char*> refused[] = {
      {{"decode", "-P", "spi"}, "FILE is missing"},
      {{"decode", "a.vcd"}, "give a decoder with -P"},
      {{"decode", "a.vcd", "b.vcd", "-P", "spi"}, "one FILE only"},
      {{"decode", "a.vcd", "-P", "can"}, "unknown decoder \"can\" (decoders: spi, uart, i2c"},
      {{"decode", "a.vcd", "-P", "i2c:Scl=1:Clock=2"}, "unknown key \"Clock\" for i2c (keys: Scl, Sda)"},
      {{"decode", "a.vcd", "-P", "spi", "--format", "xml"}, "'xml' is not one of text|csv|json"},
      {{"decode", "a.vcd", "-P"}, "-P needs a value"},
      {{"capture", "-o", "-", "--decode", "spi"}, "give -o a FILE, not -"},
      {{"capture", "-o", "a.vcd", "--decode", "spi:Clock=12"}, "--decode: spi Clock=12 is out of range"},
      {{"decode", "a.vcd", "-P", "spi", "--period", "10us"}, "'10us' is not one of stamps|unit"},
  };
  // A fragment of the message is enough, so the wording around it may change.
  for (const auto& [args, mentions] : refused) {
    const ParseResult r = ParseCommandLine(args);
    EXPECT_FALSE(r.Ok) << mentions;
    EXPECT_NE(r.Error.find(mentions), std::string::npos) << r.Error;
  }
}

TEST(CliDecode, TextJsonAndCsvSayTheSameItems) {
  const auto outputs = Decoded(FlashCapture(), FlashArgument);
  const double period = 10e-6;
  const std::string text = DecodedOutput(outputs, period, DecodedFormat::Text);
  EXPECT_NE(text.find(" 1: SPI MOSI: 9F\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" 1: SPI MISO: EF\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" 2: SPI flash: Read ID\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" 2: SPI flash: ID EF 40 17\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" 2: SPI flash: Write enable\n"), std::string::npos) << text;
  const std::string json = DecodedOutput(outputs, period, DecodedFormat::Json);
  EXPECT_NE(json.find("{\"decoder\":2,\"protocol\":\"spiflash\",\"row\":\"Flash\",\"start\":"), std::string::npos)
      << json;
  // The id's three bytes make one number, first byte highest: 0xEF4017 is 15679511.
  EXPECT_NE(json.find("\"kind\":\"Device id\",\"value\":15679511,\"text\":\"ID EF 40 17\"}\n"), std::string::npos)
      << json;
  // One line per item in each, the CSV with its header.
  size_t items = 0;
  for (const auto& o : outputs) items += o.Result.Items.size();
  const auto lines = [](const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); };
  EXPECT_EQ(lines(text), items);
  EXPECT_EQ(lines(json), items);
  EXPECT_EQ(DecodedOutput(outputs, period, DecodedFormat::Csv), decoders::DecodedCsv(outputs, period));

  // A refusal is said where the items would be, in each format.
  const auto refused = Decoded(FlashCapture(), "spi:Clock=1:Mosi=2,spiflash");
  // With Miso and Select left out the flash decoder refuses, yet it keeps its number 2 and its
  // place in the output.
  EXPECT_NE(DecodedOutput(refused, period, DecodedFormat::Text).find("2: SPI flash: refused: "),
            std::string::npos);
  EXPECT_NE(DecodedOutput(refused, period, DecodedFormat::Json).find("{\"decoder\":2,\"protocol\":\"spiflash\",\"refused\":"),
            std::string::npos);
}

TEST(CliDecode, HelpAndManualPageListEveryDecoderAndKey) {
  const std::string help = Usage(Command::Decode);
  EXPECT_NE(help.find(decoders::DecodersHelp()), std::string::npos);
  // The spaces on both sides matter: without them "spi" would also be found inside "spiflash".
  for (const decoders::Descriptor* d : decoders::Protocols()) EXPECT_NE(help.find(std::string("  ") + d->Id + "  "), std::string::npos);
  std::ifstream in(WB_CLI_MAN_PAGE);
  ASSERT_TRUE(in) << WB_CLI_MAN_PAGE;
  std::stringstream page;
  page << in.rdbuf();
  const std::string text = page.str();
  const size_t from = text.find(".\\\" decoders:");
  ASSERT_NE(from, std::string::npos);
  // The list starts on the line after the opening marker, and the closing one is searched for from
  // there, so neither marker is part of the comparison.
  const size_t listed = text.find('\n', from) + 1;
  const size_t to = text.find(".\\\" end of decoders\n", listed);
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(text.substr(listed, to - listed), decoders::DecodersManList()) << "the page's list to paste";
}

// The program on a real file: the output on standard output, the exit codes.
TEST(CliDecode, TheProgramDecodesAFileAndSaysWhyItCannot) {
  TempDir dir;
  const std::string vcd = dir / "flash.vcd";
  WriteFile(vcd, analysis::FormatNamed("vcd", analysis::InCli)->Write(FlashCapture(), 4));
  const auto run = [&](const Args& args) {
    CliProcess p;
    EXPECT_TRUE(p.Start(args, dir / "config"));
    return p.Wait();
  };
  // The expected text comes from the record in memory, so this also checks that samples and period
  // survive being written to a VCD and read back.
  const CliResult csv = run({"decode", vcd, "-P", FlashArgument, "--format", "csv"});
  ASSERT_TRUE(csv.Exited(ExitDone)) << csv.Err;
  EXPECT_EQ(csv.Out, decoders::DecodedCsv(Decoded(FlashCapture(), FlashArgument), 10e-6));

  // The key for chip select is Select, so Cs is refused and the message lists the valid ones.
  const CliResult unknown = run({"decode", vcd, "-P", "spi:Cs=4"});
  EXPECT_TRUE(unknown.Exited(ExitUsage));
  EXPECT_NE(unknown.Err.find("keys: Clock, Mosi"), std::string::npos) << unknown.Err;
  const CliResult missing = run({"decode", dir / "none.vcd", "-P", "spi"});
  EXPECT_TRUE(missing.Exited(ExitFileUnread));
  EXPECT_NE(missing.Err.find("none.vcd"), std::string::npos) << missing.Err;
  // a.bin does not exist either, but its extension is refused first: a usage error, not an unread
  // file.
  const CliResult format = run({"decode", dir / "a.bin", "-P", "spi"});
  EXPECT_TRUE(format.Exited(ExitUsage));
  EXPECT_NE(format.Err.find(".vcd"), std::string::npos) << format.Err;
}

// libcrypto costs more to map than the rest of a decode, so no zip library may bring it, for a
// VCD or a session file: the loader's own log shows what each run mapped, minizip included.
TEST(CliDecode, NoFileMapsLibcrypto) {
  TempDir dir;
  const std::string vcd = dir / "flash.vcd", session = dir / "flash.sr";
  WriteFile(vcd, analysis::FormatNamed("vcd", analysis::InCli)->Write(FlashCapture(), 4));
  WriteFile(session, analysis::FormatNamed("sr", analysis::InCli)->Write(FlashCapture(), 4));
  const auto run = [&](const std::string& file) {
    ::setenv("LD_DEBUG", "files", 1);  // read by the child's loader only
    CliProcess p;
    // The result is kept and checked after the variable is removed, so a failed start does not
    // leave it set for later children.
    const bool started = p.Start({"decode", file, "-P", FlashArgument}, dir / "config");
    ::unsetenv("LD_DEBUG");
    EXPECT_TRUE(started);
    return p.Wait();
  };
  const CliResult fromVcd = run(vcd), fromSession = run(session);
  ASSERT_TRUE(fromVcd.Exited(ExitDone)) << fromVcd.Err;
  ASSERT_TRUE(fromSession.Exited(ExitDone)) << fromSession.Err;
  EXPECT_EQ(fromSession.Out, fromVcd.Out);
  EXPECT_NE(fromVcd.Out.find("SPI flash"), std::string::npos) << fromVcd.Out;
  for (const CliResult* r : {&fromVcd, &fromSession}) {
    // Shows that the log was really on; otherwise finding no libcrypto in it would prove nothing.
    EXPECT_NE(r->Err.find("file=libminizip"), std::string::npos) << r->Err;
    EXPECT_EQ(r->Err.find("libcrypto"), std::string::npos) << r->Err;
  }
}

// Declared at 10 us, a UART byte at 10000 baud: every edge on a multiple of 100 us, so the
// steps of the stamps give one sample a bit.
TEST(CliDecode, PeriodFromTheStampsOrAtTheFilesUnit) {
  TempDir dir;
  const std::string vcd = dir / "uart.vcd";
  // The line idles high and falls at 20 for the start bit. The data bits from 30 to 110 are
  // 1,0,1,0,1,0,1,0, lowest first, which is 0x55, and the stop bit follows at 110.
  WriteFile(vcd,
            "$timescale 10 us $end\n$var wire 1 ! rx $end\n$enddefinitions $end\n"
            "#0\n1!\n#20\n0!\n#30\n1!\n#40\n0!\n#50\n1!\n#60\n0!\n#70\n1!\n#80\n0!\n"
            "#90\n1!\n#100\n0!\n#110\n1!\n#140\n");
  // A bit lasts 100 us. The stamps are all multiples of 10 units, giving 100 us samples, one a
  // bit, too few to decode. At the file's 10 us unit a bit has 10 samples, and the ten bits of the
  // frame fill samples 20 to 119. The first row shows that stamps is the default.
  const std::pair<Args, const char*> runs[] = {
      {{}, "1: UART RX: refused: Baud rate too fast for the sample time: 1 sample per bit"},
      {{"--period", "stamps"}, "1: UART RX: refused: Baud rate too fast"},
      {{"--period", "unit"}, "20-119 1: UART RX: 55 'U'\n"},
  };
  for (const auto& [extra, says] : runs) {
    Args args = {"decode", vcd, "-P", "uart:Rx=1:Baud=10000"};
    args.insert(args.end(), extra.begin(), extra.end());
    CliProcess p;
    ASSERT_TRUE(p.Start(args, dir / "config"));
    const CliResult r = p.Wait();
    // A decoder's refusal is part of the output, not a failure of the program, so the refused runs
    // end with ExitDone too.
    EXPECT_TRUE(r.Exited(ExitDone)) << r.Err;
    EXPECT_NE(r.Out.find(says), std::string::npos) << r.Out;
  }
}

}  // namespace
}  // namespace cli
