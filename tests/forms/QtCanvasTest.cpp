// The QImage back end: the picture the capture view shows, and batching that changes
// nothing in it.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <random>
#include <vector>

#include "capture/Analyserunit.h"
#include "forms/QtCanvas.h"

namespace {

constexpr QRgb Black = 0x000000, White = 0xFFFFFF, Gray = 0x808080, Aqua = 0x00FFFF,
               Yellow = 0xFFFF00;  // as QImage stores them: 0xRRGGBB

QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

std::string Hex(QRgb v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06X", v);
  return buf;
}

TEST(QtCanvasPicture, WorkedExampleAtAFewPixels) {
  QtCanvas canvas(1023, 394);
  TAnalyser a;
  a.SetImage(&canvas);
  a.SetChannelCount(4);
  std::vector<uint8_t> bytes(3000, 0x00);
  bytes[0] = bytes[1] = 0x01;  // channel 1 high for two samples, then low
  a.LoadSamples(bytes.data(), 3000);
  a.DrawFrame();
  a.DrawTraces();
  const QImage& image = canvas.GetImage();
  ASSERT_EQ(image.size(), QSize(1023, 394));

  const int w = canvas.TextWidth("1");
  const int h = canvas.TextHeight("1");
  EXPECT_EQ(canvas.TextWidth("8"), w);  // a fixed font
  EXPECT_EQ(canvas.TextWidth("12"), 2 * w);
  const ChannelLayout& lane0 = a.GetChannelLayouts()[0];
  const TRect r = lane0.Lane;
  const int p = a.GetPixelsPerSample();
  const int start = r.Left + 2;
  ASSERT_EQ(p, 50);
  ASSERT_EQ(lane0.GridPitch, 50);

  // Background: outside the lanes, and the left-over rows at the bottom.
  EXPECT_EQ(Hex(At(image, 0, 0)), Hex(Black));
  EXPECT_EQ(Hex(At(image, 1022, 393)), Hex(Black));
  EXPECT_EQ(Hex(At(image, r.Left - 1, r.Top + 10)), Hex(Black));
  // Lane outline, corners included.
  for (const auto& [x, y] : {std::pair{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom},
                             {r.Left, r.Bottom}, {500, r.Top}, {500, r.Bottom}, {r.Left, 50},
                             {r.Right, 50}})
    EXPECT_EQ(Hex(At(image, x, y)), Hex(White)) << x << "," << y;
  EXPECT_EQ(Hex(At(image, r.Left + 1, r.Top + 1)), Hex(Black));  // filled black inside

  // Dotted grid line three pitches in (no trace edge there): gray dots with gaps.
  const int gx = start + 3 * 50;
  int gray = 0, dark = 0;
  for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
    if (y == r.Top + 5 || y == r.Bottom - 5) continue;  // the trace levels cross it
    const QRgb v = At(image, gx, y);
    gray += v == Gray;
    dark += v == Black;
    ASSERT_TRUE(v == Gray || v == Black) << "y " << y << ": " << Hex(v);
  }
  EXPECT_EQ(Hex(At(image, gx, r.Top + 1)), Hex(Gray));  // the pattern starts with a dot
  EXPECT_GT(gray, 20);
  EXPECT_GT(dark, gray);
  EXPECT_EQ(Hex(At(image, gx + 1, r.Top + 20)), Hex(Black));

  // Label "1": aqua on black, inside its text box.
  int aqua = 0;
  for (int y = lane0.LabelPos.Y; y < lane0.LabelPos.Y + h; ++y)
    for (int x = lane0.LabelPos.X; x < lane0.LabelPos.X + w; ++x) {
      const QRgb v = At(image, x, y);
      ASSERT_TRUE(v == Aqua || v == Black) << x << "," << y << ": " << Hex(v);
      aqua += v == Aqua;
    }
  EXPECT_GT(aqua, 3);

  // Channel 1: high over samples 0 and 1, a falling edge at the start of sample 2, low after.
  const int high = r.Top + 5, low = r.Bottom - 5;
  EXPECT_EQ(Hex(At(image, start, high)), Hex(Yellow));
  EXPECT_EQ(Hex(At(image, start + 2 * p - 1, high)), Hex(Yellow));
  EXPECT_EQ(Hex(At(image, start + 2 * p, high)), Hex(Yellow));  // top of the falling edge
  EXPECT_EQ(Hex(At(image, start + 2 * p + 1, high)), Hex(Black));
  EXPECT_EQ(Hex(At(image, start + 2 * p, (high + low) / 2)), Hex(Yellow));
  EXPECT_EQ(Hex(At(image, start + 2 * p + 10, low)), Hex(Yellow));
  EXPECT_EQ(Hex(At(image, start + 19 * p + 10, low)), Hex(Yellow));
  // The rising edge at the very start, its foot included.
  EXPECT_EQ(Hex(At(image, start, low)), Hex(Yellow));
  EXPECT_EQ(Hex(At(image, start, (high + low) / 2)), Hex(Yellow));
  // Channel 2 stays low; nothing at its high level.
  const TRect r1 = a.GetChannelLayouts()[1].Lane;
  EXPECT_EQ(Hex(At(image, start + 10, r1.Bottom - 5)), Hex(Yellow));
  EXPECT_EQ(Hex(At(image, start + 10, r1.Top + 5)), Hex(Black));
}

