// The capture view on top of the renderer: the hover readout, markers A and B, the wheel,
// the context menu and its keys, the time base each capture gets, and the picture, which
// without markers is the renderer's alone.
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

analysis::CaptureRecord Record(std::vector<uint8_t> samples, uint64_t periodFs, int code, bool assumed = false) {
  analysis::CaptureRecord r;
  r.Samples = std::move(samples);
  r.Time.PeriodFs = periodFs;
  r.Time.SampleTimeCode = code;
  r.Time.Assumed = assumed;
  return r;
}

QStringList Lines(const std::vector<std::string>& lines) {
  QStringList out;
  for (const std::string& l : lines) out << QString::fromStdString(l);
  return out;
}

TCaptureView& View(TestWindow& w) { return *w->CaptureView; }
TCaptureMarkers& Markers(TestWindow& w) { return w->CaptureView->Markers(); }

QColor Pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }
QColor MarkerColour(Marker m) {
  const TColor c = TCaptureMarkers::Colours[m];
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Whether any pixel of the column between the first lane's top and the last lane's bottom
// has the colour.
bool ColumnHas(const QImage& image, int x, QColor colour) {
  const ChannelLayout* lanes = Analyser->GetChannelLayouts();
  for (int y = lanes[0].Lane.Top; y <= lanes[Analyser->GetChannelCount() - 1].Lane.Bottom; ++y)
    if (x >= 0 && x < image.width() && Pixel(image, x, y) == colour) return true;
  return false;
}

int Count(const QImage& image, QColor colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += Pixel(image, x, y) == colour;
  return n;
}

// A 300-sample ramp in view, 100 samples wide, the Samples control at 300.
void RampInView(TestWindow& w) {
  w->SampleBufferUD->SetPosition(300);
  LoadCapture(w, Ramp(300));
  QCOMPARE(Analyser->GetSamplesToShow(), 100);
}

}  // namespace

class CaptureViewTest final : public QObject {
  Q_OBJECT

 private slots:
  void readout_data();
  void readout();
  void markerReadout();
  void hoverShowsTheReadoutOverLanesOnly();
  void timeBaseFromTheLastPacketWritten_data();
  void timeBaseFromTheLastPacketWritten();
  void markersStayOnTheirSamplesAcrossScrollAndZoom();
  void newCaptureKeepsOrDropsMarkers_data();
  void newCaptureKeepsOrDropsMarkers();
  void draggingMovesAMarker();
  void aClickBeforeTheLayoutPlacesNothing();
  void escapeAndClearMarkersRemoveThem();
  void wheelScrollsThreeSamplesANotch_data();
  void wheelScrollsThreeSamplesANotch();
  void ctrlWheelRunsTheZoomButtons_data();
  void ctrlWheelRunsTheZoomButtons();
  void ctrlWheelKeepsTheSampleUnderThePointer_data();
  void ctrlWheelKeepsTheSampleUnderThePointer();
  void pictureWithoutMarkersIsTheRenderersAlone();
  void markersChangeOnlyTheirOwnPixels();
  void contextMenuAndCopyPicture();
  void viewTakesTheFocusByClickOnly();
  void saveAndOpenKeysWhileTheTabIsShown();
};

// ---- Readout texts ---------------------------------------------------------------------

