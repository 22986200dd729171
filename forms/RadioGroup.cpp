#include "forms/RadioGroup.h"

#include <QRadioButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>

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
