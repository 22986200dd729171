#include "platform/QtCanvas.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>
#include <QVarLengthArray>
#include <algorithm>

namespace {

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Loaded from its file once, so the labels measure the same on every machine.
QFont LabelFont() {
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(WB_LABEL_FONT_FILE));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id)
                                         : QStringList();
    return families.isEmpty() ? QStringLiteral("DejaVu Sans Mono") : families.first();
  }();
  QFont font(family);
  font.setPixelSize(10);
  font.setStyleHint(QFont::TypeWriter);
  // Bitmap-like glyphs: exact colours, and the same pixels on every run.
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
  font.setKerning(false);
  return font;
}

// LineTo leaves out the end point in the direction of drawing. Qt's flat-capped
// one-pixel line running right or down covers [p1, p2); one running left or up is not
// drawn alike by drawLine and drawLines, so it is turned round and shifted one pixel.
QLine AsQtLine(const QLine& l) {
  if ((l.dy() == 0 && l.dx() < 0) || (l.dx() == 0 && l.dy() < 0))
    return QLine(l.p2(), l.p1()).translated(l.dx() < 0 ? 1 : 0, l.dy() < 0 ? 1 : 0);
  return l;
}

bool SameDirection(const QLine& a, int dx, int dy) {
  const int adx = a.dx(), ady = a.dy();
  if (ady == 0 && dy == 0) return (adx > 0) == (dx > 0);
  if (adx == 0 && dx == 0) return (ady > 0) == (dy > 0);
  return false;
}

int Slot(int x, int y) { return static_cast<int>((unsigned(x) * 31u + unsigned(y) * 977u) & 255u); }

}  // namespace

QtCanvas::QtCanvas(int width, int height, Mode mode) : DrawMode(mode), Font(LabelFont()) {
  SetSize(width, height);
  Pending.reserve(4096);
}

QtCanvas::~QtCanvas() { EndPainting(); }

void QtCanvas::SetSize(int width, int height) {
  EndPainting();
  Image = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
  Image.fill(Qt::black);
}

const QImage& QtCanvas::GetImage() {
  EndPainting();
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
  for (QLine& line : Pending) line = AsQtLine(line);
  ActivePainter->drawLines(Pending);
  Pending.clear();
  for (Tail& t : Tails) t.Index = -1;
}

void QtCanvas::EndPainting() {
  Flush();
  if (!ActivePainter) return;
  ActivePainter->end();
  ActivePainter.reset();
}

int QtCanvas::TextWidth(const std::string& text) {
  return QFontMetrics(Font).horizontalAdvance(QString::fromStdString(text));
}

int QtCanvas::TextHeight(const std::string& text) {
  (void)text;
  return QFontMetrics(Font).height();
}

void QtCanvas::SetBrushColor(TColor color) { BrushColor = color; }

void QtCanvas::SetPenColor(TColor color) {
  if (color == PenColor) return;
  Flush();
  PenColor = color;
  PenDirty = true;
}

void QtCanvas::SetPenStyle(TPenStyle style) {
  if (style == PenStyle) return;
  Flush();
  PenStyle = style;
  PenDirty = true;
}

void QtCanvas::SetFontColor(TColor color) { FontColor = color; }

void QtCanvas::FillRect(const TRect& r) {
  Flush();
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  Painter().fillRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top),
                     ToQColor(BrushColor));
}

void QtCanvas::Polygon(const TPoint* points, int count) {
  if (count <= 0) return;
  Flush();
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
  if (DrawMode == Mode::CallByCall || PenStyle != psSolid) {
    // A dotted line starts its pattern afresh at each call, so it is drawn on its own.
    Flush();
    if (from == Current) return;  // paints nothing (Qt would set one pixel)
    ApplyPen();
    ActivePainter->drawLine(AsQtLine(QLine(from, Current)));
    return;
  }
  AddLine(from.x(), from.y(), x, y);
}

void QtCanvas::AddLine(int x1, int y1, int x2, int y2) {
  const int dx = x2 - x1, dy = y2 - y1;
  if (dx == 0 && dy == 0) return;  // paints nothing
  // A run that carries straight on from where a pending one ends becomes part of it:
  // with the end points left out, [a, b) and [b, c) cover exactly [a, c).
  Tail& start = Tails[Slot(x1, y1)];
  if (start.Index >= 0 && start.X == x1 && start.Y == y1) {
    QLine& line = Pending[start.Index];
    if (line.p2() == QPoint(x1, y1) && SameDirection(line, dx, dy)) {
      line.setP2(QPoint(x2, y2));
      const int index = start.Index;
      start.Index = -1;
      Tails[Slot(x2, y2)] = Tail{x2, y2, index};
      return;
    }
  }
  Pending.append(QLine(x1, y1, x2, y2));
  Tails[Slot(x2, y2)] = Tail{x2, y2, static_cast<int>(Pending.size()) - 1};
}

void QtCanvas::TextOut(int x, int y, const std::string& text) {
  Flush();
  const QString s = QString::fromStdString(text);
  const QFontMetrics metrics(Font);
  QPainter& p = Painter();
  p.fillRect(QRect(x, y, metrics.horizontalAdvance(s), metrics.height()), ToQColor(BrushColor));
  p.setPen(ToQColor(FontColor));
  p.drawText(QPoint(x, y + metrics.ascent()), s);
  PenDirty = true;
}
