// The program's icon: the PNG files the build draws (tools/iconmaker) and the window's icon,
// both the open-port lamp of the tool button at each size.
#include <QFile>
#include <QIcon>
#include <QTest>

#include "app/Lamps.h"
#include "app/MainUnit.h"
#include "settings/ComPortSettingsUnit.h"
#include "tests/app/AppTestSupport.h"

namespace {

QImage Premultiplied(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

QString IconFile(int size) {
  return QString("%1/hicolor/%2x%2/apps/org.wavebrook.Wavebrook.png").arg(WB_ICON_DIR).arg(size);
}

}  // namespace

class IconTest final : public QObject {
  Q_OBJECT

 private slots:
  void pngFilesOfTheBuild_data();
  void pngFilesOfTheBuild();
  void windowShowsTheIcon();
};

void IconTest::pngFilesOfTheBuild_data() {
  QTest::addColumn<int>("size");
  for (int size : ApplicationIconSizes) QTest::newRow(qPrintable(QString("%1 px").arg(size))) << size;
}

void IconTest::pngFilesOfTheBuild() {
  QFETCH(int, size);
  QImage image;
  QVERIFY2(image.load(IconFile(size), "PNG"), qPrintable(IconFile(size)));
  QCOMPARE(image.size(), QSize(size, size));
  QCOMPARE(Premultiplied(image), ApplicationIconImage(size));
  // The lamp fills the picture at every size: bright green in the middle, the grey ring at
  // the edge (1.5 of 16 in from it), nothing in the corners.
  const auto at = [&](double x16, double y16) { return image.pixelColor(int(x16 * size / 16), int(y16 * size / 16)); };
  QCOMPARE(at(8, 8), QColor(0, 255, 0));
  QCOMPARE(at(0, 0).alpha(), 0);
  QCOMPARE(at(15.9, 15.9).alpha(), 0);
  if (size >= 32) {
    QCOMPARE(at(1.5, 8), QColor(128, 128, 128));
    QCOMPARE(at(8, 14.5), QColor(128, 128, 128));
  }
  // The smallest is the tool button's own open-port image, pixel for pixel.
  if (size == 16) QCOMPARE(Premultiplied(image), MakeLampImages()[2]);
}

void IconTest::windowShowsTheIcon() {
  TestWindow w;
  const QIcon icon = w->windowIcon();
  QList<QSize> sizes;
  for (int size : ApplicationIconSizes) sizes << QSize(size, size);
  QCOMPARE(icon.availableSizes(), sizes);
  QCOMPARE(Premultiplied(icon.pixmap(QSize(16, 16)).toImage()), Premultiplied(w->MainImageList[2]));
  QCOMPARE(Premultiplied(icon.pixmap(QSize(64, 64)).toImage()), ApplicationIconImage(64));
  // The settings dialog, a window of its own, shows it too.
  QCOMPARE(CPortSettingsForm->windowIcon().availableSizes(), sizes);
}

QTEST_MAIN(IconTest)
#include "tst_icons.moc"
