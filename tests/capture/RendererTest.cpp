// The four drawing passes, call for call on the recording canvas. The label font of
// the recording canvas measures 6 x 13 pixels per digit, as in the worked examples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/Analyserunit.h"
#include "platform/RecordingCanvas.h"

namespace {

using Strings = std::vector<std::string>;

std::string Call(const char* name, int x, int y) {
  return std::string(name) + "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

// One analyser drawing on one recording canvas.
class Renderer : public ::testing::Test {
 protected:
  void SetUp() override { Setup(1023, 394, 4); }

  void Setup(int width, int height, int channels) {
    Canvas.Width = width;
    Canvas.Height = height;
    Analyser.SetImage(&Canvas);
    Analyser.SetChannelCount(channels);
  }
  void Load(const std::vector<uint8_t>& bytes) {
    Analyser.LoadSamples(bytes.data(), static_cast<uint16_t>(bytes.size()));
  }
  // The calls of DrawFrame and those of DrawTraces, apart.
  void Redraw() {
    Canvas.Clear();
    Analyser.DrawFrame();
    Frame = Canvas.Calls;
    Canvas.Clear();
    Analyser.DrawTraces();
    Traces = Canvas.Calls;
  }
  static Strings Of(const std::vector<CanvasCall>& calls) {
    Strings out;
    for (const CanvasCall& c : calls) out.push_back(ToString(c));
    return out;
  }
  static int Count(const std::vector<CanvasCall>& calls, CanvasCall::Kind kind) {
    int n = 0;
    for (const CanvasCall& c : calls) n += c.What == kind;
    return n;
  }
  // Samples drawn by the last DrawTraces: one MoveTo per channel per sample.
  int SamplesDrawn() const {
    return Count(Traces, CanvasCall::MoveTo) / Analyser.GetChannelCount();
  }
  // The x of every grid line of lane `lane` in the last DrawFrame.
  std::vector<int> GridXs(int lane) const {
    std::vector<int> xs;
    int polygons = -1;
    bool dotted = false;
    for (const CanvasCall& c : Frame) {
      if (c.What == CanvasCall::Polygon) ++polygons;
      if (c.What == CanvasCall::PenStyle) dotted = c.A == psDot;
      if (polygons == lane && dotted && c.What == CanvasCall::MoveTo) xs.push_back(c.A);
    }
    return xs;
  }
  const ChannelLayout& Layout(int i) const { return Analyser.GetChannelLayouts()[i]; }

  RecordingCanvas Canvas;
  TAnalyser Analyser;
  std::vector<CanvasCall> Frame, Traces;
};

std::vector<uint8_t> Bytes(int n, uint8_t value) { return std::vector<uint8_t>(n, value); }

// ---- The worked examples ---------------------------------------------------

TEST_F(Renderer, FirstWorkedExampleFrameCallForCall) {
  Load(Bytes(3000, 0));
  Redraw();
  EXPECT_EQ(Analyser.GetPixelsPerSample(), 50);
  EXPECT_EQ(Analyser.GetGridPitch(), 50);
  EXPECT_EQ(Analyser.GetZoomStep(), 2);

  const TRect lanes[4] = {{14, 2, 1021, 96}, {14, 100, 1021, 194}, {14, 198, 1021, 292},
                          {14, 296, 1021, 390}};
  const TPoint labels[4] = {{3, 43}, {3, 141}, {3, 239}, {3, 337}};
  Strings expected;
  for (const char* t : {"1", "2", "3", "4"}) {
    expected.push_back(std::string("TextWidth(\"") + t + "\")");
    expected.push_back(std::string("TextHeight(\"") + t + "\")");
  }
  expected.push_back("BrushColor(0x000000)");
  expected.push_back("FillRect(0,0,1023,394)");
  expected.push_back("FontColor(0xFFFF00)");
  for (int i = 0; i < 4; ++i) {
    const TRect& r = lanes[i];
    EXPECT_EQ(Layout(i).Lane, r) << "lane " << i;
    EXPECT_EQ(Layout(i).LabelPos, labels[i]) << "lane " << i;
    expected.push_back("PenColor(0xFFFFFF)");
    expected.push_back("PenStyle(0)");
    expected.push_back("Polygon((" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "),(" +
                       std::to_string(r.Right) + "," + std::to_string(r.Top) + "),(" +
                       std::to_string(r.Right) + "," + std::to_string(r.Bottom) + "),(" +
                       std::to_string(r.Left) + "," + std::to_string(r.Bottom) + "))");
    expected.push_back("PenColor(0x808080)");
    expected.push_back("PenStyle(2)");
    for (int x = 66; x <= 1016; x += 50) {  // 20 lines, offset 0
      expected.push_back(Call("MoveTo", x, r.Top + 1));
      expected.push_back(Call("LineTo", x, r.Bottom - 1));
    }
    expected.push_back("TextOut(" + std::to_string(labels[i].X) + "," +
                       std::to_string(labels[i].Y) + ",\"" + std::to_string(i + 1) + "\")");
  }
  EXPECT_EQ(Of(Frame), expected);
}

TEST_F(Renderer, FirstWorkedExampleTraces) {
  std::vector<uint8_t> bytes = Bytes(3000, 0);
  bytes[0] = 0x01;
  Load(bytes);
  Redraw();
  const Strings log = Of(Traces);
  const Strings head(log.begin(), log.begin() + 14);
  EXPECT_EQ(head, (Strings{"PenColor(0x00FFFF)", "PenStyle(0)",
                           "MoveTo(16,91)", "LineTo(16,7)", "LineTo(66,7)",
                           "MoveTo(16,189)", "LineTo(16,189)", "LineTo(66,189)",
                           "MoveTo(16,287)", "LineTo(16,287)", "LineTo(66,287)",
                           "MoveTo(16,385)", "LineTo(16,385)", "LineTo(66,385)"}));
  // Sample 1 is low again: channel 1 falls back at x = 66.
  EXPECT_EQ(Strings(log.begin() + 14, log.begin() + 17),
            (Strings{"MoveTo(66,7)", "LineTo(66,91)", "LineTo(116,91)"}));
  EXPECT_EQ(SamplesDrawn(), 20);
  EXPECT_EQ(int(log.size()), 2 + 20 * 4 * 3);  // three calls per channel per sample
  // The last run of channel 1 (sample 19) goes from 966 to 1016.
  const size_t last = 2 + 19 * 12;
  EXPECT_EQ(Strings(log.begin() + last, log.begin() + last + 3),
            (Strings{"MoveTo(966,91)", "LineTo(966,91)", "LineTo(1016,91)"}));
}

TEST_F(Renderer, SecondWorkedExampleZoomedOutAndScrolled) {
  std::vector<uint8_t> bytes(3000);
  for (int i = 0; i < 3000; ++i) bytes[i] = i == 3 ? 0x02 : 0x00;  // only sample 3 has channel 2 high
  Load(bytes);
  Analyser.SetSamplesToShow(100);
  Analyser.SetScrollPos(3);
  Redraw();
  EXPECT_EQ(Analyser.GetPixelsPerSample(), 10);
  EXPECT_EQ(Analyser.GetGridPitch(), 50);
  EXPECT_EQ(Analyser.GetZoomStep(), 12);
  std::vector<int> xs;
  for (int x = 36; x <= 986; x += 50) xs.push_back(x);
  ASSERT_EQ(xs.size(), 20u);
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(GridXs(lane), xs) << "lane " << lane;

  EXPECT_EQ(SamplesDrawn(), 102);  // samples 3..104
  const Strings log = Of(Traces);
  // The first sample drawn is sample 3: channel 2 rises at the trace's start.
  EXPECT_EQ(Strings(log.begin() + 5, log.begin() + 8),
            (Strings{"MoveTo(16,189)", "LineTo(16,105)", "LineTo(26,105)"}));
  EXPECT_EQ(log.back(), "LineTo(1036,385)");  // beyond the image; the canvas clips it
}

TEST_F(Renderer, ThirdWorkedExampleSixteenChannels) {
  Setup(1023, 394, 16);
  Load(Bytes(3000, 0));
  Analyser.SetSamplesToShow(100);
  Redraw();
  EXPECT_EQ(Analyser.GetPixelsPerSample(), 9);
  EXPECT_EQ(Analyser.GetGridPitch(), 45);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(Layout(i).Lane, (TRect{26, 24 * i + 2, 1021, 24 * i + 22})) << "lane " << i;
    EXPECT_EQ(Layout(i).LabelPos, (TPoint{6, 24 * i + 6})) << "lane " << i;
    EXPECT_EQ(Layout(i).GridPitch, 45);
  }
  EXPECT_EQ(SamplesDrawn(), 113);
  EXPECT_EQ(Count(Frame, CanvasCall::TextOut), 16);
  EXPECT_EQ(Count(Frame, CanvasCall::Polygon), 16);
}

TEST_F(Renderer, HighChannelsStayLowAfterAByteCapture) {
  Setup(1023, 394, 16);
  Load(Bytes(30, 0xFF));
  Redraw();
  ASSERT_GT(SamplesDrawn(), 0);
  // Each channel's first step: MoveTo, edge, run. Channels 1..8 rise, 9..16 stay low.
  for (int c = 0; c < 16; ++c) {
    const CanvasCall& edge = Traces[2 + 3 * c + 1];
    const TRect& lane = Layout(c).Lane;
    EXPECT_EQ(edge.B, c < 8 ? lane.Top + 5 : lane.Bottom - 5) << "channel " << c + 1;
  }
  for (size_t i = 2; i < Traces.size(); ++i) {
    const int c = int((i - 2) / 3) % 16;
    if (c >= 8) {
      ASSERT_EQ(Traces[i].B, Layout(c).Lane.Bottom - 5) << "call " << i;
    }
  }
}

// ---- Scrolling -------------------------------------------------------------

TEST_F(Renderer, GridMovesWithTheSamplesWhileScrolling) {
  Load(Bytes(3000, 0));
  Analyser.SetSamplesToShow(100);  // 10 pixels per sample, pitch 50
  // One sample further moves the lines 10 pixels left, wrapping every 5 samples.
  for (const auto& [scroll, first] : {std::pair{0, 66}, {1, 56}, {2, 46}, {3, 36}, {4, 26},
                                      {5, 66}, {7, 46}, {2997, 46}}) {
    Analyser.SetScrollPos(scroll);
    Redraw();
    const std::vector<int> xs = GridXs(0);
    ASSERT_EQ(xs.size(), 20u) << "scroll " << scroll;
    EXPECT_EQ(xs.front(), first) << "scroll " << scroll;
    EXPECT_EQ(xs.back(), first + 19 * 50) << "scroll " << scroll;
  }
}

TEST_F(Renderer, NoTraceFromTheEndOfTheCaptureOn) {
  Load(Bytes(20, 0x0F));
  for (int scroll : {20, 21, 500}) {
    Analyser.SetScrollPos(scroll);
    Redraw();
    EXPECT_EQ(Count(Frame, CanvasCall::Polygon), 4) << "scroll " << scroll;
    EXPECT_EQ(Count(Frame, CanvasCall::TextOut), 4) << "scroll " << scroll;
    EXPECT_EQ(GridXs(0).size(), 20u) << "scroll " << scroll;
    EXPECT_EQ(Count(Traces, CanvasCall::MoveTo), 0) << "scroll " << scroll;
    EXPECT_EQ(Count(Traces, CanvasCall::LineTo), 0) << "scroll " << scroll;
  }
  Analyser.SetScrollPos(19);  // the last sample alone
  Redraw();
  EXPECT_EQ(SamplesDrawn(), 1);
}

TEST_F(Renderer, EmptyCaptureDrawsTheFrameOnly) {
  Analyser.LoadSamples(nullptr, 0);
  Redraw();
  EXPECT_EQ(Count(Frame, CanvasCall::Polygon), 4);
  EXPECT_EQ(SamplesDrawn(), 0);
}

TEST_F(Renderer, ScrollRangeRuleRunsInTheLayoutAndMayMoveTheView) {
  Load(Bytes(3000, 0));
  Analyser.SetSamplesToShow(100);
  Analyser.SetScrollPos(50);
  int calls = 0;
  int pixelsSeen = -1;
  Analyser.SetScrollRangeRule([&] {
    ++calls;
    pixelsSeen = Analyser.GetPixelsPerSample();
    Analyser.SetScrollPos(3);  // as a scroll bar whose new maximum lies below its position
  });
  Redraw();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pixelsSeen, 10);  // the layout is complete when the rule runs
  EXPECT_EQ(GridXs(0).front(), 36);  // grid and traces see the moved position
  EXPECT_EQ(SamplesDrawn(), 102);
  EXPECT_EQ(Traces[2].A, 16);
}

