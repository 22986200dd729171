#include "app/CaptureRuler.h"

#include <QPainter>
#include <QPolygon>

#include "app/CaptureGeometry.h"
#include "app/CaptureMarkers.h"
#include "capture/Analyserunit.h"

namespace {

// The canvas's 0x00BBGGRR as Qt's colour.
QColor FromTColor(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

constexpr int TextTop = 1;

}  // namespace

bool TRulerMarks::operator==(const TRulerMarks& o) const {
  return Time.PeriodFs == o.Time.PeriodFs && Span.FirstSample == o.Span.FirstSample &&
         Span.PixelsPerSample == o.Span.PixelsPerSample && Span.Left == o.Span.Left &&
         Span.Right == o.Span.Right && SamplesPerDivision == o.SamplesPerDivision &&
         MarkerX[0] == o.MarkerX[0] && MarkerX[1] == o.MarkerX[1] && TriggerX == o.TriggerX;
}

TRulerMarks RulerMarksFor(const TAnalyser& view, const analysis::CaptureRecord& capture,
                          const int (&markerIndexes)[2]) {
  TRulerMarks marks;
  const ChannelLayout* lanes = view.GetChannelLayouts();
  if (!lanes || view.GetPixelsPerSample() < 1) return marks;
  marks.Time = capture.Time;
  marks.Span.FirstSample = view.GetScrollPos();
  marks.Span.PixelsPerSample = view.GetPixelsPerSample();
  marks.Span.Left = SampleX(view, view.GetScrollPos());
  marks.Span.Right = lanes[0].Lane.Right;
  marks.SamplesPerDivision = double(view.GetGridPitch()) / view.GetPixelsPerSample();
  const auto column = [&](int index) {
    if (index < 0 || index >= capture.Count()) return -1;
    const int x = SampleX(view, index);
    return InTraceArea(view, x) ? x : -1;
  };
  for (int m = 0; m < 2; ++m) marks.MarkerX[m] = column(markerIndexes[m]);
  // The device captures from the sample after the trigger's edge: sample 1 is the first one
  // the edge is known to have come before.
  if (capture.Trigger && capture.Trigger->Edge != TriggerEdge::None) marks.TriggerX = column(1);
  return marks;
}

TCaptureRuler::TCaptureRuler(QWidget* parent) : QWidget(parent) {
  setObjectName("CaptureRuler");
  setAccessibleName("Time ruler");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedHeight(TextTop + fontMetrics().height() + MajorTick + 2);
}

void TCaptureRuler::Show(const TRulerMarks& marks) {
  if (marks == Current && !Drawn.Ticks.empty()) return;
  Current = marks;
  Layout();
  update();
}

void TCaptureRuler::Layout() {
  Drawn = {};
  DivisionText.clear();
  if (Current.Span.Right <= Current.Span.Left) return;
  const QFontMetrics metrics = fontMetrics();
  DivisionText = QString::fromStdString(analysis::DivisionText(Current.Time, Current.SamplesPerDivision));
  DivisionLeft = Current.Span.Right - metrics.horizontalAdvance(DivisionText);
  analysis::RulerSpan span = Current.Span;
  span.Right = DivisionLeft - analysis::RulerLabelGap;
  // A label is digits, a sign, a point and a unit: the sum of its characters' advances,
  // each measured once, stands for its width (the gap between labels covers kerning), as
  // measuring every label of every step tried would cost more than drawing them.
  if (Advances.empty() || AdvancesFont != font()) {
    AdvancesFont = font();
    Advances.assign(128, -1);
  }
  Drawn = analysis::ComputeRuler(Current.Time, span, [this, &metrics](const std::string& text) {
    int width = 0;
    for (unsigned char c : text) {
      if (c >= Advances.size()) return metrics.horizontalAdvance(QString::fromStdString(text));
      if (Advances[c] < 0) Advances[c] = metrics.horizontalAdvance(QChar(c));
      width += Advances[c];
    }
    return width;
  });
}

void TCaptureRuler::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Paint(painter);
}

