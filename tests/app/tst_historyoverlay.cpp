// "Overlay history" on its own, over a history built here: the shade of every pixel against
// counts made here from the captures' levels, nothing drawn where it has nothing to show,
// and the readout's figures against those worked out from the edges each capture was built
// with.
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>

#include "analysis/TimeFormat.h"
#include "app/HistoryOverlay.h"
#include "capture/Analyserunit.h"
#include "forms/QtCanvas.h"

using analysis::CaptureRecord;

namespace {

constexpr uint64_t PeriodFs = uint64_t(159) * 62500000;  // 10 us asks for 159 ticks of 16 MHz
constexpr TColor Yellow = clYellow;

QRgb Rgb(TColor c) { return qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

// The history the overlay reads, and what the view would tell it.
struct Scene {
  analysis::CaptureHistory History{100};
  std::optional<int> ShownIndex;
  bool Device = true;
  int Redraws = 0;
  THistoryOverlay Overlay{THistoryOverlay::Host{[this]() -> const analysis::CaptureHistory& { return History; },
                                                [this] { return ShownIndex; }, [this] { return Device; },
                                                [this] { ++Redraws; }}};

  void Keep(const CaptureRecord& c) {
    History.Add(c, std::chrono::system_clock::now());
    Overlay.HistoryChanged();
  }
  void Show(int k) {
    ShownIndex = k;
    Overlay.CaptureChanged(History.At(k).Capture);
  }
};

// The renderer's picture of a capture, and the same with the overlay painted after it.
struct View {
  QtCanvas Canvas{1025, 393};
  TAnalyser Model;
  View(const CaptureRecord& shown, int channels, int show, int scroll) {
    Model.SetImage(&Canvas);
    Model.SetChannelCount(channels);
    Model.SetSamplesToShow(show);
    Model.LoadSamples(shown.Samples.data(), uint16_t(shown.Count()));
    Model.SetScrollPos(scroll);
  }
  QImage Draw(THistoryOverlay* overlay) {
    Model.DrawFrame();
    Model.DrawTraces();
    if (overlay) overlay->Paint(Canvas, Model);
    return Canvas.GetImage().convertToFormat(QImage::Format_RGB32);
  }
};

// Rows of each lane where the renderer draws the high and the low level: found in its
// picture of a capture where every channel is both.
std::vector<std::pair<int, int>> LevelRows(int channels, int show) {
  CaptureRecord both;
  for (int i = 0; i < 200; ++i) both.Samples.push_back(i % 20 < 10 ? 0xFF : 0x00);
  View v(both, channels, show, 0);
  const QImage picture = v.Draw(nullptr);
  std::vector<std::pair<int, int>> rows;
  for (int c = 0; c < channels; ++c) {
    const TRect& lane = v.Model.GetChannelLayouts()[c].Lane;
    std::vector<int> found;
    for (int y = lane.Top + 1; y < lane.Bottom; ++y) {
      int yellow = 0;
      for (int x = lane.Left; x < lane.Right; ++x) yellow += picture.pixel(x, y) == Rgb(Yellow);
      if (yellow > 40) found.push_back(y);
    }
    rows.push_back({found.empty() ? 0 : found.front(), found.empty() ? 0 : found.back()});
  }
  return rows;
}

// Twelve triggered captures on the simulator's layout: channel 1 the same clock in all,
// channel 2 a clock whose edges wander by up to 2 samples, channel 5 low but for a glitch in
// one capture, channel 7 noise; their lengths differ, so the counts thin out at the end.
// A thirteenth at another period must be left out.
std::vector<CaptureRecord> Jittered() {
  std::mt19937 random(5);
  std::vector<CaptureRecord> out;
  for (int k = 0; k < 12; ++k) {
    CaptureRecord c;
    c.Time.PeriodFs = PeriodFs;
    c.Trigger = analysis::TriggerSettings{2, TriggerEdge::Rising, true};
    const int count = 400 - 50 * (k % 3);
    int level = 0, next = 1;
    for (int i = 0; i < count; ++i) {
      if (i == next) level ^= 1, next = 1 + 16 * (i / 16 + 1) + int(random() % 5) - 2;
      uint8_t s = uint8_t((i & 1) | level << 1 | (random() & 1) << 6);
      if (k == 3 && (i == 200 || i == 201)) s |= 0x10;
      c.Samples.push_back(s);
    }
    out.push_back(c);
  }
  CaptureRecord other = out[0];
  other.Time.PeriodFs = 2 * PeriodFs;
  for (uint8_t& s : other.Samples) s = 0xFF;
  out.push_back(other);
  return out;
}

}  // namespace

class HistoryOverlayTest final : public QObject {
  Q_OBJECT

