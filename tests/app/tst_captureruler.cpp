// The time ruler above the capture view: where it sits, the ticks it draws against the
// times they stand for, the markers and the trigger on it, and the picture it joins.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QStyle>
#include <QStyleOptionSlider>
#include <cmath>
#include <cstdlib>

#include "analysis/CaptureRecord.h"
#include "analysis/TimeRuler.h"
#include "app/CaptureGeometry.h"
#include "app/CaptureMarkers.h"
#include "app/CaptureRuler.h"
#include "app/CaptureView.h"
#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CaptureTestSupport.h"

namespace {

TCaptureView& View(TestWindow& w) { return *w->CaptureView; }

QColor Rgb(QRgb c) { return QColor::fromRgb(c); }
QColor MarkerColour(TCaptureMarkers::Marker m) {
  const TColor c = TCaptureMarkers::Colours[m];
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// A tick's label read back: the seconds (or the sample number) it says.
double LabelValue(const std::string& label) {
  if (label == "0") return 0;
  const char* text = label.c_str() + (label[0] == '+' ? 1 : 0);
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  const std::string unit(end);
  if (unit == " s") return v;
  if (unit == " ms") return v * 1e-3;
  if (unit == " us") return v * 1e-6;
  if (unit == " ns") return v * 1e-9;
  return unit.empty() ? v : -1;
}

// Whether any pixel is light: text drawn in white, smoothed at its edges.
bool HasLightPixel(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).lightness() > 160 && image.pixelColor(x, y) != Rgb(TCaptureRuler::TickColour))
        return true;
  return false;
}

// The bounding box of the pixels of a colour, leaving out one column.
QRect ColourBox(const QImage& image, QColor colour, int skipColumn) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (x != skipColumn && image.pixelColor(x, y) == colour) box |= QRect(x, y, 1, 1);
  return box;
}

// 3000 random samples, shown and scrolled as asked, drawn.
void Show(TestWindow& w, int shown, int scroll) {
  w->SampleBufferUD->SetPosition(3000);
  LoadCapture(w, RandomSamples(3000, 4));
  Analyser->SetSamplesToShow(shown);
  Analyser->SetNeedsRedraw(true);
  w->RefreschTimerTimer();
  w->AnalyzeScrollBar->setValue(scroll);
  w->RefreschTimerTimer();
}

}  // namespace

class CaptureRulerTest final : public QObject {
  Q_OBJECT

 private slots:
  void sitsAboveTheBitmapInItsColumns();
  void ticksStandWhereTheirTimesAre_data();
  void ticksStandWhereTheirTimesAre();
  void followsZoomAndScrollInTheSameRedraw();
  void markersAndTriggerStandOnIt();
  void timePerDivisionInPlainUnits();
  void readoutInItsBarAndATipOffTheLane();
  void scrollBarThumbStandsOut();
};

void CaptureRulerTest::sitsAboveTheBitmapInItsColumns() {
  TestWindow w;
  LoadCapture(w, Ramp(20));
  TCaptureRuler* ruler = w->CaptureRuler;
  QCOMPARE(ruler->parentWidget(), static_cast<QWidget*>(w->CapturePanel));
  QCOMPARE(ruler->x(), w->ScreenImage->x());
  QCOMPARE(ruler->width(), w->ScreenImage->width());
  QCOMPARE(ruler->geometry().bottom() + 1, w->ScreenImage->y());
  // Labels in the window's font, at least.
  QVERIFY(ruler->height() > ruler->fontMetrics().height());
  QCOMPARE(ruler->font().pointSizeF(), w->font().pointSizeF());
  // The bitmap is the image's own size, the ruler's height and the readout bar's less than
  // the panel's.
  QCOMPARE(w->ScreenImage->Bitmap().GetImage().size(), w->ScreenImage->size());
  QCOMPARE(ruler->height() + w->ScreenImage->height() + w->AnalyzeScrollBar->height() +
               w->CaptureReadoutBar->height(),
           w->CapturePanel->contentsRect().height() - 2);
}

