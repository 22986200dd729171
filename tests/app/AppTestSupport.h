#pragma once
// What the main-window tests share: a settings file in a temporary folder, a pty the test
// reads itself, the device simulator on a pty, and a watcher that answers message boxes.
#include <QByteArray>
#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector>
#include <string>

class TMainForm;

// The program's two forms over an INI file and a state file in a temporary folder, shown
// (so activated).
class TestWindow {
 public:
  // ini, state: the files' texts before the window is made; empty for none.
  explicit TestWindow(const QByteArray& ini = {}, const QByteArray& state = {});
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  TMainForm* operator->() const { return Form; }
  TMainForm* Get() const { return Form; }
  QString IniPath() const { return Dir.filePath("wavebrook.INI"); }
  bool IniExists() const;
  QByteArray IniText() const;
  // The user's state file, as $XDG_STATE_HOME/wavebrook/state.INI would be.
  QString StatePath() const { return Dir.filePath("state/wavebrook/state.INI"); }
  QByteArray StateText() const;
  // Runs the port-state and refresh timers' work now rather than waiting for them.
  void Tick() const;

 private:
  QTemporaryDir Dir;
  TMainForm* Form = nullptr;
};

// A pseudo-terminal whose line the program opens; the test reads what arrives.
class PtyReader {
 public:
  PtyReader();
  ~PtyReader();
  PtyReader(const PtyReader&) = delete;
  PtyReader& operator=(const PtyReader&) = delete;

  bool Ok() const { return Master >= 0; }
  int Fd() const { return Master; }
  QString SlavePath() const { return Slave; }
  // Reads until count bytes have arrived or the time-out passes, events running meanwhile.
  QByteArray Read(int count, int timeoutMs = 5000);
  // Whatever is there now, after a short wait with events running.
  QByteArray Drain(int waitMs = 100);

 private:
  int Master = -1;
  QString Slave;
};

// wavebrook-devsim on a pty of its own.
class Devsim {
 public:
  explicit Devsim(const QStringList& extraArguments = {});
  ~Devsim();
  bool Ok() const { return !Line.isEmpty(); }
  QString LinePath() const { return Line; }

 private:
  QProcess Process;
  QString Line;
};

// Answers every message box that opens (OK) and notes its caption, text and detail.
class BoxWatcher : public QObject {
  Q_OBJECT

 public:
  struct Seen {
    QString Caption;
    QString Text;
    QString Detail;
    QMessageBox::Icon Icon;
    QString Advice;  // the informative text
  };

  BoxWatcher();
  QVector<Seen> Boxes;
  // Leave them open (for the About box tests).
  bool Answer = true;

 private:
  void Look();
  QTimer Timer;
};

// "[Ports]\nCOM1=<path>\n"
QByteArray PortsSection(const QString& com1Path);

// The picture the renderer makes on its own of the capture the window holds now, to compare
// the window's with.
QImage HeldCaptureReference(int channels, int samplesToShow, QSize size);
