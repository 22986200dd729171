#pragma once
// The small control beside the capture view's readout that steps through the device's
// kept captures: older, newer, back to following the device, where the capture shown
// stands ("37 / 100, 14:02:11.530") and "Stop repeat". It shows and asks only: the view
// holds the history and the window sends. Hidden while nothing is kept, so that until the
// device's first capture the panel is as it always was.
#include <QWidget>
#include <chrono>
#include <optional>

class QLabel;
class QToolButton;
class TCaptureView;

class THistoryControl final : public QWidget {
  Q_OBJECT

 public:
  explicit THistoryControl(QWidget* parent = nullptr);

  // index: the shown capture's in the history (0 the oldest), none when it is not kept;
  // arrived: when it came, none for a capture never kept. Hidden while count is 0.
  void ShowPosition(std::optional<int> index, int count,
                    std::optional<std::chrono::system_clock::time_point> arrived);
  // "Stop repeat" can be asked only while "Repeat triggering" is checked.
  void SetRepeating(bool on);

  // "37 / 100, 14:02:11.530": position from 1, count, arrival in local time with ms; "-"
  // for a capture not kept.
  static QString PositionText(std::optional<int> index, int count,
                              std::optional<std::chrono::system_clock::time_point> arrived);

  QToolButton* OlderButton = nullptr;
  QLabel* Position = nullptr;
  QToolButton* NewerButton = nullptr;
  QToolButton* LiveButton = nullptr;
  QToolButton* StopRepeatButton = nullptr;

 signals:
  void Older();
  void Newer();
  void Live();
  void StopRepeat();
};

// The control follows what the view shows and asks the view's own actions.
void ConnectHistoryControl(THistoryControl& control, TCaptureView& view);