void CaptureViewTest::readout_data() {
  QTest::addColumn<QByteArray>("levels");  // channel 1, one character a sample
  QTest::addColumn<uint64_t>("periodFs");
  QTest::addColumn<int>("code");
  QTest::addColumn<bool>("assumed");
  QTest::addColumn<int>("sample");
  QTest::addColumn<QStringList>("expected");
  const QString tenUs = "Sample time: 9.9375 us (10 us)";
  QTest::newRow("clock, high") << QByteArray("01010101") << TenMicroFs << 10 << false << 3
                               << QStringList{"Channel 1, sample 3", "Time: 29.8125 us (30 us)", "Level: high",
                                              "Width: 1 sample, 9.9375 us (10 us)",
                                              "Period: 2 samples, 19.875 us (20 us)", "Duty: 50 %",
                                              "Frequency: 50.31447 kHz (50 kHz)", tenUs};
  QTest::newRow("clock of 3 high, 1 low") << QByteArray("0111011101") << TenMicroFs << 10 << false << 5
                                          << QStringList{"Channel 1, sample 5", "Time: 49.6875 us (50 us)",
                                                         "Level: high", "Width: 3 samples, 29.8125 us (30 us)",
                                                         "Period: 4 samples, 39.75 us (40 us)", "Duty: 75 %",
                                                         "Frequency: 25.15723 kHz (25 kHz)", tenUs};
  QTest::newRow("single pulse") << QByteArray("00111000") << TenMicroFs << 10 << false << 3
                                << QStringList{"Channel 1, sample 3", "Time: 29.8125 us (30 us)", "Level: high",
                                               "Width: 3 samples, 29.8125 us (30 us)",
                                               "Period: edges outside the capture",
                                               "Duty: edges outside the capture",
                                               "Frequency: edges outside the capture", tenUs};
  QTest::newRow("pulse at the start") << QByteArray("11000") << TenMicroFs << 10 << false << 0
                                      << QStringList{"Channel 1, sample 0", "Time: 0 s (0 s)", "Level: high",
                                                     "Width: starts before the capture",
                                                     "Period: edges outside the capture",
                                                     "Duty: edges outside the capture",
                                                     "Frequency: edges outside the capture", tenUs};
  QTest::newRow("pulse at the end") << QByteArray("00011") << TenMicroFs << 10 << false << 4
                                    << QStringList{"Channel 1, sample 4", "Time: 39.75 us (40 us)", "Level: high",
                                                   "Width: lasts past the capture",
                                                   "Period: edges outside the capture",
                                                   "Duty: edges outside the capture",
                                                   "Frequency: edges outside the capture", tenUs};
  QTest::newRow("all low, assumed") << QByteArray("0000") << TenMicroFs << 10 << true << 1
                                    << QStringList{"Channel 1, sample 1", "Time: 9.9375 us (10 us)", "Level: low",
                                                   "Width: no edge in the capture",
                                                   "Period: edges outside the capture",
                                                   "Duty: edges outside the capture",
                                                   "Frequency: edges outside the capture",
                                                   "Sample time: 9.9375 us (10 us, assumed)"};
  QTest::newRow("one sample") << QByteArray("1") << TenMicroFs << 10 << false << 0
                              << QStringList{"Channel 1, sample 0", "Time: 0 s (0 s)", "Level: high",
                                             "Width: no edge in the capture", "Period: edges outside the capture",
                                             "Duty: edges outside the capture",
                                             "Frequency: edges outside the capture", tenUs};
  QTest::newRow("no time base: samples only")
      << QByteArray("01010101") << uint64_t(0) << 2005 << false << 3
      << QStringList{"Channel 1, sample 3", "Level: high", "Width: 1 sample", "Period: 2 samples", "Duty: 50 %",
                     "Sample time: no time base (5 s)"};
  // 0 ms asks for 65536 ticks; its nominal time is 0, so only the real one shows.
  QTest::newRow("code 1000") << QByteArray("0110") << uint64_t(65536ull * 62500000) << 1000 << false << 1
                             << QStringList{"Channel 1, sample 1", "Time: 4.096 ms", "Level: high",
                                            "Width: 2 samples, 8.192 ms", "Period: edges outside the capture",
                                            "Duty: edges outside the capture",
                                            "Frequency: edges outside the capture",
                                            "Sample time: 4.096 ms (0 ms)"};
}

void CaptureViewTest::readout() {
  QFETCH(QByteArray, levels);
  QFETCH(uint64_t, periodFs);
  QFETCH(int, code);
  QFETCH(bool, assumed);
  QFETCH(int, sample);
  QFETCH(QStringList, expected);
  std::vector<uint8_t> samples;
  // Channel 2 is the inverse, so a wrong bit would show.
  for (char c : levels) samples.push_back(c == '1' ? 0x01 : 0x02);
  QCOMPARE(Lines(ChannelReadout(Record(samples, periodFs, code, assumed), 1, sample)), expected);
}

void CaptureViewTest::markerReadout() {
  const analysis::CaptureRecord clock = Record({0, 1, 0, 1, 0, 1, 0, 1, 2, 2}, TenMicroFs, 10);
  QCOMPARE(Lines(MarkerReadout(clock, 1, 5, 2)),
           (QStringList{"A: sample 1, 9.9375 us (10 us)", "B: sample 5, 49.6875 us (50 us)",
                        "B - A: 4 samples, 39.75 us (40 us)", "1 / (B - A): 25.15723 kHz (25 kHz)",
                        "Edges A to B: 1: 4, 2: 0"}));
  // B before A: a negative time, the frequency of its length; channel 2 rises at 8.
  QCOMPARE(Lines(MarkerReadout(clock, 9, 6, 3)),
           (QStringList{"A: sample 9, 89.4375 us (90 us)", "B: sample 6, 59.625 us (60 us)",
                        "B - A: -3 samples, -29.8125 us (-30 us)", "1 / (B - A): 33.54298 kHz (33.33333 kHz)",
                        "Edges A to B: 1: 2, 2: 1, 3: 0"}));
  QCOMPARE(Lines(MarkerReadout(clock, -1, 4, 2)), QStringList{"B: sample 4, 39.75 us (40 us)"});
  QCOMPARE(Lines(MarkerReadout(Record({0, 1, 1}, 0, 2005), 0, 2, 1)),
           (QStringList{"A: sample 0", "B: sample 2", "B - A: 2 samples", "Edges A to B: 1: 1"}));
  QCOMPARE(Lines(MarkerReadout(clock, 3, 3, 1)),
           (QStringList{"A: sample 3, 29.8125 us (30 us)", "B: sample 3, 29.8125 us (30 us)",
                        "B - A: 0 samples, 0 s (0 s)", "Edges A to B: 1: 0"}));
}

