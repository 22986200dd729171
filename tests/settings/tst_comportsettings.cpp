// The communication settings dialog as it shows itself: layout, names, keyboard, place, and
// what it shows with and without a store.
#include "tests/settings/ComPortSettingsFixture.h"

// QTest runs each private slot as a test. A slot whose name ends in _data is not a test itself: it
// fills the table from which the slot of the same name fetches one row per run.
class TestComPortSettings final : public ComPortSettingsFixture {
  Q_OBJECT

 private slots:
  // Places are relative to the parent named in the row. A size of -1 leaves the size unchecked, as
  // for the labels, whose extent depends on the font. The combo boxes have an empty caption
  // because the test compares none for them.
  void layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");

    QTest::newRow("Button1") << "Button1" << "CPortSettingsForm" << QRect(176, 205, 75, 25) << "Close";
    QTest::newRow("GroupBox1") << "GroupBox1" << "CPortSettingsForm" << QRect(3, 9, 282, 185)
                               << "Comm port Settings ";
    QTest::newRow("Label1") << "Label1" << "GroupBox1" << QRect(10, 26, -1, -1) << "Com port:";
    QTest::newRow("Label2") << "Label2" << "GroupBox1" << QRect(136, 26, -1, -1) << "Baud rate:";
    QTest::newRow("Label3") << "Label3" << "GroupBox1" << QRect(10, 55, -1, -1) << "Byte Size:";
    QTest::newRow("PortComboBox") << "PortComboBox" << "GroupBox1" << QRect(59, 22, 63, 21) << "";
    QTest::newRow("BRComboBox") << "BRComboBox" << "GroupBox1" << QRect(192, 22, 80, 21) << "";
    QTest::newRow("BSEdit") << "BSEdit" << "GroupBox1" << QRect(59, 51, 48, 21) << "8";
    QTest::newRow("BSUpDown") << "BSUpDown" << "GroupBox1" << QRect(107, 51, 15, 21) << "";
    QTest::newRow("ParityRG") << "ParityRG" << "GroupBox1" << QRect(138, 51, 133, 93) << "Parity";
    QTest::newRow("StopBitsRG") << "StopBitsRG" << "GroupBox1" << QRect(11, 75, 111, 68) << "Stop Bits";
    QTest::newRow("OpenButton") << "OpenButton" << "GroupBox1" << QRect(10, 151, 75, 25) << "Try open";
    QTest::newRow("CloseButton") << "CloseButton" << "GroupBox1" << QRect(195, 151, 75, 25) << "Try close";
    QTest::newRow("SaveButton") << "SaveButton" << "CPortSettingsForm" << QRect(45, 205, 75, 25) << "Save";
  }

  void layout() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    // The dialog has to be shown first, since isVisible is false for a child of a hidden window.
    Dialog->show();
    auto* widget = Dialog->findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->pos(), place.topLeft());
    if (place.width() > 0) QCOMPARE(widget->size(), place.size());
    QVERIFY(widget->isVisible());
    if (auto* button = qobject_cast<QPushButton*>(widget)) QCOMPARE(button->text(), caption);
    if (auto* group = qobject_cast<QGroupBox*>(widget)) QCOMPARE(group->title(), caption);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      QCOMPARE(label->text(), caption);
      // A label never runs into the control to its right.
      QVERIFY(label->geometry().right() < (name == "Label2" ? 192 : 59));
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) QCOMPARE(edit->text(), caption);
    // Every radio item lies inside its group, below the caption.
    if (auto* group = qobject_cast<TRadioGroup*>(widget)) {
      for (int i = 0; i < group->Count(); ++i) {
        const QRect item = group->Button(i)->geometry();
        QVERIFY(group->rect().contains(item));
        // The comparison is strict, so neighbouring items share no row of pixels and run from top
        // to bottom in index order.
        if (i > 0) QVERIFY(group->Button(i - 1)->geometry().bottom() < item.top());
      }
    }
  }

  void windowAndItems() {
    QCOMPARE(Dialog->windowTitle(), QStringLiteral("Communication Settings"));
    QCOMPARE(Dialog->size(), QSize(290, 236));
    // Equal minimum and maximum sizes keep the user from resizing the window, which the fixed
    // places of the controls rely on.
    QCOMPARE(Dialog->minimumSize(), QSize(290, 236));
    QCOMPARE(Dialog->maximumSize(), QSize(290, 236));
    QVERIFY(!(Dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QStringList ports, rates, parities, stops;
    for (int i = 0; i < Dialog->PortComboBox->count(); ++i) ports << Dialog->PortComboBox->itemText(i);
    for (int i = 0; i < Dialog->BRComboBox->count(); ++i) rates << Dialog->BRComboBox->itemText(i);
    for (int i = 0; i < Dialog->ParityRG->Count(); ++i) parities << Dialog->ParityRG->Button(i)->text();
    for (int i = 0; i < Dialog->StopBitsRG->Count(); ++i) stops << Dialog->StopBitsRG->Button(i)->text();
    // The order of these lists matters as much as their texts, because settings are stored as item
    // positions: BaudRateNum 1 means 9600 only while 9600 stays second. Inserting or moving an
    // item would change the meaning of INI files already saved.
    QCOMPARE(ports, QStringList({"COM 1", "COM 2", "COM 3", "COM 4", "COM 5", "COM 6", "COM 7", "COM 8", "COM 9"}));
    QCOMPARE(rates, QStringList({"1200", "9600", "19200", "36600", "38400", "57600", "115200", "128000"}));
    QCOMPARE(parities, QStringList({"Even", "Mark", "No parity", "Odd"}));
    QCOMPARE(stops, QStringList({"1 stop bit", "1.5 stop bits", "2 stop bits"}));
    QVERIFY(Dialog->Button1->isDefault());
  }

  // Tab meets the controls in the layout's order, each radio group once, at its checked
  // item; the walk follows a change of the checked items.
  void tabOrder_data() {
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<QStringList>("expected");
    // Builds the expected walk from the captions of the two checked items. A radio group appears
    // as its name, a slash and the caption of the item that takes the focus.
    const auto order = [](const char* parity, const char* stop) {
      return QStringList{"PortComboBox", "BRComboBox", "BSEdit", "BSUpDown", QStringLiteral("ParityRG/") + parity,
                         QStringLiteral("StopBitsRG/") + stop, "OpenButton", "CloseButton", "SaveButton"};
    };
    QTest::newRow("as built") << 2 << 0 << order("No parity", "1 stop bit");
    QTest::newRow("odd, 2 stop bits") << 3 << 2 << order("Odd", "2 stop bits");
    QTest::newRow("even, 1.5 stop bits") << 0 << 1 << order("Even", "1.5 stop bits");
    // With index -1 no parity item is checked, and Tab is expected to enter the group at its first
    // item, Even.
    QTest::newRow("no parity item") << -1 << 0 << order("Even", "1 stop bit");
  }

  void tabOrder() {
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(QStringList, expected);
    Dialog->show();
    Dialog->activateWindow();
    // Keyboard focus works only in the active window, and activation may be asynchronous, so the
    // walk has to wait for it.
    QVERIFY(QTest::qWaitForWindowActive(Dialog.get()));
    Dialog->ParityRG->SetItemIndex(parity);
    Dialog->StopBitsRG->SetItemIndex(stopBits);
    // The items are set before the walk, as they decide where Tab stops. The walk starts at
    // Button1, which is not in the expected list; the check below covers the step back to it.
    QCOMPARE(NamesOf(TabWalk(Dialog->Button1, 20)), expected);
    // And back round to the first.
    Dialog->SaveButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Dialog->SaveButton, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Dialog->Button1));
  }

  // A screen reader finds each control without a caption by name, and each label's
  // control through it.
  void accessibleNamesAndBuddies() {
    // The up and down halves are named separately from BSUpDown itself, so that a reader can tell
    // the two directions apart.
    const std::pair<QWidget*, const char*> named[] = {{Dialog->PortComboBox, "Com port"},
                                                      {Dialog->BRComboBox, "Baud rate"},
                                                      {Dialog->BSEdit, "Byte size"},
                                                      {Dialog->BSUpDown, "Byte size up-down"},
                                                      {Dialog->BSUpDown->UpButton(), "Byte size up"},
                                                      {Dialog->BSUpDown->DownButton(), "Byte size down"}};
    for (const auto& [widget, name] : named) QCOMPARE(widget->accessibleName(), QString::fromLatin1(name));
    QCOMPARE(Dialog->Label1->buddy(), static_cast<QWidget*>(Dialog->PortComboBox));
    QCOMPARE(Dialog->Label2->buddy(), static_cast<QWidget*>(Dialog->BRComboBox));
    QCOMPARE(Dialog->Label3->buddy(), static_cast<QWidget*>(Dialog->BSEdit));
    // The labels' texts stay as they were: no mnemonic was added.
    QCOMPARE(Dialog->Label3->text(), QStringLiteral("Byte Size:"));
  }

  // Whatever the desktop's face and size, the labels end before the controls beside
  // them and the places stay as laid out.
  void labelsFitAnyDefaultFont_data() {
    // An empty family or a point size of 0 leaves that part of the application's font as it is, so
    // the first row runs with the font unchanged.
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    QTest::newRow("default") << QString() << 0;
    QTest::newRow("large") << QString() << 20;
    QTest::newRow("wide monospace") << QStringLiteral("DejaVu Sans Mono") << 14;
  }

  void labelsFitAnyDefaultFont() {
    QFETCH(QString, family);
    QFETCH(int, points);
    const QFont before = QApplication::font();
    QFont face = before;
    if (!family.isEmpty()) face.setFamily(family);
    if (points > 0) face.setPointSize(points);
    // The font is changed before the dialog is constructed, so that construction already meets the
    // unusual face. It is put back before the first check because a failing QVERIFY returns from
    // the function at once and would leave the face to the tests that follow.
    QApplication::setFont(face);
    TCPortSettingsForm dialog;
    QApplication::setFont(before);
    dialog.show();
    QVERIFY(dialog.Label1->geometry().right() < dialog.PortComboBox->x());
    QVERIFY(dialog.Label3->geometry().right() < dialog.BSEdit->x());
    QVERIFY(dialog.Label2->geometry().right() < dialog.BRComboBox->x());
    // 21 is the height of the combo box beside the label, so even at 20 points the label must be
    // no taller than its row.
    QVERIFY(dialog.Label1->height() <= 21);
    QCOMPARE(dialog.BRComboBox->geometry(), QRect(192, 22, 80, 21));
    QCOMPARE(dialog.size(), QSize(290, 236));
  }

  // Shown over the main window, centred on it, at every showing: the main window may
  // have moved or grown between two.
  void centredOverMainWindow() {
    QWidget mainWindow;
    mainWindow.setGeometry(200, 150, 800, 600);
    mainWindow.show();
    TCPortSettingsForm dialog(&mainWindow, &Config, &Communication);
    // The last place repeats the first, so the dialog also has to come back after being centred
    // elsewhere.
    const QRect places[] = {{200, 150, 800, 600}, {20, 30, 500, 400}, {300, 120, 480, 400}, {200, 150, 800, 600}};
    for (const QRect& place : places) {
      mainWindow.setGeometry(place);
      dialog.show();
      // Although it has a parent, the dialog must be a window of its own. Both frame geometries
      // below are then in screen coordinates and can be subtracted.
      QVERIFY(dialog.isWindow());
      const QPoint offset = dialog.frameGeometry().center() - mainWindow.frameGeometry().center();
      // The Manhattan length is the sum of the two distances, so an offset of 2,2 passes and one
      // of 3,2 fails.
      QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2 over %3,%4")
                                                             .arg(offset.x())
                                                             .arg(offset.y())
                                                             .arg(place.x())
                                                             .arg(place.y())));
      // Without hiding, the next show would find the dialog already visible and would not count as
      // a new showing.
      dialog.hide();
    }
  }

  // Esc, wherever the focus is, leaves a modal showing open and reloads nothing: the
  // unsaved parity is still there until "Close".
  void escapeDoesNothing_data() {
    QTest::addColumn<QString>("focus");
    for (const char* name : {"CPortSettingsForm", "Button1", "PortComboBox", "BSEdit", "SaveButton"})
      QTest::newRow(name) << name;
  }

  void escapeDoesNothing() {
    QFETCH(QString, focus);
    MakeStore();
    bool stillShown = false;
    QString parity;
    // exec blocks until the dialog closes, so the steps are queued first and run inside its event
    // loop. Their results go into locals that are checked after exec: a failing QVERIFY in here
    // would leave only the lambda, and the dialog would stay open.
    QTimer::singleShot(0, Dialog.get(), [&] {
      ClickItem(Dialog->ParityRG, 3);
      // findChild searches only the descendants, so the row that names the dialog itself needs its
      // own branch.
      QWidget* target = focus == Dialog->objectName() ? Dialog.get() : Dialog->findChild<QWidget*>(focus);
      target->setFocus();
      QTest::keyClick(target, Qt::Key_Escape);
      // Lets any close or repaint that the key has queued take effect before the state is read.
      QApplication::processEvents();
      stillShown = Dialog->isVisible();
      parity = CheckedText(Dialog->ParityRG);
      // Ends the modal loop, so visibility and parity have to be read before this click.
      QTest::mouseClick(Dialog->Button1, Qt::LeftButton);
    });
    // If the click on Close does not end exec, reject does so after ten seconds and the run cannot
    // hang. A single-shot timer is inactive once it has fired, so isActive afterwards proves that
    // the dialog closed by itself.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, Dialog.get(), &QDialog::reject);
    watchdog.start(10000);
    Dialog->exec();
    QVERIFY(watchdog.isActive());
    QVERIFY(stillShown);
    QCOMPARE(parity, QStringLiteral("Odd"));
    // The clicked item had already reached the line, and closing without a save does not take it
    // back. The casts give both sides one type, which QCOMPARE requires.
    QCOMPARE(int(Dialog->LineParity), int(ODDPARITY));
  }

  // Before any showing: the layout's values; after construction nothing was applied.
  void constructedState() {
    QCOMPARE(Dialog->PortComboBox->currentIndex(), -1);
    QCOMPARE(Dialog->BRComboBox->currentIndex(), -1);
    QCOMPARE(Dialog->BSEdit->text(), QStringLiteral("8"));
    QCOMPARE(int(Dialog->BSUpDown->Position()), 8);
    QCOMPARE(CheckedText(Dialog->ParityRG), QStringLiteral("No parity"));
    QCOMPARE(CheckedText(Dialog->StopBitsRG), QStringLiteral("1 stop bit"));
    // The line starts with values of its own: it holds 19200 although the rate list has nothing
    // selected yet.
    CheckLine(19200, 8, NOPARITY, ONESTOPBIT);
  }

  void firstShowingWithoutIniFile() {
    MakeStore();
    // Building the store must not create the file either; otherwise the same check at the end
    // could not tell what the showing did.
    QVERIFY(!QFile::exists(IniPath()));
    Dialog->show();
    QCOMPARE(Dialog->PortComboBox->currentText(), QStringLiteral("COM 1"));
    QCOMPARE(Dialog->BRComboBox->currentText(), QStringLiteral("9600"));
    QCOMPARE(Dialog->BSEdit->text(), QStringLiteral("8"));
    QCOMPARE(CheckedText(Dialog->StopBitsRG), QStringLiteral("1 stop bit"));
    QCOMPARE(CheckedText(Dialog->ParityRG), QStringLiteral("No parity"));
    // The rate moves from the constructed 19200 to 9600, the item at the store's default position
    // 1, which proves that the showing applied the stored values.
    CheckLine(9600, 8, NOPARITY, ONESTOPBIT);
    QCOMPARE(Config->GetBaudRateNum(), 1);
    // Showing writes nothing.
    QVERIFY(!QFile::exists(IniPath()));
  }

  // Without a store a showing applies nothing, and the buttons and lists touch nothing.
  void showingWithoutStore() {
    Dialog->show();
    QCOMPARE(Dialog->PortComboBox->currentIndex(), -1);
    QCOMPARE(Dialog->BRComboBox->currentIndex(), -1);
    // These are still the constructed values; 9600 here would mean that a showing had applied
    // defaults without a store.
    CheckLine(19200, 8, NOPARITY, ONESTOPBIT);
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QTest::mouseClick(Dialog->CloseButton, Qt::LeftButton);
    Pick(Dialog->PortComboBox, 4);
    QCOMPARE(Dialog->PortComboBox->currentIndex(), 4);
    Pick(Dialog->BRComboBox, 3);
    // The chosen rate reaches the line even without a store: item 3 of the rate list is 36600.
    // Only saving depends on the store, as the missing file below confirms.
    QCOMPARE(Dialog->LineBaudRate, uint32_t(36600));
    QVERIFY(!QFile::exists(IniPath()));
  }

};

// Supplies main with the QApplication that widgets need. The moc include below has to stay,
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestComPortSettings)
#include "tst_comportsettings.moc"
