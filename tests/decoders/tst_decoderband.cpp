// The decoders' rows in the band under their lane's trace, in the real main window on Qt's
// offscreen platform: the other lanes as the renderer alone draws them, the trace kept out of
// the band, a stacked row under the row it reads, texts in the window's font size or cut with
// the ellipsis, and the readout and the markers over the band; in a lane too low for a band,
// the rows over the lower half of its trace.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QtTest>

#include "app/CaptureGeometry.h"
#include "app/CaptureMarkers.h"
#include "app/CaptureView.h"
#include "app/DecoderDialog.h"
#include "app/DecoderOverlay.h"
#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "decoders/AnnotationRows.h"
#include "decoders/SpiDecoder.h"
#include "decoders/UartDecoder.h"
#include "forms/QtCanvas.h"
#include "forms/UpDown.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CaptureTestSupport.h"
#include "tests/app/CaptureViewSupport.h"
#include "tools/devsim/Signal.h"

using decoders::DecoderConfig;

namespace {

constexpr QRgb Yellow = 0xFFFF00, Orange = 0xFFA500;

std::vector<uint8_t> Signal(devsim::SignalKind kind, int count) {
  return devsim::SignalGenerator(1, kind).Capture(0, count);
}

// SPI on the simulator's wiring (CLK 3, MOSI 4, CS 5) with MISO on channel 7, and the SPI
// flash decoder reading it: both rows in channel 4's lane.
void AddSpiAndFlash(TestWindow& w) {
  DecoderConfig spi = TDecoderDialog::Defaults(decoders::SpiProtocol, 8, 0, 0);
  spi.Values.at(size_t(decoders::SpiProtocol.SettingIndex("Miso"))) = devsim::FlashMisoChannel;
  DecoderConfig flash = TDecoderDialog::Defaults(*decoders::FindProtocol("spiflash"), 8, 0, 0);
  flash.Below = std::make_shared<const DecoderConfig>(spi);
  QVERIFY(w->Decoders->Add(spi));
  QVERIFY(w->Decoders->Add(flash));
}

// A window of 8 channels showing the simulator's flash conversation whole.
void ShowFlash(TestWindow& w, int show = 1072) {
  QVERIFY(QTest::qWaitForWindowExposed(w.Get()));
  w->resize(1033, 900);  // room under the trace for two rows of text with 8 lanes
  QApplication::processEvents();
  w->ChannelsUpDown->SetPosition(8);
  w->SampleBufferUD->SetPosition(1072);
  LoadCapture(w, Signal(devsim::SignalKind::SpiFlash, 1072));
  Analyser->SetSamplesToShow(show);
  Analyser->SetNeedsRedraw(true);
  w.Tick();
}

// Rows y0..y1 of a picture, each as its pixels.
QVector<QRgb> Rows(const QImage& image, int y0, int y1) {
  QVector<QRgb> out;
  for (int y = y0; y <= y1 && y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) out << (image.pixel(x, y) & 0xFFFFFF);
  return out;
}

// The rows of the picture in which at least `run` pixels in a row have the colour.
QVector<int> RowsWithRun(const QImage& image, QRgb colour, int run, int y0, int y1) {
  QVector<int> rows;
  for (int y = y0; y <= y1; ++y) {
    int length = 0, longest = 0;
    for (int x = 0; x < image.width(); ++x) {
      length = (image.pixel(x, y) & 0xFFFFFF) == colour ? length + 1 : 0;
      longest = std::max(longest, length);
    }
    if (longest >= run) rows << y;
  }
  return rows;
}

// Draws on the window's canvas and keeps each text with where it went and the box it was
// drawn in (the last MoveTo and the top line's end before it).
class Witness final : public TCanvas {
 public:
  struct Text {
    std::string What;
    int X, Width, BoxLeft, BoxRight;
  };
  explicit Witness(TCanvas& real) : Real(real) {}
  std::vector<Text> Texts;

