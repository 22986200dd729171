#pragma once
// The capture scroll bar's look with its thumb drawn dark: the platform's style paints a pale
// thumb on a pale groove, hard to find at a glance. Everything else is the style's own.
#include <QColor>
#include <QProxyStyle>

class TScrollThumbStyle final : public QProxyStyle {
 public:
  // Against the groove's near-white this gives about 4:1.
  static constexpr QRgb ThumbColour = 0x6E6E6E;

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
};
