// The capture view's markers A and B and its wheel: placing, dragging, clearing, keeping them
// across scroll, zoom and new captures, and the wheel's scroll and zoom.
#include "tests/app/CaptureViewSupport.h"

// Drives a real main window with synthetic mouse, wheel and key events and checks the outcome in
// the marker indices, the scroll bar, the rendered bitmap and the global Analyser. Each test
// builds its own TestWindow and loads a ramp capture before it sends input. Scroll, zoom and
// channel changes reach the picture through RefreschTimerTimer, so a test calls it before it reads
// pixels or relies on a new layout. Markers are held as sample indices, with -1 for none, and
// pixel positions are derived from them through the current layout. The slots ending in _data
// supply the rows for the test of the same name.
class CaptureMarkersTest final : public QObject {
  Q_OBJECT

 private slots:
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
};

// Markers are set once and then followed through a chain of view changes. The index must not
// change at all, while the pixel column is worked out anew after each change.
void CaptureMarkersTest::markersStayOnTheirSamplesAcrossScrollAndZoom() {
  TestWindow w;
  RampInView(w);
  QWidget* view = w->ScreenImage;
  Click(view, QPoint(MidSampleX(40), MidLaneY(3)));
  Click(view, QPoint(MidSampleX(55), MidLaneY(5)), Qt::ShiftModifier);
  QCOMPARE(Markers(w).Index(TCaptureMarkers::A), 40);
  QCOMPARE(Markers(w).Index(TCaptureMarkers::B), 55);

  // The name is passed to QVERIFY2, so a failure inside the loop tells which view change broke the
  // markers.
  struct Step {
    const char* name;
    std::function<void()> act;
  };
  // The steps build on each other: the second zoom starts from the scrolled and once zoomed view.
  // Their order and values must keep samples 40 and 55 on screen, because the loop looks for both
  // lines in the bitmap after every step.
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
      // The lanes are read again on each pass, since the last step changes the channel count and
      // with it which lane is the bottom one. The top row of the first lane and the bottom row of
      // the last are left out.
      for (int y = lanes[0].Lane.Top + 1; y < lanes[Analyser->GetChannelCount() - 1].Lane.Bottom; ++y)
        QVERIFY2(Pixel(image, x, y) == MarkerColour(m), step.name);
      // The column to the left must be free of the marker's colour, so a line that grew wider or
      // was drawn one pixel early fails here.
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

// A marker survives if its index is below the new length. With 26 samples the last index is 25, so
// B at 25 stays; with 25 samples the last is 24 and B goes, while A at 10 is judged on its own and
// stays.
void CaptureMarkersTest::newCaptureKeepsOrDropsMarkers_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<int>("a");
  QTest::addColumn<int>("b");
  QTest::newRow("as long") << 300 << 10 << 25;
  QTest::newRow("just long enough for B") << 26 << 10 << 25;
  QTest::newRow("too short for B") << 25 << 10 << -1;
  QTest::newRow("too short for both") << 10 << -1 << -1;
  QTest::newRow("empty") << 0 << -1 << -1;
}

void CaptureMarkersTest::newCaptureKeepsOrDropsMarkers() {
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
  // The clear action is enabled as long as at least one marker is left, so it has to be updated
  // when a new capture drops them, not just on clicks.
  QCOMPARE(View(w).ClearAction->isEnabled(), a >= 0 || b >= 0);
}

void CaptureMarkersTest::draggingMovesAMarker() {
  TestWindow w;
  RampInView(w);
  QWidget* view = w->ScreenImage;
  Click(view, QPoint(MidSampleX(10), MidLaneY(1)));
  Click(view, QPoint(MidSampleX(30), MidLaneY(1)), Qt::ShiftModifier);
  w->RefreschTimerTimer();
  // A press on B's line, without Shift, takes B along.
  const int y = MidLaneY(4);
  // Two pixels beside the line still counts as a press on it. Had it missed, the press would have
  // placed A at the pointer, which is why A is checked to be still at 10 afterwards.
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
  // B at 45 fits into 50 samples and so survives the load. The drag to sample 90 then ends on
  // index 49, the last one.
  LoadCapture(w, Ramp(50));
  Press(view, QPoint(SampleX(*Analyser, 45), y));
  MoveHeld(view, QPoint(MidSampleX(90), y));
  Release(view, QPoint(MidSampleX(90), y));
  QCOMPARE(Markers(w).Index(TCaptureMarkers::B), 49);
  // A press away from both lines places A there, and a click past the last sample nothing.
  Click(view, QPoint(MidSampleX(20), y));
  QCOMPARE(Markers(w).Index(TCaptureMarkers::A), 20);
  // Unlike a drag, a click is not pulled back to the nearest sample: 70 lies beyond the 50
  // samples, so A keeps its 20.
  Click(view, QPoint(MidSampleX(70), y));
  QCOMPARE(Markers(w).Index(TCaptureMarkers::A), 20);
}

void CaptureMarkersTest::aClickBeforeTheLayoutPlacesNothing() {
  TestWindow w;
  RampInView(w);
  const QPoint at(MidSampleX(30), MidLaneY(2));
  // A new channel count leaves blank lanes until the next redraw: no sample lies anywhere.
  w->ChannelsUpDown->SetPosition(3);
  Click(w->ScreenImage, at);
  QVERIFY(!Markers(w).Any());
  QVERIFY(View(w).ReadoutAt(at).isEmpty());
  // This redraw is what makes the next click work: it lays out the lanes for the new channel
  // count, and the same sample and lane numbers then take a marker.
  w->RefreschTimerTimer();
  Click(w->ScreenImage, QPoint(MidSampleX(30), MidLaneY(2)));
  QCOMPARE(Markers(w).Index(TCaptureMarkers::A), 30);
}

