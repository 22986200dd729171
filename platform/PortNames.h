#pragma once
// "COM1" to "COM9" on Linux. COMn is, in this order: the path in key "COMn" of the INI
// file's "Ports" section; the n-th serial device the system lists (USB and ACM
// adapters first, then on-board ports, each sorted by name); /dev/ttyS{n-1}.
// The link opens only COM1 to COM9; for any other number only the "Ports" section answers.
#include <functional>
#include <string>
#include <vector>

// Returns the value of a key of the "Ports" section ("COM3"), or "" when it is absent.
// The owner hands it in: the INI file is read by the settings store.
using PortsLookup = std::function<std::string(const std::string& key)>;

struct SerialDevice {
  std::string Path;         // "/dev/ttyUSB0"
  std::string Description;  // "USB serial: FTDI FT232R USB UART"
};

// Lists the system's serial devices in the order COMn counts them.
using DeviceLister = std::function<std::vector<SerialDevice>()>;

// The names in folder dir but "." and "..", in the order the system gives them; none
// when dir cannot be read.
std::vector<std::string> DirectoryEntries(const std::string& dir);

// The system's serial devices, found under sysClassTty (/sys/class/tty) and devDir
// (/dev). Ports that the kernel registers without hardware behind them are left out.
std::vector<SerialDevice> ListSerialDevices(const std::string& sysClassTty = "/sys/class/tty",
                                            const std::string& devDir = "/dev");

enum class PortSource { PortsSection, System, Fallback, None };

struct ResolvedPort {
  std::string Name;         // "COM3"
  std::string Path;         // "" when nothing names the port
  std::string Description;  // for the settings dialog's tool tip
  PortSource Source = PortSource::None;
};

// "COM%d" with the number.
std::string ComPortName(int number);

// number is 1-based (COM1 is 1). A null lookup counts as an empty section; a null
// lister means ListSerialDevices().
ResolvedPort ResolvePort(int number, const PortsLookup& ports, const DeviceLister& devices = {});

// COM1 to COM9, for the tool tips of the dialog's port list. Lists the devices once.
std::vector<ResolvedPort> DescribePorts(const PortsLookup& ports, const DeviceLister& devices = {});
