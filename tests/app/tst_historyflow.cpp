// "Overlay history" against the simulator's jittering channel: in the real window over a
// pty (the menu entry, the picture checked and unchecked, under the markers, not over a
// file, the readout), and beside wavebrook-cli capture --stats on the captures it saved.
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <sstream>

#include "analysis/TimeFormat.h"
#include "analysis/VcdFile.h"
#include "app/CaptureGeometry.h"
#include "app/CaptureMarkers.h"
#include "app/CaptureView.h"
#include "app/HistoryOverlay.h"
#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "forms/UpDown.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CaptureTestSupport.h"
#include "tests/support/CliProcess.h"

namespace {

TCaptureView& View(TestWindow& w) { return *w->CaptureView; }
TCaptureMarkers& Markers(TestWindow& w) { return w->CaptureView->Markers(); }

// Matches the whole text and gives nullptr when no entry has it, so callers check the result
// before they trigger it.
QAction* Entry(QMenu& menu, const QString& text) {
  for (QAction* a : menu.actions())
    if (a->text() == text) return a;
  return nullptr;
}

// Pixels of the lane that none of the renderer's or the markers' colours explain.
QVector<QPoint> Shaded(const QImage& picture, int channel) {
  // Converted so that each pixel is an opaque 32-bit value that can be compared with qRgb.
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  // Channels count from 1 and layouts from 0. The lane comes from the global Analyser, so the
  // picture must be one drawn with its current layout.
  const TRect& lane = Analyser->GetChannelLayouts()[channel - 1].Lane;
  // Whatever is not listed counts as shade. A new colour drawn in a lane has to be added here, or
  // tests that expect no shade at some place will fail.
  const QVector<QRgb> known = {qRgb(0, 0, 0), qRgb(255, 255, 0), qRgb(255, 255, 255), qRgb(128, 128, 128),
                               qRgb(255, 0, 255), qRgb(0, 255, 0), qRgb(0, 255, 255)};
  QVector<QPoint> out;
  for (int y = lane.Top; y <= lane.Bottom; ++y)
    for (int x = lane.Left; x <= lane.Right; ++x)
      if (!known.contains(image.pixel(x, y))) out << QPoint(x, y);
  return out;
}

// A number after "key": in a JSON line of wavebrook-cli's.
double JsonNumber(const std::string& line, const std::string& key, std::size_t from = 0) {
  // The search includes the quotes and colon, so a key does not match inside a longer one; the 3
  // added below steps over those three characters. With "from" the search starts later in the
  // line, for a key that occurs twice. A missing key gives NaN, and strtod stops by itself at the
  // comma or brace after the number.
  const std::size_t at = line.find("\"" + key + "\":", from);
  return at == std::string::npos ? std::nan("") : std::strtod(line.c_str() + at + key.size() + 3, nullptr);
}

}  // namespace

class HistoryFlowTest final : public QObject {
  Q_OBJECT

 private slots:
  void overlayInTheWindowOverTheSimulatorsJitter();
  void readoutFiguresEqualWhatTheCommandLinePrints();
};