void CaptureRulerTest::ticksStandWhereTheirTimesAre_data() {
  QTest::addColumn<int>("shown");
  QTest::addColumn<int>("scroll");
  QTest::newRow("20 from the start") << 20 << 0;
  QTest::newRow("2 scrolled") << 2 << 1234;
  QTest::newRow("100 scrolled") << 100 << 2000;
  QTest::newRow("3000") << 3000 << 0;
}

void CaptureRulerTest::ticksStandWhereTheirTimesAre() {
  QFETCH(int, shown);
  QFETCH(int, scroll);
  TestWindow w;
  Show(w, shown, scroll);
  QCOMPARE(Analyser->GetScrollPos(), scroll);
  const analysis::TimeBase time = View(w).Capture().Time;
  QVERIFY(time.Known());  // the stored 10 us: 9.9375 us on the device
  QCOMPARE(time.PeriodFs, uint64_t(159) * 62'500'000);

  const QImage picture = View(w).Picture();
  const int rulerHeight = w->CaptureRuler->height();
  // The picture: the ruler, and below it the bitmap as the view shows it, pixel for pixel.
  QCOMPARE(picture.size(), w->ScreenImage->size() + QSize(0, rulerHeight));
  QCOMPARE(picture.copy(QRect(QPoint(0, rulerHeight), w->ScreenImage->size())),
           Bitmap(w).copy(QRect(QPoint(), w->ScreenImage->size())));

  const int left = SampleX(*Analyser, scroll);
  const int pps = Analyser->GetPixelsPerSample();
  int labelled = 0;
  for (const analysis::RulerTick& tick : w->CaptureRuler->Ticks().Ticks) {
    // Every tick is drawn where it says, in the picture's bottom rows of the ruler.
    const int length = tick.Major ? TCaptureRuler::MajorTick : TCaptureRuler::MinorTick;
    QCOMPARE(picture.pixelColor(tick.X, rulerHeight - 1), Rgb(TCaptureRuler::TickColour));
    QCOMPARE(picture.pixelColor(tick.X, rulerHeight - length), Rgb(TCaptureRuler::TickColour));
    if (tick.Label.empty()) continue;
    ++labelled;
    // Its time read back lands on its column.
    const double samples = LabelValue(tick.Label) / time.PeriodSeconds();
    QVERIFY2(std::abs(left + (samples - scroll) * pps - tick.X) <= 1.0, tick.Label.c_str());
    // And its text is drawn right of it.
    const int textWidth = w->CaptureRuler->fontMetrics().horizontalAdvance(QString::fromStdString(tick.Label));
    const QImage text = picture.copy(tick.X + 1, 0, textWidth + analysis::RulerLabelOffset, rulerHeight - TCaptureRuler::MajorTick);
    QVERIFY2(HasLightPixel(text), tick.Label.c_str());
  }
  QVERIFY(labelled >= 2);
  if (scroll == 0) {
    QCOMPARE(w->CaptureRuler->Ticks().Ticks.front().Label, std::string("0"));
    QCOMPARE(w->CaptureRuler->Ticks().Ticks.front().X, left);
  }
}

void CaptureRulerTest::followsZoomAndScrollInTheSameRedraw() {
  TestWindow w;
  Show(w, 100, 0);
  const auto inStep = [&] {
    const TRulerMarks& marks = w->CaptureRuler->Marks();
    return marks.Span.PixelsPerSample == Analyser->GetPixelsPerSample() &&
           marks.Span.FirstSample == Analyser->GetScrollPos();
  };
  QVERIFY(inStep());
  const analysis::Ruler before = w->CaptureRuler->Ticks();
  QTest::mouseClick(w->ZoomInSB, Qt::LeftButton);
  w->RefreschTimerTimer();
  QVERIFY(inStep());
  w->AnalyzeScrollBar->setValue(50);
  w->RefreschTimerTimer();
  QCOMPARE(Analyser->GetScrollPos(), 50);
  QVERIFY(inStep());
  QVERIFY(w->CaptureRuler->Ticks().Ticks.front().Label != before.Ticks.front().Label);
  // A resize draws at once, the ruler with it.
  w->resize(w->width() - 120, w->height());
  QApplication::sendPostedEvents();
  QVERIFY(inStep());
  QCOMPARE(w->CaptureRuler->Marks().Span.Right, Analyser->GetChannelLayouts()[0].Lane.Right);
}

