#pragma once
// The time ruler above the capture view's bitmap: a widget beside it, never drawn on it, so
// the bitmap stays the renderer's. Its columns are the bitmap's: it sits in the same panel
// at the same left edge. The view hands it what to show after every redraw, so it follows
// zoom and scroll in the same frame; the widget only paints.
#include <QFont>
#include <QImage>
#include <QStaticText>
#include <string>
#include <unordered_map>
#include <vector>
#include <QWidget>

#include "analysis/CaptureRecord.h"
#include "analysis/TimeRuler.h"

class TAnalyser;

struct TRulerMarks {
  analysis::TimeBase Time;
  analysis::RulerSpan Span;        // the trace area's columns; Right is the lanes' end
  double SamplesPerDivision = 0;   // the grid's, for the text beside the ticks
  int MarkerX[2] = {-1, -1};       // columns of markers A and B; -1 when not in sight
  int TriggerX = -1;               // the trigger sample of a triggered capture; -1 when none

  bool operator==(const TRulerMarks& o) const;
  bool operator!=(const TRulerMarks& o) const { return !(*this == o); }
};

// What the ruler shows for the model's last layout: nothing (Span empty) before one.
// markerIndexes are the markers' samples, -1 when not placed.
TRulerMarks RulerMarksFor(const TAnalyser& view, const analysis::CaptureRecord& capture,
                          const int (&markerIndexes)[2]);

class TCaptureRuler final : public QWidget {
 public:
  static constexpr QRgb Background = 0x000000;
  static constexpr QRgb TickColour = 0xC0C0C0;
  static constexpr QRgb LabelColour = 0xFFFFFF;
  static constexpr QRgb TriggerColour = 0xFF8000;  // orange: no trace, marker or lane colour

  explicit TCaptureRuler(QWidget* parent = nullptr);

  // Repaints when anything changed.
  void Show(const TRulerMarks& marks);
  const TRulerMarks& Marks() const { return Current; }
  // The ticks as drawn: the text of the time per division takes the right end of the span.
  const analysis::Ruler& Ticks() const { return Drawn; }
  // The time per grid division, "49.7 us/div", beside the ticks.
  const QString& Division() const { return DivisionText; }
  // The ruler as a picture of its own size, as it is on screen.
  QImage Picture() const;
  // What the paint event draws, from (0, 0) over the ruler's size.
  void Paint(QPainter& painter) const;

  // The ticks' length, from the bottom edge; majors are twice as long.
  static constexpr int MinorTick = 3;
  static constexpr int MajorTick = 6;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Layout();
  // A label's text laid out once: the same labels come back while the view scrolls.
  const QStaticText& Text(const std::string& label) const;

  TRulerMarks Current;
  std::vector<int> Advances;  // of the characters 0..127 in AdvancesFont; -1 not yet measured
  QFont AdvancesFont;
  mutable std::unordered_map<std::string, QStaticText> Texts;
  analysis::Ruler Drawn;
  QString DivisionText;
  int DivisionLeft = 0;
};