TEST_F(Renderer, ScrollRangeRuleSeesTheClampedPixelsPerSample) {
  Setup(10, 394, 4);
  int pixelsSeen = -1;
  Analyser.SetScrollRangeRule([&] { pixelsSeen = Analyser.GetPixelsPerSample(); });
  Analyser.CalcLayout();
  EXPECT_EQ(pixelsSeen, 1);
}

// ---- Layout values ---------------------------------------------------------

TEST_F(Renderer, NarrowCanvas) {
  Setup(10, 394, 4);  // lane width 10 - 12 - 4 = -6
  Load(Bytes(3000, 0xFF));
  Redraw();
  EXPECT_EQ(Analyser.GetGridPitch(), 50);  // from the unclamped 0
  EXPECT_EQ(Analyser.GetPixelsPerSample(), 1);
  EXPECT_EQ(Layout(0).Lane, (TRect{14, 2, 8, 96}));
  EXPECT_TRUE(GridXs(0).empty());
  EXPECT_EQ(Count(Frame, CanvasCall::Polygon), 4);
  EXPECT_EQ(SamplesDrawn(), 7);  // advance 0..6 stays below 8 - 1
}

TEST_F(Renderer, TinyImageDrawsTheFormulasWithoutFaulting) {
  for (const auto& [w, h] : {std::pair{0, 0}, {1, 3}, {3, 1}, {30, 4}}) {
    Setup(w, h, 16);
    Load(Bytes(3000, 0x55));
    Redraw();
    EXPECT_EQ(Count(Frame, CanvasCall::Polygon), 16) << w << "x" << h;
    EXPECT_GE(Analyser.GetPixelsPerSample(), 1) << w << "x" << h;
  }
}

