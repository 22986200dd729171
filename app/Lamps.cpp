/*
 * Paints round lamps in code and packs them as the image list and the program's icon. Both go
 * through DrawLamp, which draws shapes afresh at the size asked for, so no size is stretched from
 * another.
 */
#include "app/Lamps.h"

#include <QPainter>
#include <QPixmap>

namespace {

const QColor RingGrey(128, 128, 128);
const QColor OpenGreen(0, 255, 0);

}  // namespace

const int ApplicationIconSizes[8] = {16, 22, 24, 32, 48, 64, 128, 256};

QImage DrawLamp(int size, QColor ring, QColor fill, bool concentric) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // From here on coordinates are in the 16-unit design: at size 32 the factor is 2 and the 2-wide
  // pen covers 4 pixels.
  p.scale(size / 16.0, size / 16.0);
  p.setPen(QPen(ring, 2));
  p.setBrush(Qt::NoBrush);
  // With half the pen on either side the ring reaches from 0.5 to 15.5, just inside the image.
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  // A second ring takes precedence over a fill; an invalid colour, as QColor() gives, leaves the
  // ring empty.
  if (concentric) {
    p.setPen(QPen(ring, 1.5));
    p.drawEllipse(QRectF(5, 5, 6, 6));
  } else if (fill.isValid()) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
  }
  return image;
}

QVector<QImage> MakeLampImages() {
  return {
      DrawLamp(16, RingGrey, QColor(0, 100, 0), false),  // 0 port closed: dark green lamp
      DrawLamp(16, RingGrey, QColor(), false),           // 1 grey ring
      DrawLamp(16, RingGrey, OpenGreen, false),          // 2 port open: bright green lamp
      DrawLamp(16, RingGrey, QColor(), true),            // 3 grey concentric rings
  };
}

QImage ApplicationIconImage(int size) { return DrawLamp(size, RingGrey, OpenGreen, false); }

QIcon MakeApplicationIcon() {
  QIcon icon;
  for (int size : ApplicationIconSizes) icon.addPixmap(QPixmap::fromImage(ApplicationIconImage(size)));
  return icon;
}
