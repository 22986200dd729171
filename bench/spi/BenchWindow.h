#pragma once
// What the SPI benchmarks share: the program's forms over an INI file in a temporary folder,
// with COM1 named in its "Ports" section, and the process's resident memory.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TMainForm;

// The two forms, shown, the SPI tab in front, the port opened.
class BenchWindow {
 public:
  BenchWindow(const QString& com1Path, const QByteArray& extraIni = {});
  ~BenchWindow();
  BenchWindow(const BenchWindow&) = delete;
  BenchWindow& operator=(const BenchWindow&) = delete;

  TMainForm* operator->() const { return Form; }
  bool PortOpen() const;

 private:
  QTemporaryDir Dir;
  TMainForm* Form = nullptr;
};

// The master side of a raw pseudo-terminal; the program opens SlavePath().
class BenchPty {
 public:
  BenchPty();
  ~BenchPty();
  BenchPty(const BenchPty&) = delete;
  BenchPty& operator=(const BenchPty&) = delete;
  bool Ok() const { return Master >= 0; }
  int Fd() const { return Master; }
  QString SlavePath() const { return Slave; }
  // Writes all of bytes, waiting while the line is full.
  bool WriteAll(const QByteArray& bytes) const;

 private:
  int Master = -1;
  QString Slave;
};

double ResidentMegabytes();