TEST_F(Renderer, GridPitchIsTheLargestMultipleUpToFifty) {
  // Lane width = 20 * pixels per sample with SamplesToShow 20 and 6-pixel labels.
  for (const auto& [pixels, pitch] :
       {std::pair{1, 50}, {2, 50}, {3, 48}, {5, 50}, {7, 49}, {9, 45}, {10, 50}, {13, 39},
        {17, 34}, {25, 50}, {26, 26}, {33, 33}, {49, 49}, {50, 50}, {51, 50}, {100, 50}}) {
    Setup(20 * pixels + 16, 394, 4);
    Analyser.CalcLayout();
    ASSERT_EQ(Analyser.GetPixelsPerSample(), pixels);
    EXPECT_EQ(Analyser.GetGridPitch(), pitch) << pixels << " pixels per sample";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Layout(i).GridPitch, pitch);
  }
}

TEST_F(Renderer, ZoomStepIsAnEighthAtLeastOne) {
  for (const auto& [show, step] : {std::pair{1, 1}, {7, 1}, {8, 1}, {15, 1}, {16, 2},
                                   {20, 2}, {100, 12}, {3000, 375}}) {
    Analyser.SetSamplesToShow(show);
    Analyser.CalcLayout();
    EXPECT_EQ(Analyser.GetZoomStep(), step) << show << " samples";
  }
}