void CaptureRulerTest::markersAndTriggerStandOnIt() {
  TestWindow w;
  w->SampleBufferUD->SetPosition(300);
  analysis::CaptureRecord record;
  record.Samples = RandomSamples(300, 8);
  record.Time.PeriodFs = uint64_t(159) * 62'500'000;
  View(w).LoadCapture(record, TCaptureView::TSource::File);
  Analyser->SetSamplesToShow(300);
  Analyser->SetNeedsRedraw(true);
  w->RefreschTimerTimer();
  // Without a trigger nothing of its colour; the marker labels are not on the ruler either.
  QImage ruler = w->CaptureRuler->Picture();
  QVERIFY(ColourBox(ruler, Rgb(TCaptureRuler::TriggerColour), -1).isEmpty());
  QVERIFY(ColourBox(ruler, MarkerColour(TCaptureMarkers::A), -1).isEmpty());

  // Two markers a sample apart: their labels stand side by side, never over each other.
  Click(w->ScreenImage, QPoint(MidSampleX(20), MidLaneY(1)));
  Click(w->ScreenImage, QPoint(MidSampleX(21), MidLaneY(1)), Qt::ShiftModifier);
  w->RefreschTimerTimer();
  ruler = w->CaptureRuler->Picture();
  const int xa = SampleX(*Analyser, 20), xb = SampleX(*Analyser, 21);
  for (int y = 0; y < ruler.height(); ++y) {
    QCOMPARE(ruler.pixelColor(xa, y), MarkerColour(TCaptureMarkers::A));
    QCOMPARE(ruler.pixelColor(xb, y), MarkerColour(TCaptureMarkers::B));
  }
  const QRect a = ColourBox(ruler, MarkerColour(TCaptureMarkers::A), xa);
  const QRect b = ColourBox(ruler, MarkerColour(TCaptureMarkers::B), xb);
  QVERIFY(!a.isEmpty() && !b.isEmpty());
  QVERIFY(!a.intersects(b));

  // A triggered capture: its trigger sample is marked.
  record.Trigger = analysis::TriggerSettings{2, TriggerEdge::Rising, false};
  View(w).LoadCapture(record, TCaptureView::TSource::File);
  w->RefreschTimerTimer();
  const QRect trigger = ColourBox(w->CaptureRuler->Picture(), Rgb(TCaptureRuler::TriggerColour), -1);
  QVERIFY(!trigger.isEmpty());
  QVERIFY(trigger.left() <= SampleX(*Analyser, 1) && trigger.right() >= SampleX(*Analyser, 1));
  // Scrolled out of sight, the mark goes.
  Analyser->SetSamplesToShow(100);
  Analyser->SetNeedsRedraw(true);
  w->RefreschTimerTimer();
  w->AnalyzeScrollBar->setValue(5);
  w->RefreschTimerTimer();
  QCOMPARE(Analyser->GetScrollPos(), 5);
  QVERIFY(ColourBox(w->CaptureRuler->Picture(), Rgb(TCaptureRuler::TriggerColour), -1).isEmpty());
}

void CaptureRulerTest::timePerDivisionInPlainUnits() {
  TestWindow w;
  w->SampleBufferUD->SetPosition(300);
  LoadCapture(w, Ramp(300));
  // Ten pixels a sample: a grid division of 5 samples of 9.9375 us.
  const TRect& lane = Analyser->GetChannelLayouts()[0].Lane;
  Analyser->SetSamplesToShow((lane.Right - lane.Left) / 10);
  Analyser->SetNeedsRedraw(true);
  w->RefreschTimerTimer();
  QCOMPARE(Analyser->GetPixelsPerSample(), 10);
  QCOMPARE(w->CaptureRuler->Division(), QString("49.7 us/div"));
  // The TIME/DIV box stays as it is.
  QCOMPARE(w->TimeDivEdit->text(), QString("0.000050000"));
  // The text takes the ruler's right end; the ticks stop short of it.
  QVERIFY(w->CaptureRuler->Ticks().Ticks.back().X < lane.Right - w->CaptureRuler->fontMetrics().horizontalAdvance("49.7 us/div"));
}

