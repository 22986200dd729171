/*
 * Turns the words of a command line into an Options record or an error text. The first word picks
 * the command and with it one or two static option tables; the words after it are looked up there,
 * and the entry's function checks the value and stores it. An empty text from that function means
 * success. Rules that involve several options are checked once after the loop, because options may
 * come in any order. The small parsers above the tables each turn one value into a number, a list
 * item, a sample time code, a byte list or a port number.
 */
#include "cli/CliOptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>

#include "platform/SerialPort.h"
#include "protocol/SampleTime.h"
#include "settings/ControlRules.h"

namespace cli {

namespace {

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for a negative char, which a byte above 0x7F can be.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Accepts an optional sign and decimal digits, nothing else: "+7" and "-12" pass, while "", "-", "
// 5" and "5x" fail. The digits are checked by hand because strtoll alone would skip leading blanks
// and stop quietly at the first foreign character.
bool ParseInt(const std::string& text, long long& value) {
  if (text.empty()) return false;
  std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size()) return false;
  for (std::size_t k = i; k < text.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
  // strtoll reports overflow just through errno and never clears it, so it has to be zeroed first.
  // On overflow value has been changed although the result is false.
  errno = 0;
  value = std::strtoll(text.c_str(), nullptr, 10);
  return errno == 0;
}

// One word of a fixed list: the value is its position.
struct Choice {
  // Must be written in lower case, since Choose lowers the typed word and compares it exactly.
  const char* Word;
  // What the option stores; for parity and stop bits it is a serial-port constant, not an index.
  int Value;
};

template <std::size_t N>
std::optional<int> Choose(const std::string& text, const Choice (&choices)[N]) {
  const std::string word = Lower(text);
  for (const Choice& c : choices)
    if (word == c.Word) return c.Value;
  return std::nullopt;
}

// Joins the words for an error message, as in "none|odd|even|mark".
template <std::size_t N>
std::string Words(const Choice (&choices)[N]) {
  std::string words;
  for (const Choice& c : choices) words += (words.empty() ? "" : "|") + std::string(c.Word);
  return words;
}

constexpr Choice ParityChoices[] = {
    {"none", NOPARITY}, {"odd", ODDPARITY}, {"even", EVENPARITY}, {"mark", MARKPARITY}};
constexpr Choice StopBitChoices[] = {{"1", ONESTOPBIT}, {"2", TWOSTOPBITS}};
constexpr Choice TriggerChoices[] = {{"none", int(TriggerEdge::None)},
                                     {"rising", int(TriggerEdge::Rising)},
                                     {"falling", int(TriggerEdge::Falling)}};
// The SPI tab's items, by item index.
constexpr Choice ModeChoices[] = {{"master", 0}, {"slave", 1}};
constexpr Choice PolarityChoices[] = {{"active-low", 0}, {"active-high", 1}};
constexpr Choice PhaseChoices[] = {{"first", 0}, {"second", 1}};
constexpr Choice BitOrderChoices[] = {{"msb", 0}, {"lsb", 1}};
// The clock-rate list's items in its order; "64D" is the second 64.
constexpr Choice DividerChoices[] = {{"4", 0}, {"16", 1}, {"64", 2}, {"128", 3},
                                     {"2", 4}, {"8", 5}, {"32", 6}, {"64d", 7}};
// This guards the number of entries, not their order: the values are item indexes, so "128" gives
// 3 and "2" gives 4.
static_assert(std::size(DividerChoices) == ControlRules::ClockRateCount, "one word per clock-rate item");

const char* SampleTimeRanges = "5us..999us, 1ms..999ms or 1s..10s";

// "vcd|csv|hex": the formats the command line offers.
std::string FormatWords() {
  std::string words;
  for (const analysis::CaptureFormat* f : analysis::FormatsOf(analysis::InCli))
    words += (words.empty() ? "" : "|") + std::string(f->Name);
  return words;
}

}  // namespace

// Gives the device's code for a time such as "5us". On failure it returns nothing and fills error,
// which tells apart text that cannot be read from a readable time that has no code; a success
// leaves error untouched.
std::optional<int> ParseSampleTime(const std::string& text, std::string& error) {
  const SampleTimeReading reading = ReadSampleTime(text);
  if (!reading.Understood) {
    error = "'" + text + "' is no sample time: give a whole number and a unit, " + SampleTimeRanges;
    return std::nullopt;
  }
  if (reading.Code) return reading.Code;
  // Either neighbour may be unset at the ends of the range. The message then names the one that
  // exists, and "or" is added just when both do.
  const NearestCodes nearest = NearestSampleTimeCodes(reading.Seconds);
  error = "'" + text + "' is not a sample time the device takes (" + SampleTimeRanges + "); nearest: " +
          SampleTimeName(nearest.Below ? nearest.Below : nearest.AtOrAbove);
  if (nearest.Below && nearest.AtOrAbove) error += " or " + SampleTimeName(nearest.AtOrAbove);
  return std::nullopt;
}

// Reads one or two hex digits per byte, with an optional 0x prefix, separated by blanks, commas or
// tabs: "9F,0x00 1" gives 9F 00 01. Digits run together, as in "9F00", are refused rather than
// split. Text with no byte in it is refused too.
std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == ',' || c == '\t') {
      ++i;
      continue;
    }
    std::size_t start = i;
    // Moves both the scan and the start of the digits past the prefix. For "0x1F" both become 2,
    // the scan ends at 4, and the length is 2; a bare "0x" leaves length 0 and is refused below.
    if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) start = i += 2;
    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t length = i - start;
    // Besides the length, the character that ended the digits must be a separator or the end of
    // the text, so "9G" fails.
    if (length < 1 || length > 2 || (i < text.size() && text[i] != ' ' && text[i] != ',' && text[i] != '\t'))
      return std::nullopt;
    bytes.push_back(uint8_t(std::strtoul(text.substr(start, length).c_str(), nullptr, 16)));
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

