/*
 * Maps the table of capture formats to dialog filter strings, and a picked filter or path back to
 * a table row.
 */
#include "app/CaptureFiles.h"

using analysis::CaptureFormat;
using analysis::FormatsOf;
using analysis::InWindow;

QStringList CaptureSaveFilters() {
  QStringList filters;
  for (const CaptureFormat* f : FormatsOf(InWindow)) filters << f->Filter;
  return filters;
}

QStringList CaptureOpenFilters() {
  QStringList filters;
  for (const CaptureFormat* f : FormatsOf(InWindow, true)) filters << f->Filter;
  return filters << "All files (*)";
}

TSaveTarget SaveTargetFor(const QString& path, const QString& filter) {
  // A recognised extension wins over the chosen filter, and the path is then kept as typed.
  if (const CaptureFormat* f = analysis::FormatOfPath(path.toStdString(), InWindow)) return {f, path};
  const std::vector<const CaptureFormat*> offered = FormatsOf(InWindow);
  for (const CaptureFormat* f : offered)
    if (filter == f->Filter) return {f, path + "." + QString::fromStdString(f->Extensions.front())};
  // The extension is appended, not substituted, and front() needs at least one offered format.
  return {offered.front(), path + "." + QString::fromStdString(offered.front()->Extensions.front())};
}

const CaptureFormat* OpenFormatFor(const QString& path) {
  const CaptureFormat* f = analysis::FormatOfPath(path.toStdString(), InWindow);
  // A recognised format without a reader falls back too.
  return f && f->Read ? f : FormatsOf(InWindow, true).front();
}