 private slots:
  void shadesWhereTheCountsSayAndLeavesTheRestAsDrawn();
  void drawsNothingWhenOffAloneOrOverAFile();
  void shadesRiseWithTheCountAndStayOffTheTracesColours();
  void readoutGivesTheEdgeAndPulseAcrossTheCaptures();
  void menuEntryTurnsItOnAndOff();
};

void HistoryOverlayTest::shadesWhereTheCountsSayAndLeavesTheRestAsDrawn() {
  Scene scene;
  const std::vector<CaptureRecord> captures = Jittered();
  for (const CaptureRecord& c : captures) scene.Keep(c);
  scene.Show(4);
  scene.Overlay.SetOn(true);
  const CaptureRecord& shown = captures[4];
  const struct {
    int show, scroll;
    TColor channel2;  // its trace's colour
  } views[] = {{100, 0, clYellow}, {100, 150, clYellow}, {3000, 0, clYellow}, {40, 190, clYellow}, {100, 0, 0xFF8000}};
  for (const auto& v : views) {
    const QString where = QString("%1 shown from %2, channel 2 in %3").arg(v.show).arg(v.scroll).arg(v.channel2, 0, 16);
    View plain(shown, 8, v.show, v.scroll), overlaid(shown, 8, v.show, v.scroll);
    plain.Model.SetTraceColour(2, v.channel2);
    overlaid.Model.SetTraceColour(2, v.channel2);
    const QImage alone = plain.Draw(nullptr);
    const QImage picture = overlaid.Draw(&scene.Overlay);
    const std::vector<std::pair<int, int>> levels = LevelRows(8, v.show);
    const int pixels = overlaid.Model.GetPixelsPerSample();
    int shaded = 0;
    for (int c = 0; c < 8; ++c) {
      const TRect& lane = overlaid.Model.GetChannelLayouts()[c].Lane;
      for (int x = 0; x < picture.width(); ++x) {
        // The sample drawn in this column, counted here from the twelve of this period.
        // The renderer stops its runs where the next would start past Right - pixels.
        const int advance = (x - lane.Left - 2) / pixels * pixels;
        const bool drawn = x >= lane.Left + 2 && x < lane.Right && advance < lane.Right - pixels;
        const int s = drawn ? v.scroll + advance / pixels : -1;
        int high = 0, covered = 0;
        for (int k = 0; k < 12 && s >= 0 && s < shown.Count(); ++k)
          if (s < captures[std::size_t(k)].Count()) ++covered, high += captures[std::size_t(k)].Level(c + 1, s);
        const bool differ = high > 0 && high < covered;
        for (int y = lane.Top; y <= lane.Bottom; ++y) {
          const bool between = y > levels[std::size_t(c)].first && y < levels[std::size_t(c)].second;
          QRgb want = alone.pixel(x, y);
          // The shown capture's own edge stays in its colour over the shade, which is that colour dimmed.
          const TColor trace = c == 1 ? v.channel2 : Yellow;
          if (differ && between && want != Rgb(trace)) want = Rgb(THistoryOverlay::ShadeColour(high, covered, trace));
          if (picture.pixel(x, y) != want)
            QFAIL(qPrintable(QString("%1: channel %2, sample %3 (%4 of %5 high), pixel %6,%7 is %8, not %9")
                                 .arg(where).arg(c + 1).arg(s).arg(high).arg(covered).arg(x).arg(y)
                                 .arg(picture.pixel(x, y), 0, 16).arg(want, 0, 16)));
          shaded += differ && between;
        }
      }
    }
    // Outside the lanes (labels, background) nothing moved either.
    QVERIFY2(shaded > 0, qPrintable(where));
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < overlaid.Model.GetChannelLayouts()[0].Lane.Left; ++x)
        QCOMPARE(picture.pixel(x, y), alone.pixel(x, y));
  }
}

void HistoryOverlayTest::drawsNothingWhenOffAloneOrOverAFile() {
  const std::vector<CaptureRecord> captures = Jittered();
  const struct {
    const char* name;
    int kept;         // of Jittered(), from the first
    bool on, device;
    int shownIndex;   // -1: the shown capture is not kept
  } cases[] = {
      {"unchecked", 13, false, true, 4},
      {"a file shown", 13, true, false, -1},
      {"only itself of its period", 1, true, true, 0},
      {"the other period alone beside it", 13, true, true, 12},
  };
  for (const auto& c : cases) {
    Scene scene;
    for (int k = 0; k < c.kept; ++k) scene.Keep(captures[std::size_t(k)]);
    const CaptureRecord& shown = c.shownIndex >= 0 ? captures[std::size_t(c.shownIndex)] : captures[4];
    scene.Device = c.device;
    if (c.shownIndex >= 0) scene.ShownIndex = c.shownIndex;
    scene.Overlay.CaptureChanged(shown);
    scene.Overlay.SetOn(c.on);
    View plain(shown, 8, 100, 0), overlaid(shown, 8, 100, 0);
    QVERIFY2(overlaid.Draw(&scene.Overlay) == plain.Draw(nullptr), c.name);
    std::vector<std::string> lines;
    scene.Overlay.AddReadout(shown, TViewPoint{2, 17, 8}, lines);
    QVERIFY2(lines.empty(), c.name);
  }
}