TEST_F(Renderer, SamplesToShowBelowOneActsAsOne) {
  Load(Bytes(3000, 0));
  Analyser.SetSamplesToShow(0);
  Redraw();
  EXPECT_EQ(Analyser.GetSamplesToShow(), 1);
  EXPECT_EQ(Analyser.GetPixelsPerSample(), 1007);
  EXPECT_EQ(Analyser.GetZoomStep(), 1);
  EXPECT_EQ(SamplesDrawn(), 1);  // 1007 < 1021 - 1007 is false after one
  Analyser.SetSamplesToShow(-4);
  Redraw();
  EXPECT_EQ(Analyser.GetPixelsPerSample(), 1007);
}

TEST_F(Renderer, RowsBelowTheLastLaneStayBlack) {
  Setup(1023, 394, 16);  // 16 lanes of 24 rows: rows 384..393 are left over
  Load(Bytes(3000, 0xAA));
  Redraw();
  int lowest = 0;
  for (const std::vector<CanvasCall>* calls : {&Frame, &Traces})
    for (const CanvasCall& c : *calls) {
      if (c.What == CanvasCall::MoveTo || c.What == CanvasCall::LineTo) lowest = std::max(lowest, c.B);
      for (const TPoint& p : c.Points) lowest = std::max(lowest, p.Y);
    }
  EXPECT_EQ(lowest, 382);
}

