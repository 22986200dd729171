#pragma once
// What the capture view's tests share: records, the view and its markers, pixels and colours.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include "analysis/TimeFormat.h"
#include "app/CaptureGeometry.h"
#include "app/CaptureMarkers.h"
#include "app/CaptureRuler.h"
#include "app/CaptureReadout.h"
#include "app/CaptureView.h"
#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "link/CommThreadUnit.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CaptureTestSupport.h"

using Marker = TCaptureMarkers::Marker;

namespace {

// 10 us asks for 159 ticks of 16 MHz.
constexpr uint64_t TenMicroFs = uint64_t(159) * 62500000;

inline analysis::CaptureRecord Record(std::vector<uint8_t> samples, uint64_t periodFs, int code, bool assumed = false) {
  analysis::CaptureRecord r;
  r.Samples = std::move(samples);
  r.Time.PeriodFs = periodFs;
  r.Time.SampleTimeCode = code;
  r.Time.Assumed = assumed;
  return r;
}

inline QStringList Lines(const std::vector<std::string>& lines) {
  QStringList out;
  for (const std::string& l : lines) out << QString::fromStdString(l);
  return out;
}

inline TCaptureView& View(TestWindow& w) { return *w->CaptureView; }
inline TCaptureMarkers& Markers(TestWindow& w) { return w->CaptureView->Markers(); }

inline QColor Pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }
inline QColor MarkerColour(Marker m) {
  const TColor c = TCaptureMarkers::Colours[m];
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Whether any pixel of the column between the first lane's top and the last lane's bottom
// has the colour.
inline bool ColumnHas(const QImage& image, int x, QColor colour) {
  const ChannelLayout* lanes = Analyser->GetChannelLayouts();
  for (int y = lanes[0].Lane.Top; y <= lanes[Analyser->GetChannelCount() - 1].Lane.Bottom; ++y)
    if (x >= 0 && x < image.width() && Pixel(image, x, y) == colour) return true;
  return false;
}

inline int Count(const QImage& image, QColor colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += Pixel(image, x, y) == colour;
  return n;
}

// A 300-sample ramp in view, 100 samples wide, the Samples control at 300.
inline void RampInView(TestWindow& w) {
  w->SampleBufferUD->SetPosition(300);
  LoadCapture(w, Ramp(300));
  QCOMPARE(Analyser->GetSamplesToShow(), 100);
}

}  // namespace