// The classic raster rules the renderer's geometry relies on, in both modes.
class QtCanvasRules : public ::testing::TestWithParam<QtCanvas::Mode> {};

TEST_P(QtCanvasRules, LinesLeaveOutTheirEndPointWhicheverWayTheyRun) {
  QtCanvas c(40, 30, GetParam());
  c.SetPenColor(clWhite);
  c.SetPenStyle(psSolid);
  c.MoveTo(2, 2), c.LineTo(10, 2);    // right: 2..9
  c.MoveTo(10, 5), c.LineTo(2, 5);    // left: 10..3
  c.MoveTo(12, 2), c.LineTo(12, 10);  // down: 2..9
  c.MoveTo(14, 10), c.LineTo(14, 2);  // up: 10..3
  c.MoveTo(20, 20), c.LineTo(20, 20); // zero length: nothing
  const QImage& image = c.GetImage();
  auto row = [&](int y, int x0, int x1) {
    std::string s;
    for (int x = x0; x <= x1; ++x) s += At(image, x, y) == White ? '#' : '.';
    return s;
  };
  auto column = [&](int x, int y0, int y1) {
    std::string s;
    for (int y = y0; y <= y1; ++y) s += At(image, x, y) == White ? '#' : '.';
    return s;
  };
  EXPECT_EQ(row(2, 1, 11), ".########..");
  EXPECT_EQ(row(5, 1, 11), "..########.");
  EXPECT_EQ(column(12, 1, 11), ".########..");
  EXPECT_EQ(column(14, 1, 11), "..########.");
  EXPECT_EQ(Hex(At(image, 20, 20)), Hex(Black));
}

TEST_P(QtCanvasRules, FillRectAndPolygon) {
  QtCanvas c(20, 20, GetParam());
  c.SetBrushColor(clWhite);
  c.FillRect(TRect{2, 3, 6, 5});  // columns 2..5, rows 3..4
  c.SetBrushColor(clBlack);
  c.SetPenColor(clYellow);
  const TPoint box[4] = {{8, 8}, {15, 8}, {15, 12}, {8, 12}};
  c.Polygon(box, 4);
  c.SetFontColor(clAqua);
  const QImage& image = c.GetImage();
  int white = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 8; ++x) white += At(image, x, y) == White;
  EXPECT_EQ(white, 8);
  EXPECT_EQ(Hex(At(image, 5, 4)), Hex(White));
  EXPECT_EQ(Hex(At(image, 6, 4)), Hex(Black));
  EXPECT_EQ(Hex(At(image, 5, 5)), Hex(Black));
  for (const auto& [x, y] : {std::pair{8, 8}, {15, 8}, {15, 12}, {8, 12}, {11, 8}, {8, 10}})
    EXPECT_EQ(Hex(At(image, x, y)), Hex(Yellow)) << x << "," << y;
  EXPECT_EQ(Hex(At(image, 16, 10)), Hex(Black));
  EXPECT_EQ(Hex(At(image, 11, 10)), Hex(Black));
}

INSTANTIATE_TEST_SUITE_P(Modes, QtCanvasRules,
                         ::testing::Values(QtCanvas::Mode::Batched, QtCanvas::Mode::CallByCall),
                         [](const auto& info) {
                           return info.param == QtCanvas::Mode::Batched ? "Batched" : "CallByCall";
                         });

