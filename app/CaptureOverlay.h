#pragma once
// Something the capture view draws and offers on top of the renderer's picture: the markers,
// and later the decoders' annotation rows. Each overlay paints on the same bitmap after
// DrawFrame and DrawTraces, through the same canvas, and paints nothing when it has nothing
// to show, so that the picture is then the renderer's alone, pixel for pixel.
#include <string>
#include <vector>

#include "analysis/CaptureRecord.h"

class QMenu;
class TAnalyser;
class TCanvas;

// What lies under the pointer, for the hover readout.
struct TViewPoint {
  int Channel = 0;        // 1..N
  int Sample = 0;         // 0..Count()-1
  int ShownChannels = 1;  // N, the Channels control
  int Y = -1;             // the pointer's row of pixels; -1: anywhere in the lane
};

class TCaptureOverlay {
 public:
  virtual ~TCaptureOverlay() = default;

  // Runs after the renderer's passes, with the layout they used. Sets every canvas state it
  // relies on; the renderer's passes set theirs again at the next redraw.
  virtual void Paint(TCanvas& canvas, const TAnalyser& view) = 0;
  // Lines this overlay adds to the hover readout, after the channel's own.
  virtual void AddReadout(const analysis::CaptureRecord& capture, const TViewPoint& at,
                          std::vector<std::string>& lines) const {
    (void)capture, (void)at, (void)lines;
  }
  // Entries this overlay adds to the view's context menu, after the view's own.
  virtual void AddMenuEntries(QMenu& menu) { (void)menu; }
  // Another capture is in the view: from the device, from a file or the start-up pattern.
  virtual void CaptureChanged(const analysis::CaptureRecord& capture) { (void)capture; }
};
