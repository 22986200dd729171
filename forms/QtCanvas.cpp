#include "forms/QtCanvas.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QStringList>
#include <QVarLengthArray>
#include <algorithm>

namespace {

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Loaded from its file once, so the labels measure the same on every machine.
QFont LabelFont(int pixels) {
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(WB_LABEL_FONT_FILE));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id)
                                         : QStringList();
    return families.isEmpty() ? QStringLiteral("DejaVu Sans Mono") : families.first();
  }();
  QFont font(family);
  font.setPixelSize(pixels);
  font.setStyleHint(QFont::TypeWriter);
  // Bitmap-like glyphs: exact colours, and the same pixels on every run.
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
  font.setKerning(false);
  return font;
}

bool IsAxisRectangle(const TPoint* p, int count) {
  if (count != 4) return false;
  const bool widthFirst = p[0].Y == p[1].Y && p[1].X == p[2].X && p[2].Y == p[3].Y && p[3].X == p[0].X;
  const bool heightFirst = p[0].X == p[1].X && p[1].Y == p[2].Y && p[2].X == p[3].X && p[3].Y == p[0].Y;
  return widthFirst || heightFirst;
}

// LineTo leaves out the end point in the direction of drawing. Qt's flat-capped
// one-pixel line running right or down covers [p1, p2); one running left or up is not
// drawn alike by drawLine and drawLines, so it is turned round and shifted one pixel.
QLine AsQtLine(const QLine& l) {
  if ((l.dy() == 0 && l.dx() < 0) || (l.dx() == 0 && l.dy() < 0))
    return QLine(l.p2(), l.p1()).translated(l.dx() < 0 ? 1 : 0, l.dy() < 0 ? 1 : 0);
  return l;
}

}  // namespace

// The window's font in pixels, whatever unit it was given in, and never below the labels'.
int ReadablePixels() {
  return std::max(QFontInfo(QGuiApplication::font()).pixelSize(), 10);
}

QtCanvas::QtCanvas(int width, int height, Mode mode)
    : DrawMode(mode),
      Fonts{LabelFont(10), LabelFont(ReadablePixels())},
      AllMetrics{QFontMetrics(Fonts[fkLabel]), QFontMetrics(Fonts[fkReadable])},
      Font(Fonts[fkLabel]),
      Metrics(AllMetrics[fkLabel]) {
  SetSize(width, height);
  Pending.reserve(1024);
}

QtCanvas::~QtCanvas() { EndPainting(); }

void QtCanvas::SetSize(int width, int height) {
  EndPainting();
  Bits = nullptr;
  Image = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
  Image.fill(Qt::black);
  Width = Image.width();
  Height = Image.height();
}

const QImage& QtCanvas::GetImage() {
  EndPainting();
  Bits = nullptr;  // the reader may keep a shared copy: detach before the next write
  return Image;
}

QPainter& QtCanvas::Painter() {
  if (!ActivePainter) {
    ActivePainter = std::make_unique<QPainter>(&Image);
    ActivePainter->setRenderHint(QPainter::Antialiasing, false);
    ActivePainter->setRenderHint(QPainter::TextAntialiasing, false);
    ActivePainter->setFont(Font);
    PenDirty = true;
  }
  return *ActivePainter;
}

void QtCanvas::PaintWith(const std::function<void(QPainter&)>& paint) {
  Flush();
  QPainter& p = Painter();
  p.save();
  paint(p);
  p.restore();
  PenDirty = true;
}

void QtCanvas::ApplyPen() {
  QPainter& p = Painter();
  if (!PenDirty) return;
  // Width 0: a cosmetic one-pixel pen. The flat cap leaves out a line's end point.
  QPen pen(ToQColor(PenColor), 0, PenStyle == psDot ? Qt::DotLine : Qt::SolidLine, Qt::FlatCap,
           Qt::MiterJoin);
  p.setPen(pen);
  PenDirty = false;
}

void QtCanvas::Flush() {
  if (Pending.isEmpty()) return;
  ApplyPen();
  // The cosmetic stroker starts the dot pattern afresh for every line of a batch.
  ActivePainter->drawLines(Pending);
  Pending.clear();
}