// Converts a UTF-8 argument to one byte per character. Text that is not UTF-8 is taken as it
// stands, so a terminal that already sends Latin-1 works as well. Nothing is returned for a
// well-formed character beyond U+00FF.
std::optional<std::string> TransferTextFromArgument(const std::string& text) {
  std::string latin1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      latin1 += char(b);
      continue;
    }
    // A continuation byte has the form 10xxxxxx; without one after it, a high byte cannot start a
    // UTF-8 character.
    const bool followed = i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80;
    if ((b & 0xE0) != 0xC0 || !followed) {
      // Three or four bytes of UTF-8 are characters past U+07FF, none of them Latin-1.
      if (followed && ((b & 0xF0) == 0xE0 || (b & 0xF8) == 0xF0)) return std::nullopt;
      // This drops what was converted so far and starts again from the whole argument, so the two
      // readings are never mixed.
      return ControlRules::MemoText(text);  // not UTF-8: the bytes themselves
    }
    // Five bits of the first byte and six of the second: C3 A9 gives 3 << 6 | 0x29 = 0xE9. The
    // increment steps over the second byte. C4 80 gives 0x100, which the next line refuses.
    const unsigned code = (b & 0x1Fu) << 6 | (static_cast<unsigned char>(text[++i]) & 0x3Fu);
    if (code > 0xFF) return std::nullopt;
    latin1 += char(code);
  }
  return ControlRules::MemoText(latin1);
}

// Returns 1 to 9 for COM1 to COM9 in any letter case, and 0 for everything else, including COM10.
// The fourth character is tested for a digit because ParseInt would accept the sign in "COM+3".
int ComNumber(const std::string& port) {
  long long n = 0;
  if (port.size() < 4 || Lower(port.substr(0, 3)) != "com" || !std::isdigit(static_cast<unsigned char>(port[3])) ||
      !ParseInt(port.substr(3), n) || n < 1 || n > 9)
    return 0;
  return int(n);
}

const analysis::CaptureFormat* FormatFromName(const std::string& path) {
  return analysis::FormatOfPath(path, analysis::InCli);
}