// ---- The readout in the window ---------------------------------------------------------------

void CaptureViewTest::hoverShowsTheReadoutOverLanesOnly() {
  TestWindow w;
  w->ChannelsUpDown->SetPosition(3);
  RampInView(w);
  QWidget* view = w->ScreenImage;
  const QPoint over(MidSampleX(7), MidLaneY(2));
  Hover(view, over);
  QVERIFY(QToolTip::isVisible());
  const std::vector<std::string> expected = ChannelReadout(View(w).Capture(), 2, 7);
  QCOMPARE(QToolTip::text(), Lines(expected).join('\n'));
  QCOMPARE(View(w).ReadoutAt(over), QToolTip::text());

  // With a marker, its lines follow the channel's; the edges cover the shown channels.
  Click(view, QPoint(MidSampleX(2), MidLaneY(1)));
  Click(view, QPoint(MidSampleX(6), MidLaneY(1)), Qt::ShiftModifier);
  Hover(view, over);
  QStringList lines = Lines(expected) + Lines(MarkerReadout(View(w).Capture(), 2, 6, 3));
  QCOMPARE(QToolTip::text(), lines.join('\n'));
  QVERIFY(QToolTip::text().endsWith("Edges A to B: 1: 4, 2: 2, 3: 1"));

  // Between lanes, left of the traces and past the capture's last sample: no readout.
  const ChannelLayout* lanes = Analyser->GetChannelLayouts();
  for (QPoint off : {QPoint(MidSampleX(7), lanes[0].Lane.Bottom + 2), QPoint(lanes[0].Lane.Left, MidLaneY(1))}) {
    Hover(view, off);
    QTRY_VERIFY(!QToolTip::isVisible());
    QVERIFY(View(w).ReadoutAt(off).isEmpty());
  }
  Hover(view, over);
  QVERIFY(QToolTip::isVisible());
  // The wheel brings another sample under the pointer, and the readout follows.
  Wheel(view, QPoint(0, -120), Qt::NoModifier, over);
  QCOMPARE(QToolTip::text().section('\n', 0, 0), QString("Channel 2, sample 10"));
  LoadCapture(w, Ramp(5));
  Hover(view, over);
  QTRY_VERIFY(!QToolTip::isVisible());
}

void CaptureViewTest::timeBaseFromTheLastPacketWritten_data() {
  QTest::addColumn<bool>("portOpen");
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("sampleTime");
  QTest::newRow("written: the packet's period") << true << 10 << "Sample time: 9.9375 us (10 us)";
  QTest::newRow("written, no prescaler fits") << true << 2006 << "Sample time: no time base (6 s)";
  QTest::newRow("port closed: the stored code, assumed") << false << 10 << "Sample time: 9.9375 us (10 us, assumed)";
}

void CaptureViewTest::timeBaseFromTheLastPacketWritten() {
  QFETCH(bool, portOpen);
  QFETCH(int, code);
  QFETCH(QString, sampleTime);
  PtyReader pty;
  QVERIFY(pty.Ok());
  TestWindow w(PortsSection(pty.SlavePath()) + "[AnalyzerSettings]\nTimer=500\n");
  // Before any packet: the stored code, assumed.
  QCOMPARE(QString::fromStdString(analysis::TimeBaseText(View(w).Capture().Time)), QString("500 us (500 us, assumed)"));
  if (portOpen) {
    QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
    QVERIFY(Communication->IsPortOpen());
  }
  w->SampleTimeTrkB->setValue(code);
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QCOMPARE(pty.Read(11, portOpen ? 5000 : 200).size(), portOpen ? 11 : 0);
  // A trigger packet afterwards leaves the time base alone.
  w->SampleTimeTrkB->setValue(20);
  QTest::mouseClick(w->Button1, Qt::LeftButton);
  // A capture comes in after the packets' outcomes, which the writer posts.
  if (portOpen) QTRY_COMPARE(w->StatusMemo->toPlainText().count("11 bytes writed"), 2);
  LoadCapture(w, {0, 1, 1, 0});
  QWidget* view = w->ScreenImage;
  Hover(view, QPoint(MidSampleX(1), MidLaneY(1)));
  QVERIFY(QToolTip::isVisible());
  const QStringList lines = QToolTip::text().split('\n');
  // The Set button stored 20 us; a capture with nothing written takes that, still assumed.
  QCOMPARE(lines.last(), portOpen ? sampleTime : QString("Sample time: 19.9375 us (20 us, assumed)"));
}

