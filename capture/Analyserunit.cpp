#include "capture/Analyserunit.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

const char* const CaptureStateNames[3] = {"Armed", "Triggered", "Ready"};

namespace {

std::string ChannelLabel(int channel) {
  char text[16];
  std::snprintf(text, sizeof text, "%i", channel);
  return text;
}

}  // namespace

TAnalyser::TAnalyser() = default;
TAnalyser::~TAnalyser() = default;

void TAnalyser::SetImage(TImage* image) { TargetImage = image; }

void TAnalyser::SetChannelCount(int count) {
  // The trace pass keeps its pen points in arrays of 16, and the lane height divides
  // by the count: outside 1..16 either would break.
  ChannelCount = std::clamp(count, 1, MaxChannels);
  ChannelLayouts.reset();
  ChannelLayouts.reset(new ChannelLayout[ChannelCount]());
}

void TAnalyser::LoadSamples(const uint8_t* data, uint16_t length) {
  const int stored = std::min<int>(length, MaxCaptureSamples);
  for (int i = 0; i < stored; ++i) Samples[i] = data[i];
  SampleCount = stored;
  // Only now: whoever sees the flag finds the whole new capture.
  NeedsRedraw = true;
  CaptureState = CaptureTriggered;
}

void TAnalyser::SetScrollRangeRule(std::function<void()> rule) {
  UpdateScrollRange = std::move(rule);
}

void TAnalyser::SetBandRule(TBandRule rule) { BandRule = std::move(rule); }

TRect TAnalyser::GetBand(int channel) const {
  if (!ChannelLayouts || channel < 0 || channel >= ChannelCount || BandHeights[channel] <= 0) return {0, 0, 0, -1};
  const TRect& lane = ChannelLayouts[channel].Lane;
  // The outline's bottom is two rows above the band's first, as it is above the next lane.
  return {lane.Left, lane.Bottom + 2, lane.Right, lane.Bottom + 1 + BandHeights[channel]};
}

int TAnalyser::GetGridPitch() const { return ChannelLayouts ? ChannelLayouts[0].GridPitch : 0; }

void TAnalyser::SetTraceColour(int channel, TColor colour) {
  if (channel < 1 || channel > MaxChannels) return;
  TraceColours[channel - 1] = colour;
  OwnColours = std::any_of(std::begin(TraceColours), std::end(TraceColours),
                           [](TColor c) { return c != clYellow; });
}

TColor TAnalyser::GetTraceColour(int channel) const {
  return channel >= 1 && channel <= MaxChannels ? TraceColours[channel - 1] : clYellow;
}

void TAnalyser::CalcLayout() {
  if (!TargetImage || !ChannelLayouts) return;
  TCanvas& canvas = *TargetImage->GetCanvas();
  const int ch = TargetImage->GetClientHeight();
  const int cw = TargetImage->GetClientWidth();
  const int n = ChannelCount;

  int w = 0, h = 0;
  for (int i = 0; i < n; ++i) {
    const std::string text = ChannelLabel(i + 1);
    w = std::max(w, canvas.TextWidth(text));
    h = std::max(h, canvas.TextHeight(text));
  }

  // May be 0 or negative on a narrow image; the grid pitch is taken before the clamp.
  PixelsPerSample = (cw - 2 * w - 4) / SamplesToShow;
  const int pitch = PixelsPerSample >= 1 && PixelsPerSample <= 49
                        ? (50 / PixelsPerSample) * PixelsPerSample
                        : 50;
  const int laneHeight = ch / n;
  std::fill(BandHeights, BandHeights + MaxChannels, 0);
  if (BandRule) {
    BandRule(canvas, laneHeight, n, BandHeights);
    for (int i = 0; i < n; ++i) BandHeights[i] = std::clamp(BandHeights[i], 0, std::max(laneHeight, 0));
  }
  for (int i = 0; i < n; ++i) {
    ChannelLayout& layout = ChannelLayouts[i];
    const int traceHeight = laneHeight - BandHeights[i];  // laneHeight where no band is set
    layout.Lane.Left = 2 * w + 2;
    layout.Lane.Top = laneHeight * i + 2;
    layout.Lane.Right = cw - 2;
    layout.Lane.Bottom = laneHeight * i + traceHeight - 2;
    layout.LabelPos.X = w / 2;
    layout.LabelPos.Y = laneHeight * i + traceHeight / 2 - h / 2;
    layout.GridPitch = static_cast<uint16_t>(pitch);
  }
  if (PixelsPerSample < 1) PixelsPerSample = 1;

  // May move the scroll position, which the grid and the traces then read.
  if (UpdateScrollRange) UpdateScrollRange();

  ZoomStep = SamplesToShow / 8;
  if (ZoomStep == 0) ZoomStep = 1;
}

