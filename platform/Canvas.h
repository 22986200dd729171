#pragma once
// The drawing surface the capture renderer paints on, reduced to the calls it makes.
// Coordinates are pixels: x grows to the right, y downwards, (0, 0) is the top-left.
// Lines and rectangles follow the classic raster conventions the renderer's geometry
// was worked out for: LineTo leaves out its end point, FillRect leaves out its right
// column and bottom row, a Polygon outline passes through every vertex pixel.
#include <cstdint>
#include <string>

// Colours are 0x00BBGGRR.
using TColor = uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clYellow = 0x00FFFF;

// A one-pixel pen; the values are the ones stored settings and tests use.
enum TPenStyle : int { psSolid = 0, psDot = 2 };

// The renderer's labels are in the canvas's own font; texts drawn for reading beside the
// traces (the decoders' rows) are at least the size of the window's font.
enum TFontKind : int { fkLabel = 0, fkReadable = 1 };

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
};
inline bool operator==(const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};
inline bool operator==(const TRect& a, const TRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

class TCanvas {
 public:
  virtual ~TCanvas() = default;

  // Pixel extent of a text in the canvas font.
  virtual int TextWidth(const std::string& text) = 0;
  virtual int TextHeight(const std::string& text) = 0;

  virtual void SetBrushColor(TColor color) = 0;
  virtual void SetPenColor(TColor color) = 0;
  virtual void SetPenStyle(TPenStyle style) = 0;
  virtual void SetFontColor(TColor color) = 0;
  // The font that TextWidth, TextHeight and TextOut use; fkLabel until set.
  virtual void SetFont(TFontKind kind) = 0;

  // Fills (Left, Top) .. (Right - 1, Bottom - 1) with the brush.
  virtual void FillRect(const TRect& rect) = 0;
  // A closed polygon, filled with the brush and outlined with the pen.
  virtual void Polygon(const TPoint* points, int count) = 0;
  virtual void MoveTo(int x, int y) = 0;
  // Draws with the pen from the current point to (x, y), which becomes the current point.
  virtual void LineTo(int x, int y) = 0;
  // Text with its top-left corner at (x, y), in the font colour on the brush colour.
  virtual void TextOut(int x, int y, const std::string& text) = 0;
};

// The image the renderer draws on: its size and its canvas. Not owned by the renderer.
class TImage {
 public:
  virtual ~TImage() = default;
  virtual int GetClientWidth() const = 0;
  virtual int GetClientHeight() const = 0;
  virtual TCanvas* GetCanvas() = 0;
};
