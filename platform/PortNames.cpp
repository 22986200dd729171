/*
 * Turns a COM number into a device path. One pass over sysfs gathers the devices that also have a
 * node in the device folder, a second over that folder adds USB adapters the first did not list,
 * and each group is sorted by name. A number is then tried against the settings entry, its
 * position in that list and a default ttyS path. Nothing is cached here, so a number can lead to
 * another device once adapters come or go. Failed reads give empty strings or lists, not errors.
 */
#include "platform/PortNames.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string Trim(std::string s) {
  // Taking unsigned char keeps bytes above 127 from reaching isspace as negative values, which is
  // undefined.
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t start = 0;
  while (start < s.size() && blank(s[start])) ++start;
  return s.substr(start);
}

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return Trim(line);
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// ttyUSB2 before ttyUSB10.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
      // Digit runs are compared as text, so no number can overflow: without leading zeros the
      // longer run is larger. For ttyUSB2 and ttyUSB10 the runs are "2" and "10", and one digit
      // against two puts ttyUSB2 first.
      size_t ie = i, je = j;
      while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
      while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
      std::string na = a.substr(i, ie - i), nb = b.substr(j, je - j);
      // In a run of zeros only, find_first_not_of returns npos; min cuts that to the run's length,
      // so "0" becomes "" and sorts before "1".
      na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
      nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ie;
      j = je;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // At least one name is used up here: the one with less left comes first, and two with nothing
  // left count as equal.
  return a.size() - i < b.size() - j;
}

// The USB device's own names sit a few folders above the tty's device folder.
std::string UsbName(const std::string& deviceDir) {
  // Resolved first, since the climb cuts off path components and would otherwise walk up the class
  // folder instead of the device tree. A path that cannot be resolved is "" and ends the loop at
  // once.
  std::string dir = RealPath(deviceDir);
  for (int up = 0; up < 5 && dir.size() > 1; ++up) {
    std::string product = FirstLine(dir + "/product");
    if (!product.empty()) {
      std::string maker = FirstLine(dir + "/manufacturer");
      return maker.empty() ? product : maker + " " + product;
    }
    dir = dir.substr(0, dir.find_last_of('/'));
  }
  return {};
}

// The driver that owns the UART. Since Linux 6.5 a tty's own device is a serial-core
// "port" under a "ctrl" device; the driver worth naming sits above them.
std::string UartDriver(const std::string& deviceDir) {
  std::string dir = RealPath(deviceDir);
  for (int up = 0; up < 3 && dir.size() > 1; ++up) {
    // A folder without a driver link gives "", and the climb goes on as it does past "port" and
    // "ctrl".
    std::string driver = BaseName(RealPath(dir + "/driver"));
    if (!driver.empty() && driver != "port" && driver != "ctrl") return driver;
    dir = dir.substr(0, dir.find_last_of('/'));
  }
  return {};
}

struct Found {
  std::string name;
  SerialDevice device;
};

}  // namespace

std::vector<std::string> DirectoryEntries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  return names;
}

std::vector<SerialDevice> ListSerialDevices(const std::string& sysClassTty, const std::string& devDir) {
  std::vector<Found> usb, onboard;
  std::set<std::string> seen;
  for (const std::string& name : DirectoryEntries(sysClassTty)) {
    std::string sys = sysClassTty + "/" + name;
    // Virtual terminals and pseudo-terminals have no device behind them.
    if (!Exists(sys + "/device")) continue;
    std::string path = devDir + "/" + name;
    // A device without a node takes no place in the list, so it shifts no COM number.
    if (!Exists(path)) continue;
    std::string subsystem = BaseName(RealPath(sys + "/device/subsystem"));
    bool isUsb = StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM") || subsystem == "usb" ||
                 subsystem == "usb-serial";
    if (isUsb) {
      std::string what = StartsWith(name, "ttyACM") ? "USB ACM device" : "USB serial adapter";
      std::string product = UsbName(sys + "/device");
      usb.push_back({name, {path, product.empty() ? what : what + ": " + product}});
    } else {
      // The kernel registers on-board UARTs that have no chip behind them as type 0.
      std::string type = FirstLine(sys + "/type");
      if (!type.empty() && type == "0") continue;
      std::string driver = UartDriver(sys + "/device");
      onboard.push_back({name, {path, driver.empty() ? "on-board serial port" : "on-board serial port (" + driver + ")"}});
    }
    // Only listed devices get here, so an adapter skipped above for want of a sysfs device folder
    // can still be added by name below.
    seen.insert(name);
  }
  // Without sysfs (some containers) the adapters are still found by their names.
  for (const std::string& name : DirectoryEntries(devDir)) {
    if (seen.count(name) || !(StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM"))) continue;
    usb.push_back({name, {devDir + "/" + name, StartsWith(name, "ttyACM") ? "USB ACM device" : "USB serial adapter"}});
  }
  auto byName = [](const Found& a, const Found& b) { return NaturalLess(a.name, b.name); };
  std::sort(usb.begin(), usb.end(), byName);
  std::sort(onboard.begin(), onboard.end(), byName);
  std::vector<SerialDevice> devices;
  for (auto& f : usb) devices.push_back(f.device);
  for (auto& f : onboard) devices.push_back(f.device);
  return devices;
}

std::string ComPortName(int number) { return "COM" + std::to_string(number); }

namespace {

// Trimming makes an entry of blanks count as absent. An empty lookup is not called, as
// std::function would throw.
std::string FromSection(int number, const PortsLookup& ports) {
  return ports ? Trim(ports(ComPortName(number))) : std::string();
}

// fromSection: the "Ports" entry, looked up once (the owner may read the file for it).
ResolvedPort Resolve(int number, const std::string& fromSection, const std::vector<SerialDevice>& devices) {
  ResolvedPort port;
  port.Name = ComPortName(number);
  if (!fromSection.empty()) {
    port.Path = fromSection;
    port.Description = "set in the \"Ports\" section of the settings file";
    port.Source = PortSource::PortsSection;
    return port;
  }
  // Outside 1 to 9 the port keeps its name but has no path. This also keeps 0 and negative numbers
  // from the index below.
  if (number < 1 || number > 9) return port;
  if (static_cast<size_t>(number) <= devices.size()) {
    // With two devices listed, COM2 takes devices[1], while COM3 exceeds the size and falls
    // through to /dev/ttyS2.
    const SerialDevice& d = devices[static_cast<size_t>(number) - 1];
    port.Path = d.Path;
    port.Description = d.Description;
    port.Source = PortSource::System;
    return port;
  }
  port.Path = "/dev/ttyS" + std::to_string(number - 1);
  port.Description = "on-board serial port (default name; the system lists no device here)";
  port.Source = PortSource::Fallback;
  return port;
}

}  // namespace

ResolvedPort ResolvePort(int number, const PortsLookup& ports, const DeviceLister& devices) {
  std::string fromSection = FromSection(number, ports);
  std::vector<SerialDevice> list;
  // The devices are listed only when Resolve will look at them; otherwise it returns before using
  // the list.
  if (fromSection.empty() && number >= 1 && number <= 9) list = devices ? devices() : ListSerialDevices();
  return Resolve(number, fromSection, list);
}

std::vector<ResolvedPort> DescribePorts(const PortsLookup& ports, const DeviceLister& devices) {
  std::vector<SerialDevice> list = devices ? devices() : ListSerialDevices();
  std::vector<ResolvedPort> all;
  for (int n = 1; n <= 9; ++n) all.push_back(Resolve(n, FromSection(n, ports), list));
  return all;
}
