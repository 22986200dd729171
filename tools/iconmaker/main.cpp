// wavebrook-iconmaker FOLDER: writes the program's icon, the open-port lamp drawn by the
// same code as the tool button's, as FOLDER/hicolor/<n>x<n>/apps/org.wavebrook.Wavebrook.png
// for each size the icon comes in. The build runs it; nothing renders SVG at run time.
#include <QDir>
#include <QImage>
#include <cstdio>

#include "app/Lamps.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wavebrook-iconmaker FOLDER\n");
    return 2;
  }
  // Shapes on an image need no application object, and so no window system at build time.
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (int size : ApplicationIconSizes) {
    const QString folder = QString("%1/hicolor/%2x%2/apps").arg(root).arg(size);
    const QString file = folder + "/org.wavebrook.Wavebrook.png";
    if (!QDir().mkpath(folder) || !ApplicationIconImage(size).save(file, "PNG")) {
      std::fprintf(stderr, "wavebrook-iconmaker: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
