#include "app/CaptureView.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QGridLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QTimer>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>

#include "analysis/CaptureRead.h"
#include "app/CaptureFiles.h"
#include "app/CaptureGeometry.h"
#include "app/CaptureMarkers.h"
#include "app/ChannelLabels.h"
#include "app/CaptureRuler.h"
#include "analysis/TimeFormat.h"
#include "app/ReadoutPlace.h"
#include "app/CaptureReadout.h"
#include "app/Controls.h"
#include "capture/Analyserunit.h"
#include "forms/MessageBox.h"
#include "platform/ReplaceFile.h"
#include "protocol/SampleTime.h"

namespace {

constexpr int WheelNotch = 120;      // angle delta of one notch
constexpr int SamplesPerNotch = 3;   // scroll-bar small changes per notch
constexpr int ProgressSteps = 1000;  // of a file read
constexpr int ProgressAfterMs = 300;
constexpr int ProgressTickMs = 50;
constexpr int TipMargin = 4;         // a tool tip's frame and padding, each side, about
const QString ReadoutSeparator = "   ";  // between the readout's lines on its bar

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

TCaptureView::TCaptureView(TCaptureHost host, QObject* parent)
    : QObject(parent), Host(std::move(host)), Image(Host.Image) {
  auto markers = std::make_unique<TCaptureMarkers>();
  MarkerOverlay = markers.get();
  Overlays.push_back(std::move(markers));

  QWidget* image = Image;
  // Reached by a click, never by Tab: the window's tab order stays as it is.
  image->setFocusPolicy(Qt::ClickFocus);
  image->setMouseTracking(true);
  image->installEventFilter(this);

  // The menu bar stays as it is: the keys belong to the view. Saving and opening answer
  // wherever the focus is while the view is on screen (Qt takes a shortcut only from a
  // visible widget, so the other tab has them not); Esc only on the view, where the
  // other controls keep it.
  const auto action = [&](const char* text, QKeySequence keys, Qt::ShortcutContext context,
                          void (TCaptureView::*handler)()) {
    auto* a = new QAction(text, this);
    a->setShortcut(keys);
    a->setShortcutContext(context);
    image->addAction(a);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  SaveAction = action("Save capture...", QKeySequence(Qt::CTRL | Qt::Key_S), Qt::WindowShortcut,
                      &TCaptureView::SaveCaptureClick);
  OpenAction = action("Open capture...", QKeySequence(Qt::CTRL | Qt::Key_O), Qt::WindowShortcut,
                      &TCaptureView::OpenCaptureClick);
  CopyAction = action("Copy picture", QKeySequence(), Qt::WidgetShortcut, &TCaptureView::CopyPictureClick);
  ClearAction = action("Clear markers", QKeySequence(Qt::Key_Escape), Qt::WidgetShortcut,
                       &TCaptureView::ClearMarkersClick);
  ClearAction->setEnabled(false);
  const auto step = [&](const char* text, Qt::Key key, std::function<void()> go) {
    auto* a = new QAction(text, this);
    a->setShortcut(QKeySequence(key));
    a->setShortcutContext(Qt::WidgetShortcut);
    image->addAction(a);
    connect(a, &QAction::triggered, this, std::move(go));
    return a;
  };
  OlderAction = step("Older capture", Qt::Key_PageUp, [this] { StepHistory(-1); });
  NewerAction = step("Newer capture", Qt::Key_PageDown, [this] { StepHistory(1); });
  OldestAction = step("Oldest capture", Qt::Key_Home, [this] { ShowHistory(0); });
  LiveAction = step("Newest capture, live", Qt::Key_End, [this] { ShowLive(); });
  StopRepeatAction = action("Stop repeat", QKeySequence(), Qt::WidgetShortcut, &TCaptureView::StopRepeatClick);
  SaveHistoryAction = action("Save history...", QKeySequence(), Qt::WidgetShortcut, &TCaptureView::SaveHistoryClick);
  EnableHistoryActions();
  connect(this, &TCaptureView::HistoryChanged, this, &TCaptureView::EnableHistoryActions);
}

TCaptureView::~TCaptureView() = default;

// ---- Captures and their time base -------------------------------------------------------

void TCaptureView::PacketWritten(const std::vector<uint8_t>& packet, int sampleTimeCode) {
  Arming.PacketWritten(packet.data(), packet.size(), sampleTimeCode);
}

void TCaptureView::DeviceCapture(const uint8_t* samples, std::size_t count) {
  // The model keeps at most its buffer's worth; the record holds what it shows.
  const std::size_t kept = std::min<std::size_t>(count, MaxCaptureSamples);
  analysis::CaptureRecord record = Arming.CaptureArrived(samples, kept, Host.StoredSampleTimeCode());
  if (Labels) record.Names = Labels->Names();
  // An empty frame is shown as the device sent it, but holds nothing to step back to.
  uint64_t number = 0;
  if (!record.Samples.empty()) {
    Kept.Add(record, std::chrono::system_clock::now());
    number = Kept.Added();
  }
  if ((Shown == TSource::File && HoldFile) || HoldHistory) {
    // A departure from the frame dispatch, only while the user holds a file or an older
    // capture: with repeat on, the device's next capture would replace it within a
    // fraction of a second. The capture state is still the device's.
    if (HoldFile) ++HeldBack;
    if (TAnalyser* model = Model()) model->SetCaptureState(CaptureTriggered);
    ShowSourcePanel();
    if (number != 0) emit HistoryChanged();
    return;
  }
  Present(std::move(record), TSource::Device, number, false);
}

void TCaptureView::DeviceAsked() {
  if (HoldHistory) {
    // As for a file: the capture shown gives way to the device's next one.
    HoldHistory = false;
    ShowSourcePanel();
    emit HistoryChanged();
  }
  if (!HoldFile) return;
  HoldFile = false;
  HeldBack = 0;
  ShowSourcePanel();
}

// ---- The history -----------------------------------------------------------------------

TCaptureView::TShownState TCaptureView::ShownState() const {
  if (Shown == TSource::File) return TShownState::File;
  return HoldHistory ? TShownState::History : TShownState::Live;
}

std::optional<int> TCaptureView::ShownHistoryIndex() const {
  if (ShownNumber == 0 || Kept.Size() == 0) return std::nullopt;
  const uint64_t oldest = Kept.At(0).Number;
  if (ShownNumber < oldest) return std::nullopt;
  return int(ShownNumber - oldest);
}

int TCaptureView::UnseenCaptures() const {
  if (!HoldHistory && !HoldFile) return 0;
  return int(Kept.Added() - SeenUpTo);
}

void TCaptureView::SetHistoryDepth(int depth) {
  Kept = analysis::CaptureHistory(depth);
  ShownNumber = 0;
  SeenUpTo = 0;
  HoldHistory = false;
  ShowSourcePanel();
  emit HistoryChanged();
}

void TCaptureView::ShowHistory(int k) {
  TAnalyser* model = Model();
  if (!model || Kept.Size() == 0) return;
  const analysis::HistoryEntry& entry = Kept.At(std::clamp(k, 0, Kept.Size() - 1));
  // Looking back does not arm or trigger the device.
  const uint8_t state = model->GetCaptureState();
  Present(entry.Capture, TSource::Device, entry.Number, true);
  model->SetCaptureState(state);
}

void TCaptureView::StepHistory(int steps) {
  if (Kept.Size() == 0 || steps == 0) return;
  int from = Kept.Size();  // a capture not kept stands past the newest
  if (const std::optional<int> at = ShownHistoryIndex())
    from = *at;
  else if (ShownNumber != 0)
    from = -1;  // dropped out: older than the oldest kept
  const int to = std::clamp(from + steps, 0, Kept.Size() - 1);
  if (to != from) ShowHistory(to);
}

std::optional<std::chrono::system_clock::time_point> TCaptureView::ShownArrival() const {
  if (ShownNumber == 0) return std::nullopt;
  return ShownArrived;
}

void TCaptureView::EnableHistoryActions() {
  const bool any = Kept.Size() > 0;
  const std::optional<int> at = ShownHistoryIndex();
  const bool live = ShownState() == TShownState::Live;
  OlderAction->setEnabled(any && (!at || *at > 0));
  NewerAction->setEnabled(any && !live && (!at || *at < Kept.Size() - 1));
  OldestAction->setEnabled(any && at != std::optional<int>(0));
  LiveAction->setEnabled(!live || (any && at != std::optional<int>(Kept.Size() - 1)));
  StopRepeatAction->setEnabled(Host.Repeating && Host.Repeating());
  SaveHistoryAction->setEnabled(any);
}

void TCaptureView::StopRepeatClick() {
  if (Host.StopRepeat) Host.StopRepeat();
  EnableHistoryActions();
}

void TCaptureView::ShowLive() {
  TAnalyser* model = Model();
  if (!model) return;
  if (Kept.Size() == 0) {
    DeviceAsked();  // nothing kept: a file shown gives way to the next capture
    return;
  }
  if (ShownState() == TShownState::Live && ShownNumber == Kept.Added()) return;
  const analysis::HistoryEntry& newest = Kept.At(Kept.Size() - 1);
  const uint8_t state = model->GetCaptureState();
  Present(newest.Capture, TSource::Device, newest.Number, false);
  model->SetCaptureState(state);
}

double TCaptureView::ShownSampleSeconds(float storedSeconds) const {
  if (Shown == TSource::File) return Record.Time.PeriodSeconds();
  // An older capture may be of another sample time: its own, as the store would hold it.
  if (HoldHistory && Record.Time.SampleTimeCode != 0) return double(float(SampleTimeSeconds(Record.Time.SampleTimeCode)));
  return double(storedSeconds);
}

void TCaptureView::ShowSourcePanel() {
  if (!Host.SourcePanel) return;
  QString text;
  int unseen = HeldBack;
  if (Shown == TSource::File) {
    text = "File: " + FileName;
  } else if (HoldHistory) {
    const std::optional<int> at = ShownHistoryIndex();
    text = at ? QString("History: %1 / %2").arg(*at + 1).arg(Kept.Size()) : QString("History: no longer kept");
    unseen = UnseenCaptures();
  } else {
    Host.SourcePanel({});
    return;
  }
  if (unseen == 1) text += ", 1 device capture not shown";
  if (unseen > 1) text += QString(", %1 device captures not shown").arg(unseen);
  Host.SourcePanel(text);
}

void TCaptureView::StartupPattern(const uint8_t* samples, std::size_t count) {
  analysis::CaptureRecord record;
  record.Samples.assign(samples, samples + count);
  record.Time = Arming.Current(Host.StoredSampleTimeCode());
  if (Labels) record.Names = Labels->Names();
  LoadCapture(std::move(record), TSource::Pattern);
}

void TCaptureView::LoadCapture(analysis::CaptureRecord record, TSource source) {
  Present(std::move(record), source, 0, false);
}

void TCaptureView::Present(analysis::CaptureRecord record, TSource source, uint64_t number, bool hold) {
  TAnalyser* model = Model();
  if (!model) return;
  if (record.Samples.size() > std::size_t(MaxCaptureSamples)) record.Samples.resize(MaxCaptureSamples);
  model->LoadSamples(record.Samples.data(), uint16_t(record.Samples.size()));
  Record = std::move(record);
  Shown = source;
  if (source != TSource::File) {
    FileName.clear();
    HoldFile = false;
    HeldBack = 0;
  }
  // An empty frame is shown as the device sent it, but is nothing to keep at activation.
  if (source != TSource::Pattern) RealCapture = !Record.Samples.empty();
  ShownNumber = number;
  if (number != 0)
    if (const std::optional<int> at = ShownHistoryIndex()) ShownArrived = Kept.At(*at).Arrived;
  HoldHistory = hold;
  if (hold)
    SeenUpTo = std::max(SeenUpTo, number);
  else if (source != TSource::File)
    SeenUpTo = Kept.Added();  // following the device again
  for (const auto& overlay : Overlays) overlay->CaptureChanged(Record);
  ClearAction->setEnabled(MarkerOverlay->Any());
  ShowSourcePanel();
  emit HistoryChanged();
}

// ---- Drawing --------------------------------------------------------------------------

void TCaptureView::AddOverlay(std::unique_ptr<TCaptureOverlay> overlay, bool underMarkers) {
  overlay->CaptureChanged(Record);
  Overlays.insert(underMarkers ? Overlays.begin() : Overlays.end(), std::move(overlay));
}

void TCaptureView::SetChannelLabels(std::unique_ptr<TChannelLabels> labels) {
  Labels = labels.get();
  AddOverlay(std::move(labels));
}

void TCaptureView::RenameShown(int channel, const std::string& name) {
  if (channel < 1 || channel > analysis::MaxChannels) return;
  if (Record.Names.size() < std::size_t(channel)) Record.Names.resize(std::size_t(channel));
  Record.Names[std::size_t(channel - 1)] = name;
  Redraw();
}

void TCaptureView::PaintOverlays() {
  TAnalyser* model = Model();
  if (!model) return;
  TCanvas& canvas = Host.Image->Bitmap();
  for (const auto& overlay : Overlays) overlay->Paint(canvas, *model);
  if (Host.Ruler) {
    const int markers[2] = {MarkerOverlay->Index(TCaptureMarkers::A), MarkerOverlay->Index(TCaptureMarkers::B)};
    Host.Ruler->Show(RulerMarksFor(*model, Record, markers));
  }
}

void TCaptureView::Redraw() {
  Host.Redraw();
  ClearAction->setEnabled(MarkerOverlay->Any());
}

QImage TCaptureView::Picture() {
  TAnalyser* model = Model();
  if (model && model->GetNeedsRedraw()) Host.Refresh();
  const QImage& bitmap = Host.Image->Bitmap().GetImage();
  // The bitmap may reach under the scroll bar; the picture is what the view shows.
  const QImage traces = bitmap.copy(QRect(QPoint(0, 0), Host.Image->size()).intersected(bitmap.rect()));
  if (!Host.Ruler) return traces;
  // The ruler above the traces, so that a picture pasted elsewhere still reads alone.
  const QImage ruler = Host.Ruler->Picture();
  QImage picture(std::max(traces.width(), ruler.width()), ruler.height() + traces.height(), traces.format());
  picture.fill(Qt::black);
  QPainter painter(&picture);
  painter.drawImage(0, 0, ruler);
  painter.drawImage(0, ruler.height(), traces);
  return picture;
}

// ---- Readout --------------------------------------------------------------------------

QString TCaptureView::ReadoutAt(QPoint pos) const {
  const TAnalyser* model = Model();
  if (!model) return {};
  TViewPoint at;
  at.Channel = ChannelAtPoint(*model, pos.x(), pos.y());
  at.Sample = SampleAtX(*model, pos.x());
  if (at.Channel == 0 || at.Sample < 0 || at.Sample >= Record.Count() || !InTraceArea(*model, pos.x()))
    return {};
  at.ShownChannels = Host.ShownChannels();
  at.Y = pos.y();
  std::vector<std::string> lines = ChannelReadout(Record, at.Channel, at.Sample);
  for (const auto& overlay : Overlays) overlay->AddReadout(Record, at, lines);
  QStringList text;
  for (const std::string& line : lines) text << QString::fromStdString(line);
  return text.join('\n');
}

void TCaptureView::ShowReadout(QPoint pos, QPoint globalPos) {
  const QString text = ReadoutAt(pos);
  if (Host.ReadoutBar) {
    // One line, always in the same place; what does not fit is cut with an ellipsis.
    QLabel* bar = Host.ReadoutBar;
    const QString line = text.split('\n').join(ReadoutSeparator);
    bar->setText(bar->fontMetrics().elidedText(line, Qt::ElideRight, bar->contentsRect().width()));
  }
  if (text.isEmpty()) {
    QToolTip::hideText();
    return;
  }
  // Off the lane it reads and over as few others as it can; beside the pointer.
  const TAnalyser* model = Model();
  const int channel = model ? ChannelAtPoint(*model, pos.x(), pos.y()) : 0;
  if (!model || channel == 0) {
    QToolTip::showText(globalPos + QPoint(16, 16), text, Image);
    return;
  }
  std::vector<TLaneSpan> lanes;
  for (int i = 0; i < model->GetChannelCount(); ++i) {
    const TRect band = model->GetBand(i);  // a lane's band under its trace is the lane's
    const int bottom = band.Bottom >= band.Top ? band.Bottom : model->GetChannelLayouts()[i].Lane.Bottom;
    lanes.push_back({model->GetChannelLayouts()[i].Lane.Top, bottom});
  }
  const auto place = [&](int tipHeight) {
    const int y = ReadoutTipTop(lanes, channel - 1, tipHeight, 0, Image->height() - 1);
    return QPoint(globalPos.x() + 16, Image->mapToGlobal(QPoint(0, y)).y());
  };
  const QFontMetrics metrics(QToolTip::font());
  const int estimate = int(text.count('\n') + 1) * metrics.lineSpacing() + 2 * TipMargin;
  QToolTip::showText(place(estimate), text, Image);
  // Qt tells no tip's size beforehand and shifts it from the point given: once shown, it
  // stands where its own height asks.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->inherits("QTipLabel") && top->isVisible()) top->setGeometry(QRect(place(top->height()), top->size()));
}

// ---- Mouse, wheel and menu ---------------------------------------------------------------

bool TCaptureView::eventFilter(QObject* watched, QEvent* event) {
  // Compared with the pointer kept: while the window is torn down, the view still has
  // events to tell and the window's parts may be gone.
  if (watched != Image) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      MousePress(static_cast<QMouseEvent*>(event));
      return false;  // the press still gives the view the focus
    case QEvent::MouseMove:
      MouseMove(static_cast<QMouseEvent*>(event));
      return false;
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const TAnalyser* model = Model();
      const QPoint pos = mouse->position().toPoint();
      const int channel = Labels && model && mouse->button() == Qt::LeftButton ? Labels->LabelAt(*model, pos.x(), pos.y()) : 0;
      if (channel == 0) return false;
      Labels->RenameClick(channel);
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) Dragging = -1;
      return false;
    case QEvent::Wheel:
      Wheel(static_cast<QWheelEvent*>(event));
      return true;
    case QEvent::Leave:
      QToolTip::hideText();
      if (Host.ReadoutBar) Host.ReadoutBar->clear();
      return false;
    case QEvent::ContextMenu: {
      auto* context = static_cast<QContextMenuEvent*>(event);
      QMenu menu(Image);
      FillContextMenu(menu, context->pos());
      menu.exec(context->globalPos());
      return true;
    }
    default:
      return false;
  }
}

