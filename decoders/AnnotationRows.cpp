#include "decoders/AnnotationRows.h"

#include <algorithm>

#include "capture/Analyserunit.h"

int TAnnotationPainter::Width(TCanvas& canvas, const std::string& text) {
  auto found = Widths.find(text);
  if (found != Widths.end()) return found->second;
  if (Widths.size() > 4096) Widths.clear();
  const int w = canvas.TextWidth(text);
  Widths.emplace(text, w);
  return w;
}

std::string TAnnotationPainter::TextFor(TCanvas& canvas, const decoders::DecodedItem& item,
                                        int boxWidth, int laneHeight) {
  const int room = boxWidth - 3;  // a pixel inside each edge of the box
  if (laneHeight >= AnnotationFullTextLane && Width(canvas, item.Text) <= room) return item.Text;
  std::string brief = decoders::ShortText(item);
  if (Width(canvas, brief) <= room) return brief;
  return {};
}

void TAnnotationPainter::Paint(TCanvas& canvas, const TAnalyser& view,
                               const std::vector<TAnnotationRow>& rows) {
  const ChannelLayout* lanes = view.GetChannelLayouts();
  if (!lanes || rows.empty()) return;
  if (TextHeight < 0) TextHeight = canvas.TextHeight("0");
  const int pps = view.GetPixelsPerSample();
  const int scroll = view.GetScrollPos();
  canvas.SetPenStyle(psSolid);
  canvas.SetBrushColor(clBlack);
  for (const TAnnotationRow& row : rows) {
    if (!row.Items || row.Channel < 0 || row.Channel >= view.GetChannelCount()) continue;
    const TRect& lane = lanes[row.Channel].Lane;
    const int laneHeight = lane.Bottom - lane.Top;
    const int top = lane.Top + laneHeight / 2 + 1;
    const int bottom = lane.Bottom - 2;
    if (bottom <= top) continue;
    const int left = lane.Left + 2;
    const int right = lane.Right - 1;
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
      canvas.MoveTo(a, top);
      canvas.LineTo(b, top);
      canvas.LineTo(b, bottom);
      canvas.LineTo(a, bottom);
      canvas.LineTo(a, top);
      // The text sits in the box; a text the row is too low for reaches up into the lane.
      const std::string text = TextFor(canvas, item, b - a + 1, laneHeight);
      if (text.empty()) continue;
      const int w = Width(canvas, text);
      const int ty = std::max(lane.Top + 1, std::min(top + 1, bottom - TextHeight));
      canvas.SetFontColor(colour);
      canvas.TextOut(a + (b - a + 1 - w) / 2, ty, text);
    }
  }
}
