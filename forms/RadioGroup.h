#pragma once
// The classic radio group, shared by the main window and the settings dialog.
#include <QGroupBox>
#include <QStringList>
#include <QVector>

class QRadioButton;
class QResizeEvent;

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
  int Index = -1;
};
