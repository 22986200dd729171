#include "decoders/AnnotationRows.h"

#include <algorithm>

#include "capture/Analyserunit.h"

namespace {

// Byte offsets at which a UTF-8 text may be cut: after each whole character.
std::vector<size_t> CharacterEnds(const std::string& text) {
  std::vector<size_t> ends;
  for (size_t i = 1; i <= text.size(); ++i)
    if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
  return ends;
}

}  // namespace

TBandGeometry BandGeometry(int rows, int laneHeight, int textHeight) {
  TBandGeometry band;
  if (rows <= 0 || textHeight <= 0) return band;
  const int pitch = textHeight + 3;  // the box's top line, the text, its bottom line, a gap
  const int height = std::min(std::max(rows, BandMinRows) * pitch, laneHeight - MinTraceHeight);
  const int shared = std::min(pitch, height / rows);
  if (shared < MinRowPitch) return band;
  band.Height = height;
  band.Pitch = shared;
  band.Text = shared >= pitch;
  return band;
}

int TAnnotationPainter::Width(TCanvas& canvas, const std::string& text) {
  if (MeasuredOn != &canvas) {
    Widths.clear();
    TextHeight = -1;
    MeasuredOn = &canvas;
  }
  auto found = Widths.find(text);
  if (found != Widths.end()) return found->second;
  if (Widths.size() > 4096) Widths.clear();
  canvas.SetFont(fkReadable);
  const int w = canvas.TextWidth(text);
  Widths.emplace(text, w);
  return w;
}

int TAnnotationPainter::ReadableHeight(TCanvas& canvas) {
  if (MeasuredOn != &canvas) {
    Widths.clear();
    TextHeight = -1;
    MeasuredOn = &canvas;
  }
  if (TextHeight < 0) {
    canvas.SetFont(fkReadable);
    TextHeight = canvas.TextHeight("0");
  }
  return TextHeight;
}

std::string TAnnotationPainter::Elided(TCanvas& canvas, const std::string& text, int room) {
  if (Width(canvas, text) <= room) return text;
  const std::vector<size_t> ends = CharacterEnds(text);
  const auto cut = [&](size_t characters) { return text.substr(0, ends[characters - 1]) + AnnotationEllipsis; };
  // Widths grow with the length: halve between a count that fits (lo, 0 for none) and one
  // that does not (hi; the whole text does not).
  size_t lo = 0, hi = ends.size();
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    (Width(canvas, cut(mid)) <= room ? lo : hi) = mid;
  }
  return lo == 0 ? std::string() : cut(lo);
}

std::string TAnnotationPainter::TextFor(TCanvas& canvas, const decoders::DecodedItem& item, int boxWidth) {
  const int room = boxWidth - 3;  // a pixel inside each edge of the box
  if (Width(canvas, item.Text) <= room) return item.Text;
  std::string brief = decoders::ShortText(item);
  if (!brief.empty() && Width(canvas, brief) <= room) return brief;
  return Elided(canvas, item.Text, room);
}

TAnnotationPainter::TRowBox TAnnotationPainter::RowBox(TCanvas& canvas, const TAnalyser& view, int channel,
                                                       int slot, int rowsInLane) {
  TRowBox box;
  const TRect band = view.GetBand(channel);
  if (band.Bottom < band.Top || rowsInLane <= 0 || slot < 0 || slot >= rowsInLane) return box;
  const int textHeight = ReadableHeight(canvas);
  const int pitch = std::min(textHeight + 3, (band.Bottom - band.Top + 1) / rowsInLane);
  if (pitch < MinRowPitch) return box;
  box.Top = band.Top + slot * pitch;
  box.Bottom = box.Top + pitch - 2;
  box.Text = pitch >= textHeight + 3;
  return box;
}

int TAnnotationPainter::RowAt(int channel, int y) const {
  if (channel < 0 || channel >= MaxChannels) return OnTrace;
  const TPaintedBand& band = Painted[channel];
  if (band.Rows == 0 || y < band.Top) return OnTrace;
  if (y > band.Bottom || band.Pitch < MinRowPitch) return NoRow;
  const int slot = (y - band.Top) / band.Pitch;  // a row's free pixel row counts as its own
  return slot < band.Rows ? slot : NoRow;
}

