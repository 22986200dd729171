#include "app/CaptureFiles.h"

#include <QFileInfo>

namespace {

struct KindEntry {
  TCaptureFileKind Kind;
  const char* Extension;
  const char* Filter;
};

constexpr KindEntry Kinds[] = {
    {TCaptureFileKind::Vcd, "vcd", "Value change dump (*.vcd)"},
    {TCaptureFileKind::Csv, "csv", "Comma-separated values (*.csv)"},
    {TCaptureFileKind::Png, "png", "PNG picture (*.png)"},
};

}  // namespace

QStringList CaptureSaveFilters() {
  QStringList filters;
  for (const KindEntry& k : Kinds) filters << k.Filter;
  return filters;
}

QStringList CaptureOpenFilters() { return {Kinds[0].Filter, "All files (*)"}; }

TSaveTarget SaveTargetFor(const QString& path, const QString& filter) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  for (const KindEntry& k : Kinds)
    if (suffix == k.Extension) return {k.Kind, path};
  for (const KindEntry& k : Kinds)
    if (filter == k.Filter) return {k.Kind, path + "." + k.Extension};
  return {Kinds[0].Kind, path + "." + Kinds[0].Extension};
}
