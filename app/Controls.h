#pragma once
// Small widgets for the main window where a plain Qt widget reacts differently from what
// the handlers rely on: when a change runs a handler, and what an out-of-range value shows.
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QScrollArea>
#include <QStringList>
#include <QToolButton>
#include <QVector>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "forms/QtCanvas.h"
#include "forms/RadioGroup.h"
#include "forms/UpDown.h"

class QLineEdit;
class QRadioButton;

// A panel that tells its owner about size changes and places its right-aligned child.
class TPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TPanel(QWidget* parent);

  std::function<void()> OnResize;
  // Kept at the panel's right edge, full height less the border, RightAlignedWidth wide
  // while its left edge stays at or right of RightAlignedLeftLimit; narrower after that,
  // so it never slides over the controls to its left.
  QWidget* RightAligned = nullptr;
  int RightAlignedWidth = 0;
  int RightAlignedLeftLimit = 0;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

// Holds a control panel of fixed height. Where the window is narrower than the panel's
// controls need (its minimum width), the panel scrolls sideways instead of letting
// controls be cut off; the box then grows by the scroll bar's height, so no row is lost.
class TScrollBox : public QScrollArea {
  Q_OBJECT

 public:
  TScrollBox(TPanel* panel, QWidget* parent);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 private:
  int PanelHeight() const;
  int PanelWidth() const;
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
