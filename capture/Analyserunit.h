#pragma once
// The capture model of the logic analyzer tab and the four passes that draw it.
// No Qt here: the passes draw through the platform canvas, and the one call up into
// the main window (the scroll-bar range rule) goes through a callback it sets.
//
// Every operation runs on the user-interface thread; a capture is never loaded while
// one is drawn.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Canvas.h"

constexpr int MaxCaptureSamples = 3000;
constexpr int MaxChannels = 16;

// CaptureState values, which index CaptureStateNames.
constexpr uint8_t CaptureArmed = 0;
constexpr uint8_t CaptureTriggered = 1;
constexpr uint8_t CaptureReady = 2;
extern const char* const CaptureStateNames[3];  // "Armed", "Triggered", "Ready"

struct ChannelLayout {
  TPoint LabelPos;         // top-left of the channel's number label
  TRect Lane;              // outline; grid and trace lie inside
  uint16_t GridPitch = 0;  // pixels between two grid lines, 26..50, the same for every lane
};

class TAnalyser {
 public:
  TAnalyser();
  ~TAnalyser();
  TAnalyser(const TAnalyser&) = delete;
  TAnalyser& operator=(const TAnalyser&) = delete;

  // Not owned; nullptr draws nothing.
  void SetImage(TImage* image);
  // Kept to 1..16. The new layout records mean nothing until the next layout pass.
  // Does not raise NeedsRedraw: the caller does.
  void SetChannelCount(int count);
  // Replaces the capture with the first `length` bytes, one sample per byte. At most
  // 3000 are stored and SampleCount is what was stored; `data` is not read when
  // `length` is 0, so an empty payload may pass a null pointer. Raises NeedsRedraw and
  // sets CaptureState to Triggered, after the samples are in place.
  void LoadSamples(const uint8_t* data, uint16_t length);

  // The scroll-bar range rule of the main window; the layout pass calls it on every
  // redraw. It may move the scroll position (SetScrollPos) before it returns.
  void SetScrollRangeRule(std::function<void()> rule);

  // Pixels kept at the foot of a lane, under its trace, for what an overlay draws there (the
  // decoders' rows). The layout pass asks on every redraw, with the canvas and the lane
  // height ch / N, for each channel's height (heights[0..channels-1], all 0 when asked); a
  // lane with 0 keeps the plain geometry, and without a rule every lane does. Inside a lane
  // of height h with band b the outline, label, grid and trace follow the plain formulas on
  // the height h - b, and the band is the rows h - b .. h - 1 of the lane.
  using TBandRule = std::function<void(TCanvas& canvas, int laneHeight, int channels, int heights[])>;
  void SetBandRule(TBandRule rule);
  // The band under the trace of a channel (0-based) from the last layout pass: the lane's
  // columns, the rows it covers (Top..Bottom inclusive); empty (Bottom < Top) for none.
  TRect GetBand(int channel) const;

  bool GetNeedsRedraw() const { return NeedsRedraw; }
  void SetNeedsRedraw(bool value) { NeedsRedraw = value; }
  uint8_t GetCaptureState() const { return CaptureState; }
  void SetCaptureState(uint8_t value) { CaptureState = value; }
  int GetSamplesToShow() const { return SamplesToShow; }
  // A value below 1 (only a hand-edited INI file brings one) becomes 1: the layout
  // pass divides by it.
  void SetSamplesToShow(int value) { SamplesToShow = value < 1 ? 1 : value; }
  int GetZoomStep() const { return ZoomStep; }
  int GetPixelsPerSample() const { return PixelsPerSample; }
  void SetScrollPos(int value) { ScrollPos = value; }
  int GetMaxSamples() const { return MaxSamples; }
  void SetMaxSamples(int value) { MaxSamples = value; }
  // GridPitch of the first lane; 0 while there is no layout array.
  int GetGridPitch() const;
  // The pen of channel (1..16)'s trace; yellow until set. While every channel keeps yellow
  // the trace pass makes exactly its usual calls.
  void SetTraceColour(int channel, TColor colour);
  TColor GetTraceColour(int channel) const;

  // Read-only views for the window's status line and for tests.
  int GetChannelCount() const { return ChannelCount; }
  int GetSampleCount() const { return SampleCount; }
  int GetScrollPos() const { return ScrollPos; }
  // Entry i of the sample buffer, 0 <= i < 3000 (also past SampleCount).
  uint16_t GetSample(int i) const { return Samples[i]; }
  // nullptr before the first SetChannelCount.
  const ChannelLayout* GetChannelLayouts() const { return ChannelLayouts.get(); }

  // Drawing. A redraw is DrawFrame followed by DrawTraces; DrawFrame runs the layout.
  void CalcLayout();
  void DrawFrame();
  void DrawGrid(const ChannelLayout& lane);
  void DrawTraces();

 private:
  bool NeedsRedraw = false;
  int32_t ChannelCount = 4;
  TImage* TargetImage = nullptr;
  std::unique_ptr<ChannelLayout[]> ChannelLayouts;
  uint16_t Samples[MaxCaptureSamples] = {};
  int32_t SampleCount = 0;
  uint8_t CaptureState = CaptureReady;
  int32_t MaxSamples = 20;
  int32_t SamplesToShow = 20;
  int32_t ZoomStep = 1;
  int32_t PixelsPerSample = 0;
  int32_t ScrollPos = 0;
  TColor TraceColours[MaxChannels] = {clYellow, clYellow, clYellow, clYellow, clYellow, clYellow,
                                      clYellow, clYellow, clYellow, clYellow, clYellow, clYellow,
                                      clYellow, clYellow, clYellow, clYellow};
  bool OwnColours = false;  // some channel's trace is not yellow

  std::function<void()> UpdateScrollRange;
  TBandRule BandRule;
  int32_t BandHeights[MaxChannels] = {};
};
