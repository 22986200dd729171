#pragma once
// The window's picture with the readout's tool tip drawn in where it stands on screen: a grab
// of the window holds no tool tip, which is a window of its own. Prints what went wrong
// under the program's name; false when no tip shows or the file cannot be written.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdio>

inline bool SavePictureWithTip(QWidget* window, const char* path, const char* program) {
  QPixmap picture = window->grab();
  QWidget* tip = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->inherits("QTipLabel") && top->isVisible()) tip = top;
  if (!tip) {
    std::fprintf(stderr, "%s: the readout did not show\n", program);
    return false;
  }
  QPainter painter(&picture);
  painter.drawPixmap(tip->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), tip->grab());
  painter.end();
  if (!picture.save(QString::fromLocal8Bit(path))) {
    std::fprintf(stderr, "%s: cannot write %s\n", program, path);
    return false;
  }
  return true;
}