void TAnalyser::DrawFrame() {
  if (!TargetImage || !ChannelLayouts) return;
  CalcLayout();
  TCanvas& canvas = *TargetImage->GetCanvas();
  canvas.SetBrushColor(clBlack);
  canvas.FillRect(TRect{0, 0, TargetImage->GetClientWidth(), TargetImage->GetClientHeight()});
  canvas.SetFontColor(clAqua);
  for (int i = 0; i < ChannelCount; ++i) {
    const ChannelLayout& layout = ChannelLayouts[i];
    canvas.SetPenColor(clWhite);
    canvas.SetPenStyle(psSolid);
    const TRect& r = layout.Lane;
    const TPoint outline[4] = {{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom},
                               {r.Left, r.Bottom}};
    canvas.Polygon(outline, 4);
    DrawGrid(layout);
    canvas.TextOut(layout.LabelPos.X, layout.LabelPos.Y, ChannelLabel(i + 1));
  }
}

void TAnalyser::DrawGrid(const ChannelLayout& lane) {
  if (!TargetImage) return;
  TCanvas& canvas = *TargetImage->GetCanvas();
  const int pitch = lane.GridPitch;
  if (pitch == 0) return;  // a record no layout pass has filled
  const int count = (lane.Lane.Right - lane.Lane.Left) / pitch;
  canvas.SetPenColor(clGray);
  canvas.SetPenStyle(psDot);
  // Keeps the lines on the same samples while the view scrolls.
  const int offset = (ScrollPos * PixelsPerSample) % pitch;
  for (int k = 1; k <= count; ++k) {
    const int x = lane.Lane.Left + 2 + k * pitch - offset;
    canvas.MoveTo(x, lane.Lane.Top + 1);
    canvas.LineTo(x, lane.Lane.Bottom - 1);
  }
}

void TAnalyser::DrawTraces() {
  if (!TargetImage || !ChannelLayouts) return;
  TCanvas& canvas = *TargetImage->GetCanvas();
  canvas.SetPenColor(clYellow);
  canvas.SetPenStyle(psSolid);

  const int n = ChannelCount;
  int x[MaxChannels];
  int y[MaxChannels];
  for (int c = 0; c < n; ++c) {
    x[c] = ChannelLayouts[c].Lane.Left + 2;
    y[c] = ChannelLayouts[c].Lane.Bottom - 5;
  }

  // One sample of channel c: the edge into its level (zero length when it stays), then its run.
  const auto step = [&](int c, unsigned sample) {
    const TRect& lane = ChannelLayouts[c].Lane;
    canvas.MoveTo(x[c], y[c]);
    y[c] = (sample >> c) & 1u ? lane.Top + 5 : lane.Bottom - 5;
    canvas.LineTo(x[c], y[c]);
    x[c] += PixelsPerSample;
    canvas.LineTo(x[c], y[c]);
  };
  // The limit is a canvas coordinate while the advance counts from the trace's start,
  // so the last runs may reach past the lane; the canvas clips them.
  const int limit = ChannelLayouts[0].Lane.Right - PixelsPerSample;
  if (OwnColours) {
    // A pen per channel: one channel after the other, so the pen changes once a lane. The
    // lanes never overlap, so each trace's pixels are those of the interleaved pass.
    for (int c = 0; c < n; ++c) {
      canvas.SetPenColor(TraceColours[c]);
      for (int s = ScrollPos, advance = 0; s < SampleCount && advance < limit; ++s, advance += PixelsPerSample)
        step(c, Samples[s]);
    }
    return;
  }
  for (int s = ScrollPos, advance = 0; s < SampleCount && advance < limit;
       ++s, advance += PixelsPerSample) {
    const unsigned sample = Samples[s];
    for (int c = 0; c < n; ++c) step(c, sample);
  }
}
