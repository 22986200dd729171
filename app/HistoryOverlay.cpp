/*
 * Computes and draws how the kept captures spread around the one shown. Overlaid selects the
 * captures that line up with it; Counts and Statistics derive figures from that selection and
 * cache them. Paint shades the samples that differ, and the readout looks up edges and pulses in
 * the same figures. The selection rests on the action's check, the shown record and the host's
 * answers, so a change in any of them has to reach HistoryChanged or CaptureChanged before the
 * next use, or old figures stay.
 */
#include "app/HistoryOverlay.h"

#include <QMenu>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/TimeFormat.h"
#include "capture/Analyserunit.h"

namespace {

// How near an edge's band the pointer reads it, in pixels, as for grabbing a marker.
constexpr int NearPixels = 3;
// The shades run from a faint one (a single capture of a hundred) to one still well below
// the trace's own colour, so the capture shown stays in sight over a band.
constexpr int FaintShade = 0x40;
constexpr int FullShade = 0xC0;

// x is in seconds or in samples, as the Seconds flag of the statistics it comes from says.
std::string Value(double x, bool seconds) {
  if (seconds) return analysis::FormatSeconds(x);
  char text[40];
  std::snprintf(text, sizeof text, "%.7g samples", x);
  return text;
}

}  // namespace

THistoryOverlay::THistoryOverlay(Host host)
    : Owner(std::move(host)), Action(std::make_unique<QAction>("Overlay history")) {
  Action->setCheckable(true);
  // Unchecked too: the shade goes at the next redraw.
  QObject::connect(Action.get(), &QAction::toggled, [this] {
    // The cached figures depend on the check too: made while off, they hold an empty selection
    // that must not outlive the switch to on.
    HistoryChanged();
    if (Owner.Redraw) Owner.Redraw();
  });
}

THistoryOverlay::~THistoryOverlay() = default;

bool THistoryOverlay::On() const { return Action->isChecked(); }

// setChecked emits toggled only on a real change, so setting the same state again costs no redraw.
void THistoryOverlay::SetOn(bool on) { Action->setChecked(on); }

void THistoryOverlay::HistoryChanged() {
  CountsMade.reset();
  StatisticsMade.clear();
  // A capture kept while an older one is held changes the picture, not the samples shown.
  if (On() && Owner.Redraw) Owner.Redraw();
}

void THistoryOverlay::CaptureChanged(const analysis::CaptureRecord& capture) {
  // A copy, because Overlaid points to it when the capture shown has no place in the history.
  Shown = capture;
  HistoryChanged();
}

// The pointers lead into the host's history or to Shown, so they must not be kept beyond a change
// of either.
std::vector<const analysis::CaptureRecord*> THistoryOverlay::Overlaid() const {
  if (!On() || Shown.Samples.empty() || !Owner.History || !Owner.ShowsDeviceCapture || !Owner.ShowsDeviceCapture())
    return {};
  const analysis::CaptureHistory& history = Owner.History();
  const std::optional<int> at = Owner.ShownIndex ? Owner.ShownIndex() : std::nullopt;
  const analysis::CaptureRecord* shown = at ? &history.At(*at).Capture : &Shown;
  // -1 matches no k, so a capture that is not kept is compared with the whole history; a kept one
  // is skipped there, being first in the list already.
  const int kept = at ? *at : -1;
  std::vector<const analysis::CaptureRecord*> out{shown};
  for (int k = 0; k < history.Size(); ++k)
    if (k != kept && analysis::Overlayable(*shown, history.At(k).Capture)) out.push_back(&history.At(k).Capture);
  // A capture alone has nothing to differ from. Callers take the empty list as "nothing overlaid".
  if (out.size() < 2) out.clear();
  return out;
}

const analysis::LevelCounts& THistoryOverlay::Counts() const {
  // An empty selection is cached as well, as default counts, so it is not worked out again until
  // HistoryChanged.
  if (!CountsMade) {
    const std::vector<const analysis::CaptureRecord*> captures = Overlaid();
    CountsMade = captures.empty() ? analysis::LevelCounts() : analysis::LevelCounts(*captures[0], captures);
  }
  return *CountsMade;
}

