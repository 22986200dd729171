#pragma once
// The lamps of the tool bar's image list, drawn in code at any size. The open-port lamp is
// also the program's icon: the window shows it, and the build writes it out as PNG files
// (tools/iconmaker) for the desktop.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QVector>

// A lamp as the 16 x 16 pixel design draws it, scaled to size x size: a ring, and inside
// either a filled lamp (fill valid), a second ring (concentric) or nothing.
QImage DrawLamp(int size, QColor ring, QColor fill, bool concentric);

// The four images of MainImageList, 16 x 16: 0 port closed, 1 ring, 2 port open, 3 rings.
QVector<QImage> MakeLampImages();

// The sizes the program's icon comes in, and the icon at one of them (the open-port lamp).
extern const int ApplicationIconSizes[8];
QImage ApplicationIconImage(int size);
// All of them, for the window.
QIcon MakeApplicationIcon();
