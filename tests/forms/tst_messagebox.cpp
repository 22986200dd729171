// The message boxes: who owns them, what they show, and when the call returns.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "forms/MessageBox.h"

namespace {

// The visible message boxes, as the window system would list them.
QList<QMessageBox*> OpenBoxes() {
  QList<QMessageBox*> boxes;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) boxes << box;
  return boxes;
}

// Runs check once a box is open (from inside the call that shows it), then presses OK.
void WhenBoxOpens(std::function<void(QMessageBox*)> check) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, check] {
    const QList<QMessageBox*> boxes = OpenBoxes();
    if (boxes.isEmpty()) return;
    timer->stop();
    timer->deleteLater();
    check(boxes.first());
    if (QAbstractButton* ok = boxes.first()->button(QMessageBox::Ok)) ok->click();
  });
  timer->start();
}

}  // namespace

class TestMessageBox final : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { QTRY_VERIFY(OpenBoxes().isEmpty()); }

  void ownedBox_data() {
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("qtIcon");
    QTest::addColumn<QString>("detail");
    QTest::newRow("error with reason") << int(TMessageIcon::Error) << int(QMessageBox::Critical)
                                       << "COM1 (/dev/ttyUSB0): Permission denied";
    QTest::newRow("error without reason") << int(TMessageIcon::Error) << int(QMessageBox::Critical) << "";
    QTest::newRow("warning") << int(TMessageIcon::Warning) << int(QMessageBox::Warning) << "";
    QTest::newRow("information") << int(TMessageIcon::Information) << int(QMessageBox::Information) << "";
    QTest::newRow("no icon") << int(TMessageIcon::None) << int(QMessageBox::NoIcon) << "";
  }

  // Owned by the given window, modal, one OK button; the reason only in the detail.
  void ownedBox() {
    QFETCH(int, icon);
    QFETCH(int, qtIcon);
    QFETCH(QString, detail);
    QWidget owner;
    owner.show();
    bool checked = false;
    WhenBoxOpens([&](QMessageBox* box) {
      checked = true;
      QCOMPARE(box->parentWidget(), &owner);
      QVERIFY(box->isModal());
      QCOMPARE(box->windowTitle(), QStringLiteral("Eror"));
      QCOMPARE(box->text(), QStringLiteral("Error Opening Com Port"));
      QCOMPARE(int(box->icon()), qtIcon);
      QCOMPARE(box->detailedText(), detail);
      QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
      // While it is open, the owner takes no input.
      QVERIFY(QApplication::activeModalWidget() == box);
    });
    ShowMessageBox(&owner, "Eror", "Error Opening Com Port", TMessageIcon(icon), detail.toStdString());
    QVERIFY(checked);
  }

  // The link's error box shape: the error icon, the reason as detail, owned by the
  // window given, and without one once that window is gone.
  void errorBoxForTheLink() {
    auto owner = std::make_unique<QWidget>();
    QWidget* child = new QWidget(owner.get());
    TMessageBoxFunction box = ErrorBoxOwnedBy(child);
    QWidget* parent = nullptr;
    QString detail, advice;
    QMessageBox::Icon shown = QMessageBox::NoIcon;
    WhenBoxOpens([&](QMessageBox* open) {
      parent = open->parentWidget();
      detail = open->detailedText();
      advice = open->informativeText();
      shown = open->icon();
    });
    box("Eror", "Error on setting port state", "COM2 (/dev/pts/3): Invalid argument", "");
    // A box is owned by the window the widget is in.
    QCOMPARE(parent, owner.get());
    QCOMPARE(shown, QMessageBox::Critical);
    QCOMPARE(detail, QStringLiteral("COM2 (/dev/pts/3): Invalid argument"));
    QCOMPARE(advice, QString());
    // Advice is read under the text; the reason stays behind "Show Details...".
    WhenBoxOpens([&](QMessageBox* open) {
      detail = open->detailedText();
      advice = open->informativeText();
    });
    box("Eror", "Error Opening Com Port", "COM1 (/dev/ttyUSB0): Permission denied",
        "/dev/ttyUSB0 belongs to group dialout.");
    QCOMPARE(advice, QStringLiteral("/dev/ttyUSB0 belongs to group dialout."));
    QCOMPARE(detail, QStringLiteral("COM1 (/dev/ttyUSB0): Permission denied"));

    owner.reset();
    QWidget notNull;
    parent = &notNull;
    WhenBoxOpens([&](QMessageBox* open) { parent = open->parentWidget(); });
    box("Eror", "Error Opening Com Port", "", "");
    QCOMPARE(parent, static_cast<QWidget*>(nullptr));
  }

  // The owner going away while its box is open ends the call instead of leaving it
  // waiting on a box that no longer exists.
  void ownerDestroyedWhileOpen() {
    auto* owner = new QWidget;
    owner->show();
    QTimer::singleShot(50, [owner] { delete owner; });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] {
      for (QMessageBox* box : OpenBoxes()) box->button(QMessageBox::Ok)->click();
    });
    watchdog.start(10000);
    ShowMessageBox(owner, "Eror", "Error Opening Com Port", TMessageIcon::Error);
    QVERIFY(watchdog.isActive());
    QVERIFY(OpenBoxes().isEmpty());
  }

  // The About box: the window stays usable, a second request raises the first box, and
  // the call returns when the box is closed.
  void unownedBox() {
    QWidget window;
    window.show();
    bool usable = false;
    int boxesWhileOpen = 0;
    bool secondReturned = false;
    WhenBoxOpens([&](QMessageBox* box) {
      usable = QApplication::activeModalWidget() == nullptr && !box->isModal() && box->parentWidget() == nullptr;
      QCOMPARE(box->windowTitle(), QStringLiteral("About Wavebrook"));
      QCOMPARE(box->text(), QStringLiteral("\nWavebrook v 2.0\n"));
      QCOMPARE(box->icon(), QMessageBox::NoIcon);
      ShowUnownedMessageBox("About Wavebrook", "\nWavebrook v 2.0\n");
      secondReturned = true;
      boxesWhileOpen = int(OpenBoxes().size());
    });
    ShowUnownedMessageBox("About Wavebrook", "\nWavebrook v 2.0\n");
    QVERIFY(usable);
    QVERIFY(secondReturned);
    QCOMPARE(boxesWhileOpen, 1);
    QVERIFY(OpenBoxes().isEmpty());
  }

  // Closing the last real window while the box is open ends the program, and the call
  // that shows the box returns.
  void unownedBoxDoesNotKeepTheProgramAlive() {
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    bool returned = false;
    QTimer::singleShot(0, [&returned] {
      ShowUnownedMessageBox("About Wavebrook", "text");
      returned = true;
    });
    QTimer::singleShot(100, window, [window] {
      QVERIFY(!OpenBoxes().isEmpty());
      window->close();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] {
      for (QMessageBox* box : OpenBoxes()) box->close();
      QCoreApplication::exit(1);
    });
    watchdog.start(10000);
    // The program's own event loop: only it quits with the last window.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(returned);
    QVERIFY(OpenBoxes().isEmpty());
  }
};

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
