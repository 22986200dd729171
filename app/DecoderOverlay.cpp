/*
 * Keeps the list of decoders for the capture view and turns their results into annotation rows,
 * hover text, menu entries and CSV. CaptureChanged stores the capture, and results are then
 * fetched through the cache when something needs them. Reserving the bands and painting both build
 * their rows with Rows(), so the space kept and the rows drawn follow the same order and the same
 * filter. The hover readout counts rows in that order too, and must be changed along with it.
 * Edits to the list end in Store(), which writes the INI file and asks for a redraw.
 */
#include "app/DecoderOverlay.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>

#include "platform/ReplaceFile.h"
#include "app/DecoderDialog.h"
#include "capture/Analyserunit.h"
#include "decoders/DecodersSection.h"
#include "forms/MessageBox.h"

using decoders::DecoderConfig;

namespace {

// A decoder reading a channel the view does not show draws nothing (and is kept).
bool AllShown(const DecoderConfig& config, int shown) {
  // Channels count from 0 here: with four shown, channel 3 passes and channel 4 does not. A
  // decoder that uses no channel passes.
  for (int channel : decoders::UsedChannels(config))
    if (channel >= shown) return false;
  return true;
}

}  // namespace

TDecoderOverlay::TDecoderOverlay(Host host) : Owner(std::move(host)) {
  if (!Owner.IniPath.empty()) List = ReadDecoders(Owner.IniPath);
  RunDialog = [](TDecoderDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
}

const decoders::DecodeResult& TDecoderOverlay::Result(const DecoderConfig& config) {
  return Cache.Get(decoders::SpanOf(Capture), config);
}

// Decoders hidden from the view are included, so copied and saved text does not depend on the
// channel count. Numbers start at 1, as in the menu and the readout.
std::vector<decoders::DecoderOutput> TDecoderOverlay::Outputs() {
  std::vector<decoders::DecoderOutput> out;
  for (size_t k = 0; k < List.size(); ++k)
    out.push_back({static_cast<int>(k) + 1, List[k], Result(List[k])});
  return out;
}

std::vector<TAnnotationRow> TDecoderOverlay::Rows(int channels) {
  std::vector<TAnnotationRow> rows;
  for (const DecoderConfig& config : List) {
    if (!AllShown(config, channels)) continue;
    const decoders::DecodeResult& result = Result(config);
    const std::vector<decoders::LaneLine> lines = decoders::AnnotationLines(config);
    for (size_t k = 0; k < lines.size(); ++k) {
      // The row points at the cached result's Items instead of copying them, so rows are for
      // immediate use: the cache must keep that result in place until the painter is done.
      TAnnotationRow row{lines[k].Channel, lines[k].Line, &result.Items, {}};
      // A refusal says why in its first row, where the boxes would be.
      if (!result.Refused.empty() && k == 0) row.Note = std::string(decoders::DecoderName(config)) + ": " + result.Refused;
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// The rule captures this, so the overlay must outlive the renderer's use of it. With no decoders
// it returns without touching heights.
TAnalyser::TBandRule TDecoderOverlay::BandRule() {
  return [this](TCanvas& canvas, int laneHeight, int channels, int heights[]) {
    if (List.empty()) return;
    Painter.BandHeights(canvas, Rows(channels), laneHeight, channels, heights);
  };
}

void TDecoderOverlay::Paint(TCanvas& canvas, const TAnalyser& view) {
  if (List.empty()) return;
  Painter.Paint(canvas, view, Rows(view.GetChannelCount()));
}

// Walks decoders and their lines in the order Rows() uses, so that counting finds the row under
// the pointer. Channels in the view point count from 1, those of the lines from 0.
void TDecoderOverlay::AddReadout(const analysis::CaptureRecord&, const TViewPoint& at,
                                 std::vector<std::string>& lines) const {
  auto* self = const_cast<TDecoderOverlay*>(this);  // the cache fills on demand
  // On the trace every row of the lane speaks; in the band under it only the row under the
  // pointer, as the picture on screen has it.
  const int slot = at.Y >= 0 ? Painter.RowAt(at.Channel - 1, at.Y) : TAnnotationPainter::OnTrace;
  if (slot == TAnnotationPainter::NoRow) return;
  int row = 0;
  for (size_t k = 0; k < List.size(); ++k) {
    const DecoderConfig& config = List[k];
    // A decoder that is not drawn has no row in the band, so it must be skipped before the
    // counting below.
    if (Owner.ShownChannels && !AllShown(config, Owner.ShownChannels())) continue;
    const decoders::DecodeResult& result = self->Result(config);
    for (const decoders::LaneLine& line : decoders::AnnotationLines(config)) {
      if (line.Channel != at.Channel - 1) continue;
      // row advances only in the band, once for each line on this lane. With slot 1 the first line
      // compares 0 and is skipped, the second compares 1 and speaks, the third compares 2 and is
      // skipped.
      if (slot != TAnnotationPainter::OnTrace && row++ != slot) continue;
      const std::string name = decoders::RowName(static_cast<int>(k) + 1, config, line.Line);
      if (!result.Refused.empty()) lines.push_back(name + ": " + result.Refused);
      if (!result.Note.empty()) lines.push_back(name + ": " + result.Note);
      for (const decoders::DecodedItem& item : result.Items) {
        // The break relies on Items being sorted by Start across all lines of the decoder. End is
        // inclusive: an item from 100 to 180 is named at sample 180 but not at 181.
        if (item.Start > at.Sample) break;
        if (item.Line != line.Line || item.End < at.Sample) continue;
        lines.push_back(name + ": " + item.Text + " (" + decoders::KindName(item.Kind) + ", samples " +
                        std::to_string(item.Start) + " to " + std::to_string(item.End) + ")");
      }
    }
  }
}

void TDecoderOverlay::AddMenuEntries(QMenu& menu) {
  menu.addSeparator();
  QMenu* add = menu.addMenu("Add decoder");
  const bool room = List.size() < MaxDecoders;
  add->setEnabled(room);
  for (const decoders::Descriptor* protocol : decoders::Protocols()) {
    QAction* entry =
        add->addAction(QString::fromUtf8(protocol->Name) + "...", this, [this, protocol] { AddClick(*protocol); });
    // A stacked decoder reads the last decoder of its kind: none, nothing to read.
    if (protocol->Stacks) entry->setEnabled(StackBase(*protocol) >= 0);
  }
  if (!List.empty()) {
    QMenu* change = menu.addMenu("Change decoder");
    for (size_t k = 0; k < List.size(); ++k) {
      const QString name = QString("%1: %2...").arg(k + 1).arg(decoders::DecoderName(List[k]));
      // The entry captures the index as it was when the menu was built; ChangeClick checks it
      // against the list again.
      change->addAction(name, this, [this, k] { ChangeClick(static_cast<int>(k)); });
    }
  }
  menu.addAction("Remove decoders", this, [this] { RemoveClick(); })->setEnabled(!List.empty());
  menu.addAction("Copy decoded", this, [this] { CopyClick(); })->setEnabled(!List.empty());
  menu.addAction("Save decoded...", this, [this] { SaveClick(); })->setEnabled(!List.empty());
}

void TDecoderOverlay::CaptureChanged(const analysis::CaptureRecord& capture) { Capture = capture; }

// With an empty IniPath nothing is written, but the redraw is still requested.
void TDecoderOverlay::Store() {
  if (!Owner.IniPath.empty()) WriteDecoders(Owner.IniPath, List);
  if (Owner.Redraw) Owner.Redraw();
}

bool TDecoderOverlay::Add(const DecoderConfig& config) {
  if (List.size() >= MaxDecoders) return false;
  List.push_back(config);
  Store();
  return true;
}

void TDecoderOverlay::Change(int index, const DecoderConfig& config) {
  if (index < 0 || index >= static_cast<int>(List.size())) return;
  // Below holds a separate copy of the base's settings, not a link to its list entry, so stacked
  // decoders are found by comparing with the old value. It has to be saved before the entry is
  // overwritten. The search starts after index because a stacked decoder is added behind its base.
  const DecoderConfig before = List[static_cast<size_t>(index)];
  List[static_cast<size_t>(index)] = config;
  // The decoders stacked on it read it as it is now.
  for (size_t k = static_cast<size_t>(index) + 1; k < List.size(); ++k)
    if (List[k].Below && *List[k].Below == before) List[k].Below = std::make_shared<const DecoderConfig>(config);
  Store();
}

void TDecoderOverlay::RemoveAll() {
  List.clear();
  Store();
}

// Searches from the end, so the newest match wins: in a list of kinds A, B, A, a protocol that
// stacks on A gets index 2. Counting k down to 1 and reading k - 1 keeps the unsigned index from
// wrapping. A protocol that does not stack gets -1.
int TDecoderOverlay::StackBase(const decoders::Descriptor& protocol) const {
  for (size_t k = List.size(); k > 0; --k)
    if (protocol.Stacks && std::string(List[k - 1].Protocol->Id) == protocol.Stacks) return static_cast<int>(k - 1);
  return -1;
}

std::vector<std::string> TDecoderOverlay::ChannelNames() const {
  return Owner.ChannelNames ? Owner.ChannelNames() : Capture.Names;
}

void TDecoderOverlay::AddClick(const decoders::Descriptor& protocol) {
  if (List.size() >= MaxDecoders) return;
  // Without a host callback, eight channels and item index 0 for both SPI settings are assumed.
  const int shown = Owner.ShownChannels ? Owner.ShownChannels() : 8;
  DecoderConfig start = TDecoderDialog::Defaults(protocol, shown, Owner.SpiPolarityIndex ? Owner.SpiPolarityIndex() : 0,
                                                 Owner.SpiPhaseIndex ? Owner.SpiPhaseIndex() : 0);
  if (protocol.Stacks) {
    const int base = StackBase(protocol);
    if (base < 0) return;
    // Set before the dialog opens, because the dialog's Config() starts from this configuration
    // and so carries Below through to Add.
    start.Below = std::make_shared<const DecoderConfig>(List[static_cast<size_t>(base)]);
    // Nothing to ask: it is added as it is.
    if (protocol.Settings.empty()) {
      Add(start);
      return;
    }
  }
  // A period of 0 tells the dialog that the sample time is unknown.
  TDecoderDialog dialog(start, shown, Owner.Window, Capture.Time.Known() ? Capture.Time.PeriodSeconds() : 0.0,
                        ChannelNames());
  if (RunDialog(dialog)) Add(dialog.Config());
}

void TDecoderOverlay::ChangeClick(int index) {
  if (index < 0 || index >= static_cast<int>(List.size())) return;
  TDecoderDialog dialog(List[static_cast<size_t>(index)], Owner.ShownChannels ? Owner.ShownChannels() : 8,
                        Owner.Window, Capture.Time.Known() ? Capture.Time.PeriodSeconds() : 0.0, ChannelNames());
  // The dialog runs an event loop in between, and Change checks the index again before it replaces
  // the entry.
  if (RunDialog(dialog)) Change(index, dialog.Config());
}

void TDecoderOverlay::RemoveClick() { RemoveAll(); }

std::string TDecoderOverlay::DecodedText() {
  return decoders::DecodedCsv(Outputs(), Capture.Time.Known() ? Capture.Time.PeriodSeconds() : 0.0);
}

void TDecoderOverlay::CopyClick() {
  if (List.empty()) return;
  QApplication::clipboard()->setText(QString::fromStdString(DecodedText()));
}

// A failed write shows the error in a message box owned by the host window and returns false.
bool TDecoderOverlay::SaveDecoded(const std::string& path) {
  const FileWriteResult result = ReplaceFile(path, DecodedText());
  if (!result.Ok)
    ShowMessageBox(Owner.Window, "Save decoded", "The decoded items were not saved to " + path + ".",
                   TMessageIcon::Error, result.Error);
  return result.Ok;
}

void TDecoderOverlay::SaveClick() {
  if (List.empty()) return;
  const QString path = QFileDialog::getSaveFileName(Owner.Window, "Save decoded", QString(),
                                                    "CSV files (*.csv);;All files (*)");
  // An empty path means that the file dialog was cancelled.
  if (path.isEmpty()) return;
  SaveDecoded(path.toLocal8Bit().toStdString());
}
