#include "forms/RadioGroup.h"

#include <QKeyEvent>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>

// ---- TRadioKeys ----------------------------------------------------------------------

TRadioKeys::TRadioKeys(const QVector<QRadioButton*>& buttons, QObject* parent) : QObject(parent), Buttons(buttons) {
  for (QRadioButton* button : Buttons) {
    button->installEventFilter(this);
    connect(button, &QRadioButton::toggled, this, [this] { UpdateTabStop(); });
  }
  UpdateTabStop();
}

// Only one button takes the focus from Tab; the others still take it from a click.
void TRadioKeys::UpdateTabStop() {
  int stop = 0;
  for (int i = 0; i < Buttons.size(); ++i)
    if (Buttons[i]->isChecked()) stop = i;
  for (int i = 0; i < Buttons.size(); ++i) Buttons[i]->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TRadioKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->modifiers() & ~Qt::KeypadModifier) return QObject::eventFilter(watched, event);
  int step = 0;
  if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left) step = -1;
  if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right) step = 1;
  const int at = Buttons.indexOf(static_cast<QRadioButton*>(watched));
  if (step == 0 || at < 0) return QObject::eventFilter(watched, event);
  // Disabled or hidden buttons are passed over, as the focus would pass them.
  for (int i = 1; i < Buttons.size(); ++i) {
    QRadioButton* next = Buttons[(at + step * i + Buttons.size() * i) % Buttons.size()];
    if (!next->isEnabled() || !next->isVisibleTo(next->window())) continue;
    next->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    next->setChecked(true);
    break;
  }
  return true;
}

// ---- TRadioGroup ---------------------------------------------------------------------

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent) {
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    Buttons.append(button);
    // Only the newly checked button reports, so one change is one click.
    connect(button, &QRadioButton::toggled, this, [this, i](bool checked) {
      if (!checked) return;
      Index = i;
      emit Click();
    });
  }
  for (int i = 1; i < Buttons.size(); ++i) QWidget::setTabOrder(Buttons[i - 1], Buttons[i]);
  Keys = new TRadioKeys(Buttons, this);
  ArrangeButtons();
}

void TRadioGroup::SetItemIndex(int index) {
  if (Buttons.isEmpty()) return;
  if (index >= Buttons.size()) index = int(Buttons.size()) - 1;
  if (index < 0) index = -1;
  if (index == Index) return;
  if (index < 0) {
    // An auto-exclusive button refuses to be unchecked while it is the checked one.
    QRadioButton* checked = Buttons[Index];
    checked->setAutoExclusive(false);
    checked->setChecked(false);
    checked->setAutoExclusive(true);
    Index = -1;
    return;
  }
  Buttons[index]->setChecked(true);
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  ArrangeButtons();
}

// One column inside the frame, the height shared out evenly and the spare pixels split
// above and below, as the classic radio group does.
void TRadioGroup::ArrangeButtons() {
  if (Buttons.isEmpty()) return;
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  const QRect inside = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this);
  const int count = int(Buttons.size());
  const int room = inside.height() - 2;
  const int buttonHeight = room / count;
  const int top = inside.top() + 1 + (room % count) / 2;
  const int left = inside.left() + 6;
  for (int i = 0; i < count; ++i)
    Buttons[i]->setGeometry(left, top + i * buttonHeight, inside.right() - 2 - left, buttonHeight);
}

void SetTabOrder(const QVector<QWidget*>& order) {
  QVector<QWidget*> chain;
  for (QWidget* widget : order) {
    if (auto* group = qobject_cast<TRadioGroup*>(widget))
      for (int i = 0; i < group->Count(); ++i) chain.append(group->Button(i));
    else
      chain.append(widget);
  }
  for (int i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}