QImage TCaptureRuler::Picture() const {
  QImage image(size(), QImage::Format_RGB32);
  QPainter painter(&image);
  Paint(painter);
  return image;
}

const QStaticText& TCaptureRuler::Text(const std::string& label) const {
  if (Texts.size() > 512) Texts.clear();  // labels of views long gone
  auto it = Texts.find(label);
  if (it == Texts.end()) {
    it = Texts.emplace(label, QStaticText(QString::fromStdString(label))).first;
    it->second.setTextFormat(Qt::PlainText);
    it->second.prepare(QTransform(), font());
  }
  return it->second;
}

void TCaptureRuler::Paint(QPainter& painter) const {
  const int h = height();
  painter.fillRect(rect(), QColor::fromRgb(Background));
  painter.setFont(font());
  const QFontMetrics metrics = fontMetrics();
  const int baseline = TextTop + metrics.ascent();
  // The markers' labels: each goes right of its line (left where the lanes end); two that
  // would meet go outwards. A tick's label they would touch is left out, as they matter more
  // where they stand, and the lines are drawn last so that no label hides one.
  const int* xs = Current.MarkerX;
  int left[2], width[2];
  for (int m = 0; m < 2; ++m) {
    width[m] = metrics.horizontalAdvance(m == TCaptureMarkers::A ? "A" : "B") + 2;
    left[m] = xs[m] + 2 + width[m] <= Current.Span.Right ? xs[m] + 2 : xs[m] - 1 - width[m];
  }
  if (xs[0] >= 0 && xs[1] >= 0 && left[0] < left[1] + width[1] && left[1] < left[0] + width[0]) {
    const int l = xs[0] <= xs[1] ? 0 : 1, r = 1 - l;
    left[l] = xs[l] - 1 - width[l];
    left[r] = xs[r] + 2;
  }
  const auto hidesLabel = [&](const QRect& text) {
    for (int m = 0; m < 2; ++m)
      if (xs[m] >= 0 && text.intersects(QRect(left[m] - 2, TextTop, width[m] + 4, metrics.height()))) return true;
    return false;
  };
  for (const analysis::RulerTick& tick : Drawn.Ticks) {
    painter.setPen(QColor::fromRgb(TickColour));
    painter.drawLine(tick.X, h - 1, tick.X, h - (tick.Major ? MajorTick : MinorTick));
    if (tick.Label.empty()) continue;
    const QStaticText& text = Text(tick.Label);
    const int x = tick.X + analysis::RulerLabelOffset;
    if (hidesLabel(QRect(x, TextTop, int(text.size().width()) + 1, metrics.height()))) continue;
    painter.setPen(QColor::fromRgb(LabelColour));
    painter.drawStaticText(x, TextTop, text);
  }
  if (!DivisionText.isEmpty()) {
    painter.setPen(QColor::fromRgb(TickColour));
    painter.drawText(DivisionLeft, baseline, DivisionText);
  }
  if (Current.TriggerX >= 0) {
    const int x = Current.TriggerX;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(TriggerColour));
    painter.drawPolygon(QPolygon({QPoint(x - 4, h - 8), QPoint(x + 4, h - 8), QPoint(x, h - 1)}));
    painter.setBrush(Qt::NoBrush);
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int m = TCaptureMarkers::A; m <= TCaptureMarkers::B; ++m) {
      if (xs[m] < 0) continue;
      painter.setPen(FromTColor(TCaptureMarkers::Colours[m]));
      if (pass == 1) {
        painter.drawLine(xs[m], 0, xs[m], h - 1);
        continue;
      }
      painter.fillRect(QRect(left[m], TextTop, width[m], metrics.height()), QColor::fromRgb(Background));
      painter.drawText(left[m] + 1, baseline, m == TCaptureMarkers::A ? "A" : "B");
    }
  }
}