  int TextWidth(const std::string& text) override { return Real.TextWidth(text); }
  int TextHeight(const std::string& text) override { return Real.TextHeight(text); }
  void SetBrushColor(TColor c) override { Real.SetBrushColor(c); }
  void SetPenColor(TColor c) override { Real.SetPenColor(c); }
  void SetPenStyle(TPenStyle s) override { Real.SetPenStyle(s); }
  void SetFontColor(TColor c) override { Real.SetFontColor(c); }
  void SetFont(TFontKind k) override { Real.SetFont(k); }
  void FillRect(const TRect& r) override { Real.FillRect(r); }
  void Polygon(const TPoint* p, int n) override { Real.Polygon(p, n); }
  void MoveTo(int x, int y) override {
    Real.MoveTo(x, y);
    Left = x;
    TopLine = true;
  }
  void LineTo(int x, int y) override {
    Real.LineTo(x, y);
    if (TopLine) Right = x;
    TopLine = false;
  }
  void TextOut(int x, int y, const std::string& text) override {
    Real.TextOut(x, y, text);
    Texts.push_back({text, x, Real.TextWidth(text), Left, Right});
  }

 private:
  TCanvas& Real;
  int Left = 0, Right = 0;
  bool TopLine = false;
};

}  // namespace

class DecoderBandTest final : public QObject {
  Q_OBJECT

 private slots:
  void otherLanesAreTheRenderersPixelForPixel();
  void traceKeepsOutOfTheBand();
  void stackedRowDirectlyUnderItsBase();
  void textsInTheWindowsFontSizeOrCut();
  void readoutAndMarkersOverTheBand();
  void rowsOverALaneTooLowForABand_data();
  void rowsOverALaneTooLowForABand();
};

void DecoderBandTest::otherLanesAreTheRenderersPixelForPixel() {
  TestWindow w;
  ShowFlash(w, 400);
  std::vector<uint8_t> samples;
  for (int i = 0; i < Analyser->GetSampleCount(); ++i) samples.push_back(uint8_t(Analyser->GetSample(i)));
  QCOMPARE(samples, Signal(devsim::SignalKind::SpiFlash, 1072));
  const QImage plain = Bitmap(w);
  QVERIFY(plain.width() > 1000 && plain.height() / 8 > 60);
  QCOMPARE(plain, RendererAlone(samples, 8, 400, 0, plain.size()));
  AddSpiAndFlash(w);
  w.Tick();
  const QImage banded = Bitmap(w);
  QVERIFY(banded != plain);
  // Rows in lanes 4 (MOSI and the flash) and 7 (MISO); every other lane as before.
  const int h = plain.height() / 8;
  for (int lane = 0; lane < 8; ++lane) {
    const bool rows = lane == 3 || lane == devsim::FlashMisoChannel;
    QCOMPARE(Rows(banded, h * lane, h * lane + h - 1) == Rows(plain, h * lane, h * lane + h - 1), !rows);
    QCOMPARE(Analyser->GetBand(lane).Bottom >= Analyser->GetBand(lane).Top, rows);
  }
  // And the rows below the last lane.
  QCOMPARE(Rows(banded, 8 * h, plain.height() - 1), Rows(plain, 8 * h, plain.height() - 1));
  w->Decoders->RemoveAll();
  w.Tick();
  QCOMPARE(Bitmap(w), plain);
}

void DecoderBandTest::traceKeepsOutOfTheBand() {
  TestWindow w;
  ShowFlash(w, 400);
  AddSpiAndFlash(w);
  w.Tick();
  const QImage picture = Bitmap(w);
  const int h = picture.height() / 8;
  const ChannelLayout& lane = Analyser->GetChannelLayouts()[3];
  const TRect band = Analyser->GetBand(3);
  // Two rows of the readable font under a trace of the rest of the lane.
  QtCanvas probe;
  probe.SetFont(fkReadable);
  const TBandGeometry want = BandGeometry(2, h, probe.TextHeight("0"));
  QVERIFY(want.Text);
  QCOMPARE(band.Bottom - band.Top + 1, want.Height);
  QCOMPARE(lane.Lane.Top, 3 * h + 2);
  QCOMPARE(lane.Lane.Bottom, 3 * h + (h - want.Height) - 2);
  QCOMPARE(band.Bottom, 3 * h + h - 1);
  // The trace's horizontal runs lie on its two levels, the formulas' on the smaller height;
  // in the band there is no yellow at all.
  QCOMPARE(RowsWithRun(picture, Yellow, 3, 3 * h, 3 * h + h - 1),
           (QVector<int>{lane.Lane.Top + 5, lane.Lane.Bottom - 5}));
  QVERIFY(RowsWithRun(picture, Yellow, 1, band.Top, band.Bottom).isEmpty());
}

