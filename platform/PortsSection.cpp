/*
 * Joins the INI file's port entries with the devices present now. Single lookups open the file
 * anew for each key, while the full listing and the pinning each read through one IniFile. Pinning
 * resolves the port, searches the by-id folder for a link to the same device and saves that link
 * as the port's entry.
 */
#include "platform/PortsSection.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "platform/IniFile.h"
#include "platform/PortAccess.h"

namespace {

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

bool Exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// The folder's own order is arbitrary; sorting makes the first match in StableNameOf repeatable.
std::vector<std::string> SortedEntries(const std::string& dir) {
  std::vector<std::string> names = DirectoryEntries(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The lambda shares ownership of the file, so the lookup stays valid after the caller lets go of
// its pointer.
PortsLookup LookupIn(std::shared_ptr<const IniFile> ini) {
  return [ini](const std::string& key) { return ini ? ini->ReadString(PortsSectionName, key, "") : std::string(); };
}

}  // namespace

PortsSection::PortsSection(std::string iniPath, PortSystem system)
    : IniPath(std::move(iniPath)), System(std::move(system)) {}

PortsLookup PortsSection::Lookup() const {
  if (IniPath.empty()) return {};
  std::string path = IniPath;
  // Captures a copy of the path and not this, so the lookup may outlive the PortsSection.
  return [path](const std::string& key) { return IniFile(path).ReadString(PortsSectionName, key, ""); };
}

ResolvedPort PortsSection::Resolve(int number) const { return ResolvePort(number, Lookup(), System.Devices); }

std::vector<PortListing> PortsSection::List() const {
  std::shared_ptr<const IniFile> ini;
  if (!IniPath.empty()) ini = std::make_shared<const IniFile>(IniPath);
  std::vector<PortListing> list;
  int number = 1;
  for (const ResolvedPort& port : DescribePorts(LookupIn(ini), System.Devices)) {
    PortListing entry;
    entry.Number = number++;
    entry.Name = port.Name;
    entry.Path = port.Path;
    entry.Description = port.Description;
    entry.Source = port.Source;
    entry.Exists = Exists(port.Path);
    if (entry.Exists) entry.AccessNote = AccessNote(GatherAccessFacts(port.Path));
    list.push_back(std::move(entry));
  }
  return list;
}

std::string PortsSection::StableNameOf(const std::string& devicePath) const {
  const std::string device = RealPath(devicePath);
  // Without this check a device that cannot be resolved, "", would equal a dangling link, which
  // also resolves to "".
  if (device.empty() || System.ByIdRoot.empty()) return {};
  for (const std::string& name : SortedEntries(System.ByIdRoot)) {
    std::string link = System.ByIdRoot + "/" + name;
    if (RealPath(link) == device) return link;
  }
  return {};
}

std::string PortsSection::PinToStableName(int number) const {
  if (IniPath.empty() || number < 1 || number > 9) return {};
  IniFile ini(IniPath);
  if (!ini.IsOpen()) return {};
  // Resolved as the link resolves it, so the link written leads to the device that
  // "Try open" opened; a blank entry names nothing there either.
  const ResolvedPort port = ResolvePort(
      number, [&ini](const std::string& key) { return ini.ReadString(PortsSectionName, key, ""); }, System.Devices);
  // An entry already in the section is left as it is; only a listed device or the default ttyS
  // path goes on to be pinned.
  if (port.Source == PortSource::PortsSection) return {};
  const std::string link = StableNameOf(port.Path);
  if (link.empty()) return {};
  ini.WriteString(PortsSectionName, port.Name, link);
  // The link is reported only once Save succeeds, so a caller can take "" as not pinned.
  return ini.Save() ? link : std::string();
}

std::vector<PortListing> ListPorts(const std::string& iniPath, const PortSystem& system) {
  return PortsSection(iniPath, system).List();
}

std::string PortDescriptionText(const PortListing& port) {
  std::string text = port.Path.empty() ? std::string("No device") : port.Path;
  if (!port.Description.empty()) text += "\n" + port.Description;
  // Absence is noted only for a port with a path, since "No device" already says it for the
  // others.
  if (!port.Path.empty() && !port.Exists) text += "\nnot present now";
  if (!port.AccessNote.empty()) text += "\n" + port.AccessNote;
  return text;
}
