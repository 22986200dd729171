#pragma once
// The focus as the user meets it: Tab pressed again and again from a widget of an active
// window, each widget that takes the focus noted, until the focus comes back or steps
// presses have been made.
#include <QApplication>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QWidget>

inline QList<QWidget*> TabWalk(QWidget* from, int steps) {
  QList<QWidget*> met;
  from->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < steps; ++i) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) break;
    QTest::keyClick(focus, Qt::Key_Tab);
    focus = QApplication::focusWidget();
    if (focus == from) break;
    met << focus;
  }
  return met;
}

// The names of the widgets met, for a readable comparison.
inline QStringList NamesOf(const QList<QWidget*>& widgets) {
  QStringList names;
  for (const QWidget* w : widgets) {
    // A radio item has no name of its own: its group's and its text.
    if (w && w->objectName().isEmpty() && w->parentWidget())
      names << w->parentWidget()->objectName() + QLatin1Char('/') + w->property("text").toString();
    else
      names << (w ? w->objectName() : QStringLiteral("<none>"));
  }
  return names;
}
