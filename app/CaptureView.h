#pragma once
// The capture view's own behaviour on top of the renderer (ScreenImage): the time base each
// capture was taken with, the overlays drawn after the renderer's passes (the markers, and
// whatever a later unit adds), the hover readout, the wheel, the context menu and its keys,
// and saving and opening captures. The main window owns one, reached only through the host
// it hands in, and tells it when packets go out, when a capture comes in and when the
// renderer has drawn.
//
// With the pointer outside the view and no marker placed it draws nothing of its own.
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/CaptureHistory.h"
#include "analysis/CaptureRead.h"
#include "analysis/CaptureRecord.h"
#include "app/CaptureHost.h"
#include "app/CaptureOverlay.h"

class QAction;
class QMenu;
class QMouseEvent;
class QWheelEvent;
class TCaptureMarkers;
class TChannelLabels;

class TCaptureView final : public QObject {
  Q_OBJECT

 public:
  // Watches host.Image, which takes the focus by click only. parent owns the view.
  TCaptureView(TCaptureHost host, QObject* parent);
  ~TCaptureView() override;

  // ---- Captures and their time base ----
  // Where the capture shown came from.
  enum class TSource { Pattern, Device, File };
  // A packet whose WriteData returned true, with the sample-time code it was built from.
  void PacketWritten(const std::vector<uint8_t>& packet, int sampleTimeCode);
  // A capture frame from the device, stamped with the time base it was armed with. While
  // a file the user opened is held on screen it is counted, not shown.
  void DeviceCapture(const uint8_t* samples, std::size_t count);
  // The user asked the device for a capture (a send button): a file shown gives way to the
  // device's next capture.
  void DeviceAsked();
  // The start-up pattern: not a capture, but shown like one.
  void StartupPattern(const uint8_t* samples, std::size_t count);
  // The one way a capture reaches the screen: the model the renderer's passes draw loads
  // its samples (LoadSamples), and the record the readout, the files and the overlays read
  // becomes it. Does nothing before the model exists.
  void LoadCapture(analysis::CaptureRecord record, TSource source);
  const analysis::CaptureRecord& Capture() const { return Record; }
  TSource Source() const { return Shown; }
  // The device's captures that arrived while an opened file was held on screen.
  int HeldBackCaptures() const { return HeldBack; }
  // The period TIME/DIV is reckoned with: the file's own while one is shown (0 where it
  // has none), a held kept capture's nominal sample time, else storedSeconds, the store's.
  double ShownSampleSeconds(float storedSeconds) const;
  // True once the view holds a capture from the device or from a file: the window's
  // activation then keeps it rather than loading the start-up pattern.
  bool HoldsRealCapture() const { return RealCapture; }
  void SetHoldsRealCapture(bool holds) { RealCapture = holds; }

  // ---- The history of the device's captures ----
  // What the view shows: the device's captures as they come (Live), one of the kept ones
  // held on screen while newer ones keep arriving (History), or a file the user opened.
  enum class TShownState { Live, History, File };
  TShownState ShownState() const;
  // The last device captures that held samples, newest last, each with the time base and
  // trigger it was armed with; never a file or the start-up pattern.
  const analysis::CaptureHistory& History() const { return Kept; }
  // Where the capture shown stands in History() (0 the oldest), while it is kept there:
  // none for a file, the start-up pattern, an empty frame or one dropped since.
  std::optional<int> ShownHistoryIndex() const;
  // Kept captures that arrived since the view stopped following the device and have not
  // been shown since.
  int UnseenCaptures() const;
  // Starts the history afresh, keeping at most depth captures.
  void SetHistoryDepth(int depth);
  // Holds kept capture k (held to the kept range) on screen; sends nothing.
  void ShowHistory(int k);
  // Steps through the kept captures from the one shown: negative toward the oldest. From
  // a capture not kept, one step back is the newest kept.
  void StepHistory(int steps);
  // Back to following the device: the newest kept capture now, the next ones as they come.
  void ShowLive();
  // When the capture shown arrived, while it is one the history took.
  std::optional<std::chrono::system_clock::time_point> ShownArrival() const;

  // ---- Drawing ----
  // Drawn in the order added, the markers first; underMarkers draws it before all the
  // others, for one that shades the traces.
  void AddOverlay(std::unique_ptr<TCaptureOverlay> overlay, bool underMarkers = false);
  // Right after DrawFrame and DrawTraces, on the same bitmap.
  void PaintOverlays();
  TCaptureMarkers& Markers() { return *MarkerOverlay; }
  // The channels' names and colours: an overlay like the others, whose names the device's
  // captures and the start-up pattern take and whose label a double-click or "Rename
  // channel..." edits. Without one every channel stays unnamed.
  void SetChannelLabels(std::unique_ptr<TChannelLabels> labels);
  TChannelLabels* ChannelLabels() const { return Labels; }
  // The capture shown takes a channel's (1..16) new name, so that saving writes it.
  void RenameShown(int channel, const std::string& name);
  // The picture as shown, markers included; drawn first if a redraw is due.
  QImage Picture();

