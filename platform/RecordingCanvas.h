#pragma once
// A canvas that draws nothing and remembers every call, so a test can check the
// renderer call for call. Text extents are a fixed width per character (a UTF-8 code point)
// and a fixed height, like a monospaced font; the readable font's are larger.
#include <string>
#include <vector>

#include "platform/Canvas.h"

struct CanvasCall {
  enum Kind {
    TextWidth, TextHeight, BrushColor, PenColor, PenStyle, FontColor,
    FillRect, Polygon, MoveTo, LineTo, TextOut, Font,
  };
  Kind What;
  int A = 0, B = 0, C = 0, D = 0;  // coordinates, or the colour / style in A
  std::vector<TPoint> Points;      // Polygon
  std::string Text;                // TextWidth, TextHeight, TextOut
};

// "LineTo(16,7)", "PenColor(0x808080)", "TextOut(3,43,\"1\")", "Polygon((14,2),(1021,2),...)".
std::string ToString(const CanvasCall& call);

class RecordingCanvas final : public TImage, public TCanvas {
 public:
  explicit RecordingCanvas(int width = 0, int height = 0, int charWidth = 6, int charHeight = 13)
      : Width(width), Height(height), CharWidth(charWidth), CharHeight(charHeight) {}

  int Width;
  int Height;
  int CharWidth;
  int CharHeight;
  int ReadableCharWidth = 8;
  int ReadableCharHeight = 15;
  TFontKind CurrentFont = fkLabel;
  std::vector<CanvasCall> Calls;

  // The calls as strings, optionally only those of one kind.
  std::vector<std::string> Log() const;
  std::vector<std::string> Log(CanvasCall::Kind only) const;
  int Count(CanvasCall::Kind kind) const;
  void Clear() { Calls.clear(); }

  int GetClientWidth() const override { return Width; }
  int GetClientHeight() const override { return Height; }
  TCanvas* GetCanvas() override { return this; }

  int TextWidth(const std::string& text) override;
  int TextHeight(const std::string& text) override;
  void SetBrushColor(TColor color) override;
  void SetPenColor(TColor color) override;
  void SetPenStyle(TPenStyle style) override;
  void SetFontColor(TColor color) override;
  void SetFont(TFontKind kind) override;
  void FillRect(const TRect& rect) override;
  void Polygon(const TPoint* points, int count) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void TextOut(int x, int y, const std::string& text) override;

 private:
  void Add(CanvasCall::Kind what, int a = 0, int b = 0, int c = 0, int d = 0,
           std::string text = {});
};
