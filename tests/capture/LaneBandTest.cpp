// A band under a lane's trace: the lane's outline, label, grid and trace follow the plain
// formulas on the lane height less the band, the band lies under them, and every lane
// without a band is drawn call for call as without any rule. The first worked example's
// image: 1023 x 394, four channels (lanes 98 apart), labels 6 x 13, 20 samples shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capture/Analyserunit.h"
#include "platform/RecordingCanvas.h"

namespace {

struct Drawn {
  std::vector<CanvasCall> Frame, Traces;
};

// Lays out and draws with the given bands (none: no rule), the samples alternating so every
// trace has edges.
Drawn Draw(TAnalyser& a, RecordingCanvas& canvas, const std::vector<int>* bands) {
  std::vector<uint8_t> samples(40);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = i % 3 ? 0xFF : 0x00;
  a.SetImage(&canvas);
  a.LoadSamples(samples.data(), static_cast<uint16_t>(samples.size()));
  if (bands)
    a.SetBandRule([bands](TCanvas&, int, int channels, int heights[]) {
      for (int c = 0; c < channels && c < static_cast<int>(bands->size()); ++c) heights[c] = (*bands)[c];
    });
  Drawn d;
  canvas.Clear();
  a.DrawFrame();
  d.Frame = canvas.Calls;
  canvas.Clear();
  a.DrawTraces();
  d.Traces = canvas.Calls;
  return d;
}

// The calls that lie in rows top..bottom (every point of them), as strings.
std::vector<std::string> CallsWithin(const std::vector<CanvasCall>& calls, int top, int bottom) {
  std::vector<std::string> out;
  for (const CanvasCall& c : calls) {
    bool inside = false;
    if (c.What == CanvasCall::MoveTo || c.What == CanvasCall::LineTo || c.What == CanvasCall::TextOut)
      inside = c.B >= top && c.B <= bottom;
    if (c.What == CanvasCall::Polygon) {
      inside = true;
      for (const TPoint& p : c.Points) inside = inside && p.Y >= top && p.Y <= bottom;
    }
    if (inside) out.push_back(ToString(c));
  }
  return out;
}

}  // namespace

TEST(LaneBand, TraceFollowsTheFormulasOnTheSmallerHeight) {
  struct Case {
    const char* Name;
    int Channels, Height;
    std::vector<int> Bands;
    int Lane;
    TRect Outline;
    int LabelY, High, Low;
    TRect Band;
  };
  const Case cases[] = {
      // h = 98, less 34: the renderer's rows on 64.
      {"4 channels, a band of 34 under lane 2", 4, 394, {0, 34, 0, 0}, 1, {14, 100, 1021, 160}, 124, 105, 155,
       {14, 162, 1021, 195}},
      {"1 channel, a band of 34", 1, 394, {34}, 0, {14, 2, 1021, 358}, 174, 7, 353, {14, 360, 1021, 393}},
      // h = 49, less 25.
      {"8 channels, lane 8", 8, 394, {0, 0, 0, 0, 0, 0, 0, 25}, 7, {14, 345, 1021, 365}, 349, 350, 360,
       {14, 367, 1021, 391}},
      // h = 24: a band of the whole lane leaves the formulas on 0, as the renderer's tiny lanes.
      {"a band larger than the lane is held to it", 16, 394, {0, 0, 0, 90}, 3, {26, 74, 1021, 70}, 66, 79, 65,
       {26, 72, 1021, 95}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RecordingCanvas canvas(1023, c.Height);
    TAnalyser a;
    a.SetChannelCount(c.Channels);
    a.SetSamplesToShow(20);
    const Drawn d = Draw(a, canvas, &c.Bands);
    const ChannelLayout& lane = a.GetChannelLayouts()[c.Lane];
    EXPECT_EQ(lane.Lane, c.Outline);
    EXPECT_EQ(lane.LabelPos.Y, c.LabelY);
    EXPECT_EQ(a.GetBand(c.Lane), c.Band);
    // The trace's levels: every pen point of this lane's trace is one of the two.
    // After the pen's colour and style, three calls a channel a sample.
    std::vector<int> ys;
    for (size_t k = 2; k < d.Traces.size(); ++k)
      if (((k - 2) / 3) % size_t(c.Channels) == size_t(c.Lane)) ys.push_back(d.Traces[k].B);
    ASSERT_FALSE(ys.empty());
    for (int y : ys) EXPECT_TRUE(y == c.High || y == c.Low) << y;
    EXPECT_NE(std::find(ys.begin(), ys.end(), c.High), ys.end());
    // Nothing the passes draw falls inside the band, where the trace keeps any height.
    if (c.Outline.Bottom < c.Outline.Top) continue;
    EXPECT_EQ(CallsWithin(d.Frame, c.Band.Top, c.Band.Bottom), std::vector<std::string>{});
    EXPECT_EQ(CallsWithin(d.Traces, c.Band.Top, c.Band.Bottom), std::vector<std::string>{});
  }
}

// Lanes without a band, and a rule that sets none, give the plain calls one for one.
TEST(LaneBand, LanesWithoutABandAreDrawnAsWithoutARule) {
  RecordingCanvas plainCanvas(1023, 394), bandCanvas(1023, 394), zeroCanvas(1023, 394);
  TAnalyser plain, banded, zero;
  for (TAnalyser* a : {&plain, &banded, &zero}) {
    a->SetChannelCount(4);
    a->SetSamplesToShow(20);
  }
  const Drawn p = Draw(plain, plainCanvas, nullptr);
  const std::vector<int> none{0, 0, 0, 0}, second{0, 34, 0, 0};
  const Drawn z = Draw(zero, zeroCanvas, &none);
  const Drawn b = Draw(banded, bandCanvas, &second);
  std::vector<std::string> ps, zs;
  for (const CanvasCall& c : p.Frame) ps.push_back(ToString(c));
  for (const CanvasCall& c : p.Traces) ps.push_back(ToString(c));
  for (const CanvasCall& c : z.Frame) zs.push_back(ToString(c));
  for (const CanvasCall& c : z.Traces) zs.push_back(ToString(c));
  EXPECT_EQ(zs, ps);
  for (int lane : {0, 2, 3}) {
    SCOPED_TRACE(lane);
    const int top = 98 * lane, bottom = 98 * lane + 97;
    EXPECT_EQ(CallsWithin(b.Frame, top, bottom), CallsWithin(p.Frame, top, bottom));
    EXPECT_EQ(CallsWithin(b.Traces, top, bottom), CallsWithin(p.Traces, top, bottom));
    EXPECT_EQ(banded.GetChannelLayouts()[lane].Lane, plain.GetChannelLayouts()[lane].Lane);
    EXPECT_EQ(banded.GetBand(lane).Bottom, -1);
  }
}

// The rule hears the lane height ch / N and the channel count on every layout pass.
TEST(LaneBand, RuleAskedWithTheLaneHeight) {
  RecordingCanvas canvas(1023, 394);
  TAnalyser a;
  a.SetImage(&canvas);
  a.SetChannelCount(6);
  std::vector<std::pair<int, int>> asked;
  a.SetBandRule([&](TCanvas&, int laneHeight, int channels, int heights[]) {
    for (int c = 0; c < channels; ++c) EXPECT_EQ(heights[c], 0);
    heights[0] = 5;
    asked.push_back({laneHeight, channels});
  });
  a.DrawFrame();
  a.DrawFrame();
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{65, 6}, {65, 6}}));
}
