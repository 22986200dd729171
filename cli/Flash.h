#pragma once
// wavebrook-cli flash: the firmware written to an ATmega2560 board by avrdude, run as a
// child with an argument vector (no shell sees the port or the file's name) and bounded
// by a time-out, since avrdude 7.1 waits forever on a board that does not answer.
#include <string>
#include <vector>

#include "cli/Commands.h"

namespace cli {

// The /dev paths of the ttys under sysClassTty that are genuine Mega 2560 boards by their
// USB ids (IsBootingBoard: a clone's generic bridge also serves plain adapters, so it is
// never taken for one), sorted by name.
std::vector<std::string> FindMegaBoards(const std::string& sysClassTty = "/sys/class/tty",
                                        const std::string& devDir = "/dev");

// The firmware file flash writes without --hex: the installed one for an installed copy,
// else the build tree's.
std::string DefaultFirmwareFile(const Environment& env);

// avrdude's arguments, without the program's name.
std::vector<std::string> AvrdudeArguments(const std::string& port, const std::string& hexFile);

int RunFlash(const Options& options, const Environment& env);

}  // namespace cli
