#pragma once
// Small widgets for the main window where a plain Qt widget reacts differently from what
// the handlers rely on: when a change runs a handler, and what an out-of-range value shows.
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QStringList>
#include <QToolButton>
#include <QVector>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "platform/QtCanvas.h"
#include "platform/RadioGroup.h"

class QLineEdit;
class QRadioButton;

// An up/down arrow pair keeping a position in Min..Max, no wrap.
//
// Associated with an edit, it writes each new position into the edit as text, so the
// edit's change handler runs; setting the position it already has writes nothing. A
// valid number typed into the edit becomes the position (out of range: the nearest end),
// and when the edit loses the focus it shows the position again.
//
// Changing runs before an arrow (or arrow key) moves the position; Click after, with the
// arrow. Neither runs when the position is set from code.
class TUpDownArrows : public QWidget {
  Q_OBJECT

 public:
  enum class Arrow { Up, Down };

  TUpDownArrows(int min, int max, int position, QWidget* parent);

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

 signals:
  void Changing(TUpDownArrows::Arrow arrow);
  void Click(TUpDownArrows::Arrow arrow);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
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


// A panel that tells its owner about size changes and places its right-aligned child.
class TPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TPanel(QWidget* parent);

  std::function<void()> OnResize;
  // Kept at the panel's right edge, full height less the border.
  QWidget* RightAligned = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

// The capture view: shows the bitmap the renderer paints.
class TScreenImage : public QWidget {
  Q_OBJECT

 public:
  explicit TScreenImage(QWidget* parent);

  QtCanvas& Bitmap() { return Canvas; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QtCanvas Canvas;
};

// A tool button showing one image of an image list.
class TImageToolButton : public QToolButton {
  Q_OBJECT

 public:
  TImageToolButton(const QVector<QImage>* images, QWidget* parent);

  int ImageIndex() const { return Index; }
  void SetImageIndex(int index);

 private:
  const QVector<QImage>* Images;
  int Index = -1;
};

// The four lamps of MainImageList and the zoom glyphs (magnifier with a red sign).
QVector<QImage> MakeMainImageList();
QIcon MakeZoomIcon(bool plus);