void HistoryOverlayTest::shadesRiseWithTheCountAndStayOffTheTracesColours() {
  for (int covered : {2, 12, 100, 1000}) {
    TColor last = 0;
    for (int high = 1; high < covered; ++high) {
      const TColor shade = THistoryOverlay::ShadeColour(high, covered);
      QVERIFY(shade != clYellow && shade != clGray && shade != clWhite && shade != clBlack);
      QVERIFY2(high == 1 || (shade & 0xFF) >= (last & 0xFF), "brighter with more captures high");
      last = shade;
    }
    // One of a hundred is faint but seen; all but one stays below the trace's own yellow.
    QVERIFY((THistoryOverlay::ShadeColour(1, covered) & 0xFF) >= 0x30);
    QVERIFY((THistoryOverlay::ShadeColour(covered - 1, covered) & 0xFF) <= 0xD0);
  }
  QVERIFY(THistoryOverlay::ShadeColour(1, 3) != THistoryOverlay::ShadeColour(2, 3));
  // Another trace colour, dimmed alike: blue 0xFF stays the strongest part.
  const TColor blue = THistoryOverlay::ShadeColour(50, 100, 0xFF0000);
  QVERIFY(blue == (THistoryOverlay::ShadeColour(50, 100) & 0xFF) << 16);
}