void DecoderBandTest::stackedRowDirectlyUnderItsBase() {
  TestWindow w;
  ShowFlash(w);
  AddSpiAndFlash(w);
  w.Tick();
  const QImage picture = Bitmap(w);
  const TRect band = Analyser->GetBand(3);
  // The boxes' top and bottom lines: the SPI row's, then the flash row's, one free row apart.
  QtCanvas probe;
  probe.SetFont(fkReadable);
  const int pitch = probe.TextHeight("0") + 3;
  const QVector<int> lines = RowsWithRun(picture, Orange, 8, band.Top, band.Bottom);
  QCOMPARE(lines, (QVector<int>{band.Top, band.Top + pitch - 2, band.Top + pitch, band.Top + 2 * pitch - 2}));
  // MISO's row is alone in channel 7's band, at its top.
  const TRect miso = Analyser->GetBand(devsim::FlashMisoChannel);
  QCOMPARE(RowsWithRun(picture, Orange, 8, miso.Top, miso.Bottom), (QVector<int>{miso.Top, miso.Top + pitch - 2}));
}

void DecoderBandTest::textsInTheWindowsFontSizeOrCut() {
  TestWindow w;
  ShowFlash(w, 400);
  AddSpiAndFlash(w);
  w.Tick();
  // Wide: the first word "9F" stands in its box in the window's font, whose capitals are
  // as high as the label font's are not.
  const QFont windowFont = QApplication::font();
  QtCanvas probe;
  probe.SetFont(fkReadable);
  QVERIFY(QFontInfo(probe.GetFont()).pixelSize() >= QFontInfo(windowFont).pixelSize());
  const QImage picture = Bitmap(w);
  const TRect band = Analyser->GetBand(3);
  const decoders::DecodedItem first = w->Decoders->Outputs()[0].Result.Items.at(0);
  QCOMPARE(QString::fromStdString(first.Text), QString("9F"));
  int top = -1, bottom = -1;
  for (int y = band.Top + 1; y < band.Bottom; ++y)
    for (int x = SampleX(*Analyser, int(first.Start)) + 1; x < SampleX(*Analyser, int(first.End) + 1) - 2; ++x)
      if ((picture.pixel(x, y) & 0xFFFFFF) == Orange && y < band.Top + probe.TextHeight("0") + 1) {
        if (top < 0) top = y;
        bottom = y;
      }
  QVERIFY(top >= 0);
  QVERIFY2(bottom - top + 1 >= QFontMetrics(windowFont).capHeight(), qPrintable(QString::number(bottom - top + 1)));

  // Narrow, and at the zoom above: drawn again on the window's layout through a canvas that
  // measures in the window's fonts and keeps the texts and boxes. Every text fits its box,
  // none is a lone ellipsis, and at the narrow zoom some are cut.
  for (int show : {1072, 400}) {
    Analyser->SetSamplesToShow(show);
    Analyser->SetNeedsRedraw(true);
    w.Tick();
    Witness canvas(w->ScreenImage->Bitmap());
    w->Decoders->Paint(canvas, *Analyser);
    int cut = 0;
    for (const Witness::Text& t : canvas.Texts) {
      const QString text = QString::fromStdString(t.What);
      QVERIFY2(text != QString::fromUtf8(AnnotationEllipsis), "a lone ellipsis");
      cut += text.endsWith(QString::fromUtf8(AnnotationEllipsis));
      QVERIFY2(t.X > t.BoxLeft && t.X + t.Width < t.BoxRight, qPrintable(text));
    }
    QVERIFY(!canvas.Texts.empty());
    QCOMPARE(cut > 0, show == 1072);
  }
}

