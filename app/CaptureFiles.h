#pragma once
// The window's file dialogs over the table of capture formats (analysis/CaptureFormats.h):
// their filters, and which format a chosen name and filter ask for.
#include <QString>
#include <QStringList>

#include "analysis/CaptureFormats.h"

struct TSaveTarget {
  const analysis::CaptureFormat* Format = nullptr;
  QString Path;
};

// The save dialog's filters: the formats the window offers, in the table's order.
QStringList CaptureSaveFilters();
// The open dialog's: those it can read, then every file.
QStringList CaptureOpenFilters();
// The name's extension decides where it is one of ours (any case); otherwise the chosen
// filter does, and its extension is added to the name. No filter at all means the first.
TSaveTarget SaveTargetFor(const QString& path, const QString& filter);
// The format a file is opened as: its extension's where that can be read, else the first
// readable one.
const analysis::CaptureFormat* OpenFormatFor(const QString& path);
