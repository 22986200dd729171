/*
 * Implements the main window's small widgets, which add resizing, scrolling, painting or icon
 * rules to plain Qt ones, and draws the zoom icons in code. The scroll box takes its size hints
 * from the minimum size of the panel it holds, so that minimum has to be set on the panel. The
 * image button looks its icon up in a list it does not own, which must outlive it.
 */
#include "app/Controls.h"

#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <algorithm>

#include "app/Lamps.h"

// ---- TPanel -----------------------------------------------------------------------

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
}

// The child is placed before OnResize runs, so the handler sees its new geometry. With a panel 500
// wide, a border of 1 and RightAlignedWidth 120, the child spans 379 to 499; a left limit of 450
// narrows it to 49, and a limit beyond the right edge gives width 0.
void TPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  if (RightAligned) {
    const int border = frameWidth();
    const int right = width() - border;
    const int left = std::max(right - RightAlignedWidth, RightAlignedLeftLimit);
    RightAligned->setGeometry(left, border, std::max(right - left, 0), height() - 2 * border);
  }
  if (OnResize) OnResize();
}

// ---- TScrollBox ------------------------------------------------------------------------

TScrollBox::TScrollBox(TPanel* panel, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setWidgetResizable(true);
  // setWidget takes ownership of the panel and turns its automatic background fill on, so
  // switching the fill off has to come after this call.
  setWidget(panel);
  // The panel looks as it did on the sheet: nothing paints behind it.
  panel->setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
}

int TScrollBox::PanelHeight() const { return widget() ? widget()->minimumHeight() : 0; }

int TScrollBox::PanelWidth() const { return widget() ? widget()->minimumWidth() : 0; }

QSize TScrollBox::sizeHint() const { return {PanelWidth(), PanelHeight()}; }

QSize TScrollBox::minimumSizeHint() const { return {0, PanelHeight()}; }

bool TScrollBox::hasHeightForWidth() const { return true; }

// For a panel with minimum size 600 by 40 and a scroll bar 15 high, width 600 gives 40 and width
// 599 gives 55.
int TScrollBox::heightForWidth(int width) const {
  return PanelHeight() + (width < PanelWidth() ? horizontalScrollBar()->sizeHint().height() : 0);
}

// ---- TScreenImage -------------------------------------------------------------------

TScreenImage::TScreenImage(QWidget* parent) : QWidget(parent) {
  // The bitmap covers every pixel; nothing needs erasing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TScreenImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QImage& image = Canvas.GetImage();
  // Qt erases nothing before an opaque paint event, so this fill supplies the pixels that an image
  // smaller than the widget leaves uncovered.
  painter.fillRect(rect(), Qt::black);
  painter.drawImage(0, 0, image);
}

// ---- TImageToolButton ----------------------------------------------------------------

TImageToolButton::TImageToolButton(const QVector<QImage>* images, QWidget* parent)
    : QToolButton(parent), Images(images) {
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setAutoRaise(true);
}

// An index outside the list is still remembered, and the button then shows no icon.
void TImageToolButton::SetImageIndex(int index) {
  if (index == Index) return;
  Index = index;
  if (index >= 0 && index < Images->size())
    setIcon(QIcon(QPixmap::fromImage((*Images)[index])));
  else
    setIcon(QIcon());
}

// ---- Images ---------------------------------------------------------------------------

namespace {

QPixmap Magnifier(bool plus, bool greyed) {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor frame = greyed ? QColor(160, 160, 160) : QColor(40, 40, 40);
  const QColor sign = greyed ? QColor(190, 190, 190) : QColor(220, 0, 0);
  p.setPen(QPen(frame, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(10.5, 10.5), QPointF(14.5, 14.5));
  p.setPen(QPen(frame, 1.5));
  p.setBrush(greyed ? QColor(235, 235, 235) : QColor(225, 240, 255));
  p.drawEllipse(QRectF(1.5, 1.5, 10, 10));
  p.setPen(QPen(sign, 2));
  p.drawLine(QPointF(4, 6.5), QPointF(9, 6.5));
  if (plus) p.drawLine(QPointF(6.5, 4), QPointF(6.5, 9));
  return QPixmap::fromImage(image);
}

}  // namespace

QVector<QImage> MakeMainImageList() { return MakeLampImages(); }

QIcon MakeZoomIcon(bool plus) {
  QIcon icon;
  // A separate disabled pixmap keeps Qt from deriving a greyed one from the normal picture.
  icon.addPixmap(Magnifier(plus, false), QIcon::Normal);
  icon.addPixmap(Magnifier(plus, true), QIcon::Disabled);
  return icon;
}