void TCaptureView::MousePress(QMouseEvent* event) {
  const TAnalyser* model = Model();
  if (!model || event->button() != Qt::LeftButton) return;
  const int x = event->position().toPoint().x();
  Dragging = MarkerOverlay->MarkerAt(*model, x);
  // A label is for renaming: a press on it places no marker.
  if (Dragging < 0 && Labels && Labels->LabelAt(*model, x, event->position().toPoint().y()) > 0) return;
  if (Dragging < 0) {
    const int sample = SampleAtX(*model, x);
    if (!InTraceArea(*model, x) || sample < 0 || sample >= Record.Count()) return;
    Dragging = event->modifiers() & Qt::ShiftModifier ? TCaptureMarkers::B : TCaptureMarkers::A;
    MarkerOverlay->Place(TCaptureMarkers::Marker(Dragging), sample);
  }
  Redraw();
  ShowReadout(event->position().toPoint(), event->globalPosition().toPoint());
}

void TCaptureView::MouseMove(QMouseEvent* event) {
  const TAnalyser* model = Model();
  if (!model) return;
  const QPoint pos = event->position().toPoint();
  if (Dragging >= 0 && (event->buttons() & Qt::LeftButton) && Record.Count() > 0) {
    const int sample = std::clamp(SampleAtX(*model, pos.x()), 0, Record.Count() - 1);
    if (sample != MarkerOverlay->Index(TCaptureMarkers::Marker(Dragging))) {
      MarkerOverlay->Place(TCaptureMarkers::Marker(Dragging), sample);
      Redraw();
    }
  }
  // A marker's line can be taken: say so with the pointer's shape.
  const bool onMarker = Dragging >= 0 || MarkerOverlay->MarkerAt(*model, pos.x()) >= 0;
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
    // Exactly the zoom buttons, one click a notch: their rules and TIME/DIV follow. Then
    // the view scrolls so that the sample under the pointer stays under it.
    TAnalyser* model = Model();
    const int x = event->position().toPoint().x();
    const int pinned = model && InTraceArea(*model, x) ? SampleAtX(*model, x) : -1;
    Host.Zoom(notches);
    if (pinned >= 0 && model) KeepSampleAt(*model, pinned, x);
    return;
  }
  // The scroll bar keeps its range; its change handler moves the view.
  QScrollBar* bar = Host.ScrollBar;
  bar->setValue(bar->value() - notches * SamplesPerNotch * bar->singleStep());
  // Another sample is under the pointer now.
  ShowReadout(event->position().toPoint(), event->globalPosition().toPoint());
}