void QtCanvas::EndPainting() {
  Flush();
  if (!ActivePainter) return;
  ActivePainter->end();
  ActivePainter.reset();
}

uint32_t* QtCanvas::Pixels() {
  if (!Bits && !Image.isNull()) {
    Bits = reinterpret_cast<uint32_t*>(Image.bits());
    Stride = Image.bytesPerLine() / 4;
  }
  return Bits;
}

// Columns left..right-1 of rows top..bottom-1, clipped to the image.
void QtCanvas::FillPixels(int left, int top, int right, int bottom, uint32_t value) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, Width);
  bottom = std::min(bottom, Height);
  if (left >= right || top >= bottom) return;
  if ((right - left) * (bottom - top) > 512) {  // Qt's fill is faster on large areas
    Painter().fillRect(QRect(left, top, right - left, bottom - top), QColor::fromRgb(value));
    return;
  }
  uint32_t* row = Pixels() + top * Stride;
  if (right - left == 1) {
    for (int y = top; y < bottom; ++y, row += Stride) row[left] = value;
  } else {
    for (int y = top; y < bottom; ++y, row += Stride) std::fill(row + left, row + right, value);
  }
}

// A one-pixel line along an axis, end point left out: from..to-1, or to+1..from.
void QtCanvas::DrawStraight(const QPoint& from, const QPoint& to) {
  if (from.y() == to.y()) {
    const int x0 = from.x() < to.x() ? from.x() : to.x() + 1;
    const int x1 = from.x() < to.x() ? to.x() : from.x() + 1;
    FillPixels(x0, from.y(), x1, from.y() + 1, PenValue);
  } else {
    const int y0 = from.y() < to.y() ? from.y() : to.y() + 1;
    const int y1 = from.y() < to.y() ? to.y() : from.y() + 1;
    FillPixels(from.x(), y0, from.x() + 1, y1, PenValue);
  }
}

// Qt's cosmetic dot line along an axis: one pixel on, two off, from the line's start.
// Only for lines wholly inside the image, where no clipping shifts the pattern.
bool QtCanvas::DrawDotted(const QLine& line) {
  const int x0 = std::min(line.x1(), line.x2()), x1 = std::max(line.x1(), line.x2());
  const int y0 = std::min(line.y1(), line.y2()), y1 = std::max(line.y1(), line.y2());
  if (x0 < 0 || y0 < 0 || x1 >= Width || y1 >= Height) return false;
  uint32_t* bits = Pixels();
  if (line.dy() == 0) {
    uint32_t* row = bits + line.y1() * Stride;
    for (int x = line.x1(); x < line.x2(); x += 3) row[x] = PenValue;
  } else {
    uint32_t* pixel = bits + line.y1() * Stride + line.x1();
    for (int y = line.y1(); y < line.y2(); y += 3, pixel += 3 * Stride) *pixel = PenValue;
  }
  return true;
}

// A rectangle given as four corners: brush inside, pen on every pixel of the outline.
void QtCanvas::DrawRectangle(const TPoint* p) {
  const int left = std::min({p[0].X, p[1].X, p[2].X, p[3].X});
  const int right = std::max({p[0].X, p[1].X, p[2].X, p[3].X});
  const int top = std::min({p[0].Y, p[1].Y, p[2].Y, p[3].Y});
  const int bottom = std::max({p[0].Y, p[1].Y, p[2].Y, p[3].Y});
  FillPixels(left + 1, top + 1, right, bottom, ToQColor(BrushColor).rgb());
  FillPixels(left, top, right + 1, top + 1, PenValue);
  FillPixels(left, bottom, right + 1, bottom + 1, PenValue);
  FillPixels(left, top, left + 1, bottom + 1, PenValue);
  FillPixels(right, top, right + 1, bottom + 1, PenValue);
}

int QtCanvas::TextWidth(const std::string& text) {
  return Metrics.horizontalAdvance(QString::fromStdString(text));
}

int QtCanvas::TextHeight(const std::string& text) {
  (void)text;
  return Metrics.height();
}

void QtCanvas::SetBrushColor(TColor color) { BrushColor = color; }

void QtCanvas::SetPenColor(TColor color) {
  if (color == PenColor) return;
  Flush();
  PenColor = color;
  PenValue = ToQColor(color).rgb();
  PenDirty = true;
}

