#include "decoders/DecodedCsv.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace decoders {

std::string LineName(const DecoderConfig& c, int line) {
  if (!c.Protocol || line < 0 || line >= static_cast<int>(c.Protocol->Lines.size())) return "";
  return c.Protocol->Lines[static_cast<size_t>(line)].Name;
}

namespace {

bool SameLetters(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k]))) return false;
  return true;
}

// Whether `word` is one of the space-separated words of `name`, in any case.
bool HasWord(const std::string& name, const std::string& word) {
  for (size_t from = 0; from <= name.size();) {
    const size_t end = std::min(name.find(' ', from), name.size());
    if (SameLetters(name.substr(from, end - from), word)) return true;
    from = end + 1;
  }
  return false;
}

}  // namespace

std::string RowName(int number, const DecoderConfig& c, int line) {
  const std::string decoder = DecoderName(c), row = LineName(c, line);
  // "1-Wire 1-Wire", "SPI flash Flash": a single line named after its decoder says it once.
  if (HasWord(decoder, row)) return std::to_string(number) + ": " + decoder;
  return std::to_string(number) + ": " + decoder + " " + row;
}

std::string SecondsText(double seconds) {
  // to_chars does not follow the locale, unlike printf once Qt has set it.
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 15);
  std::string s(text, r.ptr);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

namespace {

bool HasValue(ItemKind kind) {
  switch (kind) {
    case ItemKind::Start:
    case ItemKind::RepeatedStart:
    case ItemKind::Stop:
    case ItemKind::Ack:
    case ItemKind::Nack:
    case ItemKind::Reset:
    case ItemKind::Leader:
    case ItemKind::Repeat:
    case ItemKind::Response:
    case ItemKind::Overdrive:
    case ItemKind::CutShort: return false;
    default: return true;
  }
}

// An address as the screen shows it: the 7 bits and the direction, "21 R".
std::string ValueText(const DecodedItem& item) {
  switch (item.Kind) {
    case ItemKind::Address: return Hex(item.Value >> 1) + ((item.Value & 1) ? " R" : " W");
    // Values that are no byte are written as the screen says them, without the label.
    case ItemKind::RomCode:
    case ItemKind::Humidity:
    case ItemKind::Temperature: {
      const auto space = item.Text.find(' ');
      return space == std::string::npos ? item.Text : item.Text.substr(space + 1);
    }
    case ItemKind::Period:
    case ItemKind::Operation: return item.Text;
    case ItemKind::MemoryAddress: return Hex(item.Value, 4);
    case ItemKind::DeviceId: return Hex(item.Value, 6);
    case ItemKind::Presence:
    case ItemKind::Toggle: return std::to_string(item.Value);
    default: return Hex(item.Value);
  }
}

}  // namespace

// A field as CSV readers take it: quoted, its quotes doubled, where it holds a comma, a quote
// or a line break.
std::string Field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string DecodedCsv(const std::vector<DecoderOutput>& outputs, double periodSec) {
  std::string csv = "decoder,start time,end time,kind,value,bits\n";
  for (const DecoderOutput& o : outputs) {
    if (!o.Result.Refused.empty()) {
      const std::vector<LaneLine> lines = AnnotationLines(o.Config);
      csv += RowName(o.Number, o.Config, lines.empty() ? 0 : lines[0].Line) + ",,,Refused," +
             Field(o.Result.Refused) + ",\n";
    }
    for (const DecodedItem& item : o.Result.Items) {
      csv += RowName(o.Number, o.Config, item.Line);
      csv += ',';
      if (periodSec > 0) csv += SecondsText(static_cast<double>(item.Start) * periodSec);
      csv += ',';
      if (periodSec > 0) csv += SecondsText(static_cast<double>(item.End) * periodSec);
      csv += ',';
      csv += KindName(item.Kind);
      csv += ',';
      if (HasValue(item.Kind)) csv += ValueText(item);
      csv += ',';
      if (item.Kind == ItemKind::Incomplete) csv += std::to_string(item.Bits);
      csv += '\n';
    }
  }
  return csv;
}

}  // namespace decoders