// ---- Markers ----------------------------------------------------------------------------------

void CaptureViewTest::markersStayOnTheirSamplesAcrossScrollAndZoom() {
  TestWindow w;
  RampInView(w);
  QWidget* view = w->ScreenImage;
  Click(view, QPoint(MidSampleX(40), MidLaneY(3)));
  Click(view, QPoint(MidSampleX(55), MidLaneY(5)), Qt::ShiftModifier);
  QCOMPARE(Markers(w).Index(TCaptureMarkers::A), 40);
  QCOMPARE(Markers(w).Index(TCaptureMarkers::B), 55);

  struct Step {
    const char* name;
    std::function<void()> act;
  };
  const std::vector<Step> steps = {
      {"placed", [] {}},
      {"scrolled", [&] { w->AnalyzeScrollBar->setValue(17); }},
      {"zoomed in", [&] { QTest::mouseClick(w->ZoomInSB, Qt::LeftButton); }},
      {"zoomed in again", [&] { QTest::mouseClick(w->ZoomInSB, Qt::LeftButton); }},
      {"scrolled back", [&] { w->AnalyzeScrollBar->setValue(3); }},
      {"zoomed out", [&] { QTest::mouseClick(w->ZoomOutSB, Qt::LeftButton); }},
      {"fewer channels", [&] { w->ChannelsUpDown->SetPosition(2); }},
  };
  for (const Step& step : steps) {
    step.act();
    w->RefreschTimerTimer();
    const QImage image = Bitmap(w);
    for (Marker m : {TCaptureMarkers::A, TCaptureMarkers::B}) {
      const int index = m == TCaptureMarkers::A ? 40 : 55;
      QVERIFY2(Markers(w).Index(m) == index, step.name);
      const int x = SampleX(*Analyser, index);
      // The whole height of the lanes, in the marker's colour.
      const ChannelLayout* lanes = Analyser->GetChannelLayouts();
      for (int y = lanes[0].Lane.Top + 1; y < lanes[Analyser->GetChannelCount() - 1].Lane.Bottom; ++y)
        QVERIFY2(Pixel(image, x, y) == MarkerColour(m), step.name);
      QVERIFY2(!ColumnHas(image, x - 1, MarkerColour(m)), step.name);
    }
  }
  // Scrolled past both: nothing of them is drawn, and they are still there.
  w->AnalyzeScrollBar->setValue(200);
  w->RefreschTimerTimer();
  QCOMPARE(Count(Bitmap(w), MarkerColour(TCaptureMarkers::A)), 0);
  QCOMPARE(Count(Bitmap(w), MarkerColour(TCaptureMarkers::B)), 0);
  QCOMPARE(Markers(w).Index(TCaptureMarkers::A), 40);
}

void CaptureViewTest::newCaptureKeepsOrDropsMarkers_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<int>("a");
  QTest::addColumn<int>("b");
  QTest::newRow("as long") << 300 << 10 << 25;
  QTest::newRow("just long enough for B") << 26 << 10 << 25;
  QTest::newRow("too short for B") << 25 << 10 << -1;
  QTest::newRow("too short for both") << 10 << -1 << -1;
  QTest::newRow("empty") << 0 << -1 << -1;
}

void CaptureViewTest::newCaptureKeepsOrDropsMarkers() {
  QFETCH(int, length);
  QFETCH(int, a);
  QFETCH(int, b);
  TestWindow w;
  RampInView(w);
  Click(w->ScreenImage, QPoint(MidSampleX(10), MidLaneY(1)));
  Click(w->ScreenImage, QPoint(MidSampleX(25), MidLaneY(1)), Qt::ShiftModifier);
  LoadCapture(w, Ramp(length));
  QCOMPARE(Markers(w).Index(TCaptureMarkers::A), a);
  QCOMPARE(Markers(w).Index(TCaptureMarkers::B), b);
  QCOMPARE(View(w).ClearAction->isEnabled(), a >= 0 || b >= 0);
}