void HistoryFlowTest::overlayInTheWindowOverTheSimulatorsJitter() {
  Devsim device({"--jitter", "3", "--repeat-interval", "20"});
  QVERIFY2(device.Ok(), "wavebrook-devsim did not start");
  TestWindow w(PortsSection(device.LinePath()));
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTRY_COMPARE(w->StatusPanels[0]->text(), QString("Com port 1 opened"));
  // The trigger has to be set before the capture starts. Every capture then begins at a rising
  // edge of channel 2, which lines them up, and the jitter shows in the later edges.
  w->TriggerChannelUD->SetPosition(2);
  w->RisingEdgeRB->setChecked(true);
  // With repeat on, the single click below brings in capture after capture, as many as the history
  // needs.
  QVERIFY(w->RepeatCB->isChecked());
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(View(w).History().Size() >= 12, 30000);
  // Held, so the samples stay while the device's captures go on arriving.
  View(w).ShowHistory(0);
  // Calling the timer's handler directly draws the picture now, without waiting for the timer to
  // fire.
  w->RefreschTimerTimer();
  const QSize size = Bitmap(w).size();
  const int show = Analyser->GetSamplesToShow();
  // With the overlay still off, the picture must equal the reference pixel for pixel; the same
  // comparison is made again once the overlay has nothing to show.
  QCOMPARE(Bitmap(w), HeldCaptureReference(8, show, size));

  QMenu menu;
  View(w).FillContextMenu(menu);
  QAction* entry = Entry(menu, "Overlay history");
  QVERIFY(entry && entry->isCheckable() && !entry->isChecked());
  entry->trigger();
  QVERIFY(w->HistoryOverlay->On());
  // Checking the entry only asks for a redraw; the shade appears with the next run of the timer's
  // handler.
  QVERIFY(Analyser->GetNeedsRedraw());
  w->RefreschTimerTimer();
  // Every kept capture: one "Set All", one period and trigger.
  QCOMPARE(int(w->HistoryOverlay->Overlaid().size()), View(w).History().Size());
  const QVector<QPoint> band = Shaded(Bitmap(w), 2);
  QVERIFY2(!band.isEmpty(), "the wandering edges of channel 2 are shaded");
  // Aligned on the trigger: the trigger edge at sample 1 agrees in all, so nothing is shaded there.
  for (const QPoint& p : band) QVERIFY(SampleAtX(*Analyser, p.x()) != 0 && SampleAtX(*Analyser, p.x()) != 1);

  // A marker set in a band stays in sight over the shade.
  const int sample = SampleAtX(*Analyser, band.first().x());
  Markers(w).Place(TCaptureMarkers::A, sample);
  Analyser->SetNeedsRedraw(true);
  w->RefreschTimerTimer();
  // A TColor keeps red in its lowest byte and blue in its third, the reverse of qRgb's packing, so
  // the parts are taken out one by one: 0x0000FF is pure red.
  const TColor a = TCaptureMarkers::Colours[TCaptureMarkers::A];
  QCOMPARE(Bitmap(w).convertToFormat(QImage::Format_RGB32).pixel(SampleX(*Analyser, sample), band.first().y()),
           qRgb(int(a & 0xFF), int(a >> 8 & 0xFF), int(a >> 16 & 0xFF)));

  const QString readout = View(w).ReadoutAt(QPoint(MidSampleX(sample), MidLaneY(2)));
  QVERIFY2(readout.contains(QString("History: %1 captures overlaid").arg(w->HistoryOverlay->Overlaid().size())),
           qPrintable(readout));
  QVERIFY2(readout.contains(" edge in "), qPrintable(readout));

  // A file shown is not the device's: nothing of the history over it.
  Markers(w).Clear();
  QTemporaryDir dir;
  const QString path = dir.filePath("shown.vcd");
  // Saving the capture and opening it again keeps the samples the same, so only where they came
  // from can make the overlay fall silent.
  QVERIFY(View(w).SaveCapture(path));
  QVERIFY(View(w).OpenCapture(path));
  Analyser->SetNeedsRedraw(true);
  w->RefreschTimerTimer();
  QVERIFY(w->HistoryOverlay->Overlaid().empty());
  QCOMPARE(Bitmap(w), HeldCaptureReference(8, Analyser->GetSamplesToShow(), size));
  QVERIFY(View(w).ReadoutAt(QPoint(MidSampleX(sample), MidLaneY(2))).indexOf("History:") < 0);

  // Back to a kept capture, and the entry unchecked: the renderer's picture again.
  View(w).ShowHistory(1);
  w->RefreschTimerTimer();
  QVERIFY(!Shaded(Bitmap(w), 2).isEmpty());
  // A second trigger of the same checkable entry switches it off.
  entry->trigger();
  w->RefreschTimerTimer();
  QCOMPARE(Bitmap(w), HeldCaptureReference(8, Analyser->GetSamplesToShow(), size));
}