// ---- A trace colour per channel ---------------------------------------------

// Each channel's segments are drawn with its own pen, and each channel's own calls are those
// of the yellow pass, in its order; yellow again everywhere gives back the usual calls.
TEST_F(Renderer, TraceColourPerChannel) {
  std::vector<uint8_t> bytes = Bytes(3000, 0);
  bytes[0] = 0x05;
  bytes[7] = 0x0A;
  Load(bytes);
  Redraw();
  const Strings yellow = Of(Traces);
  // A channel's calls come in threes, MoveTo first; the lane tells whose they are.
  const auto laneOf = [&](const CanvasCall& call) {
    for (int c = 0; c < 4; ++c)
      if (call.B >= Layout(c).Lane.Top && call.B <= Layout(c).Lane.Bottom) return c;
    return -1;
  };
  const auto perChannel = [&](const std::vector<CanvasCall>& calls) {
    std::vector<Strings> out(4);
    for (const CanvasCall& call : calls)
      if (call.What != CanvasCall::PenColor && call.What != CanvasCall::PenStyle) out[std::size_t(laneOf(call))].push_back(ToString(call));
    return out;
  };
  const std::vector<Strings> yellowCalls = perChannel(Traces);

  const TColor colours[4] = {0x112233, clYellow, 0x445566, 0x778899};
  for (int c = 1; c <= 4; ++c) Analyser.SetTraceColour(c, colours[c - 1]);
  EXPECT_EQ(Analyser.GetTraceColour(3), TColor(0x445566));
  EXPECT_EQ(Analyser.GetTraceColour(0), clYellow);  // outside 1..16: the usual pen
  Redraw();
  TColor pen = 0xFFFFFFFF;
  int segments = 0;
  for (const CanvasCall& call : Traces) {
    if (call.What == CanvasCall::PenColor) pen = TColor(call.A);
    if (call.What != CanvasCall::LineTo) continue;
    EXPECT_EQ(pen, colours[laneOf(call)]) << ToString(call);
    ++segments;
  }
  EXPECT_EQ(segments, 20 * 4 * 2);
  EXPECT_EQ(perChannel(Traces), yellowCalls);
  EXPECT_EQ(Count(Traces, CanvasCall::PenColor), 1 + 4);  // the yellow pen, then one a lane

  for (int c = 1; c <= 4; ++c) Analyser.SetTraceColour(c, clYellow);
  Redraw();
  EXPECT_EQ(Of(Traces), yellow);
}

// ---- Nothing to draw on ----------------------------------------------------

TEST(RendererWithout, TargetOrLayoutsDrawsNothing) {
  RecordingCanvas canvas(1023, 394);
  const uint8_t bytes[20] = {1, 2, 3};
  int rules = 0;

  TAnalyser noTarget;  // layouts, no image
  noTarget.SetChannelCount(4);
  noTarget.LoadSamples(bytes, 20);
  noTarget.SetScrollRangeRule([&] { ++rules; });

  TAnalyser noLayouts;  // image, no layouts
  noLayouts.SetImage(&canvas);
  noLayouts.LoadSamples(bytes, 20);
  noLayouts.SetScrollRangeRule([&] { ++rules; });

  for (TAnalyser* a : {&noTarget, &noLayouts}) {
    a->CalcLayout();
    a->DrawFrame();
    a->DrawTraces();
    EXPECT_EQ(a->GetPixelsPerSample(), 0);
    EXPECT_EQ(a->GetZoomStep(), 1);
  }
  EXPECT_TRUE(canvas.Calls.empty());
  EXPECT_EQ(rules, 0);

  noLayouts.SetImage(nullptr);  // an image can be taken away again
  noLayouts.SetChannelCount(4);
  noLayouts.DrawFrame();
  EXPECT_TRUE(canvas.Calls.empty());
}

}  // namespace
