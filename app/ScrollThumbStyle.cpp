/*
 * Lets the platform's style draw each complex control, then paints over a scroll bar's thumb in
 * one flat colour.
 */
#include "app/ScrollThumbStyle.h"

#include <QPainter>
#include <QStyleOptionSlider>

void TScrollThumbStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                           QPainter* painter, const QWidget* widget) const {
  // The style draws first, or its own thumb would cover the fill.
  QProxyStyle::drawComplexControl(control, option, painter, widget);
  if (control != CC_ScrollBar) return;
  const QRect thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
  if (thumb.isEmpty()) return;
  // Inside the style's own outline, so the thumb keeps its shape.
  painter->fillRect(thumb.adjusted(1, 1, -1, -1), QColor::fromRgb(ThumbColour));
}
