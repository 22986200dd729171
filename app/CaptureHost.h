#pragma once
// What the capture view needs of the window it sits in. The owner hands it in, as the link's
// owner hands TCommunicationOwner to the link, so the view knows no window: it draws on the
// image, moves the scroll bar and asks for the rest through these functions. Every function
// runs on the user-interface thread.
#include <QString>
#include <functional>

class QLabel;
class QScrollBar;
class QWidget;
class TAnalyser;
class TCaptureRuler;
class TScreenImage;

struct TCaptureHost {
  // Owns the view's boxes and dialogs.
  QWidget* Window = nullptr;
  // The image the capture is drawn on, and the scroll bar whose position is the first
  // sample shown.
  TScreenImage* Image = nullptr;
  QScrollBar* ScrollBar = nullptr;
  // The time ruler above the image; none leaves the view without one.
  TCaptureRuler* Ruler = nullptr;
  // The one-line readout under the view; none leaves the tool tip alone.
  QLabel* ReadoutBar = nullptr;
  // The capture model the renderer's passes draw; null until the window's first activation.
  std::function<TAnalyser*()> Model;
  // Asks for a redraw at the next refresh tick.
  std::function<void()> Redraw;
  // Runs the refresh tick now (it draws when a redraw is due).
  std::function<void()> Refresh;
  // Steps of the zoom buttons, with their rules: positive zooms in, negative out.
  std::function<void(int steps)> Zoom;
  // The shape of a capture the view now shows from elsewhere than the device: the Samples
  // and Channels controls take it, and the scroll range and zoom limit follow.
  std::function<void(int samples, int channels)> CaptureShape;
  // The Channels control.
  std::function<int()> ShownChannels;
  // The stored sample-time code ("Timer"); 0 while the store holds no record.
  std::function<int()> StoredSampleTimeCode;
  // Appends one line to the status log.
  std::function<void(const QString& line)> Status;
  // The text of a status panel after the status bar's own three, which says what is shown
  // when it is not the device's capture; empty hides it.
  std::function<void(const QString& text)> SourcePanel;
  // Whether "Repeat triggering" is checked, and what unchecking it and pressing "Set" do.
  std::function<bool()> Repeating;
  std::function<void()> StopRepeat;
};
