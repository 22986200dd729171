/*
 * Keeps two marker positions as sample indexes and turns them into columns through SampleX
 * whenever they are drawn or grabbed, so scrolling and zooming need no update here. A negative
 * index means not placed, and each loop skips it.
 */
#include "app/CaptureMarkers.h"

#include <cstdlib>

#include "app/CaptureGeometry.h"
#include "app/CaptureReadout.h"
#include "capture/Analyserunit.h"

int TCaptureMarkers::MarkerAt(const TAnalyser& view, int x) const {
  int found = -1;
  // One past the limit, so the strict comparison still accepts a distance of 3. On a tie A, tested
  // first, is kept.
  int best = GrabDistance + 1;
  for (int m = A; m <= B; ++m) {
    if (Indexes[m] < 0) continue;
    const int mx = SampleX(view, Indexes[m]);
    if (!InTraceArea(view, mx)) continue;
    const int distance = std::abs(mx - x);
    if (distance < best) {
      best = distance;
      found = m;
    }
  }
  return found;
}

void TCaptureMarkers::Paint(TCanvas& canvas, const TAnalyser& view) {
  const ChannelLayout* lanes = view.GetChannelLayouts();
  if (!Any() || !lanes) return;
  const TRect& first = lanes[0].Lane;
  const int top = first.Top + 1;
  // LineTo leaves the last row out; through the band under the last trace too, if it has one.
  const TRect band = view.GetBand(view.GetChannelCount() - 1);
  // A band ending at row 90 gives 91, so row 90 is drawn. A band with Bottom above Top is empty.
  const int bottom = band.Bottom >= band.Top ? band.Bottom + 1 : lanes[view.GetChannelCount() - 1].Lane.Bottom;
  // Their labels stand on the time ruler, out of the traces.
  for (int m = A; m <= B; ++m) {
    if (Indexes[m] < 0) continue;
    const int x = SampleX(view, Indexes[m]);
    if (!InTraceArea(view, x)) continue;
    canvas.SetPenColor(Colours[m]);
    canvas.SetPenStyle(psSolid);
    canvas.MoveTo(x, top);
    canvas.LineTo(x, bottom);
  }
}

void TCaptureMarkers::AddReadout(const analysis::CaptureRecord& capture, const TViewPoint& at,
                                 std::vector<std::string>& lines) const {
  if (!Any()) return;
  for (std::string& line : MarkerReadout(capture, Indexes[A], Indexes[B], at.ShownChannels))
    lines.push_back(std::move(line));
}

// With 1000 samples, index 999 stays and 1000 is dropped.
void TCaptureMarkers::CaptureChanged(const analysis::CaptureRecord& capture) {
  for (int& index : Indexes)
    if (index >= capture.Count()) index = -1;
}
