#pragma once
// wavebrook-cli flash: the firmware written to an ATmega2560 board by avrdude, run as a
// child with an argument vector (no shell sees the port or the file's name) and bounded
// by a time-out, since avrdude 7.1 waits forever on a board that does not answer.
#include <string>
#include <vector>

#include "cli/Commands.h"

namespace cli {

// The genuine Mega 2560 boards' USB ids (vendor, product), lower-case hexadecimal as sysfs
// writes them: Arduino's and Arduino SRL's, first revision and R3. Clones' generic bridges
// (CH340, CP210x, FTDI) also serve plain adapters, so they are never taken for a board.
struct UsbId {
  const char* Vendor;
  const char* Product;
};
extern const UsbId MegaBoardIds[4];

// The /dev paths of the ttys under sysClassTty whose USB device has one of MegaBoardIds,
// sorted by name.
std::vector<std::string> FindMegaBoards(const std::string& sysClassTty = "/sys/class/tty",
                                        const std::string& devDir = "/dev");

// The firmware file flash writes without --hex: the installed one for an installed copy,
// else the build tree's.
std::string DefaultFirmwareFile(const Environment& env);

// avrdude's arguments, without the program's name.
std::vector<std::string> AvrdudeArguments(const std::string& port, const std::string& hexFile);

int RunFlash(const Options& options, const Environment& env);

}  // namespace cli
