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

TAnnotationPainter::TRowSpace TAnnotationPainter::Space(TCanvas& canvas, const TAnalyser& view, int channel,
                                                         int rowsInLane) {
  TRowSpace space;
  const ChannelLayout* lanes = view.GetChannelLayouts();
  if (!lanes || channel < 0 || channel >= view.GetChannelCount() || rowsInLane <= 0) return space;
  const int pitch = ReadableHeight(canvas) + 3;
  const TRect band = view.GetBand(channel);
  if (band.Bottom >= band.Top) {
    const int each = std::min(pitch, (band.Bottom - band.Top + 1) / rowsInLane);
    if (each < MinRowPitch) return space;
    return {band.Top, band.Bottom, each, rowsInLane, false, false};
  }
  // Where the rows went before they had a band: from just under the outline's middle down to
  // two rows above its bottom line, the trace's low level among them.
  const TRect& lane = lanes[channel].Lane;
  const int top = lane.Top + (lane.Bottom - lane.Top) / 2 + 1;
  const int room = lane.Bottom - top;  // the last box ends at lane.Bottom - 2, its free row next
  if (room < 3) return space;           // not even a box of two lines
  const int each = std::min(pitch, room / rowsInLane);
  if (each >= MinRowPitch) return {top, top + rowsInLane * each - 1, each, rowsInLane, true, false};
  const int shared = std::min(pitch, room);
  return {top, top + shared - 1, shared, rowsInLane, true, true};
}

TAnnotationPainter::TRowBox TAnnotationPainter::BoxIn(const TRowSpace& space, int slot, int textHeight) {
  TRowBox box;
  if (space.Bottom < space.Top || slot < 0 || slot >= space.Rows) return box;
  box.Top = space.Top + (space.Shared ? 0 : slot * space.Pitch);
  box.Bottom = box.Top + space.Pitch - 2;
  box.Text = !space.Shared && space.Pitch >= textHeight + 3;
  return box;
}

TAnnotationPainter::TRowBox TAnnotationPainter::RowBox(TCanvas& canvas, const TAnalyser& view, int channel,
                                                       int slot, int rowsInLane) {
  return BoxIn(Space(canvas, view, channel, rowsInLane), slot, ReadableHeight(canvas));
}

int TAnnotationPainter::RowAt(int channel, int y) const {
  if (channel < 0 || channel >= MaxChannels) return OnTrace;
  const TRowSpace& space = Painted[channel];
  if (space.Rows == 0 || space.Bottom < space.Top || space.Shared || y < space.Top) return OnTrace;
  // Under the rows laid over a trace is the trace again; under a band's, nothing.
  const int off = space.Over ? OnTrace : NoRow;
  if (y > space.Bottom) return off;
  const int slot = (y - space.Top) / space.Pitch;  // a row's free pixel row counts as its own
  return slot < space.Rows ? slot : off;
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
  for (TRowSpace& space : Painted) space = {};
  for (int c = 0; c < channels; ++c) Painted[c] = Space(canvas, view, c, rowsIn[c]);
  const int textHeight = ReadableHeight(canvas);
  const int pps = view.GetPixelsPerSample();
  const int scroll = view.GetScrollPos();
  canvas.SetFont(fkReadable);
  canvas.SetPenStyle(psSolid);
  canvas.SetBrushColor(clBlack);
  for (const TAnnotationRow& row : rows) {
    if (row.Channel < 0 || row.Channel >= channels) continue;
    const int slot = slotOf[row.Channel]++;
    const TRowBox box = BoxIn(Painted[row.Channel], slot, textHeight);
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