void TCaptureView::KeepSampleAt(TAnalyser& model, int sample, int x) {
  // The new width of a sample comes from the layout pass; drawing waits for the tick.
  model.CalcLayout();
  const int pixels = model.GetPixelsPerSample();
  const ChannelLayout* lanes = model.GetChannelLayouts();
  if (!lanes || pixels < 1) return;
  const int before = (x - SampleX(model, model.GetScrollPos())) / pixels;  // whole samples left of x
  QScrollBar* bar = Host.ScrollBar;
  // The scroll bar holds the position to its range; its change handler moves the view.
  bar->setValue(std::clamp(sample - before, bar->minimum(), bar->maximum()));
}

void TCaptureView::FillContextMenu(QMenu& menu, QPoint at) {
  ClearAction->setEnabled(MarkerOverlay->Any());
  menu.addAction(SaveAction);
  menu.addAction(OpenAction);
  menu.addAction(CopyAction);
  menu.addAction(ClearAction);
  EnableHistoryActions();
  menu.addSeparator();
  for (QAction* a : {OlderAction, NewerAction, OldestAction, LiveAction, StopRepeatAction, SaveHistoryAction})
    menu.addAction(a);
  if (Labels) {
    const TAnalyser* model = Model();
    int channel = model ? ChannelAtPoint(*model, at.x(), at.y()) : 0;
    if (channel == 0 && model) channel = Labels->LabelAt(*model, at.x(), at.y());
    QAction* rename = menu.addAction("Rename channel...");
    rename->setObjectName("RenameChannelAction");
    rename->setEnabled(channel > 0);
    TChannelLabels* labels = Labels;
    connect(rename, &QAction::triggered, this, [labels, channel] { labels->RenameClick(channel); });
  }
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
  ShowMessageBox(Host.Window, caption.toStdString(), text.toStdString(), TMessageIcon::Error);
}