namespace {

// What one option does with its value; returns an error text or "".
using Apply = std::function<std::string(const std::string& value, Options& o)>;

struct OptionEntry {
  const char* Name;
  // Decides whether the parser takes a value for this option, from after "=" or from the next
  // word, or refuses one.
  bool TakesValue;
  Apply Set;
};

// Both limits are inclusive. On an error into keeps what it held; the text returned is the message
// without the option's name, which ParseCommandLine puts in front.
std::string IntIn(const std::string& value, long long min, long long max, std::optional<int>& into) {
  long long v = 0;
  if (!ParseInt(value, v)) return "'" + value + "' is not a whole number";
  if (v < min || v > max)
    return std::to_string(v) + " is outside " + std::to_string(min) + ".." + std::to_string(max);
  // The narrowing holds because v has passed the range check, so max must itself fit an int.
  into = int(v);
  return "";
}

template <std::size_t N>
std::string ChoiceOf(const std::string& value, const Choice (&choices)[N], std::optional<int>& into) {
  // Unlike IntIn, this clears into when the word is unknown.
  into = Choose(value, choices);
  return into ? "" : "'" + value + "' is not one of " + Words(choices);
}

// Sets a plain int from an optional one.
std::string IntTo(const std::string& value, long long min, long long max, int& into) {
  std::optional<int> v;
  std::string error = IntIn(value, min, max, v);
  if (v) into = *v;
  return error;
}

// The order of these entries matters: the flash table and the ports command copy entries 0 and 1
// and the last one by position. A new option belongs between --port and --quiet, or those copies
// must be changed with it.
const std::vector<OptionEntry>& CommonOptionTable() {
  static const std::vector<OptionEntry> entries = {
      {"--ini", true, [](const std::string& v, Options& o) {
         o.IniPath = v;
         return v.empty() ? std::string("give the settings file's path") : std::string();
       }},
      {"--port", true, [](const std::string& v, Options& o) {
         o.Port = v;
         // Anything else named COM... would be taken for a device path in this folder.
         const bool comLike = v.size() > 3 && Lower(v.substr(0, 3)) == "com" && v.find('/') == std::string::npos;
         // A name such as "com12" is refused here, while a path with a slash in it passes whatever
         // it begins with. Whether the device exists is not checked.
         if (v.empty() || (comLike && !ComNumber(v)))
           return "'" + v + "' is no port: give COM1..COM9 or a device path";
         return std::string();
       }},
      {"--baud", true, [](const std::string& v, Options& o) {
         long long baud = 0;
         // Compares numbers, not text, so leading zeros do no harm. Text that is no number matches
         // no rate and falls through to the message listing them.
         for (uint32_t rate : ControlRules::BaudRateTable)
           if (ParseInt(v, baud) && baud == rate) {
             o.Line.Baud = rate;
             return std::string();
           }
         std::string rates;
         for (uint32_t rate : ControlRules::BaudRateTable) rates += (rates.empty() ? "" : " ") + std::to_string(rate);
         return "'" + v + "' is not a rate of the device: " + rates;
       }},
      {"--parity", true, [](const std::string& v, Options& o) {
         // The field is a plain byte, so the choice goes through a local optional and is copied
         // only when the word was known. Stop bits and data bits do the same.
         std::optional<int> p;
         std::string e = ChoiceOf(v, ParityChoices, p);
         if (p) o.Line.Parity = uint8_t(*p);
         return e;
       }},
      {"--stop-bits", true, [](const std::string& v, Options& o) {
         std::optional<int> s;
         std::string e = ChoiceOf(v, StopBitChoices, s);
         if (s) o.Line.StopBits = uint8_t(*s);
         return e;
       }},
      {"--data-bits", true, [](const std::string& v, Options& o) {
         std::optional<int> d;
         std::string e = IntIn(v, ControlRules::LineByteSizeRange.Min, ControlRules::LineByteSizeRange.Max, d);
         if (d) o.Line.DataBits = uint8_t(*d);
         return e;
       }},
      {"--timeout", true, [](const std::string& v, Options& o) {
         char* end = nullptr;
         const double t = std::strtod(v.c_str(), &end);
         // Empty text needs its own test, since strtod then leaves end on the terminator as if all
         // had been read. A unit as in "5s" stops at the "s" and fails. Writing !(t > 0) also
         // refuses NaN, for which t <= 0 would be false.
         if (v.empty() || *end != '\0' || !(t > 0) || t > 86400)
           return "'" + v + "' is not a number of seconds (above 0, up to 86400)";
         o.TimeoutSeconds = t;
         return std::string();
       }},
      {"--quiet", false, [](const std::string&, Options& o) {
         o.Quiet = true;
         return std::string();
       }},
  };
  return entries;
}

const std::vector<OptionEntry>& CaptureOptionTable() {
  static const std::vector<OptionEntry> entries = {
      {"--decode", true, [](const std::string& v, Options& o) {
         const decoders::ParsedDecoder d = decoders::ParseDecoder(v);
         // Appended, so --decode may be given several times and the decoders keep the order of the
         // command line.
         if (d.Error.empty()) o.Capture.Decoders.push_back(d.Config);
         return d.Error;
       }},
      {"-o", true, [](const std::string& v, Options& o) {
         o.Capture.Output = v;
         return v.empty() ? std::string("give a file name, or - for standard output") : std::string();
       }},
      {"--samples", true, [](const std::string& v, Options& o) {
         return IntIn(v, ControlRules::SampleCountRange.Min, ControlRules::SampleCountRange.Max, o.Capture.Samples);
       }},
      {"--sample-time", true, [](const std::string& v, Options& o) {
         // Stays empty on success, which is what marks the option as accepted.
         std::string error;
         o.Capture.SampleTimeCode = ParseSampleTime(v, error);
         return error;
       }},
      {"--trigger", true, [](const std::string& v, Options& o) {
         std::optional<int> t;
         std::string e = ChoiceOf(v, TriggerChoices, t);
         if (t) o.Capture.Trigger = TriggerEdge(*t);
         return e;
       }},
      {"--trigger-channel", true, [](const std::string& v, Options& o) {
         return IntIn(v, ControlRules::TriggerChannelRange.Min, ControlRules::TriggerChannelRange.Max,
                      o.Capture.TriggerChannel);
       }},
      {"--channels", true, [](const std::string& v, Options& o) {
         return IntIn(v, ControlRules::ChannelsRange.Min, ControlRules::ChannelsRange.Max, o.Capture.Channels);
       }},
      {"--captures", true, [](const std::string& v, Options& o) { return IntTo(v, 1, 999, o.Capture.Captures); }},
      {"--stats", true, [](const std::string& v, Options& o) { return IntIn(v, 1, 16, o.Capture.StatsChannel); }},
      {"--stats-format", true, [](const std::string& v, Options& o) {
         static constexpr Choice formats[] = {{"text", int(StatsFormat::Text)}, {"json", int(StatsFormat::Json)}};
         std::optional<int> f;
         std::string e = ChoiceOf(v, formats, f);
         if (f) o.Capture.StatsAs = StatsFormat(*f);
         return e;
       }},
      {"--format", true, [](const std::string& v, Options& o) {
         // A null pointer stands for an unknown name, and later also for "not given", when the
         // format is taken from the output instead.
         o.Capture.Format = analysis::FormatNamed(v, analysis::InCli);
         return o.Capture.Format ? std::string() : "'" + v + "' is not one of " + FormatWords();
       }},
  };
  return entries;
}

const std::vector<OptionEntry>& SpiOptionTable() {
  static const std::vector<OptionEntry> entries = {
      {"--mode", true, [](const std::string& v, Options& o) { return ChoiceOf(v, ModeChoices, o.Spi.Mode); }},
      {"--polarity", true,
       [](const std::string& v, Options& o) { return ChoiceOf(v, PolarityChoices, o.Spi.Polarity); }},
      {"--phase", true, [](const std::string& v, Options& o) { return ChoiceOf(v, PhaseChoices, o.Spi.Phase); }},
      {"--bit-order", true,
       [](const std::string& v, Options& o) { return ChoiceOf(v, BitOrderChoices, o.Spi.BitOrder); }},
      {"--clock-divider", true,
       [](const std::string& v, Options& o) { return ChoiceOf(v, DividerChoices, o.Spi.ClockRate); }},
      {"--count", true, [](const std::string& v, Options& o) {
         return IntIn(v, ControlRules::SpiByteCountRange.Min, ControlRules::SpiByteCountRange.Max, o.Spi.Count);
       }},
      {"--text", true, [](const std::string& v, Options& o) {
         // The result itself tells success: no value means the text could not be converted.
         o.Spi.Text = TransferTextFromArgument(v);
         return o.Spi.Text ? std::string()
                           : "'" + v + "' holds a character the transfer text cannot carry (only Latin-1 ones)";
       }},
      {"--hex", true, [](const std::string& v, Options& o) {
         o.Spi.Hex = ParseHexBytes(v);
         return o.Spi.Hex ? std::string()
                          : "'" + v + "' is not a list of hexadecimal bytes such as \"9F 00 00 00\"";
       }},
      {"--repeat", true, [](const std::string& v, Options& o) { return IntTo(v, 1, 1000000, o.Spi.Repeat); }},
      {"--interval", true, [](const std::string& v, Options& o) { return IntTo(v, 0, 3600000, o.Spi.IntervalMs); }},
      {"--chars", false, [](const std::string&, Options& o) {
         o.Spi.Chars = true;
         return std::string();
       }},
  };
  return entries;
}

// Flash has its own --hex, a file path here and a byte list for spi, and its own --timeout, which
// goes to a separate field. For that reason the common table is not added whole; it would offer
// the line settings as well.
const std::vector<OptionEntry>& FlashOptionTable() {
  static const std::vector<OptionEntry> entries = {
      CommonOptionTable()[0],  // --ini, for a COMn port
      CommonOptionTable()[1],  // --port
      {"--hex", true, [](const std::string& v, Options& o) {
         o.Flash.HexFile = v;
         return v.empty() ? std::string("give the firmware's .hex file") : std::string();
       }},
      {"--timeout", true, [](const std::string& v, Options& o) {
         char* end = nullptr;
         const double t = std::strtod(v.c_str(), &end);
         if (v.empty() || *end != '\0' || !(t > 0) || t > 86400)
           return "'" + v + "' is not a number of seconds (above 0, up to 86400)";
         o.Flash.TimeoutSeconds = t;
         return std::string();
       }},
      CommonOptionTable().back(),  // --quiet
  };
  return entries;
}

const std::vector<OptionEntry>& DecodeOptionTable() {
  static const std::vector<OptionEntry> entries = {
      {"-P", true, [](const std::string& v, Options& o) {
         const decoders::ParsedDecoder d = decoders::ParseDecoder(v);
         // Repeating -P adds another decoder, and ParseCommandLine later requires at least one.
         if (d.Error.empty()) o.Decode.Decoders.push_back(d.Config);
         return d.Error;
       }},
      {"--format", true, [](const std::string& v, Options& o) {
         static constexpr Choice formats[] = {{"text", int(DecodedFormat::Text)},
                                              {"csv", int(DecodedFormat::Csv)},
                                              {"json", int(DecodedFormat::Json)}};
         // Uses Choose directly, so the format keeps its earlier value when the word is unknown.
         const std::optional<int> f = Choose(v, formats);
         if (f) o.Decode.Format = DecodedFormat(*f);
         return f ? std::string() : "'" + v + "' is not one of " + Words(formats);
       }},
      {"--period", true, [](const std::string& v, Options& o) {
         static constexpr Choice rules[] = {{"stamps", int(analysis::PeriodRule::FromStamps)},
                                            {"unit", int(analysis::PeriodRule::DeclaredUnit)}};
         const std::optional<int> r = Choose(v, rules);
         if (r) o.Decode.Read.Period = analysis::PeriodRule(*r);
         return r ? std::string() : "'" + v + "' is not one of " + Words(rules);
       }},
  };
  return entries;
}

// Names are matched exactly, letter case included, and the first table holding the name wins. The
// pointer stays valid because the tables are static and are not changed once built.
const OptionEntry* Find(const std::vector<const std::vector<OptionEntry>*>& tables, const std::string& name) {
  for (const auto* table : tables)
    for (const OptionEntry& entry : *table)
      if (name == entry.Name) return &entry;
  return nullptr;
}

// For refusals before a command is known; the lambda in ParseCommandLine serves the later ones.
ParseResult Fail(std::string error) {
  ParseResult r;
  r.Error = std::move(error);
  return r;
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult result;
  // A reference into the result, so whatever the option functions store is already in place when
  // the result is returned.
  Options& o = result.Opts;
  if (args.empty()) return Fail("no command given: ports, capture, spi, flash or decode");
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    o.Help = true;
    result.Ok = true;
    return result;
  }
  if (first == "--version") {
    o.Version = true;
    result.Ok = true;
    return result;
  }
  std::vector<const std::vector<OptionEntry>*> tables;
  // A table of one entry, so that ports refuses every option but --ini and --help. It is static
  // because tables holds pointers.
  static const std::vector<OptionEntry> iniOnly = {CommonOptionTable()[0]};
  if (first == "ports") {
    o.Cmd = Command::Ports;
    tables = {&iniOnly};
  } else if (first == "capture") {
    o.Cmd = Command::Capture;
    tables = {&CommonOptionTable(), &CaptureOptionTable()};
  } else if (first == "spi") {
    o.Cmd = Command::Spi;
    tables = {&CommonOptionTable(), &SpiOptionTable()};
  } else if (first == "flash") {
    o.Cmd = Command::Flash;
    tables = {&FlashOptionTable()};
  } else if (first == "decode") {
    o.Cmd = Command::Decode;
    tables = {&DecodeOptionTable()};
  } else {
    return Fail("'" + first + "' is not a command: ports, capture, spi, flash or decode");
  }

