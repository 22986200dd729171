#pragma once
// A pseudo-terminal standing in for the serial port: the program opens the slave path,
// the test keeps the master and reads the line settings back through it.
#include <cstdint>
#include <string>

// What a pty keeps of a line setting: the kernel forces its slave side to 8 bits without
// parity, but keeps the rate, the stop bits and the parity's sense.
struct PtyLineState {
  uint32_t BaudRate = 0;
  bool ParityOdd = false;
  bool Mark = false;  // CMSPAR
  bool TwoStopBits = false;
};

class PtyLine {
 public:
  PtyLine();
  ~PtyLine();
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  bool Ok() const { return Master >= 0; }
  const std::string& SlavePath() const { return Slave; }
  // The settings the slave side runs with (a pty master reports its slave's).
  bool State(PtyLineState& state) const;

 private:
  int Master = -1;
  std::string Slave;
};