void DecoderBandTest::readoutAndMarkersOverTheBand() {
  TestWindow w;
  ShowFlash(w, 400);
  AddSpiAndFlash(w);
  w.Tick();
  const decoders::DecodedItem first = w->Decoders->Outputs()[0].Result.Items.at(0);  // MOSI's 9F
  const int at = int(first.Start + first.End) / 2;
  const TRect band = Analyser->GetBand(3);
  QtCanvas probe;
  probe.SetFont(fkReadable);
  const int pitch = probe.TextHeight("0") + 3;
  const QString onTrace = w->CaptureView->ReadoutAt(QPoint(MidSampleX(at), MidLaneY(4)));
  const QString onSpi = w->CaptureView->ReadoutAt(QPoint(MidSampleX(at), band.Top + pitch / 2));
  const QString onFlash = w->CaptureView->ReadoutAt(QPoint(MidSampleX(at), band.Top + pitch + pitch / 2));
  for (const QString& text : {onTrace, onSpi, onFlash}) QVERIFY2(text.startsWith("Channel 4"), qPrintable(text));
  QVERIFY2(onTrace.contains("1: SPI MOSI: 9F (Data") && onTrace.contains("2: SPI flash"), qPrintable(onTrace));
  QVERIFY2(onSpi.contains("1: SPI MOSI: 9F (Data") && !onSpi.contains("SPI flash"), qPrintable(onSpi));
  QVERIFY2(onFlash.contains("2: SPI flash") && !onFlash.contains("MOSI"), qPrintable(onFlash));
  // MISO's row is alone in channel 7's band: under it, the channel's own lines alone.
  const TRect miso = Analyser->GetBand(devsim::FlashMisoChannel);
  const QString underMiso = w->CaptureView->ReadoutAt(QPoint(MidSampleX(at), miso.Top + pitch + pitch / 2));
  QVERIFY2(underMiso.startsWith("Channel 7") && !underMiso.contains("SPI"), qPrintable(underMiso));
  QVERIFY(w->CaptureView->ReadoutAt(QPoint(MidSampleX(at), miso.Top + pitch / 2)).contains("1: SPI MISO"));

  // The tip, shown over the band, covers neither the lane's trace nor its band.
  Hover(w->ScreenImage, QPoint(MidSampleX(at), band.Top + pitch / 2));
  QTRY_VERIFY(QToolTip::isVisible());
  QWidget* tip = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->inherits("QTipLabel") && top->isVisible()) tip = top;
  QVERIFY(tip);
  const int laneTop = w->ScreenImage->mapToGlobal(QPoint(0, Analyser->GetChannelLayouts()[3].Lane.Top)).y();
  const int bandBottom = w->ScreenImage->mapToGlobal(QPoint(0, band.Bottom)).y();
  QVERIFY2(tip->geometry().top() > bandBottom || tip->geometry().bottom() < laneTop,
           qPrintable(QString("tip %1..%2, lane %3..%4").arg(tip->geometry().top()).arg(tip->geometry().bottom())
                          .arg(laneTop).arg(bandBottom)));
  QToolTip::hideText();

  // A marker set in the band stands on the sample under the pointer, and its line runs
  // through the bands down to the last lane's.
  Click(w->ScreenImage, QPoint(MidSampleX(at), band.Top + pitch / 2));
  QCOMPARE(w->CaptureView->Markers().Index(TCaptureMarkers::A), at);
  DecoderConfig uart = TDecoderDialog::Defaults(decoders::UartProtocol, 8, 0, 0);
  uart.Values.at(size_t(decoders::UartProtocol.SettingIndex("Rx"))) = 7;
  QVERIFY(w->Decoders->Add(uart));
  w.Tick();
  const TRect last = Analyser->GetBand(7);
  QVERIFY(last.Bottom > last.Top);
  const QImage picture = Bitmap(w);
  const QRgb marker = MarkerColour(TCaptureMarkers::A).rgb() & 0xFFFFFF;
  // The free pixel row under each row's box, where no box or text covers the line.
  for (int y : {band.Top + pitch - 1, band.Bottom, last.Top + pitch - 1, last.Bottom})
    QCOMPARE(picture.pixel(SampleX(*Analyser, at), y) & 0xFFFFFF, marker);
}

void DecoderBandTest::rowsOverALaneTooLowForABand_data() {
  QTest::addColumn<int>("channels");
  QTest::addColumn<int>("pairs");  // SPI and SPI flash decoders, each pair two rows in lane 4
  QTest::newRow("16 channels in the default window: two rows stacked") << 16 << 1;
  QTest::newRow("8 lanes, eight rows in one: they share one box") << 8 << 4;
}