void HistoryOverlayTest::readoutGivesTheEdgeAndPulseAcrossTheCaptures() {
  // Channel 3 of six captures: pulses at 50..70 and 110..130, each edge moved by the table's
  // samples; the last capture has no second pulse. Channel 1 toggles every sample.
  const int moves[6][4] = {{0, 0, 0, 0}, {1, -1, 2, 0}, {-2, 0, -1, 1}, {0, 3, 2, 2}, {3, 1, 0, -3}, {-1, 2, 0, 0}};
  const int base[4] = {50, 70, 110, 130};
  for (const bool timed : {true, false}) {
    Scene scene;
    for (int k = 0; k < 6; ++k) {
      CaptureRecord c;
      c.Time.PeriodFs = timed ? PeriodFs : 0;
      for (int i = 0; i < 200; ++i) {
        bool high = i >= base[0] + moves[k][0] && i < base[1] + moves[k][1];
        if (k != 5) high = high || (i >= base[2] + moves[k][2] && i < base[3] + moves[k][3]);
        c.Samples.push_back(uint8_t((i & 1) | (high ? 0x04 : 0)));
      }
      scene.Keep(c);
    }
    scene.Show(0);
    scene.Overlay.SetOn(true);
    View v(scene.History.At(0).Capture, 4, 100, 0);
    v.Draw(&scene.Overlay);  // the readout's reach follows the picture's scale
    const double unit = timed ? PeriodFs * 1e-15 : 1.0;
    const auto text = [&](double x) {
      if (timed) return analysis::FormatSeconds(x);
      char b[40];
      std::snprintf(b, sizeof b, "%.7g samples", x);
      return std::string(b);
    };
    // The figures worked out from the table.
    const auto spread = [&](std::vector<double> v) {
      const double mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
      double sq = 0;
      for (double x : v) sq += (x - mean) * (x - mean);
      return std::array<double, 4>{*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), mean,
                                   std::sqrt(sq / double(v.size()))};
    };
    const auto edge = [&](int e) {
      std::vector<double> at;
      for (int k = 0; k < (e < 2 ? 6 : 5); ++k) at.push_back((base[e] + moves[k][e]) * unit);
      return spread(at);
    };
    const auto width = [&](int e) {
      std::vector<double> w;
      for (int k = 0; k < (e < 1 ? 6 : 5); ++k)
        w.push_back((base[e + 1] + moves[k][e + 1] - base[e] - moves[k][e]) * unit);
      return spread(w);
    };
    const auto edgeLine = [&](const char* dir, int e, int had) {
      const std::array<double, 4> s = edge(e);
      return QString::fromStdString(std::string("History: ") + dir + " edge in " + std::to_string(had) +
                                    " of 6 captures, earliest " + text(s[0]) + ", latest " + text(s[1]) + ", mean " +
                                    text(s[2]) + ", deviation " + text(s[3]));
    };
    const auto pulseLine = [&](const char* level, int e, int had) {
      const std::array<double, 4> s = width(e);
      return QString::fromStdString(std::string("History: ") + level + " pulse in " + std::to_string(had) +
                                    " of 6 captures, width min " + text(s[0]) + ", mean " + text(s[2]) + ", max " +
                                    text(s[1]));
    };
    const QString overlaid = "History: 6 captures overlaid";
    const struct {
      int sample;
      QStringList lines;
    } cases[] = {
        {10, {overlaid}},                                                    // before the first edge
        {50, {overlaid, edgeLine("rising", 0, 6), pulseLine("high", 0, 6)}},  // on it
        {47, {overlaid, edgeLine("rising", 0, 6)}},                           // at the band's first sample
        {60, {overlaid, pulseLine("high", 0, 6)}},                            // inside the pulse
        {72, {overlaid, edgeLine("falling", 1, 6), pulseLine("low", 1, 5)}},  // the band's last sample
        {90, {overlaid, pulseLine("low", 1, 5)}},
        {111, {overlaid, edgeLine("rising", 2, 5), pulseLine("high", 2, 5)}},
        {180, {overlaid}},  // after the last edge
    };
    for (const auto& c : cases) {
      std::vector<std::string> got;
      scene.Overlay.AddReadout(scene.History.At(0).Capture, TViewPoint{3, c.sample, 4}, got);
      QStringList lines;
      for (const std::string& l : got) lines << QString::fromStdString(l);
      QCOMPARE(lines, c.lines);
    }
    // A pixel a sample: the band is read from 3 pixels off, as a marker is grabbed.
    View wide(scene.History.At(0).Capture, 4, 3000, 0);
    wide.Draw(&scene.Overlay);
    QCOMPARE(wide.Model.GetPixelsPerSample(), 1);
    for (const auto& [sample, near] : {std::pair{44, true}, {43, false}, {56, true}, {57, false}}) {
      std::vector<std::string> got;
      scene.Overlay.AddReadout(scene.History.At(0).Capture, TViewPoint{3, sample, 4}, got);
      const bool edgeLine = std::any_of(got.begin(), got.end(),
                                        [](const std::string& l) { return l.find(" edge in ") != std::string::npos; });
      QVERIFY2(edgeLine == near, qPrintable(QString("sample %1").arg(sample)));
    }
    v.Draw(&scene.Overlay);
    // The figures themselves, not only as text.
    const std::optional<analysis::EdgeSpread> e = scene.Overlay.EdgeNear(3, 130, 0);
    QVERIFY(e && e->Index == 130 && !e->Rising && e->Had == 5 && e->Captures == 6);
    const std::array<double, 4> want = edge(3);
    QVERIFY(std::abs(e->Time.Min - want[0]) < 1e-12 * unit && std::abs(e->Time.Max - want[1]) < 1e-12 * unit);
    QVERIFY(std::abs(e->Time.Mean - want[2]) < 1e-9 * unit && std::abs(e->Time.Deviation - want[3]) < 1e-9 * unit);
  }
}

void HistoryOverlayTest::menuEntryTurnsItOnAndOff() {
  Scene scene;
  for (const CaptureRecord& c : Jittered()) scene.Keep(c);
  scene.Show(0);
  QMenu menu;
  scene.Overlay.AddMenuEntries(menu);
  QCOMPARE(menu.actions().size(), 1);
  QAction* entry = menu.actions()[0];
  QCOMPARE(entry->text(), QString("Overlay history"));
  QVERIFY(entry->isCheckable() && !entry->isChecked());
  QVERIFY(scene.Overlay.Overlaid().empty());
  const int before = scene.Redraws;
  entry->trigger();
  QVERIFY(scene.Overlay.On());
  QVERIFY(scene.Redraws > before);
  QCOMPARE(int(scene.Overlay.Overlaid().size()), 12);
  QCOMPARE(scene.Overlay.Overlaid()[0], &scene.History.At(0).Capture);
  // A capture kept while it is on asks for a redraw.
  const int on = scene.Redraws;
  scene.Keep(Jittered()[1]);
  QVERIFY(scene.Redraws > on);
  QCOMPARE(int(scene.Overlay.Overlaid().size()), 13);
  entry->trigger();
  QVERIFY(scene.Overlay.Overlaid().empty());
}

QTEST_MAIN(HistoryOverlayTest)
#include "tst_historyoverlay.moc"