const analysis::HistoryStatistics& THistoryOverlay::Statistics(int channel) const {
  // One entry per channel. A std::map leaves its elements in place when others are added, so a
  // returned reference stays good until HistoryChanged clears the map.
  auto found = StatisticsMade.find(channel);
  if (found == StatisticsMade.end()) {
    const std::vector<const analysis::CaptureRecord*> captures = Overlaid();
    found = StatisticsMade.emplace(channel, captures.empty() ? analysis::HistoryStatistics()
                                                             : analysis::EdgeStatistics(captures, channel)).first;
  }
  return found->second;
}

TColor THistoryOverlay::ShadeColour(int high, int covered, TColor trace) {
  // The level runs from 64 to 192: 1 of 100 gives 64 + 128 * 1 / 100 = 65, and 50 of 100 gives
  // 128. Each 8-bit part of the colour is then scaled by level / 255, so 0xFF becomes 128 at the
  // middle. A covered of 0 is taken as 1 to avoid dividing by zero.
  const int level = FaintShade + (FullShade - FaintShade) * high / std::max(1, covered);
  TColor out = 0;
  for (int shift : {0, 8, 16}) out |= TColor((int(trace >> shift & 0xFF) * level / 0xFF) << shift);
  return out;
}

void THistoryOverlay::Paint(TCanvas& canvas, const TAnalyser& view) {
  const ChannelLayout* lanes = view.GetChannelLayouts();
  if (!On() || !lanes) return;
  // AddReadout divides by this later, so it is held to 1 at least.
  PixelsPerSample = std::max(1, view.GetPixelsPerSample());
  if (Overlaid().empty()) return;
  const analysis::LevelCounts& counts = Counts();
  const int pixels = PixelsPerSample;
  const int scroll = view.GetScrollPos();
  const int count = std::min(counts.Samples(), view.GetSampleCount());
  const int channels = std::min(view.GetChannelCount(), analysis::DataChannels);
  // The samples the renderer's trace pass drew, in its own bounds.
  const int limit = lanes[0].Lane.Right - pixels;
  for (int c = 0; c < channels; ++c) {
    const TRect& lane = lanes[c].Lane;
    const int highY = lane.Top + 5, lowY = lane.Bottom - 5;
    const TColor trace = view.GetTraceColour(c + 1);
    // Between the two levels, so that the trace's runs stay as drawn.
    const int top = highY + 1, bottom = lowY;
    if (bottom <= top) continue;
    // Neighbouring samples of one colour are gathered into a single rectangle: at 4 pixels per
    // sample, equal samples at x 10, 14 and 18 become one fill from 10 to 22. A run is empty when
    // runRight <= runLeft.
    int runLeft = 0, runRight = 0;
    TColor runColour = 0;
    const auto flush = [&] {
      if (runRight <= runLeft) return;
      canvas.SetBrushColor(runColour);
      canvas.FillRect(TRect{runLeft, top, std::min(runRight, lane.Right), bottom});
      // Empties the run, so that a second flush draws nothing.
      runRight = runLeft;
    };
    for (int s = scroll, advance = 0; s < count && advance < limit; ++s, advance += pixels) {
      const int x = lane.Left + 2 + advance;
      if (x >= lane.Right) break;
      if (!counts.Differ(c + 1, s)) {
        flush();
        continue;
      }
      const TColor colour = ShadeColour(counts.High(c + 1, s), counts.Covered(s), trace);
      if (runRight <= runLeft || colour != runColour || runRight != x) {
        flush();
        runLeft = x;
        runColour = colour;
      }
      runRight = x + pixels;
    }
    flush();
    // The shown capture's own edges inside a band, drawn again over the shade.
    canvas.SetPenColor(trace);
    canvas.SetPenStyle(psSolid);
    int was = 0;  // the renderer starts every trace at the low level
    for (int s = scroll, advance = 0; s < count && advance < limit; ++s, advance += pixels) {
      const int x = lane.Left + 2 + advance;
      // Channel c + 1 is bit c of the sample, while the counts take the channel from 1: a sample
      // of binary 100 has channel 3 high.
      const int level = view.GetSample(s) >> c & 1;
      if (level != was && x < lane.Right && counts.Differ(c + 1, s)) {
        canvas.MoveTo(x, was ? highY : lowY);
        canvas.LineTo(x, level ? highY : lowY);
      }
      // Followed through the samples where all agree too, so that the next change is judged from
      // the right level.
      was = level;
    }
  }
}

