// The radio group's keyboard on real widgets: one tab stop at the checked item, and the
// arrow keys moving and checking within the group.
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "tests/support/TabWalk.h"
#include "forms/RadioGroup.h"

// Puts a three-item TRadioGroup between two push buttons in an active window, drives it with key
// and mouse events, and reads back where the focus and the check went. Each test builds its own
// Window and calls Show before it sets the checked item or sends a key, because keyboard focus
// needs an active window. The data tables feed the tests of the same name. Expected stops are
// written as names such as "Group/B", the form in which NamesOf reports the widgets that TabWalk
// passed.
class TestRadioGroup final : public QObject {
  Q_OBJECT

 private:
  // A button, a group of three and a button, in an active window.
  struct Window {
    // Comes first because the initialisers below pass its address as the parent. As a value member
    // it also deletes the three child widgets when the Window goes out of scope.
    QWidget Top;
    QPushButton* Before = new QPushButton(QStringLiteral("before"), &Top);
    TRadioGroup* Group = new TRadioGroup(QStringLiteral("Group"), {"A", "B", "C"}, &Top);
    QPushButton* After = new QPushButton(QStringLiteral("after"), &Top);

    Window() {
      Before->setObjectName(QStringLiteral("before"));
      Group->setObjectName(QStringLiteral("Group"));
      After->setObjectName(QStringLiteral("after"));
      auto* column = new QVBoxLayout(&Top);
      column->addWidget(Before);
      column->addWidget(Group);
      column->addWidget(After);
      Group->setMinimumHeight(90);
    }
  };

  static bool Show(Window& w) {
    w.Top.show();
    w.Top.activateWindow();
    // Activation is up to the window system and takes time. False means it did not come before the
    // time-out, so callers put Show in QVERIFY and stop there.
    return QTest::qWaitForWindowActive(&w.Top);
  }

 private slots:
  void tabEntersAtTheCheckedItemOnly_data() {
    QTest::addColumn<int>("checked");
    QTest::addColumn<QString>("entered");
    QTest::newRow("first") << 0 << "Group/A";
    QTest::newRow("middle") << 1 << "Group/B";
    QTest::newRow("last") << 2 << "Group/C";
    // With nothing checked the group must still be reachable, through its first item.
    QTest::newRow("none") << -1 << "Group/A";
  }

  void tabEntersAtTheCheckedItemOnly() {
    QFETCH(int, checked);
    QFETCH(QString, entered);
    Window w;
    QVERIFY(Show(w));
    // Item 2 is checked first so that the tab stop has to move to the wanted item, and so that -1
    // has a real check to clear.
    w.Group->SetItemIndex(2);
    w.Group->SetItemIndex(checked);
    QCOMPARE(NamesOf(TabWalk(w.Before, 10)), QStringList({entered, "after"}));
    // Backwards too.
    w.After->setFocus(Qt::TabFocusReason);
    // Going backwards, C is the item nearest to After, yet the "first" row must still land on A.
    QTest::keyClick(w.After, Qt::Key_Backtab);
    QCOMPARE(NamesOf({QApplication::focusWidget()}), QStringList{entered});
  }

  void arrowsMoveAndCheck_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("disabled");  // an item that is passed over, -1 for none
    QTest::addColumn<int>("to");
    QTest::newRow("down") << 0 << int(Qt::Key_Down) << -1 << 1;
    QTest::newRow("right") << 1 << int(Qt::Key_Right) << -1 << 2;
    QTest::newRow("up") << 2 << int(Qt::Key_Up) << -1 << 1;
    QTest::newRow("left") << 1 << int(Qt::Key_Left) << -1 << 0;
    QTest::newRow("down from the last wraps") << 2 << int(Qt::Key_Down) << -1 << 0;
    QTest::newRow("up from the first wraps") << 0 << int(Qt::Key_Up) << -1 << 2;
    // From item 0, Down passes the disabled item 1 and checks item 2.
    QTest::newRow("over a disabled item") << 0 << int(Qt::Key_Down) << 1 << 2;
  }

  void arrowsMoveAndCheck() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, disabled);
    QFETCH(int, to);
    Window w;
    QVERIFY(Show(w));
    w.Group->SetItemIndex(from);
    if (disabled >= 0) w.Group->Button(disabled)->setEnabled(false);
    // Made after SetItemIndex, so it counts only the clicks the key press causes.
    QSignalSpy clicks(w.Group, &TRadioGroup::Click);
    w.Group->Button(from)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.Group->Button(from), Qt::Key(key));
    QCOMPARE(w.Group->ItemIndex(), to);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Group->Button(to)));
    // One key press gives one Click, also when the move wraps or passes over a disabled item.
    QCOMPARE(clicks.count(), 1);
    // The tab stop moved with the check.
    QCOMPARE(NamesOf(TabWalk(w.Before, 10)).value(0), QStringLiteral("Group/") + QChar('A' + to));
  }

  // A click still focuses any item, and Tab leaves the group from there.
  void clickedItemTakesTheFocus() {
    Window w;
    QVERIFY(Show(w));
    w.Group->SetItemIndex(0);
    QRadioButton* c = w.Group->Button(2);
    // Aimed near the left edge, where the indicator sits: a radio button can ignore clicks on the
    // empty space beside a short label.
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(6, c->height() / 2));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(c));
    QCOMPARE(w.Group->ItemIndex(), 2);
    QTest::keyClick(c, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.After));
  }
};

QTEST_MAIN(TestRadioGroup)
#include "tst_radiogroup.moc"
