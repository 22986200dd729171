// The communication settings dialog against the real store (an INI file in a temporary
// folder) and the real link (a pseudo-terminal named in the file's "Ports" section).
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <memory>

#include "tests/support/PtyLine.h"
#include "tests/support/TabWalk.h"
#include "link/CommThreadUnit.h"
#include "platform/IniFile.h"
#include "settings/ComPortSettingsUnit.h"
#include "settings/Configunit.h"

namespace {

void WriteFile(const QString& path, const std::string& text) {
  std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
  out << text;
}

// What the user does: picks with the keyboard, so the list reports an activation.
void Pick(QComboBox* list, int index) {
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
}

void ClickItem(TRadioGroup* group, int index) {
  QRadioButton* button = group->Button(index);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

QString CheckedText(TRadioGroup* group) {
  return group->ItemIndex() < 0 ? QString() : group->Button(group->ItemIndex())->text();
}

// The message boxes that open while a call runs: each is recorded and dismissed.
struct BoxRecord {
  QString Caption;
  QString Text;
  QString Detail;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QWidget* Parent = nullptr;
  bool Modal = false;
};

class BoxWatcher {
 public:
  BoxWatcher() {
    Timer.setInterval(10);
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible() || Seen.contains(box)) continue;
        Seen.append(box);
        Boxes.push_back({box->windowTitle(), box->text(), box->detailedText(), box->icon(), box->parentWidget(),
                         box->isModal()});
        box->button(QMessageBox::Ok)->click();
      }
    });
    Timer.start();
  }

  std::vector<BoxRecord> Boxes;

 private:
  QTimer Timer;
  QList<QPointer<QMessageBox>> Seen;
};

// The real port, with a record of every line state the link asks it for: a pty takes
// no parity bit and no byte size other than 8, so those are read from what was asked.
class RecordingPort final : public ForwardingSerialPort {
 public:
  explicit RecordingPort(std::vector<CommState>* asked) : ForwardingSerialPort(MakePosixSerialPort()), Asked(asked) {}

  SerialStatus SetState(const CommState& state) override {
    Asked->push_back(state);
    return ForwardingSerialPort::SetState(state);
  }

 private:
  std::vector<CommState>* Asked;
};

}  // namespace

class TestComPortSettings final : public QObject {
  Q_OBJECT

 private:
  // The program's references, as the main window holds them.
  TConfig* Config = nullptr;
  TCommunication* Communication = nullptr;

  std::unique_ptr<QTemporaryDir> Dir;
  std::unique_ptr<PtyLine> Pty;
  QObject* UiContext = nullptr;
  std::unique_ptr<TConfig> Store;
  std::unique_ptr<TCommunication> Link;
  std::unique_ptr<TCPortSettingsForm> Dialog;
  // The line states the link set, oldest first (user-interface thread only).
  std::vector<CommState> Asked;
  // The system's serial devices as the dialog and the link see them; none unless a test
  // adds some, so the machine's own adapters never count.
  std::vector<SerialDevice> SystemDevices;

  QString ByIdRoot() const { return Dir->filePath(QStringLiteral("by-id")); }
  PortSystem System() const {
    std::vector<SerialDevice> devices = SystemDevices;
    return {[devices] { return devices; }, ByIdRoot().toStdString()};
  }

  QString IniPath() const { return Dir->filePath(QStringLiteral("wavebrook.INI")); }

  // The store reads the file as it stands now, as at a start of the program.
  void MakeStore() {
    Dialog->SetProgramReferences(nullptr, &Communication);
    Config = nullptr;
    Store = std::make_unique<TConfig>(IniPath().toStdString());
    Store->SetSettingsForm(Dialog.get());
    Config = Store.get();
    Dialog->SetProgramReferences(&Config, &Communication);
  }

  void MakeLink() {
    TCommunicationOwner owner;
    QObject* context = UiContext;
    owner.Post = [context](std::function<void()> call) {
      QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
    };
    const std::string ini = IniPath().toStdString();
    owner.Ports = [ini](const std::string& key) { return IniFile(ini).ReadString("Ports", key, ""); };
    owner.Devices = System().Devices;
    owner.Port = std::make_unique<RecordingPort>(&Asked);
    Link = std::make_unique<TCommunication>(false, std::move(owner));
    Communication = Link.get();
  }

  void ShowAgain() {
    Dialog->hide();
    Dialog->show();
  }

  std::string IniValue(const char* section, const char* key) const {
    return IniFile(IniPath().toStdString()).ReadString(section, key, "<missing>");
  }

  void CheckLine(uint32_t baud, uint8_t bytes, uint8_t parity, uint8_t stop) const {
    QCOMPARE(Dialog->LineBaudRate, baud);
    QCOMPARE(int(Dialog->LineByteSize), int(bytes));
    QCOMPARE(int(Dialog->LineParity), int(parity));
    QCOMPARE(int(Dialog->LineStopBits), int(stop));
  }