  // ---- Readout ----
  // The tool tip's text for a point of the view; empty where it shows none.
  QString ReadoutAt(QPoint pos) const;

  // ---- Files; each failure shows a box and changes nothing ----
  bool SaveCapture(const QString& path, const QString& filter = {});
  // Every kept capture, one file each numbered from the oldest (HistoryFiles.cpp), written
  // off the window thread with progress and Cancel; the picture's format is refused.
  bool SaveHistory(const QString& path, const QString& filter = {});
  // Reads the file on a thread of its own, the window answering meanwhile, with a progress
  // dialog and Cancel when it lasts; returns when the file is shown, refused or cancelled.
  bool OpenCapture(const QString& path, const analysis::ReadOptions& options = {});

  // ---- The context menu and its keys ----
  QAction* SaveAction = nullptr;   // "Save capture...", Ctrl+S
  QAction* OpenAction = nullptr;   // "Open capture...", Ctrl+O
  QAction* CopyAction = nullptr;   // "Copy picture"
  QAction* ClearAction = nullptr;  // "Clear markers", Esc
  // Through the history, while the view has the focus.
  QAction* OlderAction = nullptr;       // "Older capture", Page Up
  QAction* NewerAction = nullptr;       // "Newer capture", Page Down
  QAction* OldestAction = nullptr;      // "Oldest capture", Home
  QAction* LiveAction = nullptr;        // "Newest capture, live", End
  QAction* StopRepeatAction = nullptr;  // "Stop repeat"
  QAction* SaveHistoryAction = nullptr; // "Save history..."
  // at: where the menu was asked for, whose lane "Rename channel..." renames; none outside.
  void FillContextMenu(QMenu& menu, QPoint at = QPoint(-1, -1));
  void SaveCaptureClick();
  void OpenCaptureClick();
  void CopyPictureClick();
  void ClearMarkersClick();
  void StopRepeatClick();
  void SaveHistoryClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // A capture was kept, or another one is shown.
  void HistoryChanged();

 private:
  // LoadCapture's work; number is the capture's in the history (0: not a kept one), hold
  // keeps it on screen while the device's captures arrive.
  void Present(analysis::CaptureRecord record, TSource source, uint64_t number, bool hold);
  void Redraw();
  void EnableHistoryActions();
  void ShowSourcePanel();
  void MousePress(QMouseEvent* event);
  void MouseMove(QMouseEvent* event);
  void Wheel(QWheelEvent* event);
  // Scrolls so that the run of `sample` holds column x, as far as the scroll range allows.
  void KeepSampleAt(TAnalyser& model, int sample, int x);
  void ShowReadout(QPoint pos, QPoint globalPos);
  TAnalyser* Model() const { return Host.Model(); }
  void ErrorBox(const QString& caption, const QString& text);
  analysis::CaptureReadResult ReadOffTheWindowThread(const QString& path, const analysis::ReadOptions& options,
                                                     bool& cancelled);

  TCaptureHost Host;
  QWidget* Image;  // the host's image, which it watches
  analysis::ArmingTracker Arming;
  analysis::CaptureRecord Record;
  TSource Shown = TSource::Pattern;
  QString FileName;       // of the file shown
  bool HoldFile = false;  // the file stays until the device is asked again
  int HeldBack = 0;
  analysis::CaptureHistory Kept;
  uint64_t ShownNumber = 0;  // of the capture shown in Kept; 0: not a kept one
  bool HoldHistory = false;  // a kept capture stays until End or a send button
  uint64_t SeenUpTo = 0;     // the newest kept capture the user has had on screen
  std::chrono::system_clock::time_point ShownArrived;  // of the kept capture shown
  bool Opening = false;  // a file is being read
  bool Saving = false;   // the history is being written
  bool RealCapture = false;
  std::vector<std::unique_ptr<TCaptureOverlay>> Overlays;
  TCaptureMarkers* MarkerOverlay = nullptr;  // owned by Overlays
  TChannelLabels* Labels = nullptr;          // owned by Overlays; may be none
  int Dragging = -1;                         // the marker being moved
  int WheelRest = 0;                         // of a notch, for fine-grained wheels
  bool WheelZooming = false;
  QString LastFolder;
};
