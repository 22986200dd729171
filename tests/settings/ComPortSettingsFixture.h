#pragma once
// What the communication settings dialog's tests share: the real store (an INI file in a
// temporary folder) and the real link (a pseudo-terminal named in the file's "Ports" section).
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

inline void WriteFile(const QString& path, const std::string& text) {
  std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
  out << text;
}

// What the user does: picks with the keyboard, so the list reports an activation.
inline void Pick(QComboBox* list, int index) {
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
}

inline void ClickItem(TRadioGroup* group, int index) {
  QRadioButton* button = group->Button(index);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

inline QString CheckedText(TRadioGroup* group) {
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

// The dialog with its store and link, made afresh for each test function.
class ComPortSettingsFixture : public QObject {
  Q_OBJECT


 protected:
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

};
