/*
 * Holds an integer position within a range and moves it by one from two arrow buttons, or from the
 * Up and Down keys pressed here or in an associated line edit. Position and edit follow each
 * other: a new position is written into the edit, and typed text that parses becomes the position.
 * WritingEdit keeps the first direction from setting off the second.
 */
#include "forms/UpDown.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>

// The range has to fit 16 bits, as the clamped value is narrowed to int16_t.
TUpDown::TUpDown(int min, int max, int position, QWidget* parent)
    : QWidget(parent), MinPos(min), MaxPos(max), Pos(int16_t(qBound(min, position, max))) {
  Up = new QToolButton(this);
  Up->setArrowType(Qt::UpArrow);
  Down = new QToolButton(this);
  Down->setArrowType(Qt::DownArrow);
  for (QToolButton* arrow : {Up, Down}) {
    arrow->setAutoRepeat(true);
    arrow->setFocusPolicy(Qt::NoFocus);
  }
  connect(Up, &QToolButton::clicked, this, [this] { ClickArrow(Arrow::Up); });
  connect(Down, &QToolButton::clicked, this, [this] { ClickArrow(Arrow::Down); });
}

void TUpDown::SetAssociate(QLineEdit* edit) {
  Edit = edit;
  // The position wins over whatever text the edit held before.
  ShowPosition();
  edit->installEventFilter(this);
  connect(edit, &QLineEdit::textChanged, this, &TUpDown::EditTextChanged);
}

void TUpDown::SetSpokenName(const QString& subject) {
  setAccessibleName(subject + QStringLiteral(" up-down"));
  Up->setAccessibleName(subject + QStringLiteral(" up"));
  Down->setAccessibleName(subject + QStringLiteral(" down"));
}

void TUpDown::SetPosition(int position) {
  const int16_t clamped = int16_t(qBound(MinPos, position, MaxPos));
  if (clamped == Pos) return;
  Pos = clamped;
  ShowPosition();
}

// Both signals go out even at a limit: at a maximum of 10, Up asks for 11, which clamps back to 10
// and changes nothing in between.
void TUpDown::ClickArrow(Arrow arrow) {
  emit Changing(arrow);
  SetPosition(Pos + (arrow == Arrow::Up ? 1 : -1));
  emit Click(arrow);
}

void TUpDown::ShowPosition() {
  if (!Edit) return;
  const QString text = QString::number(Pos);
  // setText would move the cursor, so matching text is left alone.
  if (Edit->text() == text) return;
  WritingEdit = true;
  Edit->setText(text);
  WritingEdit = false;
}

void TUpDown::EditTextChanged(const QString& text) {
  if (WritingEdit) return;
  if (AcceptsText && !AcceptsText(text)) return;
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  // Only the position is clamped, not the text: with a range of 0..100, typing 250 gives position
  // 100 while the edit shows 250 until it loses the focus.
  if (ok) Pos = int16_t(qBound(MinPos, value, MaxPos));
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Up || key == Qt::Key_Down) {
        ClickArrow(key == Qt::Key_Up ? Arrow::Up : Arrow::Down);
        return true;
      }
    }
    // The edit does not keep showing a value that is not the position.
    if (event->type() == QEvent::FocusOut) ShowPosition();
  }
  return QWidget::eventFilter(watched, event);
}

void TUpDown::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
    ClickArrow(event->key() == Qt::Key_Up ? Arrow::Up : Arrow::Down);
  else
    QWidget::keyPressEvent(event);
}

void TUpDown::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceArrows();
}

void TUpDown::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  PlaceArrows();
  update();
}

void TUpDown::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  PlaceArrows();
  update();
}

void TUpDown::paintEvent(QPaintEvent*) {
  if (!hasFocus()) return;
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Highlight));
  // A one-pixel outline reaches one pixel past the rectangle's size, hence the -1.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// With the focus, a one-pixel margin stays free, or the buttons would cover the frame. Down gets
// the odd pixel: a height of 21 splits into 10 and 11.
void TUpDown::PlaceArrows() {
  const QRect inside = hasFocus() ? rect().adjusted(1, 1, -1, -1) : rect();
  const int half = inside.height() / 2;
  Up->setGeometry(inside.x(), inside.y(), inside.width(), half);
  Down->setGeometry(inside.x(), inside.y() + half, inside.width(), inside.height() - half);
}
