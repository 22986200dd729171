#include "app/CaptureView.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "analysis/CaptureFiles.h"
#include "app/CaptureFiles.h"
#include "app/CaptureGeometry.h"
#include "app/CaptureMarkers.h"
#include "app/CaptureReadout.h"
#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "forms/MessageBox.h"
#include "platform/ReplaceFile.h"
#include "settings/Configunit.h"

namespace {

constexpr int WheelNotch = 120;      // angle delta of one notch
constexpr int SamplesPerNotch = 3;   // scroll-bar small changes per notch

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

TCaptureView::TCaptureView(TMainForm* form) : QObject(form), Form(form), Image(form->ScreenImage) {
  auto markers = std::make_unique<TCaptureMarkers>();
  MarkerOverlay = markers.get();
  Overlays.push_back(std::move(markers));

  QWidget* image = Image;
  // Reached by a click, never by Tab: the window's tab order stays as it is.
  image->setFocusPolicy(Qt::ClickFocus);
  image->setMouseTracking(true);
  image->installEventFilter(this);

  const auto action = [&](const char* text, QKeySequence keys, void (TCaptureView::*handler)()) {
    auto* a = new QAction(text, this);
    a->setShortcut(keys);
    a->setShortcutContext(Qt::WidgetShortcut);  // on the view only; the menu bar stays as it is
    image->addAction(a);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  SaveAction = action("Save capture...", QKeySequence(Qt::CTRL | Qt::Key_S), &TCaptureView::SaveCaptureClick);
  OpenAction = action("Open capture...", QKeySequence(Qt::CTRL | Qt::Key_O), &TCaptureView::OpenCaptureClick);
  CopyAction = action("Copy picture", QKeySequence(), &TCaptureView::CopyPictureClick);
  ClearAction = action("Clear markers", QKeySequence(Qt::Key_Escape), &TCaptureView::ClearMarkersClick);
  ClearAction->setEnabled(false);
}

TCaptureView::~TCaptureView() = default;

// ---- Captures and their time base -------------------------------------------------------

int TCaptureView::StoredSampleTimeCode() const { return Config ? Config->GetTimer() : 0; }

int TCaptureView::ShownChannels() const { return Form->ChannelsUpDown->Position(); }

void TCaptureView::PacketWritten(const std::vector<uint8_t>& packet, int sampleTimeCode) {
  Arming.PacketWritten(packet.data(), packet.size(), sampleTimeCode);
}

void TCaptureView::DeviceCaptureLoaded(const uint8_t* samples, std::size_t count) {
  // The model keeps at most its buffer's worth; the record holds what it shows.
  const std::size_t kept = std::min<std::size_t>(count, MaxCaptureSamples);
  ShowCapture(Arming.CaptureArrived(samples, kept, StoredSampleTimeCode()));
}

void TCaptureView::StartupPatternLoaded() {
  analysis::CaptureRecord record;
  record.Samples.assign(StartupPattern, StartupPattern + sizeof StartupPattern);
  record.Time = Arming.Current(StoredSampleTimeCode());
  ShowCapture(std::move(record));
}

void TCaptureView::ShowCapture(analysis::CaptureRecord record) {
  Record = std::move(record);
  for (const auto& overlay : Overlays) overlay->CaptureChanged(Record);
  ClearAction->setEnabled(MarkerOverlay->Any());
}

// ---- Drawing --------------------------------------------------------------------------

void TCaptureView::AddOverlay(std::unique_ptr<TCaptureOverlay> overlay) {
  overlay->CaptureChanged(Record);
  Overlays.push_back(std::move(overlay));
}

void TCaptureView::PaintOverlays() {
  if (!Analyser) return;
  TCanvas& canvas = Form->ScreenImage->Bitmap();
  for (const auto& overlay : Overlays) overlay->Paint(canvas, *Analyser);
}

void TCaptureView::Redraw() {
  if (Analyser) Analyser->SetNeedsRedraw(true);
  ClearAction->setEnabled(MarkerOverlay->Any());
}

QImage TCaptureView::Picture() {
  if (Analyser && Analyser->GetNeedsRedraw()) Form->RefreschTimerTimer();
  const QImage& bitmap = Form->ScreenImage->Bitmap().GetImage();
  // The bitmap may reach under the scroll bar; the picture is what the view shows.
  return bitmap.copy(QRect(QPoint(0, 0), Form->ScreenImage->size()).intersected(bitmap.rect()));
}

// ---- Readout --------------------------------------------------------------------------

QString TCaptureView::ReadoutAt(QPoint pos) const {
  if (!Analyser) return {};
  TViewPoint at;
  at.Channel = ChannelAtPoint(*Analyser, pos.x(), pos.y());
  at.Sample = SampleAtX(*Analyser, pos.x());
  if (at.Channel == 0 || at.Sample < 0 || at.Sample >= Record.Count() || !InTraceArea(*Analyser, pos.x()))
    return {};
  at.ShownChannels = ShownChannels();
  std::vector<std::string> lines = ChannelReadout(Record, at.Channel, at.Sample);
  for (const auto& overlay : Overlays) overlay->AddReadout(Record, at, lines);
  QStringList text;
  for (const std::string& line : lines) text << QString::fromStdString(line);
  return text.join('\n');
}

void TCaptureView::ShowReadout(QPoint pos, QPoint globalPos) {
  const QString text = ReadoutAt(pos);
  if (text.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(globalPos + QPoint(16, 16), text, Form->ScreenImage);
}

// ---- Mouse, wheel and menu ---------------------------------------------------------------

bool TCaptureView::eventFilter(QObject* watched, QEvent* event) {
  // Compared with the pointer kept: while the window is torn down, the view still has
  // events to tell and the form is no longer a TMainForm.
  if (watched != Image) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      MousePress(static_cast<QMouseEvent*>(event));
      return false;  // the press still gives the view the focus
    case QEvent::MouseMove:
      MouseMove(static_cast<QMouseEvent*>(event));
      return false;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) Dragging = -1;
      return false;
    case QEvent::Wheel:
      Wheel(static_cast<QWheelEvent*>(event));
      return true;
    case QEvent::Leave:
      QToolTip::hideText();
      return false;
    case QEvent::ContextMenu: {
      QMenu menu(Form->ScreenImage);
      FillContextMenu(menu);
      menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    }
    default:
      return false;
  }
}

void TCaptureView::MousePress(QMouseEvent* event) {
  if (!Analyser || event->button() != Qt::LeftButton) return;
  const int x = event->position().toPoint().x();
  Dragging = MarkerOverlay->MarkerAt(*Analyser, x);
  if (Dragging < 0) {
    const int sample = SampleAtX(*Analyser, x);
    if (!InTraceArea(*Analyser, x) || sample < 0 || sample >= Record.Count()) return;
    Dragging = event->modifiers() & Qt::ShiftModifier ? TCaptureMarkers::B : TCaptureMarkers::A;
    MarkerOverlay->Place(TCaptureMarkers::Marker(Dragging), sample);
  }
  Redraw();
  ShowReadout(event->position().toPoint(), event->globalPosition().toPoint());
}

void TCaptureView::MouseMove(QMouseEvent* event) {
  if (!Analyser) return;
  const QPoint pos = event->position().toPoint();
  if (Dragging >= 0 && (event->buttons() & Qt::LeftButton) && Record.Count() > 0) {
    const int sample = std::clamp(SampleAtX(*Analyser, pos.x()), 0, Record.Count() - 1);
    if (sample != MarkerOverlay->Index(TCaptureMarkers::Marker(Dragging))) {
      MarkerOverlay->Place(TCaptureMarkers::Marker(Dragging), sample);
      Redraw();
    }
  }
  // A marker's line can be taken: say so with the pointer's shape.
  const bool onMarker = Dragging >= 0 || MarkerOverlay->MarkerAt(*Analyser, pos.x()) >= 0;
  if (onMarker != Image->testAttribute(Qt::WA_SetCursor)) {
    if (onMarker)
      Image->setCursor(Qt::SplitHCursor);
    else
      Image->unsetCursor();
  }
  ShowReadout(pos, event->globalPosition().toPoint());
}

void TCaptureView::Wheel(QWheelEvent* event) {
  const bool zooming = event->modifiers() & Qt::ControlModifier;
  if (zooming != WheelZooming) WheelRest = 0;
  WheelZooming = zooming;
  const QPoint delta = event->angleDelta();
  WheelRest += delta.y() != 0 ? delta.y() : delta.x();
  const int notches = WheelRest / WheelNotch;  // toward the user: positive
  WheelRest -= notches * WheelNotch;
  if (notches == 0) return;
  if (zooming) {
    // Exactly the zoom buttons, one click a notch: their rules and TIME/DIV follow.
    for (int i = 0; i < std::abs(notches); ++i) notches > 0 ? Form->ZoomInSBClick() : Form->ZoomOutSBClick();
    return;
  }
  // The scroll bar keeps its range; its change handler moves the view.
  QScrollBar* bar = Form->AnalyzeScrollBar;
  bar->setValue(bar->value() - notches * SamplesPerNotch * bar->singleStep());
  // Another sample is under the pointer now.
  ShowReadout(event->position().toPoint(), event->globalPosition().toPoint());
}

void TCaptureView::FillContextMenu(QMenu& menu) {
  ClearAction->setEnabled(MarkerOverlay->Any());
  menu.addAction(SaveAction);
  menu.addAction(OpenAction);
  menu.addAction(CopyAction);
  menu.addAction(ClearAction);
  for (const auto& overlay : Overlays) overlay->AddMenuEntries(menu);
}

void TCaptureView::ClearMarkersClick() {
  if (!MarkerOverlay->Any()) return;
  MarkerOverlay->Clear();
  Dragging = -1;
  Redraw();
}

void TCaptureView::CopyPictureClick() { QApplication::clipboard()->setImage(Picture()); }

// ---- Files -----------------------------------------------------------------------------

void TCaptureView::ErrorBox(const QString& caption, const QString& text) {
  ShowMessageBox(Form, caption.toStdString(), text.toStdString(), TMessageIcon::Error);
}

void TCaptureView::SaveCaptureClick() {
  QString filter = CaptureSaveFilters().first();
  const QString path = QFileDialog::getSaveFileName(Form, "Save capture", LastFolder,
                                                    CaptureSaveFilters().join(";;"), &filter);
  if (path.isEmpty()) return;
  LastFolder = QFileInfo(path).absolutePath();
  SaveCapture(path, filter);
}

void TCaptureView::OpenCaptureClick() {
  const QString path = QFileDialog::getOpenFileName(Form, "Open capture", LastFolder,
                                                    CaptureOpenFilters().join(";;"));
  if (path.isEmpty()) return;
  LastFolder = QFileInfo(path).absolutePath();
  OpenCapture(path);
}

bool TCaptureView::SaveCapture(const QString& path, const QString& filter) {
  const TSaveTarget target = SaveTargetFor(path, filter);
  std::string contents;
  switch (target.Kind) {
    case TCaptureFileKind::Vcd:
      contents = analysis::VcdText(Record, ShownChannels());
      break;
    case TCaptureFileKind::Csv:
      contents = analysis::CsvText(Record, ShownChannels());
      break;
    case TCaptureFileKind::Png: {
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      Picture().save(&buffer, "PNG");
      contents.assign(bytes.constData(), std::size_t(bytes.size()));
      break;
    }
  }
  const FileWriteResult result = ReplaceFile(LocalPath(target.Path), contents);
  if (!result.Ok)
    ErrorBox("Save capture", QString("The capture was not saved to %1.\n%2")
                                 .arg(QDir::toNativeSeparators(target.Path), QString::fromStdString(result.Error)));
  return result.Ok;
}

bool TCaptureView::OpenCapture(const QString& path) {
  analysis::VcdReadResult read = analysis::ReadVcdFile(LocalPath(path));
  if (read.Ok && read.Capture.Count() == 0) {
    read.Ok = false;
    read.Error = "it holds no samples";
  }
  if (!read.Ok) {
    ErrorBox("Open capture", QString("%1 cannot be opened as a capture.\n%2")
                                 .arg(QDir::toNativeSeparators(path), QString::fromStdString(read.Error)));
    return false;
  }
  if (!Analyser) return false;
  // The device's capture state is the device's: a file does not arm or trigger it.
  const uint8_t state = Analyser->GetCaptureState();
  Analyser->LoadSamples(read.Capture.Samples.data(), uint16_t(read.Capture.Count()));
  Analyser->SetCaptureState(state);
  Form->SetHoldsRealCapture(true);  // the settings dialog's activation keeps it, as a device's
  const int count = read.Capture.Count();
  ShowCapture(std::move(read.Capture));
  // As if typed: the scroll range and the zoom limit follow at the next layout pass.
  Form->SampleBufferEdit->setText(QString::number(count));
  Form->ChannelsEdit->setText(QString::number(read.Channels));
  const QString name = QFileInfo(path).fileName();
  if (read.WiresLeftOut > 0)
    Form->AppendStatusLine(QString("Capture file %1: %2 more one-bit wires left out").arg(name).arg(read.WiresLeftOut));
  if (read.Cut)
    Form->AppendStatusLine(QString("Capture file %1: cut at %2 samples").arg(name).arg(count));
  return true;
}
