#pragma once
// The decoders' annotation rows: a box per decoded item in the lower half of its channel's
// lane, drawn after the renderer's passes on the same canvas. Plain code over the model's
// layout, so the tests check it call for call on a recording canvas.
#include <string>
#include <unordered_map>
#include <vector>

#include "decoders/DecodedItem.h"
#include "platform/Canvas.h"

class TAnalyser;

struct TAnnotationRow {
  int Channel = 0;  // channel bit, 0 = channel 1
  int Line = 0;     // which of the items' lines
  const std::vector<decoders::DecodedItem>* Items = nullptr;
};

constexpr TColor AnnotationColour = 0x00A5FF;  // orange: no trace, label or marker uses it
constexpr TColor AnnotationFaultColour = 0x0000FF;  // red
// Lower lanes than this get the short form at the most.
constexpr int AnnotationFullTextLane = 24;

class TAnnotationPainter {
 public:
  // Rows on channels the view does not show are left out.
  void Paint(TCanvas& canvas, const TAnalyser& view, const std::vector<TAnnotationRow>& rows);

  // The text a box of this width in a lane of this height shows: the full text, the short
  // form, or nothing.
  std::string TextFor(TCanvas& canvas, const decoders::DecodedItem& item, int boxWidth,
                      int laneHeight);

 private:
  int Width(TCanvas& canvas, const std::string& text);
  // Text extents are asked for on every redraw; the font does not change between them.
  std::unordered_map<std::string, int> Widths;
  int TextHeight = -1;
};