void TCaptureView::SaveCaptureClick() {
  QString filter = CaptureSaveFilters().first();
  const QString path = QFileDialog::getSaveFileName(Host.Window, "Save capture", LastFolder,
                                                    CaptureSaveFilters().join(";;"), &filter);
  if (path.isEmpty()) return;
  LastFolder = QFileInfo(path).absolutePath();
  SaveCapture(path, filter);
}

void TCaptureView::OpenCaptureClick() {
  // Qt's own dialog, which takes a widget of ours: the choice of period goes with the file.
  QFileDialog dialog(Host.Window, "Open capture", LastFolder, CaptureOpenFilters().join(";;"));
  dialog.setObjectName("OpenCaptureDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  auto* atUnit = new QCheckBox("Period at the file's declared time unit", &dialog);
  atUnit->setObjectName("PeriodAtUnitBox");
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) grid->addWidget(atUnit, grid->rowCount(), 0, 1, -1);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().first();
  if (path.isEmpty()) return;
  LastFolder = QFileInfo(path).absolutePath();
  analysis::ReadOptions options;
  if (atUnit->isChecked()) options.Period = analysis::PeriodRule::DeclaredUnit;
  OpenCapture(path, options);
}

bool TCaptureView::SaveCapture(const QString& path, const QString& filter) {
  const TSaveTarget target = SaveTargetFor(path, filter);
  std::string contents;
  if (target.Format->Write) {
    contents = target.Format->Write(Record, Host.ShownChannels());
  } else {
    // The one format without a plain writer: the picture on the screen.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Picture().save(&buffer, "PNG");
    contents.assign(bytes.constData(), std::size_t(bytes.size()));
  }
  const FileWriteResult result = ReplaceFile(LocalPath(target.Path), contents);
  if (!result.Ok) {
    ErrorBox("Save capture", QString("The capture was not saved to %1.\n%2")
                                 .arg(QDir::toNativeSeparators(target.Path), QString::fromStdString(result.Error)));
    return false;
  }
  // The name may have gained an extension, and a relative one says little afterwards.
  Host.Status("Capture saved to " + QDir::toNativeSeparators(QFileInfo(target.Path).absoluteFilePath()));
  return true;
}

