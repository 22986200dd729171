#pragma once
// The "Ports" section of the program's INI file, ours and not the store's: the device
// each "COMn" names. The link reads it at each open, the settings dialog pins a port to
// its stable name when it saves, and the dialog's tool tips and the command line show
// what each of COM1 to COM9 opens.
#include <string>
#include <vector>

#include "platform/PortNames.h"

constexpr const char* PortsSectionName = "Ports";
// Where udev keeps a link per serial adapter, named after its vendor, model and serial
// number: the name stays with the adapter whatever order the system lists them in.
constexpr const char* SerialByIdRoot = "/dev/serial/by-id";

// What the section needs of the system; tests hand in temporary folders.
struct PortSystem {
  DeviceLister Devices;  // null: ListSerialDevices()
  std::string ByIdRoot = SerialByIdRoot;
};

// One of COM1..COM9 as it resolves now.
struct PortListing {
  int Number = 0;
  std::string Name;         // "COM3"
  std::string Path;         // the device it opens; "" when nothing names it
  std::string Description;  // where the name comes from, or what the device is
  PortSource Source = PortSource::None;
  bool Exists = false;      // Path is there now
  std::string AccessNote;   // whether this user may open it; "" when it is not there
};

class PortsSection {
 public:
  // iniPath "" stands for a section that names nothing and is never written.
  explicit PortsSection(std::string iniPath, PortSystem system = {});

  // The section's keys for the link; the file is read at each call, so an edited
  // section counts at the next open.
  PortsLookup Lookup() const;
  ResolvedPort Resolve(int number) const;
  // COM1 to COM9, reading the file and listing the devices once.
  std::vector<PortListing> List() const;

  // The link under the by-id root that leads to devicePath, "" when none does. Of
  // several (one adapter, two interfaces' names) the first by name.
  std::string StableNameOf(const std::string& devicePath) const;

  // When the section does not name COMn and a by-id link leads to the device COMn opens
  // now, writes that link as "COMn", so the choice stays with that device when other
  // adapters come or go. Returns the link written, else "" (nothing written).
  std::string PinToStableName(int number) const;

 private:
  std::string IniPath;
  PortSystem System;
};

// COM1 to COM9 for the command line: device, description and whether it is there.
std::vector<PortListing> ListPorts(const std::string& iniPath, const PortSystem& system = {});

// The text a port's tool tip shows: its device (or "No device"), what it is, and a note
// when the device is not there or whether this user may open it.
std::string PortDescriptionText(const PortListing& port);