  // From here on a refusal names the command, for the hint of its --help.
  const auto fail = [&result](std::string error) {
    // Returns a copy of the result with the command and the options read so far still in it.
    result.Error = std::move(error);
    return result;
  };
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string name = args[i];
    // Optional, to tell "--text=" with an empty value from "--text" with none, which takes the
    // next word.
    std::optional<std::string> value;
    if (name == "--help" || name == "-h") {
      o.Help = true;
      // Goes on reading, so a wrong option after --help is still reported.
      continue;
    }
    // Only decode takes a word without a leading dash; for the other commands such a word ends up
    // as an unknown option.
    if (o.Cmd == Command::Decode && (name.empty() || name[0] != '-')) {
      if (!o.Decode.File.empty()) return fail("decode: one FILE only ('" + o.Decode.File + "', then '" + name + "')");
      o.Decode.File = name;
      continue;
    }
    if (name.rfind("--", 0) == 0) {
      // Splits at the first "=" only, so "--text=a=b" has the value "a=b". Short options are not
      // split: -o and -P take the next word.
      const std::size_t eq = name.find('=');
      if (eq != std::string::npos) {
        // The value must be cut out before name is shortened, since eq is a position in the full
        // word.
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
    }
    const OptionEntry* entry = Find(tables, name);
    if (!entry) return fail(first + ": unknown option '" + name + "'");
    if (entry->TakesValue && !value) {
      if (i + 1 >= args.size()) return fail(first + ": " + name + " needs a value");
      // The next word is taken whatever it looks like, which lets "-o -" and negative numbers
      // through. The increment keeps the loop from reading it again as an option.
      value = args[++i];
    } else if (!entry->TakesValue && value) {
      return fail(first + ": " + name + " takes no value");
    }
    // A repeated option runs its function again, so a single setting such as --baud keeps the last
    // value.
    const std::string error = entry->Set(value.value_or(""), o);
    if (!error.empty()) return fail(first + ": " + name + ": " + error);
  }
  // Comes before the checks for missing options, so "capture --help" works without -o.
  if (o.Help) {
    result.Ok = true;
    return result;
  }