analysis::CaptureReadResult TCaptureView::ReadOffTheWindowThread(const QString& path, const analysis::ReadOptions& options,
                                                                 bool& cancelled) {
  analysis::ReadControl control;
  analysis::CaptureReadResult result;
  const analysis::CaptureFormat* format = OpenFormatFor(path);
  std::atomic<bool> finished{false};
  QEventLoop loop;
  std::thread reader([&] {
    result = format->Read(LocalPath(path), &control, options);
    finished = true;
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });

  // Shown only when the reading lasts; while it runs the window goes on drawing, taking
  // frames and ticking, but takes no input.
  const qint64 size = QFileInfo(path).size();  // 0 for a pipe: no measure, a busy bar
  QProgressDialog progress(QString("Reading %1...").arg(QFileInfo(path).fileName()), "Cancel", 0,
                           size > 0 ? ProgressSteps : 0, Host.Window);
  progress.setWindowTitle("Open capture");
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(ProgressAfterMs);
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  progress.setValue(0);
  QObject::connect(&progress, &QProgressDialog::canceled, [&] {
    control.Cancel = true;
    loop.quit();
  });
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (progress.wasCanceled()) {
      control.Cancel = true;
      loop.quit();
      return;
    }
    if (size > 0) progress.setValue(int(std::min<uint64_t>(ProgressSteps, control.BytesRead * ProgressSteps / uint64_t(size))));
  });
  tick.start(ProgressTickMs);
  loop.exec();
  // Also when the program quits meanwhile: the reader stops at its next piece.
  if (!finished) control.Cancel = true;
  reader.join();
  cancelled = control.Cancel;
  return result;
}