std::optional<analysis::EdgeSpread> THistoryOverlay::EdgeNear(int channel, int sample, int slack) const {
  const std::vector<const analysis::CaptureRecord*> captures = Overlaid();
  if (captures.empty() || channel < 1 || channel > analysis::DataChannels) return std::nullopt;
  const analysis::HistoryStatistics& stats = Statistics(channel);
  const double period = captures[0]->Time.PeriodSeconds();
  // Brings the statistics' times to sample positions, the unit of the pointer: 0.003 s at a period
  // of 0.001 s is sample 3. Without Seconds they are in samples already.
  const auto samples = [&](double t) { return int(std::lround(stats.Seconds ? t / period : t)); };
  std::optional<analysis::EdgeSpread> best;
  // slack + 1 is the first distance refused: with slack 1, a band 2 samples away is not below 2,
  // and the tie rule needs a best already found.
  int bestDistance = slack + 1, bestOff = 0;
  for (const analysis::EdgeSpread& e : stats.Edges) {
    // The band runs from the last sample before the earliest edge to the latest edge's.
    const int from = samples(e.Time.Min) - 1, to = samples(e.Time.Max);
    // 0 inside the band, otherwise the way to its nearer end. For a band from 9 to 14, sample 7
    // gives 2, sample 12 gives 0 and sample 15 gives 1.
    const int distance = sample < from ? from - sample : sample > to ? sample - to : 0;
    // Where wide bands overlap, the edge of the capture shown nearest the pointer.
    const int off = std::abs(e.Index - sample);
    if (distance < bestDistance || (distance == bestDistance && best && off < bestOff))
      best = e, bestDistance = distance, bestOff = off;
  }
  return best;
}

std::optional<analysis::EdgeSpread> THistoryOverlay::PulseAt(int channel, int sample) const {
  if (Overlaid().empty() || channel < 1 || channel > analysis::DataChannels) return std::nullopt;
  const std::vector<analysis::EdgeSpread>& edges = Statistics(channel).Edges;
  // A pulse holds its opening edge but not the next: edges at 10 and 20 hold samples 10 to 19.
  // Before the first edge and from the last one on there is no pulse with two ends, so nothing is
  // returned. An edge without a Width gives nothing either, which lets AddReadout read Width
  // unchecked.
  for (std::size_t e = 0; e + 1 < edges.size(); ++e)
    if (edges[e].Index <= sample && sample < edges[e + 1].Index)
      return edges[e].Width ? std::optional<analysis::EdgeSpread>(edges[e]) : std::nullopt;
  return std::nullopt;
}

void THistoryOverlay::AddReadout(const analysis::CaptureRecord&, const TViewPoint& at,
                                 std::vector<std::string>& lines) const {
  const std::vector<const analysis::CaptureRecord*> captures = Overlaid();
  if (captures.empty()) return;
  const bool seconds = Statistics(at.Channel).Seconds;
  lines.push_back("History: " + std::to_string(captures.size()) + " captures overlaid");
  // The pointer's reach in whole samples: 3 at 1 pixel per sample, 1 at 2 or 3 pixels, and 0 from
  // 4 pixels on, where the pointer has to be within the band itself.
  if (const auto e = EdgeNear(at.Channel, at.Sample, NearPixels / PixelsPerSample))
    lines.push_back(std::string("History: ") + (e->Rising ? "rising" : "falling") + " edge in " +
                    std::to_string(e->Had) + " of " + std::to_string(e->Captures) + " captures, earliest " +
                    Value(e->Time.Min, seconds) + ", latest " + Value(e->Time.Max, seconds) + ", mean " +
                    Value(e->Time.Mean, seconds) + ", deviation " + Value(e->Time.Deviation, seconds));
  // The opening edge names the pulse: after a rising edge the line is high.
  if (const auto p = PulseAt(at.Channel, at.Sample))
    lines.push_back(std::string("History: ") + (p->Rising ? "high" : "low") + " pulse in " +
                    std::to_string(p->WidthHad) + " of " + std::to_string(p->Captures) + " captures, width min " +
                    Value(p->Width->Min, seconds) + ", mean " + Value(p->Width->Mean, seconds) + ", max " +
                    Value(p->Width->Max, seconds));
}

// QMenu does not take ownership of an action added this way; it stays the overlay's and can go
// into one menu after another.
void THistoryOverlay::AddMenuEntries(QMenu& menu) { menu.addAction(Action.get()); }
