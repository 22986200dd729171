#pragma once
// The classic up-down control, shared by the main window and the settings dialog.
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <functional>

class QKeyEvent;
class QLineEdit;

// An up/down arrow pair keeping a position in Min..Max, no wrap.
//
// Associated with an edit, it writes each new position into the edit as text, so the
// edit's change handler runs; setting the position it already has writes nothing. A
// valid number typed into the edit becomes the position (out of range: the nearest end),
// and when the edit loses the focus it shows the position again.
//
// Changing runs before an arrow (or arrow key) moves the position; Click after, with the
// arrow. Neither runs when the position is set from code.
class TUpDown : public QWidget {
  Q_OBJECT

 public:
  enum class Arrow { Up, Down };

  TUpDown(int min, int max, int position, QWidget* parent);

  // Call before anything else connects to the edit's textChanged: the position must have
  // followed what was typed when the edit's own handler runs.
  void SetAssociate(QLineEdit* edit);
  QLineEdit* Associate() const { return Edit; }

  // When set, typed text it refuses leaves the position as it is.
  std::function<bool(const QString&)> AcceptsText;

  int16_t Position() const { return Pos; }
  void SetPosition(int position);
  int Min() const { return MinPos; }
  int Max() const { return MaxPos; }

  // As a user's click of that arrow.
  void ClickArrow(Arrow arrow);
  QToolButton* UpButton() const { return Up; }
  QToolButton* DownButton() const { return Down; }
  // What a screen reader says: "<subject> up-down" for the control, "<subject> up" and
  // "<subject> down" for its arrows, which otherwise are only "button".
  void SetSpokenName(const QString& subject);

 signals:
  void Changing(TUpDown::Arrow arrow);
  void Click(TUpDown::Arrow arrow);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Up and Down work the arrows when the up-down itself has the focus.
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Where it is a tab stop, the focus shows as a frame in the highlight colour round the
  // arrows, which then stand one pixel in.
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void PlaceArrows();
  void EditTextChanged(const QString& text);
  void ShowPosition();

  QToolButton* Up = nullptr;
  QToolButton* Down = nullptr;
  QLineEdit* Edit = nullptr;
  int MinPos;
  int MaxPos;
  int16_t Pos;
  bool WritingEdit = false;
};