void CaptureRulerTest::readoutInItsBarAndATipOffTheLane() {
  TestWindow w;
  QVERIFY(QTest::qWaitForWindowExposed(w.Get()));
  w->ChannelsUpDown->SetPosition(8);
  w->SampleBufferUD->SetPosition(300);
  LoadCapture(w, Ramp(300));
  QLabel* bar = w->CaptureReadoutBar;
  // One line under the scroll bar, empty until the pointer is over a lane.
  QCOMPARE(bar->geometry().top(), w->AnalyzeScrollBar->geometry().bottom() + 1);
  QVERIFY(bar->height() < 2 * bar->fontMetrics().height());
  QVERIFY(bar->text().isEmpty());

  for (int channel : {1, 5, 8}) {
    const QPoint at(MidSampleX(10), MidLaneY(channel));
    Hover(w->ScreenImage, at);
    const QStringList lines = View(w).ReadoutAt(at).split('\n');
    QVERIFY(lines.size() > 3);
    // The bar: the readout's lines in one, cut with an ellipsis where the bar ends.
    const QString whole = lines.join("   ");
    QVERIFY(bar->fontMetrics().horizontalAdvance(bar->text()) <= bar->contentsRect().width());
    QVERIFY(bar->text() == whole || (bar->text().endsWith(QChar(0x2026)) && whole.startsWith(bar->text().chopped(1))));
    QVERIFY(bar->text().startsWith(QString("Channel %1, sample 10").arg(channel)));
    // The tip: never over the lane the pointer reads.
    QTRY_VERIFY(QToolTip::isVisible());
    QWidget* tip = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->inherits("QTipLabel") && top->isVisible()) tip = top;
    QVERIFY(tip);
    const TRect& lane = Analyser->GetChannelLayouts()[channel - 1].Lane;
    const int laneTop = w->ScreenImage->mapToGlobal(QPoint(0, lane.Top)).y();
    const int laneBottom = w->ScreenImage->mapToGlobal(QPoint(0, lane.Bottom)).y();
    const QRect tipRect = tip->geometry();
    QVERIFY2(tipRect.top() > laneBottom || tipRect.bottom() < laneTop,
             qPrintable(QString("channel %1: tip %2..%3, lane %4..%5").arg(channel).arg(tipRect.top())
                            .arg(tipRect.bottom()).arg(laneTop).arg(laneBottom)));
  }
  // Leaving the view clears the bar.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(w->ScreenImage, &leave);
  QVERIFY(bar->text().isEmpty());
}

// WCAG's relative luminance and contrast ratio.
double Luminance(QColor c) {
  const auto channel = [](double v) {
    v /= 255;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
double Contrast(QColor a, QColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void CaptureRulerTest::scrollBarThumbStandsOut() {
  TestWindow w;
  w->SampleBufferUD->SetPosition(3000);
  LoadCapture(w, Ramp(300));
  QScrollBar* bar = w->AnalyzeScrollBar;
  QVERIFY(bar->maximum() > 0);
  QImage image(bar->size(), QImage::Format_RGB32);
  bar->render(&image);
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = Qt::Horizontal;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.pageStep = bar->pageStep();
  option.sliderPosition = option.sliderValue = bar->value();
  const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
  const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
  QVERIFY(!thumb.isEmpty() && groove.right() > thumb.right() + 10);
  const QColor thumbColour = image.pixelColor(thumb.center());
  const QColor grooveColour = image.pixelColor(thumb.right() + 10, groove.center().y());
  QVERIFY2(Contrast(thumbColour, grooveColour) >= 3.0,
           qPrintable(thumbColour.name() + " on " + grooveColour.name()));
}

QTEST_MAIN(CaptureRulerTest)
#include "tst_captureruler.moc"
