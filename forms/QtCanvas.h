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
// Mode::Batched takes short cuts: solid segments along an axis and rectangular outlines
// are written straight into the scan lines, dotted segments are drawn together, and
// zero-length lines are skipped. The picture is the same as drawing each call on its
// own with QPainter, which Mode::CallByCall does (for tests and benchmarks).
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLine>
#include <QPainter>
#include <QPen>
#include <QVector>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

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
  // The font set now: DejaVu Sans Mono, no anti-aliasing; the labels' at a fixed size, the
  // readable one at the application font's pixel size, taken when the canvas is made.
  const QFont& GetFont() const { return Font; }
  // Paints straight on the picture as drawn so far, for what the canvas calls cannot say (a
  // text in another font); the painter's state is given back afterwards.
  void PaintWith(const std::function<void(QPainter&)>& paint);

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
  void SetFont(TFontKind kind) override;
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
  uint32_t* Pixels();
  void FillPixels(int left, int top, int right, int bottom, uint32_t value);
  void DrawStraight(const QPoint& from, const QPoint& to);
  bool DrawDotted(const QLine& line);
  void DrawRectangle(const TPoint* points);

  Mode DrawMode;
  QImage Image;
  QFont Fonts[2];  // by TFontKind
  QFontMetrics AllMetrics[2];
  int FontKind = fkLabel;
  QFont Font;
  QFontMetrics Metrics;
  std::unique_ptr<QPainter> ActivePainter;  // open while drawing, closed when read
  TColor BrushColor = clWhite;
  TColor PenColor = clBlack;
  uint32_t PenValue = 0xFF000000;  // PenColor as a pixel
  TPenStyle PenStyle = psSolid;
  TColor FontColor = clBlack;
  bool PenDirty = true;
  QPoint Current;
  // Dotted segments waiting to be drawn in one call.
  QVector<QLine> Pending;
  // The scan lines, for what is written straight into them; taken afresh after the
  // image has been handed out, since the reader may share it.
  uint32_t* Bits = nullptr;
  qsizetype Stride = 0;
  int Width = 0, Height = 0;  // of Image, read on every segment
  // Label pictures by text and colours.
  using LabelKey = std::tuple<std::string, TColor, TColor, int>;
  static constexpr int LabelMargin = 4;
  std::map<LabelKey, QImage> Labels;
};