bool TCaptureView::OpenCapture(const QString& path, const analysis::ReadOptions& options) {
  // One file at a time: the window may take a click before the progress shows.
  if (Opening) return false;
  Opening = true;
  bool cancelled = false;
  analysis::CaptureReadResult read = ReadOffTheWindowThread(path, options, cancelled);
  Opening = false;
  const QString name = QFileInfo(path).fileName();
  if (cancelled) {
    Host.Status(QString("Capture file %1: not opened, cancelled").arg(name));
    return false;
  }
  if (read.Ok && read.Capture.Count() == 0) {
    read.Ok = false;
    read.Error = "it holds no samples";
  }
  if (!read.Ok) {
    ErrorBox("Open capture", QString("%1 cannot be opened as a capture.\n%2")
                                 .arg(QDir::toNativeSeparators(path), QString::fromStdString(read.Error)));
    return false;
  }
  TAnalyser* model = Model();
  if (!model) return false;
  // The device's capture state is the device's: a file does not arm or trigger it.
  const uint8_t state = model->GetCaptureState();
  const int count = read.Capture.Count();
  const uint64_t periodFs = read.Capture.Time.PeriodFs;
  // The file's own wire names are shown while it is.
  if (read.Capture.Names.empty()) read.Capture.Names = read.Names;
  FileName = name;
  HoldFile = true;
  HeldBack = 0;
  LoadCapture(std::move(read.Capture), TSource::File);
  model->SetCaptureState(state);
  Host.CaptureShape(count, read.Channels);
  // From its first sample; the scroll bar's change handler moves the view.
  Host.ScrollBar->setValue(0);
  // The period may be a multiple of the file's unit; the user can then open it at the unit.
  if (read.TimeUnitFs != 0)
    Host.Status(QString("Capture file %1: time unit %2, period %3")
                    .arg(name, QString::fromStdString(analysis::FormatSeconds(double(read.TimeUnitFs) * 1e-15)),
                         periodFs ? QString::fromStdString(analysis::FormatSeconds(double(periodFs) * 1e-15))
                                  : QString("none")));
  if (read.WiresLeftOut > 0)
    Host.Status(QString("Capture file %1: %2 more one-bit wires left out").arg(name).arg(read.WiresLeftOut));
  if (read.AnalogLeftOut > 0)
    Host.Status(QString("Capture file %1: %2 analog channel%3 left out")
                    .arg(name)
                    .arg(read.AnalogLeftOut)
                    .arg(read.AnalogLeftOut == 1 ? "" : "s"));
  if (read.Cut) Host.Status(QString("Capture file %1: cut at %2 samples").arg(name).arg(count));
  // Its time never advances, or it ends where it starts: nothing to measure.
  if (count == 1) Host.Status(QString("Capture file %1: one sample only").arg(name));
  return true;
}
