#pragma once
// The device's end of the serial line: a pseudo-terminal (or a given tty), the speed the
// program set on it, and the symlink that names it.
#include <optional>
#include <string>

namespace devsim {

struct LineFormat {
  unsigned Baud = 0;
  int BitsPerChar = 10;  // start bit, data bits, parity bit, stop bits
  double ByteTimeSec() const { return Baud ? static_cast<double>(BitsPerChar) / Baud : 0.0; }
};

// The line settings of a tty. On the master side of a pty this reads the settings of the
// slave side, i.e. what the program that opened the port set.
std::optional<LineFormat> ReadLineFormat(int fd);

class Line {
 public:
  Line() = default;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  ~Line();

  // A new pseudo-terminal, raw 9600 8N1 on the program's side until it sets its own.
  bool OpenPty(std::string& error);
  // A real tty, made raw; its speed is left as it is.
  bool OpenTty(const std::string& path, std::string& error);
  void Close();
  // Waits, up to the time-out, until the program has read what was written to it, so a
  // hang-up after N bytes delivers those N bytes.
  void WaitUntilRead(int timeoutMs);

  int Fd() const { return Descriptor; }
  // The path the program opens.
  const std::string& Path() const { return PortPath; }
  bool IsPty() const { return Pty; }

 private:
  int Descriptor = -1;
  std::string PortPath;
  bool Pty = false;
};

// A symlink to the line, replaced if a stale one is there, removed only while it still
// points at our line.
class Link {
 public:
  Link() = default;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  ~Link() { Remove(); }

  bool Create(const std::string& path, const std::string& target, std::string& error);
  void Remove();

 private:
  std::string LinkPath, Target;
};

}  // namespace devsim
