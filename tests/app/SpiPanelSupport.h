#pragma once
// What the SPI Logger tab's tests share: packets and frames as bytes, the window's SPI
// controls driven as a user drives them.
#include <poll.h>
#include <unistd.h>

#include <QFile>
#include <thread>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "app/MainUnit.h"
#include "app/SpiReceiveMemo.h"
#include "capture/Analyserunit.h"
#include "platform/IniFile.h"
#include "settings/Configunit.h"
#include "tests/app/AppTestSupport.h"

namespace {

inline QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(v));
  return out;
}

inline QByteArray SpiFrame(const QByteArray& payload) {
  return Bytes({0xAA, 0xEF, 0xAA, 0x55, 0x02, int(payload.size() & 0xFF), int(payload.size() >> 8)}) +
         payload;
}

// AA 04 mode phase polarity order rate 00 count-lo count-hi 00
inline QByteArray Setup(int mode, int phase, int polarity, int order, int rate, int count) {
  return Bytes({0xAA, 0x04, mode, phase, polarity, order, rate, 0x00, count & 0xFF, count >> 8, 0x00});
}

inline QByteArray Transfer(const QByteArray& payload) { return Bytes({0xAA, 0x05}) + payload; }

inline void Connect(TestWindow& w) {
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTRY_COMPARE(w->StatusPanels[0]->text(), QString("Com port 1 opened"));
}

inline void Write(PtyReader& line, const QByteArray& bytes) {
  QCOMPARE(::write(line.Fd(), bytes.data(), size_t(bytes.size())), ssize_t(bytes.size()));
}

inline int IniValue(TestWindow& w, const char* key) {
  return IniFile(w.IniPath().toStdString()).ReadInteger("SPILoggerSettings", key, -1);
}

inline void SetByteCount(TestWindow& w, const QString& text) {
  w->SPIBytesCountEdit->selectAll();
  QTest::keyClicks(w->SPIBytesCountEdit, text);
}

// Reads the settings file the moment the first bytes reach the line, on a thread of its
// own: a file written after the packet is seen still old.
class FileAtFirstBytes {
 public:
  FileAtFirstBytes(int lineFd, const QString& path)
      : Thread([this, lineFd, path] {
          pollfd ready{lineFd, POLLIN, 0};
          if (::poll(&ready, 1, 5000) != 1) return;
          char buffer[512];
          const ssize_t n = ::read(lineFd, buffer, sizeof buffer);
          QFile file(path);
          if (file.open(QIODevice::ReadOnly)) Text = file.readAll();
          if (n > 0) First = QByteArray(buffer, int(n));
        }) {}
  ~FileAtFirstBytes() { Join(); }
  void Join() {
    if (Thread.joinable()) Thread.join();
  }
  QByteArray First;
  QByteArray Text;

 private:
  std::thread Thread;
};

// The text as the device sees it: the memo's lines joined by CR LF.
inline QString Received(TestWindow& w) { return w->SPIReceiveMemo->LogicalText(); }

}  // namespace