// In the window as it opens, a lane too low for a band keeps the renderer's trace and carries
// its rows' boxes over the trace's lower half, where the items are, and nowhere else.
void DecoderBandTest::rowsOverALaneTooLowForABand() {
  QFETCH(int, channels);
  QFETCH(int, pairs);
  TestWindow w;
  QVERIFY(QTest::qWaitForWindowExposed(w.Get()));
  w->ChannelsUpDown->SetPosition(channels);
  w->SampleBufferUD->SetPosition(1072);
  LoadCapture(w, Signal(devsim::SignalKind::SpiFlash, 1072));
  Analyser->SetSamplesToShow(400);
  Analyser->SetNeedsRedraw(true);
  w.Tick();
  const QImage plain = Bitmap(w);
  for (int k = 0; k < pairs; ++k) AddSpiAndFlash(w);
  w.Tick();
  const QImage picture = Bitmap(w);
  QCOMPARE(picture.size(), plain.size());
  QCOMPARE(Analyser->GetChannelCount(), channels);
  const ChannelLayout& lane = Analyser->GetChannelLayouts()[3];
  QVERIFY2(Analyser->GetBand(3).Bottom < Analyser->GetBand(3).Top, "lane 4 has a band");
  const int top = lane.Lane.Top + (lane.Lane.Bottom - lane.Lane.Top) / 2 + 1;

  // Every pixel the rows change in a lane without a band lies in its lower half, inside the
  // outline; the lanes without rows are untouched.
  for (int c = 0; c < channels; ++c) {
    if (Analyser->GetBand(c).Bottom >= Analyser->GetBand(c).Top) continue;
    const TRect& r = Analyser->GetChannelLayouts()[c].Lane;
    const bool rows = c == 3 || c == devsim::FlashMisoChannel;
    int changed = 0, outside = 0;
    for (int y = r.Top; y <= r.Bottom; ++y)
      for (int x = 0; x < picture.width(); ++x) {
        if (picture.pixel(x, y) == plain.pixel(x, y)) continue;
        ++changed;
        const int mid = r.Top + (r.Bottom - r.Top) / 2;
        outside += x < r.Left + 2 || x > r.Right - 1 || y <= mid || y > r.Bottom - 2;
      }
    QCOMPARE(outside, 0);
    QCOMPARE(changed > 0, rows);
  }
  // Nothing between the lanes or under the last.
  const int h = plain.height() / channels;
  for (int c = 0; c < channels; ++c)
    if (Analyser->GetBand(c).Bottom < Analyser->GetBand(c).Top)
      for (int y : {h * c, h * c + 1, h * c + h - 1})
        QCOMPARE(Rows(picture, y, y), Rows(plain, y, y));
  QCOMPARE(Rows(picture, channels * h, plain.height() - 1), Rows(plain, channels * h, plain.height() - 1));

  // The first item, MOSI's 9F: its box's two sides stand on its first sample and its last.
  const decoders::DecodedItem first = w->Decoders->Outputs()[0].Result.Items.at(0);
  QCOMPARE(QString::fromStdString(first.Text), QString("9F"));
  const bool stacked = pairs == 1;
  const int left = SampleX(*Analyser, int(first.Start)), right = SampleX(*Analyser, int(first.End) + 1) - 1;
  QVector<int> lines = RowsWithRun(picture, Orange, right - left + 1, top, lane.Lane.Bottom);
  QVERIFY2(!lines.isEmpty() && lines.front() == top, qPrintable(QString::number(lines.value(0))));
  const int boxBottom = stacked ? lines.at(1) : lines.back();
  QVERIFY(boxBottom > top && boxBottom <= lane.Lane.Bottom - 2);
  for (int y = top; y <= boxBottom; ++y) {
    QCOMPARE(picture.pixel(left, y) & 0xFFFFFF, Orange);
    QCOMPARE(picture.pixel(right, y) & 0xFFFFFF, Orange);
  }
  if (stacked) {
    // The flash row under it, the free row between them.
    QVERIFY(lines.size() >= 3);
    QCOMPARE(lines.at(2), boxBottom + 2);
  }

  // The readout names the item: in a row's box the row's own, where rows share a box every
  // row's, on the trace above them every row's too.
  const int at = int(first.Start + first.End) / 2;
  const QString inBox = w->CaptureView->ReadoutAt(QPoint(MidSampleX(at), top + 1));
  const QString above = w->CaptureView->ReadoutAt(QPoint(MidSampleX(at), lane.Lane.Top + 2));
  for (const QString& text : {inBox, above}) {
    QVERIFY2(text.startsWith("Channel 4"), qPrintable(text));
    QVERIFY2(text.contains("1: SPI MOSI: 9F (Data"), qPrintable(text));
  }
  QVERIFY2(above.contains("2: SPI flash"), qPrintable(above));
  QVERIFY2(inBox.contains("2: SPI flash") == !stacked, qPrintable(inBox));
}

QTEST_MAIN(DecoderBandTest)
#include "tst_decoderband.moc"
