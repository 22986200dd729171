#pragma once
// The capture view's bitmap: a QImage with the canvas the renderer paints on.
//
// Usage in the capture view widget (needs a QGuiApplication for the font):
//
//   QtCanvas Bitmap;                                  // a member of the view
//   Analyser->SetImage(&Bitmap);
//   // panel resized:
//   Bitmap.SetSize(w, h); Analyser->DrawFrame(); Analyser->DrawTraces(); update();
//   // paintEvent:
//   QPainter(this).drawImage(0, 0, Bitmap.GetImage());
//
// GetImage finishes any drawing still pending, so what it returns is the whole picture.
// Line segments are batched (and zero-length ones skipped) until something else is
// drawn or the image is read; the picture is the same as drawing each call on its own,
// which Mode::CallByCall does (for tests and benchmarks).
#include <QFont>
#include <QImage>
#include <QLine>
#include <QPainter>
#include <QPen>
#include <QVector>
#include <memory>

#include "platform/Canvas.h"

class QtCanvas final : public TImage, public TCanvas {
 public:
  enum class Mode { Batched, CallByCall };

  explicit QtCanvas(int width = 0, int height = 0, Mode mode = Mode::Batched);
  ~QtCanvas() override;
  QtCanvas(const QtCanvas&) = delete;
  QtCanvas& operator=(const QtCanvas&) = delete;

  // A new black bitmap of this size (negative sizes count as 0).
  void SetSize(int width, int height);
  // The picture, with everything drawn so far.
  const QImage& GetImage();
  // The label font: DejaVu Sans Mono, fixed size, no anti-aliasing.
  const QFont& GetFont() const { return Font; }

  // TImage
  int GetClientWidth() const override { return Image.width(); }
  int GetClientHeight() const override { return Image.height(); }
  TCanvas* GetCanvas() override { return this; }

  // TCanvas
  int TextWidth(const std::string& text) override;
  int TextHeight(const std::string& text) override;
  void SetBrushColor(TColor color) override;
  void SetPenColor(TColor color) override;
  void SetPenStyle(TPenStyle style) override;
  void SetFontColor(TColor color) override;
  void FillRect(const TRect& rect) override;
  void Polygon(const TPoint* points, int count) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void TextOut(int x, int y, const std::string& text) override;

 private:
  QPainter& Painter();
  void Flush();
  void EndPainting();
  void ApplyPen();
  void AddLine(int x1, int y1, int x2, int y2);

  Mode DrawMode;
  QImage Image;
  QFont Font;
  std::unique_ptr<QPainter> ActivePainter;  // open while drawing, closed when read
  TColor BrushColor = clWhite;
  TColor PenColor = clBlack;
  TPenStyle PenStyle = psSolid;
  TColor FontColor = clBlack;
  bool PenDirty = true;
  QPoint Current;

  // Pending solid segments with the current pen; collinear continuations are joined.
  QVector<QLine> Pending;
  struct Tail {
    int32_t X = 0, Y = 0;
    int Index = -1;
  };
  static constexpr int TailSlots = 256;
  Tail Tails[TailSlots];
};
