#pragma once
// The view's menu entries by text, submenus followed ("Add decoder" holds one per protocol).
#include <QAction>
#include <QMenu>
#include <QString>

inline QAction* Find(QMenu& menu, const QString& text) {
  for (QAction* a : menu.actions()) {
    if (a->text() == text) return a;
    if (a->menu())
      if (QAction* inner = Find(*a->menu(), text)) return inner;
  }
  return nullptr;
}
