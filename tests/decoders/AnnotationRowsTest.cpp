// The annotation rows call for call, in the band the renderer keeps under a lane's trace, on
// the renderer's worked example: 1023 x 394, four channels, 20 samples shown (50 pixels a
// sample from x = 16, lanes 98 apart). The recording canvas's readable font is 8 pixels a
// character and 15 high, so a row is 18 pixels from top to top and a band of two rows 36:
// lane 1's outline then ends at y = 60 and its band covers 62..97 (lane 2's 160..195).
#include <gtest/gtest.h>

#include "decoders/AnnotationRows.h"
#include "capture/Analyserunit.h"
#include "platform/RecordingCanvas.h"

using decoders::DecodedItem;
using decoders::ItemKind;

namespace {

using Strings = std::vector<std::string>;

DecodedItem Item(int64_t start, int64_t end, ItemKind kind, uint32_t value, std::string text) {
  DecodedItem i;
  i.Start = start;
  i.End = end;
  i.Kind = kind;
  i.Value = value;
  i.Text = std::move(text);
  return i;
}

TAnnotationRow Row(int channel, const std::vector<DecodedItem>* items, int line = 0) {
  return {channel, line, items, {}};
}

// A view laid out with the painter's band rule for `rows`, as the window lays it out.
struct View {
  RecordingCanvas Canvas{1023, 394};
  TAnalyser Analyser;
  TAnnotationPainter Painter;
  std::vector<TAnnotationRow> Rows;
  View(int height, int channels, int show, std::vector<TAnnotationRow> rows, int scroll = 0) : Rows(std::move(rows)) {
    Canvas.Height = height;
    Analyser.SetImage(&Canvas);
    Analyser.SetChannelCount(channels);
    Analyser.SetSamplesToShow(show);
    std::vector<uint8_t> samples(3000, 0);
    Analyser.LoadSamples(samples.data(), 3000);
    Analyser.SetScrollPos(scroll);
    Analyser.SetBandRule([this](TCanvas& canvas, int laneHeight, int n, int heights[]) {
      Painter.BandHeights(canvas, Rows, laneHeight, n, heights);
    });
    Analyser.DrawFrame();
    Analyser.DrawTraces();
    Canvas.Clear();
  }
  // What the painter draws, without the extents it asks for and the states it sets.
  std::vector<std::string> Paint() {
    Painter.Paint(Canvas, Analyser, Rows);
    std::vector<std::string> drawn;
    for (const CanvasCall& call : Canvas.Calls)
      if (call.What != CanvasCall::TextWidth && call.What != CanvasCall::TextHeight &&
          call.What != CanvasCall::PenStyle && call.What != CanvasCall::BrushColor && call.What != CanvasCall::Font)
        drawn.push_back(ToString(call));
    return drawn;
  }
};

std::vector<std::string> Box(const char* colour, int left, int top, int right, int bottom) {
  auto xy = [](const char* name, int x, int y) {
    return std::string(name) + "(" + std::to_string(x) + "," + std::to_string(y) + ")";
  };
  return {std::string("PenColor(") + colour + ")", xy("MoveTo", left, top), xy("LineTo", right, top),
          xy("LineTo", right, bottom), xy("LineTo", left, bottom), xy("LineTo", left, top)};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// Worked examples with a text 14 pixels high (the window's font on Qt's offscreen platform):
// a row is 17 pixels, two rows 34; the trace keeps 24 at least.
TEST(BandGeometry, WorkedExamples) {
  struct Case {
    const char* Name;
    int Rows, LaneHeight;
    TBandGeometry Want;
  };
  const Case cases[] = {
      {"no rows, no band", 0, 394, {0, 0, false}},
      {"1 channel in 394: one row gets a band of two", 1, 394, {34, 17, true}},
      {"1 channel in 394: two rows", 2, 394, {34, 17, true}},
      {"1 channel in 394: three rows on one lane", 3, 394, {51, 17, true}},
      {"4 channels in 394 (lanes 98)", 2, 98, {34, 17, true}},
      {"8 channels in 394 (lanes 49): one row fits with its text", 1, 49, {25, 17, true}},
      {"8 channels in 394: two rows share 25, boxes only", 2, 49, {25, 12, false}},
      {"16 channels in 800 (lanes 50): one row", 1, 50, {26, 17, true}},
      {"16 channels in 800: two rows, boxes only", 2, 50, {26, 13, false}},
      {"16 channels in 394 (lanes 24): no room under the trace", 1, 24, {0, 0, false}},
      {"a lane of 31 keeps two rows of 3.5 pixels from being drawn", 2, 31, {0, 0, false}},
      {"a lane of 32 gives two boxes of 4", 2, 32, {8, 4, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBandGeometry got = BandGeometry(c.Rows, c.LaneHeight, 14);
    EXPECT_EQ(got.Height, c.Want.Height);
    EXPECT_EQ(got.Pitch, c.Want.Pitch);
    EXPECT_EQ(got.Text, c.Want.Text);
  }
}

TEST(AnnotationRows, BoxesAndTextsInTheBand) {
  struct Case {
    const char* Name;
    int Height, Channels, Show, Scroll;
    DecodedItem Item;
    int Channel;
    std::vector<std::string> Calls;
  };
  const Case cases[] = {
      {"a wide box shows its full text, centred, in the band's first row", 394, 4, 20, 0,
       Item(2, 3, ItemKind::Data, 0x41, "41 'A'"), 0,
       Box("0x00A5FF", 116, 62, 215, 78) + Strings{"FontColor(0x00A5FF)", "TextOut(142,63,\"41 'A'\")"}},
      {"on the second channel the box moves to its lane's band", 394, 4, 20, 0,
       Item(2, 3, ItemKind::Data, 0xA5, "A5"), 1,
       Box("0x00A5FF", 116, 160, 215, 176) + Strings{"FontColor(0x00A5FF)", "TextOut(158,161,\"A5\")"}},
      {"a box too narrow for the text gives the short form", 394, 4, 20, 0,
       Item(0, 0, ItemKind::ParityError, 0x41, "Parity error 41 'A'"), 0,
       Box("0x0000FF", 16, 62, 65, 78) + Strings{"FontColor(0x0000FF)", "TextOut(33,63,\"PE\")"}},
      {"a text without a short form is cut with the ellipsis", 394, 4, 20, 0,
       Item(0, 0, ItemKind::Period, 0, "1000 Hz 25 %"), 0,
       Box("0x00A5FF", 16, 62, 65, 78) +
           Strings{"FontColor(0x00A5FF)", "TextOut(21,63,\"1000\u2026\")"}},
      {"a box too narrow for one character is only a box", 394, 4, 1000, 0,
       Item(10, 11, ItemKind::Address, 0xA0, "50 W"), 0, Box("0x00A5FF", 26, 62, 27, 78)},
      {"a box half scrolled away is cut at the lane's left", 394, 4, 20, 2, Item(1, 3, ItemKind::Stop, 0, "P"), 0,
       Box("0x00A5FF", 16, 62, 115, 78) + Strings{"FontColor(0x00A5FF)", "TextOut(62,63,\"P\")"}},
      {"a box scrolled out of view is not drawn", 394, 4, 20, 5, Item(1, 3, ItemKind::Stop, 0, "P"), 0, {}},
      {"a channel not shown draws nothing", 394, 4, 20, 0, Item(0, 3, ItemKind::Data, 1, "01"), 4, {}},
      {"a lane too low for a band keeps its box over the trace's lower half, without text", 300, 16, 20, 0,
       Item(0, 9, ItemKind::Address, 0xA1, "50 R"), 0, Box("0x00A5FF", 28, 10, 517, 14)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<DecodedItem> items{c.Item};
    View v(c.Height, c.Channels, c.Show, {Row(c.Channel, &items)}, c.Scroll);
    EXPECT_EQ(v.Paint(), c.Calls);
  }
}

// Rows on one lane stack in the order given: the second (a stacked decoder's, which follows
// the decoder it reads) directly under the first, one free pixel row between; where the band
// is too low for two rows of text, both keep their boxes and lose their texts.
TEST(AnnotationRows, SecondRowOfALaneUnderTheFirst) {
  const std::vector<DecodedItem> spi{Item(2, 3, ItemKind::Data, 0x9F, "9F")};
  const std::vector<DecodedItem> flash{Item(2, 9, ItemKind::Operation, 0x9F, "Read ID")};
  View v(394, 4, 20, {Row(2, &spi), Row(2, &flash)});
  const TRect band = v.Analyser.GetBand(2);
  EXPECT_EQ(band.Top, 258);
  EXPECT_EQ(band.Bottom, 293);
  const std::vector<std::string> stacked =
      Box("0x00A5FF", 116, 258, 215, 274) + Strings{"FontColor(0x00A5FF)", "TextOut(158,259,\"9F\")"} +
      Box("0x00A5FF", 116, 276, 515, 292) + Strings{"FontColor(0x00A5FF)", "TextOut(288,277,\"Read ID\")"};
  EXPECT_EQ(v.Paint(), stacked);

  View low(394, 8, 20, {Row(2, &spi), Row(2, &flash)});  // lanes 49: a band of 25, rows 12 apart
  EXPECT_EQ(low.Paint(), Box("0x00A5FF", 116, 122, 215, 132) + Box("0x00A5FF", 116, 134, 515, 144));
}

// A lane too low for a band (16 channels in 394: lanes 24, the outline 20 high; 8 channels with
// seven rows in one) keeps the renderer's trace and draws its rows over the outline's lower
// half: from just under its middle to two rows above its bottom line, stacked while each row
// keeps 4 pixels, else all in one box. Boxes only: none is as high as the text.
TEST(AnnotationRows, RowsOverALaneWithoutABand) {
  struct Case {
    const char* Name;
    int Channels, Rows;
    std::vector<std::string> Calls;
    std::vector<std::pair<int, int>> RowAt;  // y, the row there
  };
  constexpr int T = TAnnotationPainter::OnTrace;
  // Channel 3 of 16: outline 50..70, rows from 61, samples 2..3 at 49 pixels from x = 28.
  const auto lane3 = [](int top, int bottom) { return Box("0x00A5FF", 126, top, 223, bottom); };
  // Channel 3 of 8: outline 100..145, rows from 123, 50 pixels a sample from x = 16.
  std::vector<std::string> seven;
  for (int k = 0; k < 7; ++k) seven = seven + Box("0x00A5FF", 116, 123, 215, 139);
  const Case cases[] = {
      {"16 channels, one row: one box of 8", 16, 1, lane3(61, 68), {{60, T}, {61, 0}, {69, 0}, {70, T}}},
      {"16 channels, two rows stacked 4 apart", 16, 2, lane3(61, 63) + lane3(65, 67),
       {{60, T}, {61, 0}, {64, 0}, {65, 1}, {68, 1}, {69, T}}},
      {"16 channels, three rows share one box", 16, 3, lane3(61, 68) + lane3(61, 68) + lane3(61, 68),
       {{55, T}, {61, T}, {66, T}}},
      {"8 channels, seven rows in one lane share one box", 8, 7, seven, {{110, T}, {123, T}, {139, T}}},
  };
  const std::vector<DecodedItem> items{Item(2, 3, ItemKind::Data, 0x41, "41 'A'")};
  const int channel = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    View v(394, c.Channels, 20, std::vector<TAnnotationRow>(size_t(c.Rows), Row(channel, &items)));
    ASSERT_EQ(v.Analyser.GetBand(channel).Bottom, -1);
    const ChannelLayout& lane = v.Analyser.GetChannelLayouts()[channel];
    EXPECT_EQ(lane.Lane.Bottom - lane.Lane.Top, c.Channels == 16 ? 20 : 45);  // the renderer's own
    EXPECT_EQ(v.Paint(), c.Calls);
    for (const auto& [y, want] : c.RowAt) EXPECT_EQ(v.Painter.RowAt(channel, y), want) << y;
  }
}

// The readout's question: which row holds a row of pixels, as the last picture has it.
TEST(AnnotationRows, RowUnderThePointer) {
  const std::vector<DecodedItem> items{Item(0, 1, ItemKind::Data, 1, "01")};
  View v(394, 4, 20, {Row(1, &items), Row(1, &items)});
  v.Paint();
  struct Case {
    int Channel, Y, Want;
  };
  const Case cases[] = {
      {1, 100, TAnnotationPainter::OnTrace}, {1, 159, TAnnotationPainter::OnTrace},
      {1, 160, 0},  {1, 177, 0},  // the free row under a box counts as its row
      {1, 178, 1},  {1, 195, 1},  {1, 196, TAnnotationPainter::NoRow},
      {0, 80, TAnnotationPainter::OnTrace},  // a lane without rows has no band
  };
  for (const Case& c : cases) EXPECT_EQ(v.Painter.RowAt(c.Channel, c.Y), c.Want) << c.Channel << " " << c.Y;
}

// A refusal is said in the row, cut to the lane's width; a row draws only its own line's items;
// nothing at all without rows, and then the layout is the renderer's own.
TEST(AnnotationRows, NotesLinesAndNothing) {
  std::vector<DecodedItem> lines{Item(0, 1, ItemKind::Data, 1, "01"), Item(0, 1, ItemKind::Data, 2, "02")};
  lines[1].Line = 1;
  View own(394, 4, 20, {Row(2, &lines, 1)});
  own.Paint();
  EXPECT_EQ(own.Canvas.Log(CanvasCall::TextOut), Strings{"TextOut(58,259,\"02\")"});

  View v(394, 4, 20, {});
  EXPECT_TRUE(v.Paint().empty());
  EXPECT_TRUE(v.Canvas.Calls.empty());
  EXPECT_EQ(v.Analyser.GetBand(0).Bottom, -1);
  EXPECT_EQ(v.Analyser.GetChannelLayouts()[0].Lane.Bottom, 96);

  TAnnotationRow refused = Row(3, nullptr);
  refused.Note = "UART: " + std::string(200, 'x');
  View r(394, 4, 20, {refused});
  const std::vector<std::string> drawn = r.Paint();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], "FontColor(0x0000FF)");
  // 1004 pixels from x = 18 leave room for 124 characters and the ellipsis.
  EXPECT_EQ(drawn[1], "TextOut(18,357,\"UART: " + std::string(118, 'x') + "\u2026\")");
}

// The painter leaves the canvas in the label font, which the renderer measures its labels in.
TEST(AnnotationRows, ReadableFontForTheRowsOnly) {
  const std::vector<DecodedItem> items{Item(2, 3, ItemKind::Data, 0x41, "41")};
  View v(394, 4, 20, {Row(0, &items)});
  v.Paint();
  std::vector<std::string> fonts;
  bool textInReadable = false;
  int font = fkLabel;
  for (const CanvasCall& c : v.Canvas.Calls) {
    if (c.What == CanvasCall::Font) fonts.push_back(ToString(c)), font = c.A;
    if (c.What == CanvasCall::TextOut) textInReadable = font == fkReadable;
  }
  EXPECT_TRUE(textInReadable);
  ASSERT_FALSE(fonts.empty());
  EXPECT_EQ(fonts.back(), "Font(0)");
}