  if (o.Cmd == Command::Capture) {
    if (o.Capture.Output.empty()) return fail("capture: -o FILE is missing (- writes to standard output)");
    if (o.Capture.StatsChannel && o.Capture.Output == "-")
      return fail("capture: --stats prints on standard output; give -o a file for the captures");
    // An explicit --format wins. Without one, standard output gets the first format offered on the
    // command line, and a file gets the one its extension names.
    if (!o.Capture.Format) {
      if (o.Capture.Output == "-")
        o.Capture.Format = analysis::FormatsOf(analysis::InCli).front();
      else if (!(o.Capture.Format = FormatFromName(o.Capture.Output)))
        return fail("capture: -o: cannot tell the format of '" + o.Capture.Output +
                    "' from its extension; give --format " + FormatWords());
    }
    // The items go to standard output: the capture cannot go there as well.
    if (!o.Capture.Decoders.empty() && o.Capture.Output == "-")
      return fail("capture: --decode writes the items to standard output: give -o a FILE, not -");
  }
  if (o.Cmd == Command::Decode) {
    if (o.Decode.File.empty()) return fail("decode: FILE is missing");
    if (o.Decode.Decoders.empty()) return fail("decode: give a decoder with -P DECODER[:KEY=VALUE...]");
  }
  // Tests whether the options were given, not what they hold; giving neither passes here.
  if (o.Cmd == Command::Spi && o.Spi.Text && o.Spi.Hex) return fail("spi: give --text or --hex, not both");
  result.Ok = true;
  return result;
}

}  // namespace cli
