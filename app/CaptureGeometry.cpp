/*
 * Converts between sample indexes and pixel columns and finds the lane under a point. Each
 * conversion starts from lane 0's first trace column, so SampleX and SampleAtX undo each other for
 * visible samples.
 */
#include "app/CaptureGeometry.h"

#include "capture/Analyserunit.h"

namespace {

// The first column of a trace; every lane starts at the same x.
int TraceStart(const ChannelLayout& lane) { return lane.Lane.Left + 2; }

}  // namespace

// With Left 10, scroll position 100 and 4 pixels per sample, sample 105 gives 12 + 20 = 32.
// Samples scrolled off give columns outside the traces.
int SampleX(const TAnalyser& view, int index) {
  const ChannelLayout* lanes = view.GetChannelLayouts();
  if (!lanes) return 0;
  return TraceStart(lanes[0]) + (index - view.GetScrollPos()) * view.GetPixelsPerSample();
}

int SampleAtX(const TAnalyser& view, int x) {
  const ChannelLayout* lanes = view.GetChannelLayouts();
  const int pixels = view.GetPixelsPerSample();
  if (!lanes || pixels < 1) return -1;
  const int offset = x - TraceStart(lanes[0]);
  // The sign is tested first because division truncates towards zero: -3 / 4 would pass as the
  // first sample shown.
  return offset < 0 ? -1 : view.GetScrollPos() + offset / pixels;
}

int ChannelAtPoint(const TAnalyser& view, int x, int y) {
  const ChannelLayout* lanes = view.GetChannelLayouts();
  if (!lanes || view.GetPixelsPerSample() < 1) return 0;  // no layout pass yet
  for (int i = 0; i < view.GetChannelCount(); ++i) {
    const TRect& r = lanes[i].Lane;
    const TRect band = view.GetBand(i);  // under the outline, in the same columns
    const int bottom = band.Bottom >= band.Top ? band.Bottom : r.Bottom;
    if (x >= r.Left && x <= r.Right && y >= r.Top && y <= bottom) return i + 1;
  }
  return 0;
}

bool InTraceArea(const TAnalyser& view, int x) {
  const ChannelLayout* lanes = view.GetChannelLayouts();
  return lanes && view.GetPixelsPerSample() >= 1 && x >= TraceStart(lanes[0]) && x < lanes[0].Lane.Right;
}
