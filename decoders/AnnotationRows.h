#pragma once
// The decoders' annotation rows: a box per decoded item in the band under its channel's trace
// (the renderer's band rule keeps it free), drawn after the renderer's passes on the same
// canvas, in the readable font. A lane's rows stack in the band in the order they are given,
// so a stacked decoder's row, which follows the decoder it reads, sits directly under that
// decoder's row. A lane too low for a band keeps its rows over the lower half of its trace,
// so decoded items never vanish from the view. Plain code over the model's layout, so the
// tests check it call for call on a recording canvas.
#include <string>
#include <unordered_map>
#include <vector>

#include "capture/Analyserunit.h"
#include "decoders/DecodedItem.h"
#include "platform/Canvas.h"

struct TAnnotationRow {
  int Channel = 0;  // channel bit, 0 = channel 1
  int Line = 0;     // which of the items' lines
  const std::vector<decoders::DecodedItem>* Items = nullptr;
  // Drawn in place of the boxes when not empty: why the decoder gave no items.
  std::string Note;
};

constexpr TColor AnnotationColour = 0x00A5FF;  // orange: no trace, label or marker uses it
constexpr TColor AnnotationFaultColour = 0x0000FF;  // red
// What a text cut short ends in: one glyph, so a narrow box keeps more of its text.
constexpr const char* AnnotationEllipsis = "\u2026";

// The band of a lane with rows. A row is its text between the box's two lines, then a free
// row of pixels. The band holds two rows at least (a stacked row goes under the one it reads),
// more if the lane carries more, but never takes the trace below MinTraceHeight: in a lower
// lane the rows share what is left, and too low a row shows its boxes without text.
struct TBandGeometry {
  int Height = 0;     // of the band; 0: no room, the trace is drawn as without rows, the rows over it
  int Pitch = 0;      // from one row's top to the next's
  bool Text = false;  // whether a row is high enough for a line of text
};
constexpr int BandMinRows = 2;
constexpr int MinTraceHeight = 24;  // the outline 20 high, its levels 10 apart
constexpr int MinRowPitch = 4;      // the smallest box still seen: two lines and a row between
TBandGeometry BandGeometry(int rows, int laneHeight, int textHeight);

class TAnnotationPainter {
 public:
  // Rows on channels the view does not show are left out. In a lane without a band the rows
  // lie over the lower half of the trace, stacked where each keeps MinRowPitch, else all in
  // one box there, without text (the rows' texts would lie on each other).
  void Paint(TCanvas& canvas, const TAnalyser& view, const std::vector<TAnnotationRow>& rows);

  // The band rule for these rows (the renderer's TBandRule): heights[c] for each channel c
  // below `channels` that carries rows.
  void BandHeights(TCanvas& canvas, const std::vector<TAnnotationRow>& rows, int laneHeight, int channels,
                   int heights[]);

  // The text a box of this width shows: the full text, else the short form, else the full
  // text cut with the ellipsis, else nothing (never a part of a glyph).
  std::string TextFor(TCanvas& canvas, const decoders::DecodedItem& item, int boxWidth);
  // The longest start of `text` that, with the ellipsis, is at most `room` wide; the text
  // itself where it fits, "" where not even one character does.
  std::string Elided(TCanvas& canvas, const std::string& text, int room);

  // Where row `slot` of a lane's rows lies: its box's top and bottom rows, in the view's band
  // or over the trace of a lane without one; Bottom < Top where it has none.
  struct TRowBox {
    int Top = 0, Bottom = -1;
    bool Text = false;
  };
  TRowBox RowBox(TCanvas& canvas, const TAnalyser& view, int channel, int slot, int rowsInLane);

  // Which row of the last Paint holds row of pixels y of a channel's lane: its slot (0 the
  // top row), NoRow in the band but under no row, OnTrace above the band, off the rows laid
  // over a trace, or where a lane's rows share one box.
  static constexpr int OnTrace = -2, NoRow = -1;
  int RowAt(int channel, int y) const;

 private:
  int Width(TCanvas& canvas, const std::string& text);
  int ReadableHeight(TCanvas& canvas);
  // Text extents are asked for on every redraw; the fonts of one canvas do not change.
  const TCanvas* MeasuredOn = nullptr;
  std::unordered_map<std::string, int> Widths;
  int TextHeight = -1;
  // Where a lane's rows go: rows of pixels Top..Bottom, one row every Pitch (Shared: all in
  // the first), Over when they lie over the trace; Bottom < Top for nowhere.
  struct TRowSpace {
    int Top = 0, Bottom = -1, Pitch = 0, Rows = 0;
    bool Over = false, Shared = false;
  };
  TRowSpace Space(TCanvas& canvas, const TAnalyser& view, int channel, int rowsInLane);
  static TRowBox BoxIn(const TRowSpace& space, int slot, int textHeight);
  // The last Paint's spaces, by channel.
  TRowSpace Painted[MaxChannels];
};
