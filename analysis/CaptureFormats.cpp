/*
 * Holds the table of capture formats and looks rows up by front end, by name or by file extension.
 * The name and path lookups go through FormatsOf, so a format that a front end does not offer is
 * never found for it. Lookups hand out pointers into the one static table, and a null pointer
 * means no match.
 */
#include "analysis/CaptureFormats.h"

#include "analysis/CsvFile.h"
#include "analysis/HexFile.h"
#include "analysis/SigrokSession.h"
#include "analysis/VcdFile.h"

namespace analysis {

namespace {

// Changes only A to Z, so the result does not depend on the locale.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// A session's rate is its period: no time unit to choose.
CaptureReadResult ReadSession(const std::string& path, ReadControl* control, const ReadOptions&) {
  return ReadSigrokSession(path, control);
}

}  // namespace

const std::vector<CaptureFormat>& CaptureFormats() {
  // Built on the first call and kept until exit, which keeps the pointers from FormatsOf valid.
  static const std::vector<CaptureFormat> formats = {
      {"vcd", {"vcd"}, "Value change dump (*.vcd)", InWindow | InCli, VcdText, ReadVcdFile},
      {"csv", {"csv"}, "Comma-separated values (*.csv)", InWindow | InCli, CsvText, nullptr},
      {"png", {"png"}, "PNG picture (*.png)", InWindow, nullptr, nullptr},
      {"hex", {"hex"}, "Hexadecimal samples (*.hex)", InCli, HexText, nullptr},
      {"sr", {"sr"}, "sigrok session (*.sr)", InWindow | InCli, SigrokSessionBytes, ReadSession},
  };
  return formats;
}

std::vector<const CaptureFormat*> FormatsOf(FrontEnd end, bool readable) {
  std::vector<const CaptureFormat*> list;
  for (const CaptureFormat& f : CaptureFormats())
    if (f.Offered(end) && (!readable || f.Read)) list.push_back(&f);
  return list;
}

const CaptureFormat* FormatNamed(const std::string& name, FrontEnd end) {
  const std::string word = Lower(name);
  for (const CaptureFormat* f : FormatsOf(end))
    if (word == f->Name) return f;
  return nullptr;
}

const CaptureFormat* FormatOfPath(const std::string& path, FrontEnd end) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: in "/tmp/run.1/out" the dot is at 8 and
  // the slash at 10, so the path has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  const std::string extension = Lower(path.substr(dot + 1));
  for (const CaptureFormat* f : FormatsOf(end))
    for (const std::string& e : f->Extensions)
      if (extension == e) return f;
  return nullptr;
}

}  // namespace analysis