 private slots:
  void init() {
    Dir = std::make_unique<QTemporaryDir>();
    QVERIFY(Dir->isValid());
    Pty = std::make_unique<PtyLine>();
    QVERIFY(Pty->Ok());
    UiContext = new QObject;
    Dialog = std::make_unique<TCPortSettingsForm>(nullptr, &Config, &Communication);
    QVERIFY(QDir().mkpath(ByIdRoot()));
    Dialog->SetPortSystem(System());
  }

  void cleanup() {
    Dialog.reset();
    Communication = nullptr;
    Link.reset();  // joins the reader before its posts lose their target
    delete UiContext;
    UiContext = nullptr;
    Config = nullptr;
    Store.reset();
    Pty.reset();
    Dir.reset();
    Asked.clear();
    SystemDevices.clear();
  }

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
        if (i > 0) QVERIFY(group->Button(i - 1)->geometry().bottom() < item.top());
      }
    }
  }

  void windowAndItems() {
    QCOMPARE(Dialog->windowTitle(), QStringLiteral("Communication Settings"));
    QCOMPARE(Dialog->size(), QSize(290, 236));
    QCOMPARE(Dialog->minimumSize(), QSize(290, 236));
    QCOMPARE(Dialog->maximumSize(), QSize(290, 236));
    QVERIFY(!(Dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QStringList ports, rates, parities, stops;
    for (int i = 0; i < Dialog->PortComboBox->count(); ++i) ports << Dialog->PortComboBox->itemText(i);
    for (int i = 0; i < Dialog->BRComboBox->count(); ++i) rates << Dialog->BRComboBox->itemText(i);
    for (int i = 0; i < Dialog->ParityRG->Count(); ++i) parities << Dialog->ParityRG->Button(i)->text();
    for (int i = 0; i < Dialog->StopBitsRG->Count(); ++i) stops << Dialog->StopBitsRG->Button(i)->text();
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
    const auto order = [](const char* parity, const char* stop) {
      return QStringList{"PortComboBox", "BRComboBox", "BSEdit", "BSUpDown", QStringLiteral("ParityRG/") + parity,
                         QStringLiteral("StopBitsRG/") + stop, "OpenButton", "CloseButton", "SaveButton"};
    };
    QTest::newRow("as built") << 2 << 0 << order("No parity", "1 stop bit");
    QTest::newRow("odd, 2 stop bits") << 3 << 2 << order("Odd", "2 stop bits");
    QTest::newRow("even, 1.5 stop bits") << 0 << 1 << order("Even", "1.5 stop bits");
    QTest::newRow("no parity item") << -1 << 0 << order("Even", "1 stop bit");
  }

  void tabOrder() {
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(QStringList, expected);
    Dialog->show();
    Dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Dialog.get()));
    Dialog->ParityRG->SetItemIndex(parity);
    Dialog->StopBitsRG->SetItemIndex(stopBits);
    QCOMPARE(NamesOf(TabWalk(Dialog->Button1, 20)), expected);
    // And back round to the first.
    Dialog->SaveButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Dialog->SaveButton, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Dialog->Button1));
  }

  // A screen reader finds each control without a caption by name, and each label's
  // control through it.
  void accessibleNamesAndBuddies() {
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
    QApplication::setFont(face);
    TCPortSettingsForm dialog;
    QApplication::setFont(before);
    dialog.show();
    QVERIFY(dialog.Label1->geometry().right() < dialog.PortComboBox->x());
    QVERIFY(dialog.Label3->geometry().right() < dialog.BSEdit->x());
    QVERIFY(dialog.Label2->geometry().right() < dialog.BRComboBox->x());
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
    const QRect places[] = {{200, 150, 800, 600}, {20, 30, 500, 400}, {300, 120, 480, 400}, {200, 150, 800, 600}};
    for (const QRect& place : places) {
      mainWindow.setGeometry(place);
      dialog.show();
      QVERIFY(dialog.isWindow());
      const QPoint offset = dialog.frameGeometry().center() - mainWindow.frameGeometry().center();
      QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2 over %3,%4")
                                                             .arg(offset.x())
                                                             .arg(offset.y())
                                                             .arg(place.x())
                                                             .arg(place.y())));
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
    QTimer::singleShot(0, Dialog.get(), [&] {
      ClickItem(Dialog->ParityRG, 3);
      QWidget* target = focus == Dialog->objectName() ? Dialog.get() : Dialog->findChild<QWidget*>(focus);
      target->setFocus();
      QTest::keyClick(target, Qt::Key_Escape);
      QApplication::processEvents();
      stillShown = Dialog->isVisible();
      parity = CheckedText(Dialog->ParityRG);
      QTest::mouseClick(Dialog->Button1, Qt::LeftButton);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, Dialog.get(), &QDialog::reject);
    watchdog.start(10000);
    Dialog->exec();
    QVERIFY(watchdog.isActive());
    QVERIFY(stillShown);
    QCOMPARE(parity, QStringLiteral("Odd"));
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
    CheckLine(19200, 8, NOPARITY, ONESTOPBIT);
  }

  void firstShowingWithoutIniFile() {
    MakeStore();
    QVERIFY(!QFile::exists(IniPath()));
    Dialog->show();
    QCOMPARE(Dialog->PortComboBox->currentText(), QStringLiteral("COM 1"));
    QCOMPARE(Dialog->BRComboBox->currentText(), QStringLiteral("9600"));
    QCOMPARE(Dialog->BSEdit->text(), QStringLiteral("8"));
    QCOMPARE(CheckedText(Dialog->StopBitsRG), QStringLiteral("1 stop bit"));
    QCOMPARE(CheckedText(Dialog->ParityRG), QStringLiteral("No parity"));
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
    CheckLine(19200, 8, NOPARITY, ONESTOPBIT);
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QTest::mouseClick(Dialog->CloseButton, Qt::LeftButton);
    Pick(Dialog->PortComboBox, 4);
    QCOMPARE(Dialog->PortComboBox->currentIndex(), 4);
    Pick(Dialog->BRComboBox, 3);
    QCOMPARE(Dialog->LineBaudRate, uint32_t(36600));
    QVERIFY(!QFile::exists(IniPath()));
  }

  void pickingBaudRate_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<uint>("baud");
    const uint rates[] = {1200, 9600, 19200, 36600, 38400, 57600, 115200, 128000};
    for (int i = 0; i < 8; ++i) QTest::addRow("%u", rates[i]) << i << rates[i];
  }

  void pickingBaudRate() {
    QFETCH(int, index);
    QFETCH(uint, baud);
    MakeStore();
    Dialog->show();
    Pick(Dialog->BRComboBox, index);
    QCOMPARE(Dialog->BRComboBox->currentText(), QString::number(baud));
    QCOMPARE(Dialog->LineBaudRate, uint32_t(baud));
    QCOMPARE(Config->GetBaudRateNum(), index);
    // In memory only until "Save".
    QVERIFY(!QFile::exists(IniPath()));
  }

  void pickingPortGoesToStoreOnly() {
    MakeStore();
    WriteFile(IniPath(), "[CommSettings]\nComPortNum=0\n");
    Dialog->show();
    Pick(Dialog->PortComboBox, 2);
    QCOMPARE(Config->GetComPortNum(), 2);
    QCOMPARE(IniValue("CommSettings", "ComPortNum"), std::string("0"));
  }

  // "Try open" opens the port just picked, saved or not.
  void tryOpenUsesPickedPort() {
    WriteFile(IniPath(), "[Ports]\nCOM1=" + Dir->filePath("no-such-tty").toStdString() + "\nCOM3=" +
                             Pty->SlavePath() + "\n");
    MakeStore();
    MakeLink();
    Dialog->show();
    Pick(Dialog->PortComboBox, 2);
    BoxWatcher boxes;
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QCOMPARE(int(boxes.Boxes.size()), 0);
    QVERIFY(Communication->IsPortOpen());
    QCOMPARE(Communication->GetPortPath(), Pty->SlavePath());
  }

  // Lists set from code run no handler; radio groups do.
  void valuesSetFromCode() {
    MakeStore();
    Dialog->show();
    Dialog->BRComboBox->setCurrentIndex(6);
    Dialog->PortComboBox->setCurrentIndex(5);
    QCOMPARE(Dialog->LineBaudRate, uint32_t(9600));
    QCOMPARE(Config->GetBaudRateNum(), 1);
    QCOMPARE(Config->GetComPortNum(), 0);
    Dialog->ParityRG->SetItemIndex(3);
    QCOMPARE(int(Dialog->LineParity), int(ODDPARITY));
    Dialog->StopBitsRG->SetItemIndex(2);
    QCOMPARE(int(Dialog->LineStopBits), int(TWOSTOPBITS));
    // The store is not told of either.
    QCOMPARE(Config->GetParityNum(), 2);
    QCOMPARE(Config->GetStopBitNum(), 0);
  }

  // Values in the file that the controls do not have.
  void storedValuesOutOfRange_data() {
    QTest::addColumn<QString>("comm");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("baudItem");
    QTest::addColumn<int>("byteSize");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<uint>("lineBaud");
    QTest::addColumn<int>("lineParity");
    QTest::addColumn<int>("lineStop");

    // A baud index the list lacks selects none and leaves the line's baud rate as it
    // was: 19200 from construction at a first showing.
    QTest::newRow("baud 9") << "BaudRateNum=9" << 0 << -1 << 8 << "1 stop bit" << "No parity" << 19200u << 0 << 0;
    QTest::newRow("baud 8") << "BaudRateNum=8" << 0 << -1 << 8 << "1 stop bit" << "No parity" << 19200u << 0 << 0;
    QTest::newRow("baud -1") << "BaudRateNum=-1" << 0 << -1 << 8 << "1 stop bit" << "No parity" << 19200u << 0 << 0;
    QTest::newRow("port 9") << "ComPortNum=9" << -1 << 1 << 8 << "1 stop bit" << "No parity" << 9600u << 0 << 0;
    QTest::newRow("port -2") << "ComPortNum=-2" << -1 << 1 << 8 << "1 stop bit" << "No parity" << 9600u << 0 << 0;
    // Up-downs show the nearest value of their range.
    QTest::newRow("bytes 0") << "ByteSize=0" << 0 << 1 << 1 << "1 stop bit" << "No parity" << 9600u << 0 << 0;
    QTest::newRow("bytes 99999") << "ByteSize=99999" << 0 << 1 << 8 << "1 stop bit" << "No parity" << 9600u << 0
                                 << 0;
    // A radio group past its items selects the last, below 0 none.
    QTest::newRow("parity 7") << "ParityNum=7" << 0 << 1 << 8 << "1 stop bit" << "Odd" << 9600u << 1 << 0;
    QTest::newRow("parity -3") << "ParityNum=-3" << 0 << 1 << 8 << "1 stop bit" << "" << 9600u << 0 << 0;
    QTest::newRow("stop 3") << "StopBitNum=3" << 0 << 1 << 8 << "2 stop bits" << "No parity" << 9600u << 0 << 2;
    QTest::newRow("stop -1") << "StopBitNum=-1" << 0 << 1 << 8 << "" << "No parity" << 9600u << 0 << 0;
  }

  void storedValuesOutOfRange() {
    QFETCH(QString, comm);
    QFETCH(int, port);
    QFETCH(int, baudItem);
    QFETCH(int, byteSize);
    QFETCH(QString, stop);
    QFETCH(QString, parity);
    QFETCH(uint, lineBaud);
    QFETCH(int, lineParity);
    QFETCH(int, lineStop);
    WriteFile(IniPath(), "[CommSettings]\n" + comm.toStdString() + "\n");
    MakeStore();
    Dialog->show();
    QCOMPARE(Dialog->PortComboBox->currentIndex(), port);
    QCOMPARE(Dialog->BRComboBox->currentIndex(), baudItem);
    QCOMPARE(int(Dialog->BSUpDown->Position()), byteSize);
    QCOMPARE(Dialog->BSEdit->text(), QString::number(byteSize));
    QCOMPARE(CheckedText(Dialog->StopBitsRG), stop);
    QCOMPARE(CheckedText(Dialog->ParityRG), parity);
    // The up-down shows 1 to 8; the line runs no fewer than the port's 5 data bits.
    CheckLine(lineBaud, uint8_t(byteSize < 5 ? 5 : byteSize), uint8_t(lineParity), uint8_t(lineStop));
  }

  // The baud list's handler writes its "none" back into the store, and a save keeps it.
  void storedBaudIndexNine() {
    WriteFile(IniPath(), "[CommSettings]\nBaudRateNum=9\n");
    MakeStore();
    Dialog->show();
    QCOMPARE(Dialog->BRComboBox->currentIndex(), -1);
    QCOMPARE(Dialog->LineBaudRate, uint32_t(19200));
    QCOMPARE(Config->GetBaudRateNum(), -1);
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QCOMPARE(IniValue("CommSettings", "BaudRateNum"), std::string("-1"));

    // Later on the line keeps the rate it had before, not the first one.
    Pick(Dialog->BRComboBox, 6);
    QCOMPARE(Dialog->LineBaudRate, uint32_t(115200));
    Config->SetBaudRateNum(9);
    ShowAgain();
    QCOMPARE(Dialog->BRComboBox->currentIndex(), -1);
    QCOMPARE(Dialog->LineBaudRate, uint32_t(115200));
  }

  // "Try open" configures the real line with what the dialog shows, unsaved or not.
  void tryOpenAppliesLine_data() {
    QTest::addColumn<int>("parityItem");
    QTest::addColumn<int>("stopItem");
    QTest::addColumn<int>("baudItem");
    QTest::addColumn<int>("downClicks");  // on the byte-size arrows
    QTest::addColumn<int>("parity");      // the codes asked of the port
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("bits");
    QTest::addColumn<uint>("baud");

    QTest::newRow("odd") << 3 << 0 << 1 << 0 << int(ODDPARITY) << int(ONESTOPBIT) << 8 << 9600u;
    QTest::newRow("even") << 0 << 0 << 1 << 0 << int(EVENPARITY) << int(ONESTOPBIT) << 8 << 9600u;
    QTest::newRow("mark") << 1 << 0 << 1 << 0 << int(MARKPARITY) << int(ONESTOPBIT) << 8 << 9600u;
    QTest::newRow("none, 2 stop bits") << 2 << 2 << 1 << 0 << int(NOPARITY) << int(TWOSTOPBITS) << 8 << 9600u;
    QTest::newRow("36600") << 2 << 0 << 3 << 0 << int(NOPARITY) << int(ONESTOPBIT) << 8 << 36600u;
    QTest::newRow("128000, 7 bits, odd") << 3 << 0 << 7 << 1 << int(ODDPARITY) << int(ONESTOPBIT) << 7 << 128000u;
    QTest::newRow("1200, 5 bits") << 2 << 0 << 0 << 3 << int(NOPARITY) << int(ONESTOPBIT) << 5 << 1200u;
  }

  void tryOpenAppliesLine() {
    QFETCH(int, parityItem);
    QFETCH(int, stopItem);
    QFETCH(int, baudItem);
    QFETCH(int, downClicks);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(int, bits);
    QFETCH(uint, baud);
    WriteFile(IniPath(), "[Ports]\nCOM1=" + Pty->SlavePath() + "\n");
    MakeStore();
    MakeLink();
    Dialog->show();

    if (parityItem != Dialog->ParityRG->ItemIndex()) ClickItem(Dialog->ParityRG, parityItem);
    if (stopItem != Dialog->StopBitsRG->ItemIndex()) ClickItem(Dialog->StopBitsRG, stopItem);
    if (baudItem != Dialog->BRComboBox->currentIndex()) Pick(Dialog->BRComboBox, baudItem);
    for (int i = 0; i < downClicks; ++i) QTest::mouseClick(Dialog->BSUpDown->DownButton(), Qt::LeftButton);
    QCOMPARE(Dialog->BSEdit->text(), QString::number(bits));

    BoxWatcher boxes;
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QCOMPARE(int(boxes.Boxes.size()), 0);
    QVERIFY(Communication->IsPortOpen());
    QCOMPARE(Communication->GetPortPath(), Pty->SlavePath());

    QCOMPARE(int(Asked.size()), 1);
    QCOMPARE(int(Asked[0].Parity), parity);
    QCOMPARE(int(Asked[0].StopBits), stopBits);
    QCOMPARE(int(Asked[0].ByteSize), bits);
    QCOMPARE(Asked[0].BaudRate, uint32_t(baud));

    // What the pty itself keeps of it: the rate, the stop bits and the parity's sense
    // (the kernel drops PARENB and the byte size on a pty, but keeps PARODD and CMSPAR).
    PtyLineState state;
    QVERIFY(Pty->State(state));
    QCOMPARE(state.BaudRate, uint32_t(baud));
    QCOMPARE(state.TwoStopBits, stopBits == TWOSTOPBITS);
    QCOMPARE(state.ParityOdd, parity == ODDPARITY || parity == MARKPARITY);
    QCOMPARE(state.Mark, parity == MARKPARITY);

    QTest::mouseClick(Dialog->CloseButton, Qt::LeftButton);
    QVERIFY(!Communication->IsPortOpen());
  }

  // The dialog and the file keep a byte size of 1 to 4; the line runs 5, so the port opens.
  void byteSizeBelowFiveOpensAtFive_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("line");
    for (int bits = 1; bits <= 4; ++bits) QTest::newRow(qPrintable(QString::number(bits))) << bits << 5;
    QTest::newRow("5") << 5 << 5;
    QTest::newRow("7") << 7 << 7;
  }

  void byteSizeBelowFiveOpensAtFive() {
    QFETCH(int, stored);
    QFETCH(int, line);
    WriteFile(IniPath(), "[Ports]\nCOM1=" + Pty->SlavePath() + "\n[CommSettings]\nByteSize=" +
                             std::to_string(stored) + "\n");
    MakeStore();
    MakeLink();
    Dialog->show();
    QCOMPARE(Dialog->BSEdit->text(), QString::number(stored));
    QCOMPARE(int(Dialog->LineByteSize), line);

    BoxWatcher boxes;
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QCOMPARE(int(boxes.Boxes.size()), 0);
    QVERIFY(Communication->IsPortOpen());
    QCOMPARE(int(Asked.size()), 1);
    QCOMPARE(int(Asked[0].ByteSize), line);

    // Typed, the same: the edit shows what was typed, the line runs what the port can.
    Dialog->BSEdit->setFocus();
    Dialog->BSEdit->selectAll();
    QTest::keyClicks(Dialog->BSEdit, QString::number(stored));
    QCOMPARE(int(Dialog->LineByteSize), line);
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QCOMPARE(IniValue("CommSettings", "ByteSize"), std::to_string(stored));
  }

  // An unsaved parity lasts for the showing only: the next one brings back the stored one.
  void unsavedParityIsGoneAtNextShowing() {
    WriteFile(IniPath(), "[Ports]\nCOM1=" + Pty->SlavePath() + "\n");
    MakeStore();
    MakeLink();
    Dialog->show();
    ClickItem(Dialog->ParityRG, 3);
    QCOMPARE(int(Dialog->LineParity), int(ODDPARITY));
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    ShowAgain();
    QCOMPARE(CheckedText(Dialog->ParityRG), QStringLiteral("No parity"));
    QCOMPARE(int(Dialog->LineParity), int(NOPARITY));
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QVERIFY(Communication->IsPortOpen());
    QCOMPARE(int(Asked.size()), 2);
    QCOMPARE(int(Asked[0].Parity), int(ODDPARITY));
    QCOMPARE(int(Asked[1].Parity), int(NOPARITY));
    PtyLineState state;
    QVERIFY(Pty->State(state));
    QVERIFY(!state.ParityOdd);
  }

  // A port that is not there: one box from the dialog, and the dialog as it was.
  void tryOpenMissingPort() {
    WriteFile(IniPath(), "[Ports]\nCOM1=" + Dir->filePath("no-such-tty").toStdString() + "\n");
    MakeStore();
    MakeLink();
    Dialog->show();
    ClickItem(Dialog->ParityRG, 3);

    BoxWatcher boxes;
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QCOMPARE(int(boxes.Boxes.size()), 1);
    const BoxRecord& box = boxes.Boxes[0];
    QCOMPARE(box.Caption, QStringLiteral("Eror"));
    QCOMPARE(box.Text, QStringLiteral("Error Opening Com Port"));
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QCOMPARE(box.Parent, static_cast<QWidget*>(Dialog.get()));
    QVERIFY(box.Modal);
    QVERIFY2(box.Detail.contains(QStringLiteral("No such file or directory")), qPrintable(box.Detail));
    QVERIFY(!Communication->IsPortOpen());

    // The box closing is no new showing: the unsaved "Odd" is still there.
    QVERIFY(Dialog->isVisible());
    QCOMPARE(CheckedText(Dialog->ParityRG), QStringLiteral("Odd"));
    QCOMPARE(int(Dialog->LineParity), int(ODDPARITY));
  }

  // A setting the port rejects: the box names it, and the port ends up closed even
  // when it was open before.
  void tryOpenRejectedSetting() {
    WriteFile(IniPath(), "[Ports]\nCOM1=" + Pty->SlavePath() + "\n");
    MakeStore();
    MakeLink();
    Dialog->show();
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QVERIFY(Communication->IsPortOpen());
    ClickItem(Dialog->StopBitsRG, 1);
    QCOMPARE(int(Dialog->LineStopBits), int(ONE5STOPBITS));

    BoxWatcher boxes;
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QCOMPARE(int(boxes.Boxes.size()), 1);
    QCOMPARE(boxes.Boxes[0].Text, QStringLiteral("Error on setting port state"));
    QCOMPARE(boxes.Boxes[0].Caption, QStringLiteral("Eror"));
    QVERIFY(!Communication->IsPortOpen());
  }

  void saveThenShowAgain() {
    WriteFile(IniPath(), "[Ports]\nCOM1=/dev/null\n");
    MakeStore();
    Dialog->show();
    Pick(Dialog->PortComboBox, 2);
    Pick(Dialog->BRComboBox, 5);
    QTest::mouseClick(Dialog->BSUpDown->DownButton(), Qt::LeftButton);
    ClickItem(Dialog->StopBitsRG, 2);
    ClickItem(Dialog->ParityRG, 0);
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QVERIFY(Dialog->isVisible());

    QCOMPARE(IniValue("CommSettings", "ComPortNum"), std::string("2"));
    QCOMPARE(IniValue("CommSettings", "BaudRateNum"), std::string("5"));
    QCOMPARE(IniValue("CommSettings", "ByteSize"), std::string("7"));
    QCOMPARE(IniValue("CommSettings", "StopBitNum"), std::string("2"));
    QCOMPARE(IniValue("CommSettings", "ParityNum"), std::string("0"));
    // Our own section is left alone.
    QCOMPARE(IniValue("Ports", "COM1"), std::string("/dev/null"));

    // Shown again with the same store, and after a restart with a store read afresh.
    for (int round = 0; round < 2; ++round) {
      if (round == 1) {
        Dialog->hide();
        MakeStore();
      }
      ShowAgain();
      QCOMPARE(Dialog->PortComboBox->currentText(), QStringLiteral("COM 3"));
      QCOMPARE(Dialog->BRComboBox->currentText(), QStringLiteral("57600"));
      QCOMPARE(Dialog->BSEdit->text(), QStringLiteral("7"));
      QCOMPARE(CheckedText(Dialog->StopBitsRG), QStringLiteral("2 stop bits"));
      QCOMPARE(CheckedText(Dialog->ParityRG), QStringLiteral("Even"));
      CheckLine(57600, 7, EVENPARITY, TWOSTOPBITS);
    }
  }

  // A byte size typed into the edit counts like one set with the arrows.
  void byteSizeTyped() {
    MakeStore();
    Dialog->show();
    Dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Dialog.get()));
    Dialog->BSEdit->setFocus();
    Dialog->BSEdit->selectAll();
    QTest::keyClicks(Dialog->BSEdit, QStringLiteral("6"));
    QCOMPARE(int(Dialog->BSUpDown->Position()), 6);
    QCOMPARE(int(Dialog->LineByteSize), 6);
    // Outside 1..8 the edit refuses the key; an emptied edit shows the position again
    // once it loses the focus.
    QTest::keyClicks(Dialog->BSEdit, QStringLiteral("9"));
    QCOMPARE(Dialog->BSEdit->text(), QStringLiteral("6"));
    QTest::keyClick(Dialog->BSEdit, Qt::Key_Backspace);
    QCOMPARE(Dialog->BSEdit->text(), QString());
    Dialog->SaveButton->setFocus();
    QCOMPARE(Dialog->BSEdit->text(), QStringLiteral("6"));
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QCOMPARE(IniValue("CommSettings", "ByteSize"), std::string("6"));
  }

  // The arrows stop at both ends and do not wrap.
  void byteSizeArrowsStopAtTheEnds() {
    Dialog->show();
    QTest::mouseClick(Dialog->BSUpDown->UpButton(), Qt::LeftButton);
    QCOMPARE(Dialog->BSEdit->text(), QStringLiteral("8"));
    for (int i = 0; i < 10; ++i) QTest::mouseClick(Dialog->BSUpDown->DownButton(), Qt::LeftButton);
    QCOMPARE(Dialog->BSEdit->text(), QStringLiteral("1"));
    QCOMPARE(int(Dialog->LineByteSize), 5);
    Dialog->BSEdit->setFocus();
    QTest::keyClick(Dialog->BSEdit, Qt::Key_Up);
    QCOMPARE(Dialog->BSEdit->text(), QStringLiteral("2"));
  }

  // "Save" writes the store's other values as it holds them in memory, not as anything
  // else shows them; and it keeps keys of the analyzer section that it does not know.
  void saveWritesStoredValuesOfOtherSections() {
    WriteFile(IniPath(),
              "[AnalyzerSettings]\nChannelsToShow=12\nMyNote=kept\n[SPILoggerSettings]\nTxString=from file\n");
    MakeStore();
    // What the last send stored, since the file was read.
    Config->SetChannelsToShow(3);
    Config->SetTxString("stored text");
    Dialog->show();
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QCOMPARE(IniValue("AnalyzerSettings", "ChannelsToShow"), std::string("3"));
    QCOMPARE(IniValue("AnalyzerSettings", "MyNote"), std::string("kept"));
    QCOMPARE(IniValue("AnalyzerSettings", "MaxSamples"), std::string("300"));
    QCOMPARE(IniValue("SPILoggerSettings", "TxString"), std::string("stored text"));
    QCOMPARE(IniValue("CommSettings", "BaudRateNum"), std::string("1"));
  }

  // The close button ends a modal showing, and the next one reloads the store.
  void closeEndsModalShowing() {
    MakeStore();
    int result = -1;
    QTimer::singleShot(0, Dialog.get(), [this] {
      Pick(Dialog->BRComboBox, 0);
      ClickItem(Dialog->ParityRG, 0);
      QTest::mouseClick(Dialog->Button1, Qt::LeftButton);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, Dialog.get(), &QDialog::reject);
    watchdog.start(10000);
    result = Dialog->exec();
    QVERIFY(watchdog.isActive());
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(!Dialog->isVisible());
    QCOMPARE(Config->GetBaudRateNum(), 0);

    QTimer::singleShot(0, Dialog.get(), [this] { QTest::mouseClick(Dialog->Button1, Qt::LeftButton); });
    Dialog->exec();
    // The baud rate was in the store, the parity was not.
    QCOMPARE(Dialog->BRComboBox->currentText(), QStringLiteral("1200"));
    QCOMPARE(CheckedText(Dialog->ParityRG), QStringLiteral("No parity"));
    CheckLine(1200, 8, NOPARITY, ONESTOPBIT);
  }

  // The store's ApplyToSettingsForm reaches the dialog (the main window's connect button).
  void storeAppliesItselfToDialog() {
    WriteFile(IniPath(), "[CommSettings]\nBaudRateNum=4\nParityNum=1\nStopBitNum=2\nByteSize=6\n");
    MakeStore();
    Config->ApplyToSettingsForm();
    QVERIFY(!Dialog->isVisible());
    CheckLine(38400, 6, MARKPARITY, TWOSTOPBITS);
    const LineSettings line = Dialog->GetLineSettings();
    QCOMPARE(line.LineBaudRate, uint32_t(38400));
    QCOMPARE(int(line.LineByteSize), 6);
    QCOMPARE(int(line.LineParity), int(MARKPARITY));
    QCOMPARE(int(line.LineStopBits), int(TWOSTOPBITS));
  }

  // Without a resolver of its own, the tool tips follow the store's file.
  void portToolTipsFromStoresFile() {
    WriteFile(IniPath(), "[Ports]\nCOM2=" + Pty->SlavePath() + "\n");
    MakeStore();
    Dialog->show();
    const QString tip = Dialog->PortComboBox->itemData(1, Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains(QString::fromStdString(Pty->SlavePath())), qPrintable(tip));
  }

  // Each port item's tool tip names the device it resolves to.
  void portToolTips() {
    WriteFile(IniPath(), "[Ports]\nCOM1=" + Pty->SlavePath() + "\n");
    MakeStore();
    SystemDevices = {{"/dev/ttyUSB6", "USB serial: First adapter"}, {"/dev/ttyUSB7", "USB serial: Test adapter"}};
    Dialog->SetPortSystem(System());
    Dialog->show();
    const QString first = Dialog->PortComboBox->itemData(0, Qt::ToolTipRole).toString();
    const QString second = Dialog->PortComboBox->itemData(1, Qt::ToolTipRole).toString();
    QVERIFY2(first.contains(QString::fromStdString(Pty->SlavePath())), qPrintable(first));
    QVERIFY2(second.contains(QStringLiteral("/dev/ttyUSB7")), qPrintable(second));
    QVERIFY2(second.contains(QStringLiteral("USB serial: Test adapter")), qPrintable(second));
    for (int i = 2; i < 9; ++i)
      QVERIFY(!Dialog->PortComboBox->itemData(i, Qt::ToolTipRole).toString().isEmpty());

    // A port named later in the file shows at the next showing.
    WriteFile(IniPath(), "[Ports]\nCOM1=" + Pty->SlavePath() + "\nCOM3=/dev/ttyFake3\n");
    ShowAgain();
    QVERIFY(Dialog->PortComboBox->itemData(2, Qt::ToolTipRole).toString().contains("/dev/ttyFake3"));
  }

  // "Save" with a port that only the system's order names pins it to the adapter's
  // stable name, so "Try open" still opens that adapter once another one comes first.
  void savePinsThePortToItsStableName() {
    const QString link = QDir(ByIdRoot()).filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A5XK3RJT-if00-port0"));
    QVERIFY(QFile::link(QString::fromStdString(Pty->SlavePath()), link));
    PtyLine other;
    QVERIFY(other.Ok());
    SystemDevices = {{"/dev/ttyUSB0", "USB serial: Other adapter"}, {Pty->SlavePath(), "USB serial: FTDI"}};
    WriteFile(IniPath(), "[Ports]\nCOM5=/dev/pts/99\n");
    MakeStore();
    MakeLink();
    Dialog->SetPortSystem(System());
    Dialog->show();
    Pick(Dialog->PortComboBox, 1);
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QCOMPARE(IniValue("Ports", "COM2"), link.toStdString());
    QCOMPARE(IniValue("Ports", "COM5"), std::string("/dev/pts/99"));
    QCOMPARE(IniValue("CommSettings", "ComPortNum"), std::string("1"));
    QVERIFY2(Dialog->PortComboBox->itemData(1, Qt::ToolTipRole).toString().startsWith(link), "the tool tip follows");

    // Another adapter now lists second: COM2 still opens the pinned one.
    SystemDevices = {{"/dev/ttyUSB0", "USB serial: Other adapter"}, {other.SlavePath(), "USB serial: New"}};
    Dialog->SetPortSystem(System());
    MakeLink();
    BoxWatcher boxes;
    QTest::mouseClick(Dialog->OpenButton, Qt::LeftButton);
    QCOMPARE(int(boxes.Boxes.size()), 0);
    QVERIFY(Communication->IsPortOpen());
    QCOMPARE(Communication->GetPortPath(), link.toStdString());
    QCOMPARE(QFileInfo(link).canonicalFilePath().toStdString(), Pty->SlavePath());

    // A port the section names is never rewritten; nor is one without a stable name.
    Pick(Dialog->PortComboBox, 4);
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QCOMPARE(IniValue("Ports", "COM5"), std::string("/dev/pts/99"));
    Pick(Dialog->PortComboBox, 0);
    QTest::mouseClick(Dialog->SaveButton, Qt::LeftButton);
    QCOMPARE(IniValue("Ports", "COM1"), std::string("<missing>"));
    QCOMPARE(IniValue("CommSettings", "ComPortNum"), std::string("0"));
  }
};

QTEST_MAIN(TestComPortSettings)
#include "tst_comportsettings.moc"