void CaptureMarkersTest::escapeAndClearMarkersRemoveThem() {
  TestWindow w;
  // Qt gives a widget keyboard focus only in an active window, so without this wait the hasFocus
  // check below could fail.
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
  // Clearing asks for a redraw; the next timer tick then takes the lines out of the bitmap.
  QVERIFY(Analyser->GetNeedsRedraw());
  w->RefreschTimerTimer();
  QCOMPARE(Count(Bitmap(w), MarkerColour(TCaptureMarkers::A)), 0);

  // Shift places B even when there is no A, so code using the markers has to cope with B alone.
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

// Deltas are in Qt's wheel units, 120 to a notch, and a negative one moves to later samples. Three
// notches from 10 give 10 + 3 * 3 = 19. Parts of a notch are carried over to the next event, and
// the result is held within the scroll range: 1 - 3 becomes 0, and 200 + 3 becomes 201.
void CaptureMarkersTest::wheelScrollsThreeSamplesANotch_data() {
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

void CaptureMarkersTest::wheelScrollsThreeSamplesANotch() {
  QFETCH(int, start);
  QFETCH(QList<QPoint>, deltas);
  QFETCH(int, expected);
  TestWindow w;
  RampInView(w);
  // The "down at the end" row depends on this maximum; a changed ramp or default width shows up
  // here first.
  QCOMPARE(w->AnalyzeScrollBar->maximum(), 201);
  w->AnalyzeScrollBar->setValue(start);
  const int shown = Analyser->GetSamplesToShow();
  for (QPoint delta : deltas) Wheel(w->ScreenImage, delta);
  QCOMPARE(w->AnalyzeScrollBar->value(), expected);
  QCOMPARE(Analyser->GetScrollPos(), expected);
  QCOMPARE(Analyser->GetSamplesToShow(), shown);
  // The three samples a notch must not come from a larger single step, which would change the
  // bar's arrow buttons too.
  QCOMPARE(w->AnalyzeScrollBar->singleStep(), 1);
}

// The step is about an eighth of the width, set at a redraw: 100 / 8 gives 12, so 88, then 88 / 8
// gives 11, so 77. Two notches in one event have no redraw between them and both use 12, giving 76
// and not 77. Zooming out from 95 adds 11 to reach 106, and the next event brings it back to the
// limit of 100.
void CaptureMarkersTest::ctrlWheelRunsTheZoomButtons_data() {
  QTest::addColumn<int>("shown");
  QTest::addColumn<int>("samples");
  QTest::addColumn<int>("delta");
  QTest::addColumn<QList<int>>("after");  // SamplesToShow after each event
  QTest::newRow("in 100 by 12") << 100 << 300 << 120 << QList<int>{88, 77};
  QTest::newRow("out 95, past the limit and back") << 95 << 100 << -120 << QList<int>{106, 100};
  QTest::newRow("in 3 stops at 2") << 3 << 100 << 120 << QList<int>{2, 2};
  QTest::newRow("two notches in one event, one step") << 100 << 300 << 240 << QList<int>{76};
}

void CaptureMarkersTest::ctrlWheelRunsTheZoomButtons() {
  QFETCH(int, shown);
  QFETCH(int, samples);
  QFETCH(int, delta);
  QFETCH(QList<int>, after);
  TestWindow w;
  w->SampleBufferUD->SetPosition(samples);
  LoadCapture(w, Ramp(300));
  // Both runs have to begin with the same width and the same zoom step. The redraw flag is set by
  // hand so that the tick really redraws.
  const auto start = [&] {
    Analyser->SetSamplesToShow(shown);
    Analyser->SetNeedsRedraw(true);
    w->RefreschTimerTimer();  // the zoom step of this width
  };
  // What the buttons do, a click a notch, then the same through the wheel.
  QList<QPair<int, int>> byButtons, byWheel;
  start();
  // The clicks for one event are made without a tick between them, as the wheel handles them; a
  // tick in the inner loop would change the step and break the comparison.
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

// In the "start" row the view already begins at sample 0, so keeping sample 60 in place while
// zooming out would need samples before the first. The scroll stays at 0 and the sample under the
// pointer shifts.
void CaptureMarkersTest::ctrlWheelKeepsTheSampleUnderThePointer_data() {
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

void CaptureMarkersTest::ctrlWheelKeepsTheSampleUnderThePointer() {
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
  // Without a change of width the sample would stay under the pointer anyway and the check below
  // would prove nothing.
  QVERIFY(Analyser->GetSamplesToShow() != shownBefore);
  QCOMPARE(Analyser->GetScrollPos(), w->AnalyzeScrollBar->value());
  if (held.isEmpty())
    QCOMPARE(SampleAtX(*Analyser, x), sample);
  else
    QCOMPARE(Analyser->GetScrollPos(), held == "start" ? 0 : w->AnalyzeScrollBar->maximum());
}

// The moc include after this line is needed because a class with Q_OBJECT is defined in a source
// file and not in a header.
QTEST_MAIN(CaptureMarkersTest)
#include "tst_capturemarkers.moc"
