// The README's wiring picture: a Mega 2560's header pins that Wavebrook's firmware uses,
// wired to a circuit under test through series resistors, with the common ground. Drawn
// with QPainter from the pin table below, so the picture and the table cannot disagree.
//   wb_wiring_picture OUT.png
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

struct Pin {
  const char* Header;  // the Mega's header label
  const char* Signal;  // what it is to Wavebrook
};

// Channels 1..8 are port A (PA0..PA7), SPI is the hardware SPI of port B.
constexpr Pin Inputs[] = {{"22", "CH1"}, {"23", "CH2"}, {"24", "CH3"}, {"25", "CH4"},
                          {"26", "CH5"}, {"27", "CH6"}, {"28", "CH7"}, {"29", "CH8"}};
constexpr Pin Spi[] = {{"50", "MISO"}, {"51", "MOSI"}, {"52", "SCK"}, {"53", "SS"}};

const QColor Board(0, 110, 140);
const QColor Wire(200, 60, 40);
const QColor SpiWire(40, 90, 200);
const QColor Ground(30, 30, 30);

void Resistor(QPainter& p, QPointF from, double length) {
  // A zigzag in the middle of a horizontal wire.
  QPainterPath path(from);
  const double zig = length / 8;
  for (int i = 0; i < 8; ++i) path.lineTo(from.x() + zig * (i + 0.5), from.y() + (i % 2 ? 6 : -6));
  path.lineTo(from.x() + length, from.y());
  p.drawPath(path);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: wb_wiring_picture OUT.png\n");
    return 1;
  }
  const int width = 960, rowHeight = 30, top = 90;
  const int rows = int(std::size(Inputs) + std::size(Spi)) + 1;  // and GND
  const int height = top + rows * rowHeight + 90;
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font("DejaVu Sans");
  font.setPixelSize(15);
  p.setFont(font);

  // The board.
  const QRectF board(20, 40, 300, rows * rowHeight + 80);
  p.setPen(Qt::NoPen);
  p.setBrush(Board);
  p.drawRoundedRect(board, 10, 10);
  p.setPen(Qt::white);
  QFont bold = font;
  bold.setBold(true);
  p.setFont(bold);
  p.drawText(QRectF(board.left(), board.top() + 6, board.width(), 24), Qt::AlignCenter, "Arduino Mega 2560 (5 V)");
  p.setFont(font);
  p.drawText(QRectF(board.left() + 10, board.bottom() - 34, board.width() - 20, 24), Qt::AlignLeft,
             "USB to the computer: 115200 baud");

  // The circuit under test.
  const QRectF target(660, 40, 280, rows * rowHeight + 80);
  p.setPen(QPen(Ground, 2));
  p.setBrush(QColor(245, 240, 225));
  p.drawRoundedRect(target, 10, 10);
  p.setFont(bold);
  p.drawText(QRectF(target.left(), target.top() + 6, target.width(), 24), Qt::AlignCenter, "Circuit under test (5 V)");
  p.setFont(font);

  int row = 0;
  auto line = [&](const QString& header, const QString& left, const QString& right, const QColor& color, bool resistor,
                  int toBoard) {  // 1: an input, -1: an output, 0: ground
    const double y = top + row++ * rowHeight;
    // The header pin.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 20));
    p.drawRect(QRectF(board.right() - 22, y - 7, 14, 14));
    p.setPen(Qt::white);
    p.drawText(QRectF(board.left() + 14, y - 11, board.width() - 50, 22), Qt::AlignRight | Qt::AlignVCenter,
               header == left ? left : QString("%1  pin %2").arg(left, header));
    // The wire.
    p.setPen(Ground);
    p.drawText(QRectF(target.left() + 12, y - 11, target.width() - 20, 22), Qt::AlignLeft | Qt::AlignVCenter, right);
    p.setPen(QPen(color, 2.5));
    p.setBrush(Qt::NoBrush);
    const double x0 = board.right() - 8, x1 = target.left();
    if (resistor) {
      const double mid = (x0 + x1) / 2 - 30;
      p.drawLine(QPointF(x0, y), QPointF(mid, y));
      Resistor(p, QPointF(mid, y), 60);
      p.drawLine(QPointF(mid + 60, y), QPointF(x1, y));
    } else {
      p.drawLine(QPointF(x0, y), QPointF(x1, y));
    }
    // Which way the signal goes.
    if (toBoard == 0) return;
    const double ax = toBoard > 0 ? x0 + 12 : x1 - 12, dir = toBoard > 0 ? -1 : 1;
    QPainterPath arrow(QPointF(ax + 8 * dir, y));
    arrow.lineTo(ax - 4 * dir, y - 6);
    arrow.lineTo(ax - 4 * dir, y + 6);
    arrow.closeSubpath();
    p.fillPath(arrow, color);
  };
  for (const Pin& pin : Inputs) line(pin.Header, pin.Signal, QString("signal %1").arg(pin.Signal), Wire, true, 1);
  line(Spi[0].Header, Spi[0].Signal, "MISO (the target's output)", SpiWire, true, 1);
  line(Spi[1].Header, Spi[1].Signal, "MOSI", SpiWire, false, -1);
  line(Spi[2].Header, Spi[2].Signal, "SCK", SpiWire, false, -1);
  line(Spi[3].Header, Spi[3].Signal, "SS / CS", SpiWire, false, -1);
  line("GND", "GND", "GND: one common ground", Ground, false, 0);

  p.setPen(Ground);
  p.drawText(QRectF(20, height - 40, width - 40, 24), Qt::AlignCenter,
             "Inputs through about 1 k\u03A9 each; no pull-ups on the board's side. "
             "SPI master shown: a 3.3 V target needs a level shifter.");
  p.end();
  if (!image.save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "wb_wiring_picture: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
