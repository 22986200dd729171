// The up-down control as a tab stop, on real widgets: reached by Tab only where it is one,
// worked by the arrow keys, and its focus seen.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/support/TabWalk.h"
#include "forms/UpDown.h"

// Puts a line edit, an up-down control and a button in one active window and runs the same test
// with the control made a tab stop and left as it is. Both runs check the Tab order from the edit;
// only the tab stop run goes on to the arrow keys, the associated edit's text and the focus frame.
class TestUpDown final : public QObject {
  Q_OBJECT

 private slots:
  void tabStopOnlyWhereMadeOne_data() {
    QTest::addColumn<bool>("tabStop");
    QTest::addColumn<QStringList>("walk");
    QTest::newRow("tab stop") << true << QStringList({"updown", "after"});
    QTest::newRow("not a tab stop") << false << QStringList({"after"});
  }

  void tabStopOnlyWhereMadeOne() {
    QFETCH(bool, tabStop);
    QFETCH(QStringList, walk);
    QWidget top;
    auto* edit = new QLineEdit(&top);
    edit->setObjectName("edit");
    edit->setGeometry(0, 0, 40, 21);
    auto* upDown = new TUpDown(1, 8, 4, &top);
    upDown->setObjectName("updown");
    upDown->setGeometry(40, 0, 15, 21);
    upDown->SetAssociate(edit);
    // The other row leaves the policy alone, so it checks that the control is no tab stop by
    // default.
    if (tabStop) upDown->setFocusPolicy(Qt::TabFocus);
    auto* after = new QPushButton("after", &top);
    after->setObjectName("after");
    after->setGeometry(60, 0, 50, 21);
    top.show();
    top.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&top));
    const QColor highlight = upDown->palette().color(QPalette::Highlight);
    // Draws the control afresh at each call and looks at one pixel on its left edge, halfway down:
    // (0, 10) at a height of 21.
    const auto framed = [&] { return upDown->grab().toImage().pixelColor(0, upDown->height() / 2) == highlight; };
    // Without this check before any focus, a control that is always drawn in the highlight colour
    // would pass below.
    QVERIFY(!framed());

    QCOMPARE(NamesOf(TabWalk(edit, 2)), walk);
    if (!tabStop) return;
    upDown->setFocus(Qt::TabFocusReason);
    QVERIFY(framed());
    // The frame takes one pixel on each side: 15 - 2 = 13 wide, and half of 21 - 2 = 19 gives 9
    // high. Without focus the button is back at 15 by 10.
    QCOMPARE(upDown->UpButton()->geometry(), QRect(1, 1, 13, 9));
    QTest::keyClick(upDown, Qt::Key_Up);
    // The position starts at 4, so Up gives 5 and the two Downs below end at 3.
    QCOMPARE(int(upDown->Position()), 5);
    QCOMPARE(edit->text(), QStringLiteral("5"));
    QTest::keyClick(upDown, Qt::Key_Down);
    QTest::keyClick(upDown, Qt::Key_Down);
    QCOMPARE(edit->text(), QStringLiteral("3"));
    after->setFocus(Qt::TabFocusReason);
    QVERIFY(!framed());
    QCOMPARE(upDown->UpButton()->geometry(), QRect(0, 0, 15, 10));
  }
};

QTEST_MAIN(TestUpDown)
#include "tst_updown.moc"
