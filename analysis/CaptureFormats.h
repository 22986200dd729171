#pragma once
// The capture file formats: one table that the window's Save and Open and wavebrook-cli's
// -o and --format read. A new format is one row here, with its writer and, where there is
// one, its reader.
#include <string>
#include <vector>

#include "analysis/CaptureRead.h"
#include "analysis/CaptureRecord.h"

namespace analysis {

// Which front ends offer a format.
enum FrontEnd : unsigned { InWindow = 1, InCli = 2 };

struct CaptureFormat {
  const char* Name;                     // --format's word: "vcd"
  std::vector<std::string> Extensions;  // lower case, without the dot; the first is added to a bare name
  const char* Filter;                   // the file dialogs': "Value change dump (*.vcd)"
  unsigned FrontEnds;                   // FrontEnd bits
  // The file's contents for a capture's channels 1..channels. None for the window's
  // picture, which only the window can draw.
  std::string (*Write)(const CaptureRecord& capture, int channels);
  // None: written only. With a control, a cancelled read ends as an error that says so.
  CaptureReadResult (*Read)(const std::string& path, ReadControl* control, const ReadOptions& options);
  bool Offered(FrontEnd end) const { return (FrontEnds & end) != 0; }
};

// In the order the save dialog lists them.
const std::vector<CaptureFormat>& CaptureFormats();
// Those a front end offers (readable: with a reader), in the table's order.
std::vector<const CaptureFormat*> FormatsOf(FrontEnd end, bool readable = false);
// The format a front end offers under that --format word, or by a path's extension (any
// case); none when it offers no such format.
const CaptureFormat* FormatNamed(const std::string& name, FrontEnd end);
const CaptureFormat* FormatOfPath(const std::string& path, FrontEnd end);

}  // namespace analysis