void CaptureViewTest::draggingMovesAMarker() {
  TestWindow w;
  RampInView(w);
  QWidget* view = w->ScreenImage;
  Click(view, QPoint(MidSampleX(10), MidLaneY(1)));
  Click(view, QPoint(MidSampleX(30), MidLaneY(1)), Qt::ShiftModifier);
  w->RefreschTimerTimer();
  // A press on B's line, without Shift, takes B along.
  const int y = MidLaneY(4);
  Press(view, QPoint(SampleX(*Analyser, 30) + 2, y));
  MoveHeld(view, QPoint(MidSampleX(33), y));
  MoveHeld(view, QPoint(MidSampleX(45), y));
  Release(view, QPoint(MidSampleX(45), y));
  QCOMPARE(Markers(w).Index(TCaptureMarkers::B), 45);
  QCOMPARE(Markers(w).Index(TCaptureMarkers::A), 10);
  // Over a line the pointer shows that it can be taken; elsewhere it is the plain one.
  Hover(view, QPoint(SampleX(*Analyser, 45) + 1, y));
  QCOMPARE(view->cursor().shape(), Qt::SplitHCursor);
  Hover(view, QPoint(MidSampleX(30), y));
  QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);
  // After the release the pointer only hovers.
  Hover(view, QPoint(MidSampleX(60), y));
  QCOMPARE(Markers(w).Index(TCaptureMarkers::B), 45);
  // Dragged beyond the capture's ends it stays on the first or last sample.
  Press(view, QPoint(SampleX(*Analyser, 10), y));
  MoveHeld(view, QPoint(0, y));
  Release(view, QPoint(0, y));
  QCOMPARE(Markers(w).Index(TCaptureMarkers::A), 0);
  LoadCapture(w, Ramp(50));
  Press(view, QPoint(SampleX(*Analyser, 45), y));
  MoveHeld(view, QPoint(MidSampleX(90), y));
  Release(view, QPoint(MidSampleX(90), y));
  QCOMPARE(Markers(w).Index(TCaptureMarkers::B), 49);
  // A press away from both lines places A there, and a click past the last sample nothing.
  Click(view, QPoint(MidSampleX(20), y));
  QCOMPARE(Markers(w).Index(TCaptureMarkers::A), 20);
  Click(view, QPoint(MidSampleX(70), y));
  QCOMPARE(Markers(w).Index(TCaptureMarkers::A), 20);
}

void CaptureViewTest::aClickBeforeTheLayoutPlacesNothing() {
  TestWindow w;
  RampInView(w);
  const QPoint at(MidSampleX(30), MidLaneY(2));
  // A new channel count leaves blank lanes until the next redraw: no sample lies anywhere.
  w->ChannelsUpDown->SetPosition(3);
  Click(w->ScreenImage, at);
  QVERIFY(!Markers(w).Any());
  QVERIFY(View(w).ReadoutAt(at).isEmpty());
  w->RefreschTimerTimer();
  Click(w->ScreenImage, QPoint(MidSampleX(30), MidLaneY(2)));
  QCOMPARE(Markers(w).Index(TCaptureMarkers::A), 30);
}

void CaptureViewTest::escapeAndClearMarkersRemoveThem() {
  TestWindow w;
  QVERIFY(QTest::qWaitForWindowActive(w.Get()));
  RampInView(w);
  QWidget* view = w->ScreenImage;
  QVERIFY(!View(w).ClearAction->isEnabled());
  Click(view, QPoint(MidSampleX(10), MidLaneY(1)));
  Click(view, QPoint(MidSampleX(20), MidLaneY(1)), Qt::ShiftModifier);
  QVERIFY(view->hasFocus());
  QVERIFY(View(w).ClearAction->isEnabled());
  QTest::keyClick(view, Qt::Key_Escape);
  QVERIFY(!Markers(w).Any());
  QVERIFY(Analyser->GetNeedsRedraw());
  w->RefreschTimerTimer();
  QCOMPARE(Count(Bitmap(w), MarkerColour(TCaptureMarkers::A)), 0);

  Click(view, QPoint(MidSampleX(10), MidLaneY(1)), Qt::ShiftModifier);
  QCOMPARE(Markers(w).Index(TCaptureMarkers::B), 10);
  View(w).ClearAction->trigger();
  QVERIFY(!Markers(w).Any());
  // Esc elsewhere leaves them.
  Click(view, QPoint(MidSampleX(10), MidLaneY(1)));
  w->ChannelsEdit->setFocus();
  QTest::keyClick(w->ChannelsEdit, Qt::Key_Escape);
  QCOMPARE(Markers(w).Index(TCaptureMarkers::A), 10);
}

// ---- Wheel -----------------------------------------------------------------------------------