TEST(QtCanvasBatching, SamePictureAsDrawingEachCallAlone) {
  struct View {
    int width, height, channels, show, scroll;
  };
  const View views[] = {
      {1023, 394, 16, 20, 0},  {1023, 394, 16, 100, 7},  {1023, 394, 16, 3000, 0},
      {1023, 394, 4, 20, 2990}, {1023, 394, 9, 333, 41},  {640, 200, 1, 7, 3},
      {10, 394, 4, 20, 0},     {1023, 394, 16, 1, 0},     {200, 30, 16, 50, 5},
      {200, 64, 16, 50, 5},    {300, 70, 16, 10, 0},
  };
  std::mt19937 random(20261222);
  std::vector<uint8_t> bytes(3000);
  QtCanvas batched, single(0, 0, QtCanvas::Mode::CallByCall);  // reused: state carries over
  TAnalyser a, b;
  a.SetImage(&batched);
  b.SetImage(&single);
  for (const View& v : views) {
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    // Runs of equal samples too, so that collinear runs get joined.
    for (int i = 0; i < 3000; i += 37) std::fill_n(bytes.begin() + i, std::min(9, 3000 - i), bytes[i]);
    for (TAnalyser* x : {&a, &b}) {
      x->SetChannelCount(v.channels);
      x->SetSamplesToShow(v.show);
      x->SetScrollPos(v.scroll);
      x->LoadSamples(bytes.data(), 3000);
    }
    batched.SetSize(v.width, v.height);
    single.SetSize(v.width, v.height);
    a.DrawFrame();
    a.DrawTraces();
    b.DrawFrame();
    b.DrawTraces();
    const QImage& one = batched.GetImage();
    const QImage& two = single.GetImage();
    ASSERT_EQ(one.size(), two.size());
    int differ = 0, yellow = 0;
    for (int y = 0; y < one.height(); ++y)
      for (int x = 0; x < one.width(); ++x) {
        differ += At(one, x, y) != At(two, x, y);
        yellow += At(one, x, y) == Yellow;
      }
    EXPECT_EQ(differ, 0) << v.width << "x" << v.height << ", " << v.channels << " channels, show "
                         << v.show << ", scroll " << v.scroll;
    if (v.width > 100) {
      EXPECT_GT(yellow, 0) << "traces drawn";
    }
  }
}

TEST(QtCanvasImage, ACopyHeldByTheViewIsNotDrawnOver) {
  QtCanvas canvas(100, 50);
  TAnalyser a;
  a.SetImage(&canvas);
  a.SetChannelCount(2);
  const std::vector<uint8_t> high(100, 0xFF), low(100, 0x00);
  a.LoadSamples(high.data(), 100);
  a.DrawFrame();
  a.DrawTraces();
  const QImage kept = canvas.GetImage();  // shared, as a widget might hold it
  const QImage before = kept.copy();
  a.LoadSamples(low.data(), 100);
  a.DrawFrame();
  a.DrawTraces();
  EXPECT_TRUE(kept == before);
  EXPECT_FALSE(canvas.GetImage() == before);
}

TEST(QtCanvasImage, SetSizeGivesABlackBitmap) {
  QtCanvas canvas(30, 20);
  canvas.SetBrushColor(clWhite);
  canvas.FillRect(TRect{0, 0, 30, 20});
  canvas.SetSize(40, 10);
  const QImage& image = canvas.GetImage();
  EXPECT_EQ(image.size(), QSize(40, 10));
  EXPECT_EQ(canvas.GetClientWidth(), 40);
  EXPECT_EQ(canvas.GetClientHeight(), 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(Hex(At(image, x, y)), Hex(Black)) << x << "," << y;
}

// The readable font is the application's size, the labels' stays 10 pixels; one text in the
// same colours drawn in each is two pictures (the label cache keeps them apart), in both modes.
TEST_P(QtCanvasRules, ReadableFontBesideTheLabelFont) {
  QtCanvas c(60, 60, GetParam());
  const int labelHeight = c.TextHeight("8");
  EXPECT_EQ(QFontInfo(c.GetFont()).pixelSize(), 10);
  c.SetFont(fkReadable);
  EXPECT_EQ(QFontInfo(c.GetFont()).pixelSize(), QFontInfo(QGuiApplication::font()).pixelSize());
  EXPECT_GT(c.TextHeight("8"), labelHeight);
  EXPECT_GT(c.TextWidth("88"), 0);
  c.SetFontColor(clAqua);
  c.SetBrushColor(clBlack);
  c.TextOut(2, 2, "8");
  c.SetFont(fkLabel);
  EXPECT_EQ(c.TextHeight("8"), labelHeight);
  c.TextOut(30, 2, "8");
  const QImage& image = c.GetImage();
  auto rowsLit = [&](int x0) {
    int rows = 0;
    for (int y = 0; y < 60; ++y) {
      bool lit = false;
      for (int x = x0; x < x0 + 25; ++x) lit = lit || At(image, x, y) != Black;
      rows += lit;
    }
    return rows;
  };
  EXPECT_GT(rowsLit(0), rowsLit(30));
  EXPECT_GT(rowsLit(30), 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
