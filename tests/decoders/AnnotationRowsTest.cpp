// The annotation rows call for call, on the renderer's worked example: 1023 x 394, four
// channels, 20 samples shown (50 pixels a sample from x = 16, lanes 94 high from y = 2,
// 100, 198, 296), text 6 pixels a character and 13 high. 1000 samples shown give 1 pixel a
// sample; 16 channels in 300 pixels give lanes 14 high, traces from x = 28, 49 pixels a
// sample.
#include <gtest/gtest.h>

#include "decoders/AnnotationRows.h"
#include "capture/Analyserunit.h"
#include "platform/RecordingCanvas.h"

using decoders::DecodedItem;
using decoders::ItemKind;

namespace {

DecodedItem Item(int64_t start, int64_t end, ItemKind kind, uint32_t value, std::string text) {
  DecodedItem i;
  i.Start = start;
  i.End = end;
  i.Kind = kind;
  i.Value = value;
  i.Text = std::move(text);
  return i;
}

struct View {
  RecordingCanvas Canvas{1023, 394};
  TAnalyser Analyser;
  View(int height, int channels, int show, int scroll = 0) {
    Canvas.Height = height;
    Analyser.SetImage(&Canvas);
    Analyser.SetChannelCount(channels);
    Analyser.SetSamplesToShow(show);
    std::vector<uint8_t> samples(3000, 0);
    Analyser.LoadSamples(samples.data(), 3000);
    Analyser.SetScrollPos(scroll);
    Analyser.DrawFrame();
    Analyser.DrawTraces();
    Canvas.Clear();
  }
};

}  // namespace

TEST(AnnotationRows, BoxesAndTexts) {
  struct Case {
    const char* Name;
    int Height, Channels, Show, Scroll;
    DecodedItem Item;
    int Channel;
    std::vector<std::string> Calls;  // after the pen style and the brush
  };
  const Case cases[] = {
      {"a wide box shows its full text, centred, in the lane's lower half", 394, 4, 20, 0,
       Item(2, 3, ItemKind::Data, 0x41, "41 'A'"), 0,
       {"PenColor(0x00A5FF)", "MoveTo(116,50)", "LineTo(215,50)", "LineTo(215,94)",
        "LineTo(116,94)", "LineTo(116,50)", "FontColor(0x00A5FF)", "TextOut(148,51,\"41 'A'\")"}},
      {"on the second channel the box moves to its lane", 394, 4, 20, 0,
       Item(2, 3, ItemKind::Data, 0xA5, "A5"), 1,
       {"PenColor(0x00A5FF)", "MoveTo(116,148)", "LineTo(215,148)", "LineTo(215,192)",
        "LineTo(116,192)", "LineTo(116,148)", "FontColor(0x00A5FF)", "TextOut(160,149,\"A5\")"}},
      {"a box too narrow for the text gives the short form", 394, 4, 20, 0,
       Item(0, 0, ItemKind::ParityError, 0x41, "Parity error 41 'A'"), 0,
       {"PenColor(0x0000FF)", "MoveTo(16,50)", "LineTo(65,50)", "LineTo(65,94)", "LineTo(16,94)",
        "LineTo(16,50)", "FontColor(0x0000FF)", "TextOut(35,51,\"PE\")"}},
      {"a box too narrow for the short form is only a box", 394, 4, 1000, 0,
       Item(10, 11, ItemKind::Address, 0xA0, "50 W"), 0,
       {"PenColor(0x00A5FF)", "MoveTo(26,50)", "LineTo(27,50)", "LineTo(27,94)", "LineTo(26,94)",
        "LineTo(26,50)"}},
      {"a lane below 24 pixels shows the short form even where the full text fits", 300, 16, 20, 0,
       Item(0, 9, ItemKind::Address, 0xA1, "50 R"), 0,
       {"PenColor(0x00A5FF)", "MoveTo(28,10)", "LineTo(517,10)", "LineTo(517,14)",
        "LineTo(28,14)", "LineTo(28,10)", "FontColor(0x00A5FF)", "TextOut(264,3,\"50R\")"}},
      {"a box half scrolled away is cut at the lane's left", 394, 4, 20, 2,
       Item(1, 3, ItemKind::Stop, 0, "P"), 0,
       {"PenColor(0x00A5FF)", "MoveTo(16,50)", "LineTo(115,50)", "LineTo(115,94)",
        "LineTo(16,94)", "LineTo(16,50)", "FontColor(0x00A5FF)", "TextOut(63,51,\"P\")"}},
      {"a box scrolled out of view is not drawn", 394, 4, 20, 5, Item(1, 3, ItemKind::Stop, 0, "P"),
       0, {}},
      {"a channel not shown draws nothing", 394, 4, 20, 0, Item(0, 3, ItemKind::Data, 1, "01"), 4,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    View v(c.Height, c.Channels, c.Show, c.Scroll);
    const std::vector<DecodedItem> items{c.Item};
    TAnnotationPainter painter;
    painter.Paint(v.Canvas, v.Analyser, {{c.Channel, 0, &items}});
    std::vector<std::string> drawn;
    for (const CanvasCall& call : v.Canvas.Calls)
      if (call.What != CanvasCall::TextWidth && call.What != CanvasCall::TextHeight &&
          call.What != CanvasCall::PenStyle && call.What != CanvasCall::BrushColor)
        drawn.push_back(ToString(call));
    EXPECT_EQ(drawn, c.Calls);
  }
}

// Only the row's own line is drawn, and nothing at all without rows: the picture is then
// the renderer's alone.
TEST(AnnotationRows, LinesAndNothing) {
  View v(394, 4, 20);
  std::vector<DecodedItem> items{Item(0, 1, ItemKind::Data, 1, "01"), Item(0, 1, ItemKind::Data, 2, "02")};
  items[1].Line = 1;
  TAnnotationPainter painter;
  painter.Paint(v.Canvas, v.Analyser, {});
  EXPECT_TRUE(v.Canvas.Calls.empty());
  painter.Paint(v.Canvas, v.Analyser, {{2, 1, &items}});
  EXPECT_EQ(v.Canvas.Log(CanvasCall::TextOut), std::vector<std::string>{"TextOut(60,247,\"02\")"});
}