void CaptureViewTest::wheelScrollsThreeSamplesANotch_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<QList<QPoint>>("deltas");
  QTest::addColumn<int>("expected");
  QTest::newRow("a notch down") << 10 << QList<QPoint>{{0, -120}} << 13;
  QTest::newRow("a notch up") << 10 << QList<QPoint>{{0, 120}} << 7;
  QTest::newRow("three notches at once") << 10 << QList<QPoint>{{0, -360}} << 19;
  QTest::newRow("half a notch does nothing") << 10 << QList<QPoint>{{0, -60}} << 10;
  QTest::newRow("two halves make one") << 10 << QList<QPoint>{{0, -60}, {0, -60}} << 13;
  QTest::newRow("tilted right") << 10 << QList<QPoint>{{-120, 0}} << 13;
  QTest::newRow("up at the start") << 1 << QList<QPoint>{{0, 120}} << 0;
  QTest::newRow("down at the end") << 200 << QList<QPoint>{{0, -120}} << 201;
}

void CaptureViewTest::wheelScrollsThreeSamplesANotch() {
  QFETCH(int, start);
  QFETCH(QList<QPoint>, deltas);
  QFETCH(int, expected);
  TestWindow w;
  RampInView(w);
  QCOMPARE(w->AnalyzeScrollBar->maximum(), 201);
  w->AnalyzeScrollBar->setValue(start);
  const int shown = Analyser->GetSamplesToShow();
  for (QPoint delta : deltas) Wheel(w->ScreenImage, delta);
  QCOMPARE(w->AnalyzeScrollBar->value(), expected);
  QCOMPARE(Analyser->GetScrollPos(), expected);
  QCOMPARE(Analyser->GetSamplesToShow(), shown);
  QCOMPARE(w->AnalyzeScrollBar->singleStep(), 1);
}

void CaptureViewTest::ctrlWheelRunsTheZoomButtons_data() {
  QTest::addColumn<int>("shown");
  QTest::addColumn<int>("samples");
  QTest::addColumn<int>("delta");
  QTest::addColumn<QList<int>>("after");  // SamplesToShow after each event
  QTest::newRow("in 100 by 12") << 100 << 300 << 120 << QList<int>{88, 77};
  QTest::newRow("out 95, past the limit and back") << 95 << 100 << -120 << QList<int>{106, 100};
  QTest::newRow("in 3 stops at 2") << 3 << 100 << 120 << QList<int>{2, 2};
  QTest::newRow("two notches in one event, one step") << 100 << 300 << 240 << QList<int>{76};
}

void CaptureViewTest::ctrlWheelRunsTheZoomButtons() {
  QFETCH(int, shown);
  QFETCH(int, samples);
  QFETCH(int, delta);
  QFETCH(QList<int>, after);
  TestWindow w;
  w->SampleBufferUD->SetPosition(samples);
  LoadCapture(w, Ramp(300));
  const auto start = [&] {
    Analyser->SetSamplesToShow(shown);
    Analyser->SetNeedsRedraw(true);
    w->RefreschTimerTimer();  // the zoom step of this width
  };
  // What the buttons do, a click a notch, then the same through the wheel.
  QList<QPair<int, int>> byButtons, byWheel;
  start();
  for (int i = 0; i < after.size(); ++i) {
    for (int n = 0; n < std::abs(delta) / 120; ++n)
      QTest::mouseClick(delta > 0 ? w->ZoomInSB : w->ZoomOutSB, Qt::LeftButton);
    byButtons.append({Analyser->GetSamplesToShow(), w->AnalyzeScrollBar->maximum()});
    w->RefreschTimerTimer();
  }
  start();
  for (int expected : after) {
    // Over the first sample, which stays where it is: the view does not scroll.
    const QPoint first(SampleX(*Analyser, 0), MidLaneY(1));
    Wheel(w->ScreenImage, QPoint(0, delta), Qt::ControlModifier, first);
    QCOMPARE(Analyser->GetSamplesToShow(), expected);
    QVERIFY(Analyser->GetNeedsRedraw());
    byWheel.append({Analyser->GetSamplesToShow(), w->AnalyzeScrollBar->maximum()});
    w->RefreschTimerTimer();
  }
  QCOMPARE(byWheel, byButtons);
  QCOMPARE(Analyser->GetScrollPos(), 0);
}

void CaptureViewTest::ctrlWheelKeepsTheSampleUnderThePointer_data() {
  QTest::addColumn<int>("scroll");
  QTest::addColumn<int>("sample");  // under the pointer
  QTest::addColumn<int>("delta");
  QTest::addColumn<QString>("held");  // "": kept; else where the scroll range held the view
  QTest::newRow("in, mid-view") << 50 << 120 << 120 << "";
  QTest::newRow("out, mid-view") << 50 << 120 << -120 << "";
  QTest::newRow("in, near the right edge") << 0 << 96 << 240 << "";
  QTest::newRow("in, at the first sample shown") << 80 << 80 << 120 << "";
  QTest::newRow("out near the start: from sample 0") << 0 << 60 << -240 << "start";
  QTest::newRow("out near the end: to the range's end") << 201 << 290 << -120 << "end";
}

