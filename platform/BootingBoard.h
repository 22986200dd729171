#pragma once
// Boards that reset when their port is opened (DTR) and run a bootloader first: the first
// command after an open must wait until the firmware is ready. Known by the USB ids of the
// genuine boards' own bridge; a clone's generic bridge (CH340, CP210x, FTDI) is not taken
// for one, since the same chips serve plain adapters: the "Ports" section says so instead
// ("COMnBoot=1"; "COMnBoot=0" turns the wait off for a known board).
#include <string>

#include "platform/PortNames.h"

// Whether the tty at devicePath (a /dev path, links followed) sits on a USB device with
// one of the known ids, looked up under sysClassTty (/sys/class/tty).
bool IsBootingBoard(const std::string& devicePath, const std::string& sysClassTty = "/sys/class/tty");

// Whether COMn (number 1-based, opened at devicePath) holds its first write for the boot:
// the "Ports" section's "COMnBoot" when it is 0 or 1, else IsBootingBoard.
bool HoldsFirstWriteForBoot(int number, const std::string& devicePath, const PortsLookup& ports,
                            const std::string& sysClassTty = "/sys/class/tty");
