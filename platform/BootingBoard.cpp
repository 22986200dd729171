/*
 * Decides whether the first write to a port has to wait for the board's boot. A "1" or "0" in the
 * port's settings entry settles it without touching the device; any other value leaves it to the
 * USB ids found in sysfs. What cannot be read there counts as no such board.
 */
#include "platform/BootingBoard.h"

#include <limits.h>
#include <stdlib.h>

#include <fstream>

namespace {

struct UsbId {
  const char* Vendor;
  const char* Product;
};

// Arduino Mega 2560 (first and later revisions) under both of Arduino's vendor ids.
constexpr UsbId BootingBoards[] = {{"2341", "0010"}, {"2341", "0042"}, {"2a03", "0010"}, {"2a03", "0042"}};

// A file that cannot be read gives an empty word. Lower case lets "2A03" match the table's "2a03".
std::string ReadWord(const std::string& path) {
  std::ifstream in(path);
  std::string word;
  in >> word;
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return word;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool IsBootingBoard(const std::string& devicePath, const std::string& sysClassTty) {
  char resolved[PATH_MAX];
  // Sysfs lists ttys by kernel name, so a symbolic link to the device is followed first.
  const std::string name = BaseName(::realpath(devicePath.c_str(), resolved) ? std::string(resolved) : devicePath);
  if (name.empty()) return false;
  // device is the USB interface; its ids are on the USB device, a folder or two up.
  std::string dir = sysClassTty + "/" + name + "/device";
  // Looks in device, device/.. and device/../..; the first folder with a vendor id decides, so a
  // hub above the adapter is not compared.
  for (int up = 0; up < 3; ++up, dir += "/..") {
    const std::string vendor = ReadWord(dir + "/idVendor");
    if (vendor.empty()) continue;
    const std::string product = ReadWord(dir + "/idProduct");
    for (const UsbId& id : BootingBoards)
      if (vendor == id.Vendor && product == id.Product) return true;
    return false;
  }
  return false;
}

bool HoldsFirstWriteForBoot(int number, const std::string& devicePath, const PortsLookup& ports,
                            const std::string& sysClassTty) {
  const std::string option = ports ? ports(ComPortName(number) + "Boot") : std::string();
  if (option == "1") return true;
  if (option == "0") return false;
  return IsBootingBoard(devicePath, sysClassTty);
}