void CaptureViewTest::ctrlWheelKeepsTheSampleUnderThePointer() {
  QFETCH(int, scroll);
  QFETCH(int, sample);
  QFETCH(int, delta);
  QFETCH(QString, held);
  TestWindow w;
  RampInView(w);
  w->AnalyzeScrollBar->setValue(scroll);
  w->RefreschTimerTimer();
  QCOMPARE(Analyser->GetScrollPos(), scroll);
  // A quarter into the sample's run, so rounding on either side shows.
  const int x = SampleX(*Analyser, sample) + Analyser->GetPixelsPerSample() / 4;
  QCOMPARE(SampleAtX(*Analyser, x), sample);
  const int shownBefore = Analyser->GetSamplesToShow();
  Wheel(w->ScreenImage, QPoint(0, delta), Qt::ControlModifier, QPoint(x, MidLaneY(2)));
  w->RefreschTimerTimer();
  QVERIFY(Analyser->GetSamplesToShow() != shownBefore);
  QCOMPARE(Analyser->GetScrollPos(), w->AnalyzeScrollBar->value());
  if (held.isEmpty())
    QCOMPARE(SampleAtX(*Analyser, x), sample);
  else
    QCOMPARE(Analyser->GetScrollPos(), held == "start" ? 0 : w->AnalyzeScrollBar->maximum());
}

// ---- The picture -----------------------------------------------------------------------------

void CaptureViewTest::pictureWithoutMarkersIsTheRenderersAlone() {
  TestWindow w;
  const std::vector<uint8_t> samples = RandomSamples(300, 5);
  w->SampleBufferUD->SetPosition(300);
  w->ChannelsUpDown->SetPosition(6);
  LoadCapture(w, samples);
  w->AnalyzeScrollBar->setValue(37);
  QTest::mouseClick(w->ZoomInSB, Qt::LeftButton);
  w->RefreschTimerTimer();
  const auto alone = [&] {
    return RendererAlone(samples, 6, Analyser->GetSamplesToShow(), 37, Bitmap(w).size());
  };
  QCOMPARE(Bitmap(w), alone());
  // The picture is the ruler above what the view shows of the bitmap.
  const QImage picture = View(w).Picture();
  const int rulerHeight = w->CaptureRuler->height();
  QCOMPARE(picture.size(), w->ScreenImage->size() + QSize(0, rulerHeight));
  QCOMPARE(picture.copy(QRect(QPoint(0, rulerHeight), w->ScreenImage->size())),
           alone().copy(QRect(QPoint(), w->ScreenImage->size())));
  QCOMPARE(picture.copy(0, 0, picture.width(), rulerHeight), w->CaptureRuler->Picture());

  // The readout is a tool tip, not a part of the picture.
  Hover(w->ScreenImage, QPoint(MidSampleX(50), MidLaneY(2)));
  QVERIFY(QToolTip::isVisible());
  Analyser->SetNeedsRedraw(true);
  w->RefreschTimerTimer();
  QCOMPARE(Bitmap(w), alone());

  // Markers placed and cleared leave nothing behind.
  Click(w->ScreenImage, QPoint(MidSampleX(50), MidLaneY(2)));
  w->RefreschTimerTimer();
  QVERIFY(Bitmap(w) != alone());
  View(w).ClearMarkersClick();
  w->RefreschTimerTimer();
  QCOMPARE(Bitmap(w), alone());
  // Resizing draws at once, with the same result.
  w->resize(w->width() - 150, w->height() + 40);
  QApplication::sendPostedEvents();
  QCOMPARE(Bitmap(w), alone());
}

void CaptureViewTest::markersChangeOnlyTheirOwnPixels() {
  TestWindow w;
  const std::vector<uint8_t> samples = RandomSamples(300, 9);
  w->SampleBufferUD->SetPosition(300);
  LoadCapture(w, samples);
  Analyser->SetSamplesToShow(300);  // 3 pixels a sample: the two lines a column apart
  Analyser->SetNeedsRedraw(true);
  w->RefreschTimerTimer();
  QCOMPARE(Analyser->GetPixelsPerSample(), 3);
  Click(w->ScreenImage, QPoint(MidSampleX(20), MidLaneY(1)));
  Click(w->ScreenImage, QPoint(MidSampleX(21), MidLaneY(1)), Qt::ShiftModifier);
  w->RefreschTimerTimer();
  const QImage image = Bitmap(w);
  const QImage alone = RendererAlone(samples, 8, 300, 0, image.size());
  const QColor a = MarkerColour(TCaptureMarkers::A), b = MarkerColour(TCaptureMarkers::B);
  QVERIFY(Count(alone, a) == 0 && Count(alone, b) == 0);
  const int xa = SampleX(*Analyser, 20), xb = SampleX(*Analyser, 21);
  int changed = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) == alone.pixelColor(x, y)) continue;
      ++changed;
      const QColor c = image.pixelColor(x, y);
      // A changed pixel is a marker's line: the labels stand on the ruler, out of the traces.
      const bool line = (x == xa && c == a) || (x == xb && c == b);
      QVERIFY2(line, qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
    }
  }
  QVERIFY(changed > 0);
}