void QtCanvas::SetPenStyle(TPenStyle style) {
  if (style == PenStyle) return;
  Flush();
  PenStyle = style;
  PenDirty = true;
}

void QtCanvas::SetFontColor(TColor color) { FontColor = color; }

void QtCanvas::SetFont(TFontKind kind) {
  const int k = kind == fkReadable ? fkReadable : fkLabel;
  if (k == FontKind) return;
  FontKind = k;
  Font = Fonts[k];
  Metrics = AllMetrics[k];
  if (ActivePainter) ActivePainter->setFont(Font);
}

void QtCanvas::FillRect(const TRect& r) {
  Flush();
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  if (DrawMode == Mode::Batched) {
    // Small fills (the history overlay's shade, a sample wide) straight into the scan lines.
    const TColor c = BrushColor;
    FillPixels(r.Left, r.Top, r.Right, r.Bottom, qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)));
    return;
  }
  Painter().fillRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top),
                     ToQColor(BrushColor));
}

void QtCanvas::Polygon(const TPoint* points, int count) {
  if (count <= 0) return;
  Flush();
  if (DrawMode == Mode::Batched && PenStyle == psSolid && IsAxisRectangle(points, count)) {
    DrawRectangle(points);
    return;
  }
  ApplyPen();
  QVarLengthArray<QPoint, 8> pts;
  for (int i = 0; i < count; ++i) pts.append(QPoint(points[i].X, points[i].Y));
  QPainter& p = Painter();
  p.setBrush(ToQColor(BrushColor));
  p.drawPolygon(pts.constData(), pts.size());
  p.setBrush(Qt::NoBrush);
}

void QtCanvas::MoveTo(int x, int y) { Current = QPoint(x, y); }

void QtCanvas::LineTo(int x, int y) {
  const QPoint from = Current;
  Current = QPoint(x, y);
  if (from == Current) return;  // paints nothing (Qt would set one pixel)
  const bool straight = from.x() == x || from.y() == y;
  if (DrawMode == Mode::Batched && straight) {
    if (PenStyle == psSolid) {
      DrawStraight(from, Current);
    } else {
      const QLine line = AsQtLine(QLine(from, Current));
      if (!DrawDotted(line)) Pending.append(line);
    }
    return;
  }
  Flush();
  ApplyPen();
  ActivePainter->drawLine(AsQtLine(QLine(from, Current)));
}

// The text box in the brush colour, then the glyphs in the font colour.
static void PaintText(QPainter& p, const QFontMetrics& metrics, int x, int y, const QString& s,
                      TColor brush, TColor font) {
  p.fillRect(QRect(x, y, metrics.horizontalAdvance(s), metrics.height()), ToQColor(brush));
  p.setPen(ToQColor(font));
  p.drawText(QPoint(x, y + metrics.ascent()), s);
}

void QtCanvas::TextOut(int x, int y, const std::string& text) {
  Flush();
  const QString s = QString::fromStdString(text);
  if (DrawMode == Mode::CallByCall) {
    PaintText(Painter(), Metrics, x, y, s, BrushColor, FontColor);
    PenDirty = true;
    return;
  }
  // The same labels are drawn on every redraw: keep each one's picture, with a transparent
  // margin for any glyph that reaches out of its box. Room for the decoders' annotations
  // too (every byte value in two colours, the conditions): a full cache cleared on every
  // redraw would paint each text afresh.
  const LabelKey key{text, BrushColor, FontColor, FontKind};
  auto found = Labels.find(key);
  if (found == Labels.end()) {
    if (Labels.size() >= 1024) Labels.clear();
    QImage label(Metrics.horizontalAdvance(s) + 2 * LabelMargin,
                 Metrics.height() + 2 * LabelMargin, QImage::Format_ARGB32_Premultiplied);
    label.fill(Qt::transparent);
    QPainter p(&label);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(Font);
    PaintText(p, Metrics, LabelMargin, LabelMargin, s, BrushColor, FontColor);
    p.end();
    found = Labels.emplace(key, std::move(label)).first;
  }
  Painter().drawImage(x - LabelMargin, y - LabelMargin, found->second);
}
