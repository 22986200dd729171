#pragma once
// "Overlay history": the device's kept captures laid over the one shown, lined up on their
// trigger. Where they all agree the trace stays as the renderer drew it; where they differ
// the space between the two levels is shaded by how many were high, so a wandering edge
// shows as a band and a rare glitch as a faint line. Over an edge the readout gives where
// it falls across them, over a pulse its width. Unchecked it draws and says nothing.
#include <QAction>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/CaptureHistory.h"
#include "analysis/HistoryShading.h"
#include "app/CaptureOverlay.h"
#include "platform/Canvas.h"

class THistoryOverlay final : public TCaptureOverlay {
 public:
  struct Host {
    std::function<const analysis::CaptureHistory&()> History;
    // Where the capture shown stands in History(); none when it is not kept there.
    std::function<std::optional<int>()> ShownIndex;
    // Whether the capture shown came from the device (not a file or the start-up pattern).
    std::function<bool()> ShowsDeviceCapture;
    std::function<void()> Redraw;
  };
  explicit THistoryOverlay(Host host);
  ~THistoryOverlay() override;

  // The menu's checkable "Overlay history"; off at start.
  QAction* OverlayAction() const { return Action.get(); }
  bool On() const;
  void SetOn(bool on);
  // The history or what is shown changed: the counts are made afresh when next needed.
  void HistoryChanged();

  // The captures laid over each other, the one shown first: those of the history with its
  // period and trigger. Empty while nothing is overlaid (off, not the device's, one alone).
  std::vector<const analysis::CaptureRecord*> Overlaid() const;
  // The shade of a sample that `high` of `covered` captures had high, 0 < high < covered:
  // the trace's colour dimmed.
  static TColor ShadeColour(int high, int covered, TColor trace = clYellow);
  // The edge of the capture shown whose spread across the overlaid captures lies at or
  // next to `sample` on channel (1..8), within `slack` samples (where bands overlap, the
  // edge nearest the sample); the figures of the pulse that holds the sample. Nothing when
  // the overlay is off or there is none.
  std::optional<analysis::EdgeSpread> EdgeNear(int channel, int sample, int slack) const;
  std::optional<analysis::EdgeSpread> PulseAt(int channel, int sample) const;

  // ---- TCaptureOverlay ----
  void Paint(TCanvas& canvas, const TAnalyser& view) override;
  void AddReadout(const analysis::CaptureRecord& capture, const TViewPoint& at,
                  std::vector<std::string>& lines) const override;
  void AddMenuEntries(QMenu& menu) override;
  void CaptureChanged(const analysis::CaptureRecord& capture) override;

 private:
  const analysis::LevelCounts& Counts() const;
  const analysis::HistoryStatistics& Statistics(int channel) const;

  Host Owner;
  std::unique_ptr<QAction> Action;
  analysis::CaptureRecord Shown;  // as the view loaded it
  int PixelsPerSample = 1;        // of the last picture, for how near an edge the pointer is
  // Made when first needed after a change.
  mutable std::optional<analysis::LevelCounts> CountsMade;
  mutable std::map<int, analysis::HistoryStatistics> StatisticsMade;
};
