#pragma once
// Which kind of capture file a name and a dialog filter ask for, and the dialogs' filters.
#include <QString>
#include <QStringList>

enum class TCaptureFileKind { Vcd, Csv, Png };

struct TSaveTarget {
  TCaptureFileKind Kind = TCaptureFileKind::Vcd;
  QString Path;
};

// The save dialog's filters, in its order: VCD, CSV, PNG.
QStringList CaptureSaveFilters();
// The open dialog's: VCD, then every file.
QStringList CaptureOpenFilters();
// The name's extension decides where it is one of ours (any case); otherwise the chosen
// filter does, and its extension is added to the name. No filter at all means VCD.
TSaveTarget SaveTargetFor(const QString& path, const QString& filter);
