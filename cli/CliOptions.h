#pragma once
// The command line of wavebrook-cli: its commands and options, checked, with a message that
// names the option when something is wrong. What an option leaves unset comes from the
// settings file later.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/Stats.h"
#include "analysis/CaptureFormats.h"
#include "analysis/CaptureRead.h"
#include "decoders/Decoder.h"
#include "protocol/Commprotocollunit.h"

namespace cli {

enum ExitCode : int {
  ExitDone = 0,
  ExitUsage = 1,
  ExitPort = 2,
  ExitTimedOut = 3,
  ExitHungUp = 4,
  ExitFlashFailed = 5,  // avrdude could not be run or failed
  ExitFileUnread = 6,   // decode: the capture file could not be read
};

enum class Command { None, Ports, Capture, Spi, Flash, Decode };

struct LineOptions {
  std::optional<uint32_t> Baud;
  std::optional<uint8_t> Parity;    // the LineParity encoding
  std::optional<uint8_t> StopBits;  // the LineStopBits encoding
  std::optional<uint8_t> DataBits;
};

struct CaptureOptions {
  std::string Output;  // "-" for standard output
  const analysis::CaptureFormat* Format = nullptr;  // one the command line offers
  std::optional<int> Samples;
  std::optional<int> SampleTimeCode;
  std::optional<TriggerEdge> Trigger;
  std::optional<int> TriggerChannel;
  std::optional<int> Channels;
  int Captures = 1;
  // --decode: what was captured, decoded and its items written to standard output as text.
  std::vector<decoders::DecoderConfig> Decoders;
  std::optional<int> StatsChannel;  // --stats: the edges of this channel across the captures
  StatsFormat StatsAs = StatsFormat::Text;
};

struct SpiOptions {
  std::optional<int> Mode;       // item indexes of the SPI tab's groups and list
  std::optional<int> Polarity;
  std::optional<int> Phase;
  std::optional<int> BitOrder;
  std::optional<int> ClockRate;
  std::optional<int> Count;
  std::optional<std::string> Text;           // the transfer text, "$" escapes and all
  std::optional<std::vector<uint8_t>> Hex;   // or the bytes themselves
  int Repeat = 1;
  int IntervalMs = 0;
  bool Chars = false;
};

struct FlashOptions {
  std::string HexFile;         // "": the installed or the build tree's firmware
  double TimeoutSeconds = 60;  // avrdude's whole run
};

enum class DecodedFormat { Text, Csv, Json };

struct DecodeOptions {
  std::string File;
  // Each -P: the decoder, a stacked one holding the one it reads.
  std::vector<decoders::DecoderConfig> Decoders;
  DecodedFormat Format = DecodedFormat::Text;
  analysis::ReadOptions Read;  // --period
};

struct Options {
  Command Cmd = Command::None;
  bool Help = false;     // --help: the usage of Cmd (or of the program)
  bool Version = false;  // --version
  std::string Port;      // "COMn" or a device path; empty: the stored port
  std::string IniPath;   // --ini; empty: looked up
  bool Quiet = false;
  double TimeoutSeconds = 10;
  LineOptions Line;
  CaptureOptions Capture;
  SpiOptions Spi;
  FlashOptions Flash;
  DecodeOptions Decode;
};

struct ParseResult {
  bool Ok = false;
  std::string Error;  // names the option, when not Ok
  Options Opts;
};

// args without the program's name.
ParseResult ParseCommandLine(const std::vector<std::string>& args);

// The text of --help for a command (Command::None: the program's).
std::string Usage(Command command);

// A sample time the track bar can hold ("5us".."999us", "1ms".."999ms", "1s".."10s") as its
// code; anything else gives nothing and an error naming the nearest valid values.
std::optional<int> ParseSampleTime(const std::string& text, std::string& error);

// "9F 00 0a": bytes of one or two hexadecimal digits, separated by blanks or commas.
std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string& text);

// n for "COMn" (any case), else 0.
int ComNumber(const std::string& port);

// The transfer text as the SPI tab holds it: UTF-8 from the terminal becomes the memo's
// Latin-1 bytes (text that is no UTF-8 is taken as bytes already), and line breaks become
// CR LF. Nothing when a character has no Latin-1 byte.
std::optional<std::string> TransferTextFromArgument(const std::string& text);

// The format a file name asks for by its extension, if any.
const analysis::CaptureFormat* FormatFromName(const std::string& path);

}  // namespace cli
