/*
 * Draws each channel's label over the renderer's picture and lets the user edit its name and
 * colour. Two sets of names are kept apart: Stored holds the window's own looks, read once from
 * the ini file, while ShownNames follows whatever capture is on screen and is what gets painted.
 * Paint records the boxes it drew, and LabelAt tests points against them, so hit testing reflects
 * the last paint. RenameClick runs the dialog and hands an accepted look to Set, which updates
 * both sets, the traces and the screen before writing the file.
 */
#include "app/ChannelLabels.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "analysis/ChannelNames.h"
#include "app/RenameChannel.h"
#include "capture/Analyserunit.h"
#include "forms/QtCanvas.h"

namespace {

// The palette's 0xRRGGBB as the canvas's 0x00BBGGRR.
TColor CanvasColour(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

}  // namespace

// With the digit at x 4, 6 wide, covers is 11. In a lane from 20 to 420 the limit is 120, so a
// text 50 wide gets a box of 54 and one 200 wide is held to 120.
QRect ChannelLabelBox(const ChannelLayout& layout, QRect partLabel, int textWidth, int textHeight) {
  const TRect& lane = layout.Lane;
  const int covers = partLabel.right() + 2;  // the digit and a column beyond it
  const int limit = std::max(covers, lane.Left + std::max(0, lane.Right - lane.Left) / 4);
  const int width = std::min(std::max(textWidth + 2 * ChannelLabelPadding, covers), limit);
  // The clamp below needs its lower bound not to exceed its upper one, which its height test
  // ensures.
  int top = partLabel.top() + partLabel.height() / 2 - textHeight / 2;
  // Inside the outline where the lane is tall enough; else the painter clips it to its lane.
  if (textHeight <= lane.Bottom - lane.Top - 1) top = std::clamp(top, lane.Top + 1, lane.Bottom - textHeight);
  return QRect(0, top, width, textHeight);
}

TChannelLabels::TChannelLabels(Host host) : Owner(std::move(host)) {
  RunDialog = [](TRenameChannelDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
  if (Owner.IniPath.empty()) return;
  std::vector<std::string> problems;
  Stored = ReadChannels(Owner.IniPath, problems);
  if (Owner.Status)
    for (const std::string& line : problems) Owner.Status(QString::fromStdString(line));
}

// Defined here because the header only forward-declares QFontMetrics, which the unique_ptr must
// see complete to delete.
TChannelLabels::~TChannelLabels() = default;

std::vector<std::string> TChannelLabels::Names() const {
  std::vector<std::string> names;
  // Empty names in the middle stay, so that channel n remains at n - 1: "A", "", "C", "" gives
  // three entries.
  for (const TChannelLook& look : Stored) names.push_back(look.Name);
  // Trailing empties say nothing; a record without them reads the same.
  while (!names.empty() && names.back().empty()) names.pop_back();
  return names;
}

void TChannelLabels::CaptureChanged(const analysis::CaptureRecord& capture) { ShownNames = capture.Names; }

void TChannelLabels::ColourTraces(TAnalyser& model) const {
  for (int c = 1; c <= analysis::MaxChannels; ++c) {
    // A negative colour means none; yellow is then set explicitly, so a channel whose colour was
    // removed loses it on its trace too.
    const int colour = Stored[std::size_t(c - 1)].Colour;
    model.SetTraceColour(c, colour >= 0 ? CanvasColour(analysis::ChannelPalette[colour].Rgb) : clYellow);
  }
}

bool TChannelLabels::Set(int channel, const TChannelLook& look) {
  if (channel < 1 || channel > analysis::MaxChannels) return false;
  Stored[std::size_t(channel - 1)] = look;
  // The shown list may be shorter than the channel number, since trailing empty names are dropped.
  if (ShownNames.size() < std::size_t(channel)) ShownNames.resize(std::size_t(channel));
  ShownNames[std::size_t(channel - 1)] = look.Name;
  if (Owner.Renamed) Owner.Renamed(channel, look.Name);
  if (TAnalyser* model = Owner.Model ? Owner.Model() : nullptr) ColourTraces(*model);
  if (Owner.Redraw) Owner.Redraw();
  // Writing comes last, so a failure leaves the new look in effect on screen and in memory.
  if (Owner.IniPath.empty() || WriteChannels(Owner.IniPath, Stored)) return true;
  if (Owner.Status)
    Owner.Status(QString("Channels: not saved, %1 could not be written").arg(QString::fromStdString(Owner.IniPath)));
  return false;
}

const QFontMetrics& TChannelLabels::Metrics() {
  QFont font = Owner.Window ? Owner.Window->font() : QFont();
  // Whole pixels in one colour, as the renderer's own labels.
  font.setStyleStrategy(QFont::NoAntialias);
  // Neither cache has the font in its keys, so both must be emptied when it changes.
  if (!FontMetrics || font != Font) {
    Font = font;
    FontMetrics = std::make_unique<QFontMetrics>(Font);
    Advances.clear();
    Pictures.clear();
  }
  return *FontMetrics;
}

void TChannelLabels::Paint(TCanvas& canvas, const TAnalyser& view) {
  // Cleared before the early return, so that LabelAt can't hit a label from an earlier paint.
  Boxes.fill(QRect());
  const ChannelLayout* lanes = view.GetChannelLayouts();
  if (!lanes) return;
  const QFontMetrics& metrics = Metrics();
  const auto advance = [&](const QString& text) {
    auto found = Advances.find(text);
    if (found == Advances.end()) found = Advances.emplace(text, metrics.horizontalAdvance(text)).first;
    return found->second;
  };
  auto* bitmap = dynamic_cast<QtCanvas*>(&canvas);
  for (int i = 0; i < view.GetChannelCount() && i < analysis::MaxChannels; ++i) {
    const std::string name = std::size_t(i) < ShownNames.size() ? ShownNames[std::size_t(i)] : std::string();
    const int colour = Stored[std::size_t(i)].Colour;
    if (name.empty() && colour < 0) continue;
    const ChannelLayout& layout = lanes[i];
    const std::string digit = std::to_string(i + 1);
    const QRect part(layout.LabelPos.X, layout.LabelPos.Y, canvas.TextWidth(digit), canvas.TextHeight(digit));
    // A channel with a colour but no name has its digit redrawn in that colour.
    const QString full = QString::fromStdString(name.empty() ? digit : name);
    const QRect box = ChannelLabelBox(layout, part, advance(full), metrics.height());
    const TColor ink = colour >= 0 ? CanvasColour(analysis::ChannelPalette[colour].Rgb) : clAqua;
    Boxes[std::size_t(i)] = box;
    // Qt's elision measures differently from the advance the box was made for: only a name
    // wider than its room is cut.
    const int room = box.width() - 2 * ChannelLabelPadding;
    // Run only when a label is really drawn, not when its picture is cached; if nothing survives
    // the cut, the digit stands in.
    const auto text = [&] {
      const QString cut = advance(full) <= room ? full : metrics.elidedText(full, Qt::ElideRight, room);
      return cut.isEmpty() ? QString::fromStdString(digit) : cut;
    };
    if (!bitmap) {
      // A canvas that is not the screen's bitmap knows one font only.
      canvas.SetBrushColor(clBlack);
      // QRect's right() and bottom() name the last column and row inside, hence the + 1.
      canvas.FillRect(TRect{box.left(), box.top(), box.right() + 1, box.bottom() + 1});
      canvas.SetFontColor(ink);
      canvas.TextOut(box.left() + ChannelLabelPadding, box.top(), text().toStdString());
      continue;
    }
    // Holds all the picture depends on apart from the font, which Metrics() watches.
    const auto key = std::make_tuple(full, ink, box.width(), box.height());
    auto found = Pictures.find(key);
    if (found == Pictures.end()) {
      if (Pictures.size() >= 64) Pictures.clear();
      QImage picture(box.size(), QImage::Format_RGB32);
      picture.fill(Qt::black);
      QPainter painter(&picture);
      painter.setFont(Font);
      // The canvas colour has red in its low byte: palette 0xFF8000 arrives as 0x0080FF and is
      // unpacked to 255, 128, 0.
      painter.setPen(QColor(ink & 0xFF, (ink >> 8) & 0xFF, (ink >> 16) & 0xFF));
      // drawText takes the baseline, so the ascent puts the top of the text at the picture's first
      // row.
      painter.drawText(QPoint(ChannelLabelPadding, metrics.ascent()), text());
      painter.end();
      found = Pictures.emplace(key, std::move(picture)).first;
    }
    // The lane's own rows of the image: a label never reaches into its neighbours.
    const QRect slot(0, layout.Lane.Top - 2, box.width(), layout.Lane.Bottom - layout.Lane.Top + 4);
    const QImage& picture = found->second;
    bitmap->PaintWith([&](QPainter& painter) {
      // For a lane from 100 to 120 the clip keeps rows 98 to 121, cutting a label taller than
      // that.
      painter.setClipRect(slot);
      painter.drawImage(box.topLeft(), picture);
    });
  }
}

int TChannelLabels::LabelAt(const TAnalyser& view, int x, int y) const {
  const ChannelLayout* lanes = view.GetChannelLayouts();
  if (!lanes || x < 0) return 0;
  for (int i = 0; i < view.GetChannelCount() && i < analysis::MaxChannels; ++i) {
    // An undrawn label has an empty box, which contains no point; the strip left of the lane still
    // answers for such a channel.
    if (Boxes[std::size_t(i)].contains(x, y)) return i + 1;
    const TRect& r = lanes[i].Lane;
    if (x < r.Left && y >= r.Top && y <= r.Bottom) return i + 1;
  }
  return 0;
}

void TChannelLabels::RenameClick(int channel) {
  if (channel < 1 || channel > analysis::MaxChannels) return;
  // The name shown, a file's own while one is shown; the colour is always the window's.
  TChannelLook start = Stored[std::size_t(channel - 1)];
  start.Name = std::size_t(channel) <= ShownNames.size() ? ShownNames[std::size_t(channel - 1)] : std::string();
  TRenameChannelDialog dialog(channel, start, Owner.Window);
  // A cancelled dialog changes nothing.
  if (RunDialog(dialog)) Set(channel, dialog.Look());
}