// ---- Menu, keys and focus -----------------------------------------------------------------

void CaptureViewTest::contextMenuAndCopyPicture() {
  TestWindow w;
  RampInView(w);
  QMenu menu;
  View(w).FillContextMenu(menu);
  QStringList texts;
  for (QAction* a : menu.actions()) texts << a->text();
  // The view's own entries come first; the decoders' follow (tests/decoders).
  QCOMPARE(texts.mid(0, 4), (QStringList{"Save capture...", "Open capture...", "Copy picture", "Clear markers"}));
  QCOMPARE(View(w).SaveAction->shortcut(), QKeySequence("Ctrl+S"));
  QCOMPARE(View(w).OpenAction->shortcut(), QKeySequence("Ctrl+O"));
  QCOMPARE(View(w).ClearAction->shortcut(), QKeySequence(Qt::Key_Escape));
  // Saving and opening answer anywhere in the window while the view is shown; the others
  // only on the view.
  const QList<Qt::ShortcutContext> contexts{Qt::WindowShortcut, Qt::WindowShortcut, Qt::WidgetShortcut,
                                            Qt::WidgetShortcut};
  for (int i = 0; i < 4; ++i) QCOMPARE(menu.actions()[i]->shortcutContext(), contexts[i]);
  QVERIFY(!View(w).ClearAction->isEnabled());

  // A right click opens it over the view.
  QStringList shown;
  QTimer::singleShot(100, [&shown] {
    if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : popup->actions()) shown << a->text();
      popup->close();
    }
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), w->ScreenImage->mapToGlobal(QPoint(50, 50)));
  QApplication::sendEvent(w->ScreenImage, &event);
  QCOMPARE(shown, texts);

  // The picture on the clipboard holds the markers.
  Click(w->ScreenImage, QPoint(MidSampleX(10), MidLaneY(1)));
  View(w).CopyAction->trigger();
  const QImage copied = QApplication::clipboard()->image();
  QCOMPARE(copied.size(), w->ScreenImage->size() + QSize(0, w->CaptureRuler->height()));
  QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), View(w).Picture());
  QVERIFY(ColumnHas(copied, SampleX(*Analyser, 10), MarkerColour(TCaptureMarkers::A)));
}

void CaptureViewTest::viewTakesTheFocusByClickOnly() {
  TestWindow w;
  QVERIFY(QTest::qWaitForWindowActive(w.Get()));
  QWidget* view = w->ScreenImage;
  QCOMPARE(view->focusPolicy(), Qt::ClickFocus);
  // A full round of Tab never stops on the view.
  w->ChannelsEdit->setFocus();
  QWidget* first = QApplication::focusWidget();
  for (int i = 0; i < 80; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != view);
  }
  QVERIFY(first);
}

void CaptureViewTest::saveAndOpenKeysWhileTheTabIsShown() {
  TestWindow w;
  QVERIFY(QTest::qWaitForWindowActive(w.Get()));
  // The focus anywhere on the tab, or on the view itself; no click on the view first.
  for (QWidget* focus : {static_cast<QWidget*>(w->ChannelsEdit), static_cast<QWidget*>(w->Button2),
                         static_cast<QWidget*>(w->ScreenImage)}) {
    for (auto [key, expected] : {std::pair{Qt::Key_S, "Save capture"}, std::pair{Qt::Key_O, "Open capture"}}) {
      QString title;
      AnswerFileDialog(&title);
      // The offscreen platform does not make the window active again after a dialog.
      w->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(w.Get()));
      focus->setFocus();
      QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
      QCOMPARE(title, QString(expected));
    }
  }
  QVERIFY(!Markers(w).Any());
  // With the SPI tab shown the keys open nothing.
  w->MainPageControl->setCurrentIndex(1);
  w->SPITransferMemo->setFocus();
  QString title;
  AnswerFileDialog(&title, {}, 300);
  QTest::keyClick(w->SPITransferMemo, Qt::Key_S, Qt::ControlModifier);
  QTest::keyClick(w->SPITransferMemo, Qt::Key_O, Qt::ControlModifier);
  QTest::qWait(400);
  QVERIFY(title.isEmpty());
}

QTEST_MAIN(CaptureViewTest)
#include "tst_captureview.moc"
