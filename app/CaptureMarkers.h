#pragma once
// Markers A and B of the capture view: each stands on a sample, drawn as a thin vertical line
// over all lanes in a colour the traces do not use, labelled on the time ruler. They stay on their
// samples while the view scrolls and zooms, and keep their indexes when another capture comes
// in, unless it is too short for them.
#include "app/CaptureOverlay.h"
#include "platform/Canvas.h"

class TCaptureMarkers final : public TCaptureOverlay {
 public:
  enum Marker { A = 0, B = 1 };
  static constexpr TColor Colours[2] = {0xFF00FF, 0x00FF00};  // fuchsia, lime
  // How close to a marker's line a press grabs it, in pixels.
  static constexpr int GrabDistance = 3;

  // -1 when not placed.
  int Index(Marker m) const { return Indexes[m]; }
  bool Any() const { return Indexes[A] >= 0 || Indexes[B] >= 0; }
  void Place(Marker m, int index) { Indexes[m] = index; }
  void Clear() { Indexes[A] = Indexes[B] = -1; }
  // The marker whose line is nearest to column x, within GrabDistance and on screen; -1 if none.
  int MarkerAt(const TAnalyser& view, int x) const;

  void Paint(TCanvas& canvas, const TAnalyser& view) override;
  void AddReadout(const analysis::CaptureRecord& capture, const TViewPoint& at,
                  std::vector<std::string>& lines) const override;
  void CaptureChanged(const analysis::CaptureRecord& capture) override;

 private:
  int Indexes[2] = {-1, -1};
};
