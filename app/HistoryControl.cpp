/*
 * Builds the row of buttons and the position label, and ties it to a capture view. Clicks leave
 * the widget as its own signals, which ConnectHistoryControl leads to the view's actions; the
 * view's HistoryChanged comes back and refreshes the label and the button states. The widget
 * stores no history of its own, so it is as current as the last HistoryChanged.
 */
#include "app/HistoryControl.h"

#include <QAction>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "app/CaptureView.h"

THistoryControl::THistoryControl(QWidget* parent) : QWidget(parent) {
  setObjectName("CaptureHistoryControl");
  setAccessibleName("Capture history");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 0, 0);
  row->setSpacing(2);
  const auto button = [&](const char* name, const QString& text, const char* spoken, const QString& tip) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setAccessibleName(spoken);
    b->setAutoRaise(true);
    // A click must not take the focus from the view, whose keys step too.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
  };
  OlderButton = button("HistoryOlderTB", QString(QChar(0x25C0)), "Older capture", "Older capture (Page Up)");
  Position = new QLabel(this);
  Position->setObjectName("HistoryPosition");
  Position->setAccessibleName("Capture shown");
  Position->setTextFormat(Qt::PlainText);
  NewerButton = button("HistoryNewerTB", QString(QChar(0x25B6)), "Newer capture", "Newer capture (Page Down)");
  LiveButton = button("HistoryLiveTB", "Live", "Newest capture, live", "The newest capture, following the device (End)");
  StopRepeatButton =
      button("StopRepeatTB", "Stop repeat", "Stop repeat", "Uncheck Repeat triggering and send Set");
  row->addWidget(OlderButton);
  row->addWidget(Position);
  row->addWidget(NewerButton);
  row->addWidget(LiveButton);
  row->addWidget(StopRepeatButton);
  connect(OlderButton, &QToolButton::clicked, this, &THistoryControl::Older);
  connect(NewerButton, &QToolButton::clicked, this, &THistoryControl::Newer);
  connect(LiveButton, &QToolButton::clicked, this, &THistoryControl::Live);
  connect(StopRepeatButton, &QToolButton::clicked, this, &THistoryControl::StopRepeat);
  // Stays hidden until ShowPosition is given a count above 0.
  hide();
}

QString THistoryControl::PositionText(std::optional<int> index, int count,
                                      std::optional<std::chrono::system_clock::time_point> arrived) {
  // The index counts from 0 and the text from 1: index 36 of 100 gives "37 / 100", no index gives
  // "- / 100".
  QString text = QString("%1 / %2").arg(index ? QString::number(*index + 1) : QString("-")).arg(count);
  if (arrived) {
    // Qt takes whole milliseconds since the epoch, so anything finer in the time point is cut off.
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(arrived->time_since_epoch()).count();
    text += ", " + QDateTime::fromMSecsSinceEpoch(ms).toString("HH:mm:ss.zzz");
  }
  return text;
}

void THistoryControl::ShowPosition(std::optional<int> index, int count,
                                   std::optional<std::chrono::system_clock::time_point> arrived) {
  setVisible(count > 0);
  Position->setText(PositionText(index, count, arrived));
}

// The refresh in ConnectHistoryControl sets the other three buttons and leaves this one alone, so
// whoever knows the repeat state has to report it here.
void THistoryControl::SetRepeating(bool on) { StopRepeatButton->setEnabled(on); }

void ConnectHistoryControl(THistoryControl& control, TCaptureView& view) {
  // The view's actions have their state by then (connected first): one rule for both.
  const auto show = [&control, &view] {
    control.ShowPosition(view.ShownHistoryIndex(), view.History().Size(), view.ShownArrival());
    control.OlderButton->setEnabled(view.OlderAction->isEnabled());
    control.NewerButton->setEnabled(view.NewerAction->isEnabled());
    control.LiveButton->setEnabled(view.LiveAction->isEnabled());
  };
  // The control is the connection's context object: when it is destroyed the connection goes with
  // it, and the lambda's reference to it is not used again.
  QObject::connect(&view, &TCaptureView::HistoryChanged, &control, show);
  QObject::connect(&control, &THistoryControl::Older, view.OlderAction, &QAction::trigger);
  QObject::connect(&control, &THistoryControl::Newer, view.NewerAction, &QAction::trigger);
  QObject::connect(&control, &THistoryControl::Live, view.LiveAction, &QAction::trigger);
  QObject::connect(&control, &THistoryControl::StopRepeat, view.StopRepeatAction, &QAction::trigger);
  // Fills the control at once, without waiting for the next HistoryChanged.
  show();
}