void TAnnotationPainter::BandHeights(TCanvas& canvas, const std::vector<TAnnotationRow>& rows, int laneHeight,
                                     int channels, int heights[]) {
  if (rows.empty()) return;
  int count[MaxChannels] = {};
  for (const TAnnotationRow& row : rows)
    if (row.Channel >= 0 && row.Channel < std::min(channels, MaxChannels)) ++count[row.Channel];
  const int textHeight = ReadableHeight(canvas);
  for (int c = 0; c < std::min(channels, MaxChannels); ++c)
    heights[c] = BandGeometry(count[c], laneHeight, textHeight).Height;
  canvas.SetFont(fkLabel);
}

void TAnnotationPainter::Paint(TCanvas& canvas, const TAnalyser& view, const std::vector<TAnnotationRow>& rows) {
  const ChannelLayout* lanes = view.GetChannelLayouts();
  if (!lanes || rows.empty()) return;
  const int channels = std::min(view.GetChannelCount(), MaxChannels);
  int rowsIn[MaxChannels] = {};
  for (const TAnnotationRow& row : rows)
    if (row.Channel >= 0 && row.Channel < channels) ++rowsIn[row.Channel];
  int slotOf[MaxChannels] = {};
  for (TPaintedBand& band : Painted) band = {};
  for (int c = 0; c < channels; ++c) {
    const TRect band = view.GetBand(c);
    if (rowsIn[c] == 0 || band.Bottom < band.Top) continue;
    Painted[c] = {band.Top, band.Bottom, std::min(ReadableHeight(canvas) + 3, (band.Bottom - band.Top + 1) / rowsIn[c]),
                  rowsIn[c]};
  }
  const int pps = view.GetPixelsPerSample();
  const int scroll = view.GetScrollPos();
  canvas.SetFont(fkReadable);
  canvas.SetPenStyle(psSolid);
  canvas.SetBrushColor(clBlack);
  for (const TAnnotationRow& row : rows) {
    if (row.Channel < 0 || row.Channel >= channels) continue;
    const int slot = slotOf[row.Channel]++;
    const TRowBox box = RowBox(canvas, view, row.Channel, slot, rowsIn[row.Channel]);
    if (box.Bottom < box.Top) continue;
    const TRect& lane = lanes[row.Channel].Lane;
    const int left = lane.Left + 2;
    const int right = lane.Right - 1;
    if (!row.Note.empty()) {
      const std::string note = box.Text ? Elided(canvas, row.Note, right - left - 1) : std::string();
      if (note.empty()) continue;
      canvas.SetFontColor(AnnotationFaultColour);
      canvas.TextOut(left + 2, box.Top + 1, note);
      continue;
    }
    if (!row.Items) continue;
    // Sample j starts at Lane.Left + 2 + (j - ScrollPos) * PixelsPerSample.
    const auto xOf = [&](int64_t j) {
      const int64_t x = left + (j - scroll) * static_cast<int64_t>(pps);
      return static_cast<int>(std::clamp<int64_t>(x, left - 1, right + 1));
    };
    for (const decoders::DecodedItem& item : *row.Items) {
      if (item.Line != row.Line) continue;
      const int x0 = xOf(item.Start);
      const int x1 = xOf(item.End + 1) - 1;
      if (x0 > right) break;  // items come in order
      if (x1 < left) continue;
      const int a = std::max(x0, left), b = std::min(x1, right);
      const TColor colour = decoders::IsFault(item.Kind) ? AnnotationFaultColour : AnnotationColour;
      canvas.SetPenColor(colour);
      canvas.MoveTo(a, box.Top);
      canvas.LineTo(b, box.Top);
      canvas.LineTo(b, box.Bottom);
      canvas.LineTo(a, box.Bottom);
      canvas.LineTo(a, box.Top);
      if (!box.Text) continue;
      const std::string text = TextFor(canvas, item, b - a + 1);
      if (text.empty()) continue;
      canvas.SetFontColor(colour);
      canvas.TextOut(a + (b - a + 1 - Width(canvas, text)) / 2, box.Top + 1, text);
    }
  }
  // The renderer measures its labels in the canvas's own font at the next redraw.
  canvas.SetFont(fkLabel);
}