void HistoryFlowTest::readoutFiguresEqualWhatTheCommandLinePrints() {
  Devsim device({"--jitter", "3", "--repeat-interval", "20"});
  QVERIFY2(device.Ok(), "wavebrook-devsim did not start");
  QTemporaryDir dir;
  const std::string ini = dir.filePath("wavebrook.INI").toStdString();
  QFile file(QString::fromStdString(ini));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("[AnalyzerSettings]\nMaxSamples=40\n");
  // Closed before the command line tool starts, so that the buffered text is on disk when the
  // other process reads it.
  file.close();
  constexpr int n = 8;
  const cli_test::CliResult run = cli_test::RunCli(
      {"capture", "--port", device.LinePath().toStdString(), "--ini", ini, "--captures", std::to_string(n),
       "--samples", "200", "--sample-time", "10us", "--trigger", "rising", "--trigger-channel", "2", "--stats", "2",
       "--stats-format", "json", "-o", dir.filePath("run.vcd").toStdString()},
      dir.filePath("config").toStdString());
  QVERIFY2(run.Exited(0), run.Err.c_str());

  // The captures it saved, kept as the window keeps the device's, the first one shown.
  analysis::CaptureHistory history;
  for (int k = 1; k <= n; ++k) {
    // The tool numbers its files from 1 with three digits: run-001.vcd to run-008.vcd.
    const QString name = dir.filePath(QString::asprintf("run-%03d.vcd", k));
    const analysis::CaptureReadResult read = analysis::ReadVcdFile(name.toStdString());
    QVERIFY2(read.Ok, read.Error.c_str());
    history.Add(read.Capture, std::chrono::system_clock::now());
  }
  // The callbacks stand in for the view: the history, the index shown, whether the capture is the
  // device's, and the redraw request, which is ignored. The history is captured by reference, so
  // it has to outlive the overlay and is declared first.
  THistoryOverlay overlay(THistoryOverlay::Host{[&]() -> const analysis::CaptureHistory& { return history; },
                                                [] { return std::optional<int>(0); }, [] { return true; }, [] {}});
  overlay.CaptureChanged(history.At(0).Capture);
  overlay.SetOn(true);

  std::istringstream lines(run.Out);
  int edges = 0;
  bool moved = false;
  // Each line is one edge. The count is raised in the loop header, so lines that leave early
  // through "continue" are counted too.
  for (std::string line; std::getline(lines, line); ++edges) {
    const int sample = int(JsonNumber(line, "sample"));
    // With a reach of 0 the edge must be found at exactly the sample the line names.
    const std::optional<analysis::EdgeSpread> e = overlay.EdgeNear(2, sample, 0);
    QVERIFY2(e && e->Index == sample, line.c_str());
    QCOMPARE(e->Had, int(JsonNumber(line, "had")));
    QCOMPARE(e->Captures, n);
    // QCOMPARE allows doubles a relative difference of about 1 in 10^12, so the JSON has to carry
    // nearly full precision for these to pass.
    QCOMPARE(e->Time.Min, JsonNumber(line, "earliest"));
    QCOMPARE(e->Time.Max, JsonNumber(line, "latest"));
    QCOMPARE(e->Time.Mean, JsonNumber(line, "mean"));
    QCOMPARE(e->Time.Deviation, JsonNumber(line, "deviation"));
    moved = moved || e->Time.Deviation > 0;
    // The readout says the same figures as the command line's text does.
    std::vector<std::string> readout;
    overlay.AddReadout(history.At(0).Capture, TViewPoint{2, sample, 8}, readout);
    const std::string figures = "earliest " + analysis::FormatSeconds(JsonNumber(line, "earliest")) + ", latest " +
                                analysis::FormatSeconds(JsonNumber(line, "latest")) + ", mean " +
                                analysis::FormatSeconds(JsonNumber(line, "mean")) + ", deviation " +
                                analysis::FormatSeconds(JsonNumber(line, "deviation"));
    QVERIFY2(readout.size() >= 2 && readout[1].find(figures) != std::string::npos,
             readout.size() > 1 ? readout[1].c_str() : "no edge line");
    // "had" stands in the line once for the edge and again for the pulse. Searching from "width"
    // finds the second: in {"had":8,"width":{"had":7}} the plain call gives 8 and the call from
    // here gives 7.
    const std::size_t width = line.find("\"width\":");
    const std::optional<analysis::EdgeSpread> p = overlay.PulseAt(2, sample);
    // An edge with no pulse after it has no "width" in its line, and the overlay must then give no
    // pulse either.
    QCOMPARE(p.has_value(), width != std::string::npos);
    if (!p) continue;
    QCOMPARE(p->WidthHad, int(JsonNumber(line, "had", width)));
    QCOMPARE(p->Width->Min, JsonNumber(line, "min", width));
    QCOMPARE(p->Width->Mean, JsonNumber(line, "mean", width));
    QCOMPARE(p->Width->Max, JsonNumber(line, "max", width));
    const std::string pulse = "width min " + analysis::FormatSeconds(JsonNumber(line, "min", width)) + ", mean " +
                              analysis::FormatSeconds(JsonNumber(line, "mean", width)) + ", max " +
                              analysis::FormatSeconds(JsonNumber(line, "max", width));
    QVERIFY2(readout.back().find(pulse) != std::string::npos, readout.back().c_str());
  }
  // 200 samples hold 12.5 periods of 16 samples, with two edges each, so about 25 lines are
  // expected and 20 leaves some room. It also catches empty output, on which the loop would check
  // nothing.
  QVERIFY2(edges >= 20, "200 samples of a 16-sample clock");
  // If no edge moved, earliest, latest and mean would all coincide and the comparisons would say
  // little.
  QVERIFY2(moved, "the jitter shows in the figures");
}

QTEST_MAIN(HistoryFlowTest)
#include "tst_historyflow.moc"
