/*
 * Turns a capture into text through a list of decoders. RunDecode picks the reader by the file's
 * path, reads the capture and passes it to DecodeCapture, which flattens the stacked decoders into
 * one list, runs each over the same samples and hands the results to DecodedOutput. That builds
 * the whole output as one string, which RunDecode writes at the end, so a file that cannot be read
 * leaves standard output empty.
 */
#include "cli/Decode.h"

#include <cstdio>

#include "analysis/CaptureFormats.h"

namespace cli {

std::vector<decoders::DecoderConfig> DecoderList(const std::vector<decoders::DecoderConfig>& given) {
  std::vector<decoders::DecoderConfig> list;
  for (const decoders::DecoderConfig& c : given) {
    std::vector<decoders::DecoderConfig> chain;
    // Below leads from the top of a stack downwards, so inserting at the front turns the order
    // round: A reading B, followed by a plain C, gives B, A, C.
    for (const decoders::DecoderConfig* at = &c; at; at = at->Below.get()) chain.insert(chain.begin(), *at);
    list.insert(list.end(), chain.begin(), chain.end());
  }
  return list;
}

namespace {

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // A plain char may be signed, and a UTF-8 byte such as 0xC3 would then be negative and pass
    // for a control character. As 195 it goes out unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::string RowOf(const decoders::DecoderOutput& o, int line) {
  return decoders::RowName(o.Number, o.Config, line);
}

}  // namespace

std::string DecodedOutput(const std::vector<decoders::DecoderOutput>& outputs, double periodSec,
                          DecodedFormat format) {
  if (format == DecodedFormat::Csv) return decoders::DecodedCsv(outputs, periodSec);
  std::string out;
  for (const decoders::DecoderOutput& o : outputs) {
    const int first = decoders::AnnotationLines(o.Config).empty() ? 0 : decoders::AnnotationLines(o.Config)[0].Line;
    if (format == DecodedFormat::Text) {
      if (!o.Result.Refused.empty()) out += RowOf(o, first) + ": refused: " + o.Result.Refused + "\n";
      if (!o.Result.Note.empty()) out += RowOf(o, first) + ": " + o.Result.Note + "\n";
      for (const decoders::DecodedItem& item : o.Result.Items) {
        // Piece by piece into the one string: joining each line first copies it twice more.
        out += std::to_string(item.Start);
        out += '-';
        out += std::to_string(item.End);
        out += ' ';
        out += RowOf(o, item.Line);
        out += ": ";
        out += item.Text;
        out += '\n';
      }
      continue;
    }
    // Left open here and closed by each use below, so every JSON line is a complete object that
    // can be parsed alone. Config.Protocol must not be null.
    const std::string head = "{\"decoder\":" + std::to_string(o.Number) + ",\"protocol\":" + Json(o.Config.Protocol->Id);
    if (!o.Result.Refused.empty()) out += head + ",\"refused\":" + Json(o.Result.Refused) + "}\n";
    if (!o.Result.Note.empty()) out += head + ",\"note\":" + Json(o.Result.Note) + "}\n";
    for (const decoders::DecodedItem& item : o.Result.Items) {
      out += head + ",\"row\":" + Json(decoders::LineName(o.Config, item.Line)) +
             ",\"start\":" + std::to_string(item.Start) + ",\"end\":" + std::to_string(item.End);
      // Without a sample period only sample numbers are written. With one of 0.000001 s, an item
      // starting at sample 200 starts at 0.0002 s.
      if (periodSec > 0)
        out += ",\"start_time\":" + decoders::SecondsText(static_cast<double>(item.Start) * periodSec) +
               ",\"end_time\":" + decoders::SecondsText(static_cast<double>(item.End) * periodSec);
      out += ",\"kind\":" + Json(decoders::KindName(item.Kind)) + ",\"value\":" + std::to_string(item.Value);
      if (item.Kind == decoders::ItemKind::Incomplete) out += ",\"bits\":" + std::to_string(item.Bits);
      out += ",\"text\":" + Json(item.Text) + "}\n";
    }
  }
  return out;
}

std::string DecodeCapture(const analysis::CaptureRecord& capture, const std::vector<decoders::DecoderConfig>& given,
                          DecodedFormat format) {
  const decoders::SampleSpan span = decoders::SpanOf(capture);
  std::vector<decoders::DecoderOutput> outputs;
  const std::vector<decoders::DecoderConfig> list = DecoderList(given);
  // Each call gets the raw samples and its own configuration, so a stacked decoder does not depend
  // on the outputs gathered before it.
  for (size_t k = 0; k < list.size(); ++k)
    outputs.push_back({static_cast<int>(k) + 1, list[k], decoders::Decode(span, list[k])});
  return DecodedOutput(outputs, span.PeriodSec, format);
}

int RunDecode(const Options& options) {
  const DecodeOptions& d = options.Decode;
  const analysis::CaptureFormat* format = analysis::FormatOfPath(d.File, analysis::InWindow);
  // A format can be recognised and still have no reader; both cases count as a usage error.
  if (!format || !format->Read) {
    std::string known;
    for (const analysis::CaptureFormat* f : analysis::FormatsOf(analysis::InWindow, true))
      for (const std::string& e : f->Extensions) known += (known.empty() ? "." : ", .") + e;
    std::fprintf(stderr, "wavebrook-cli: decode: cannot tell the format of '%s' (the window opens %s)\n",
                 d.File.c_str(), known.c_str());
    return ExitUsage;
  }
  const analysis::CaptureReadResult read = format->Read(d.File, nullptr, d.Read);
  if (!read.Ok) {
    std::fprintf(stderr, "wavebrook-cli: decode: %s: %s\n", d.File.c_str(), read.Error.c_str());
    return ExitFileUnread;
  }
  const std::string text = DecodeCapture(read.Capture, d.Decoders, d.Format);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? ExitDone : ExitFileUnread;
}

}  // namespace cli
