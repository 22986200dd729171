#pragma once
// The classic radio group, shared by the main window and the settings dialog.
#include <QGroupBox>
#include <QStringList>
#include <QVector>

class QRadioButton;
class QResizeEvent;

// The keyboard of a set of radio buttons, as the classic controls have it: the set is one
// tab stop, entered at the checked button (the first while none is), and the arrow keys
// move to the previous or next button and check it, wrapping at the ends.
class TRadioKeys : public QObject {
  Q_OBJECT

 public:
  TRadioKeys(const QVector<QRadioButton*>& buttons, QObject* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateTabStop();

  QVector<QRadioButton*> Buttons;
};

// A captioned group of radio buttons, one column, with an item index (-1: none).
// Click runs whenever the checked item changes, by the user or from code; clearing the
// selection (-1) is not a click.
class TRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent);

  int ItemIndex() const { return Index; }
  // Past the last item selects the last one; below 0 selects none.
  void SetItemIndex(int index);
  int Count() const { return int(Buttons.size()); }
  QRadioButton* Button(int index) const { return Buttons.value(index); }

 signals:
  void Click();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ArrangeButtons();

  QVector<QRadioButton*> Buttons;
  TRadioKeys* Keys = nullptr;
  int Index = -1;
};

// QWidget::setTabOrder along the list, a radio group standing for all its buttons in item
// order, so whichever is checked sits at the group's place. (A group box itself takes no
// focus, and Qt leaves such a widget out of the order.)
void SetTabOrder(const QVector<QWidget*>& order);
