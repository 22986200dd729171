/*
 * Checks how a COM number becomes a device path, and how the system's serial devices are found,
 * ordered and described. The table cases feed ResolvePort a fake section look-up and a fake device
 * list, so their results do not depend on the machine, and counters in similar fakes show how
 * often each source is consulted. The FakeSysfs fixture builds a small sysfs and /dev tree under
 * /tmp and hands both roots to ListSerialDevices. Its tests lay out the tree first and list it
 * afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "platform/PortNames.h"

namespace {

// The returned function holds its own copy of the map, so it may outlive the argument. A missing
// key gives an empty string, the same answer as a key whose value is empty.
PortsLookup Section(std::map<std::string, std::string> keys) {
  return [keys](const std::string& key) {
    auto it = keys.find(key);
    return it == keys.end() ? std::string() : it->second;
  };
}

// The order given is kept, and it matters: COM1 takes the first path, COM2 the second. Each
// description is built from its path, so a test can tell which device it came from.
DeviceLister Devices(std::vector<std::string> paths) {
  return [paths] {
    std::vector<SerialDevice> list;
    for (const auto& p : paths) list.push_back({p, "test device " + p});
    return list;
  };
}

// The name becomes the suffix of the test's name, so it must be unique in the table and made of
// letters, digits or underscores. An empty path is the expected result for a number that opens
// nothing.
struct ResolveCase {
  const char* name;
  std::map<std::string, std::string> ports;
  std::vector<std::string> devices;
  int number;
  const char* path;
  PortSource source;
};

class ResolvePortOrder : public ::testing::TestWithParam<ResolveCase> {};

// The name is expected even when the number resolves to no path: 0 still gives "COM0" beside an
// empty path.
TEST_P(ResolvePortOrder, PortsSectionThenSystemThenTtyS) {
  const ResolveCase& c = GetParam();
  ResolvedPort p = ResolvePort(c.number, Section(c.ports), Devices(c.devices));
  EXPECT_EQ(p.Name, "COM" + std::to_string(c.number));
  EXPECT_EQ(p.Path, c.path);
  EXPECT_EQ(p.Source, c.source);
}

// With ttyS0 in second place, the cases show that position in the list decides, not the digit in
// the name: COM2 gives /dev/ttyS0, where the fallback would give /dev/ttyS1.
const std::vector<std::string> TwoAdapters = {"/dev/ttyUSB0", "/dev/ttyS0"};

// The fallback digit is one less than the port number: 3 lies beyond the two devices and gives
// /dev/ttyS2, and 9 gives /dev/ttyS8. 0 and 10 have no fallback, though 10 still resolves when the
// section names it. An entry of blanks counts as absent, and blanks or a carriage return around a
// path are cut off.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolvePortOrder,
    ::testing::Values(
        ResolveCase{"PortsEntryWins", {{"COM1", "/dev/serial/by-id/usb-x"}}, TwoAdapters, 1, "/dev/serial/by-id/usb-x",
                    PortSource::PortsSection},
        ResolveCase{"PortsEntryTrimmed", {{"COM2", "  /dev/pts/7 \r"}}, TwoAdapters, 2, "/dev/pts/7",
                    PortSource::PortsSection},
        ResolveCase{"EmptyEntryIgnored", {{"COM1", "  "}}, TwoAdapters, 1, "/dev/ttyUSB0", PortSource::System},
        ResolveCase{"OtherKeysIgnored", {{"COM2", "/dev/pts/7"}}, TwoAdapters, 1, "/dev/ttyUSB0", PortSource::System},
        ResolveCase{"SecondDevice", {}, TwoAdapters, 2, "/dev/ttyS0", PortSource::System},
        ResolveCase{"BeyondTheList", {}, TwoAdapters, 3, "/dev/ttyS2", PortSource::Fallback},
        ResolveCase{"NoDevices", {}, {}, 9, "/dev/ttyS8", PortSource::Fallback},
        ResolveCase{"TenOnlyFromPorts", {{"COM10", "/dev/ttyACM3"}}, TwoAdapters, 10, "/dev/ttyACM3",
                    PortSource::PortsSection},
        ResolveCase{"TenUnnamed", {}, TwoAdapters, 10, "", PortSource::None},
        ResolveCase{"ZeroUnnamed", {}, TwoAdapters, 0, "", PortSource::None}),
    [](const auto& info) { return std::string(info.param.name); });

// A null look-up counts as a section without entries, so COM1 goes to the first listed device. The
// real system list differs by machine, so its paths are checked for existence alone; where it is
// empty, the loop checks nothing.
TEST(ResolvePort, NullLookupAndListerMeanNoSectionAndTheSystemList) {
  ResolvedPort p = ResolvePort(1, nullptr, Devices({"/dev/ttyACM0"}));
  EXPECT_EQ(p.Path, "/dev/ttyACM0");
  EXPECT_EQ(p.Description, "test device /dev/ttyACM0");
  // The system's own list names only devices that are there.
  for (const auto& d : ListSerialDevices()) EXPECT_EQ(::access(d.Path.c_str(), F_OK), 0) << d.Path;
}

// The owner reads the settings file for each look-up.
TEST(ResolvePort, AsksThePortsSectionOnceAndListsOnlyWhenItIsSilent) {
  // Both counters are captured by reference and run on over the two ResolvePort calls, so the
  // later expectations are totals, not counts for one call.
  int asked = 0, listed = 0;
  PortsLookup ports = [&](const std::string& key) {
    ++asked;
    return key == "COM2" ? std::string("/dev/pts/3") : std::string();
  };
  DeviceLister lister = [&] {
    ++listed;
    return std::vector<SerialDevice>();
  };
  EXPECT_EQ(ResolvePort(2, ports, lister).Path, "/dev/pts/3");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(listed, 0);
  // COM1 misses in the section, which makes the second question; the lister then runs for the
  // first time and returns nothing, leaving the fallback.
  EXPECT_EQ(ResolvePort(1, ports, lister).Path, "/dev/ttyS0");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(listed, 1);
}

TEST(DescribePorts, NineEntriesListingTheDevicesOnce) {
  int listed = 0;
  DeviceLister lister = [&] {
    ++listed;
    return std::vector<SerialDevice>{{"/dev/ttyUSB0", "USB serial adapter: FTDI FT232R"}};
  };
  auto all = DescribePorts(Section({{"COM3", "/dev/pts/4"}}), lister);
  // Eight of the nine ports are not named in the section and need the device list, so a count of 1
  // shows that they share a single listing.
  EXPECT_EQ(listed, 1);
  ASSERT_EQ(all.size(), 9u);
  EXPECT_EQ(all[0].Path, "/dev/ttyUSB0");
  EXPECT_EQ(all[0].Description, "USB serial adapter: FTDI FT232R");
  // Index n holds COM(n+1), so the entry for COM3 is at 2.
  EXPECT_EQ(all[2].Path, "/dev/pts/4");
  EXPECT_EQ(all[2].Source, PortSource::PortsSection);
  EXPECT_EQ(all[8].Name, "COM9");
  EXPECT_EQ(all[8].Path, "/dev/ttyS8");
  for (const auto& p : all) EXPECT_FALSE(p.Description.empty()) << p.Name;
}

// A fake /sys/class/tty and /dev in a temporary folder.
class FakeSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/wb-ports-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    sys = root + "/sys/class/tty";
    dev = root + "/dev";
    Dir(sys);
    Dir(dev);
    Dir(root + "/bus/usb-serial");
    Dir(root + "/bus/usb");
    Dir(root + "/bus/platform");
    Dir(root + "/drivers/ftdi_sio");
    Dir(root + "/drivers/serial8250");
  }
  void TearDown() override { (void)std::system(("rm -rf '" + root + "'").c_str()); }

  // The path stands in single quotes in a shell command, so it must not contain a single quote
  // itself.
  void Dir(const std::string& path) { (void)std::system(("mkdir -p '" + path + "'").c_str()); }
  void File(const std::string& path, const std::string& text) { std::ofstream(path) << text << "\n"; }
  // A failed ASSERT here leaves only this helper: the failure is recorded, but the calling test
  // runs on.
  void Link(const std::string& target, const std::string& at) { ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0); }

  // A tty with a device folder; usb puts it under a USB device with its names.
  void Tty(const std::string& name, const std::string& bus, const std::string& product = "",
           const std::string& type = "", bool inDev = true) {
    // For ttyUSB0 the device folder becomes devices/usb/ttyUSB0/1-1:1.0/ttyUSB0, while product and
    // manufacturer lie two levels higher. They can be found only by climbing from the folder that
    // the device link leads to.
    std::string usbDevice = root + "/devices/usb/" + name;
    std::string device = usbDevice + "/1-1:1.0/" + name;
    Dir(device);
    if (!product.empty()) {
      File(usbDevice + "/product", product);
      File(usbDevice + "/manufacturer", "FTDI");
    }
    Link(root + "/bus/" + bus, device + "/subsystem");
    if (bus == "usb-serial") Link(root + "/drivers/ftdi_sio", device + "/driver");
    if (bus == "platform") Link(root + "/drivers/serial8250", device + "/driver");
    Dir(sys + "/" + name);
    Link(device, sys + "/" + name + "/device");
    if (!type.empty()) File(sys + "/" + name + "/type", type);
    if (inDev) File(dev + "/" + name, "");
  }

  std::vector<std::string> Paths() {
    std::vector<std::string> names;
    // Cuts off the fake dev folder and the slash after it, leaving the bare name. The listing's
    // order is kept, since tests compare it.
    for (const auto& d : ListSerialDevices(sys, dev)) names.push_back(d.Path.substr(dev.size() + 1));
    return names;
  }

  std::string root, sys, dev;
};

// Numbers in names sort by value: ttyUSB2 comes before ttyUSB10, where a plain text comparison
// would reverse them.
TEST_F(FakeSysfs, AdaptersFirstThenOnBoardEachSortedByName) {
  Tty("ttyS1", "platform", "", "4");
  Tty("ttyUSB10", "usb-serial", "FT232R USB UART");
  Tty("ttyS0", "platform", "", "4");
  Tty("ttyUSB2", "usb-serial");
  Tty("ttyACM0", "usb");
  // SetUp makes no bus/amba folder, so this subsystem link dangles; the port is still expected
  // among the on-board ones.
  Tty("ttyAMA0", "amba");
  EXPECT_EQ(Paths(), (std::vector<std::string>{"ttyACM0", "ttyUSB2", "ttyUSB10", "ttyAMA0", "ttyS0", "ttyS1"}));
}

TEST_F(FakeSysfs, LeavesOutPortsWithoutHardware) {
  Tty("ttyS0", "platform", "", "4");
  Tty("ttyS3", "platform", "", "0");           // registered, no chip behind it
  Tty("ttyUSB1", "usb-serial", "", "", false);  // gone from /dev
  Dir(sys + "/tty0");                           // a virtual terminal: no device
  File(dev + "/tty0", "");
  Dir(sys + "/ptmx");
  EXPECT_EQ(Paths(), std::vector<std::string>{"ttyS0"});
}

TEST_F(FakeSysfs, AdaptersInDevAloneAreFoundWithoutSysfs) {
  File(dev + "/ttyUSB0", "");
  File(dev + "/ttyACM1", "");
  File(dev + "/ttyS0", "");  // on-board names alone say nothing: every kernel has 32 of them
  EXPECT_EQ(Paths(), (std::vector<std::string>{"ttyACM1", "ttyUSB0"}));
}

TEST_F(FakeSysfs, DescriptionsNameTheAdapter) {
  Tty("ttyUSB0", "usb-serial", "FT232R USB UART");
  Tty("ttyACM0", "usb");
  Tty("ttyS0", "platform", "", "4");
  auto devices = ListSerialDevices(sys, dev);
  ASSERT_EQ(devices.size(), 3u);
  // Adapters come first in name order, so ttyACM0 is at 0 although it was made second. It has no
  // product file, hence the general text.
  EXPECT_EQ(devices[0].Description, "USB ACM device");
  EXPECT_EQ(devices[1].Description, "USB serial adapter: FTDI FT232R USB UART");
  EXPECT_EQ(devices[2].Description, "on-board serial port (serial8250)");
  EXPECT_EQ(devices[1].Path, dev + "/ttyUSB0");
}

// Since Linux 6.5 the tty's device is a serial-core port under a controller device.
TEST_F(FakeSysfs, OnBoardDescriptionNamesTheDriverAboveSerialCore) {
  // The device link leads to the port folder, whose driver is "port"; its parent's driver is
  // "ctrl", and the one above that is "serial". The description must pass over the first two to
  // name the third.
  std::string uart = root + "/devices/pnp0/00:00", ctrl = uart + "/00:00:0", port = ctrl + "/00:00:0.0";
  Dir(port);
  Dir(root + "/drivers/port");
  Dir(root + "/drivers/ctrl");
  Dir(root + "/drivers/serial");
  Link(root + "/drivers/port", port + "/driver");
  Link(root + "/drivers/ctrl", ctrl + "/driver");
  Link(root + "/drivers/serial", uart + "/driver");
  Dir(sys + "/ttyS0");
  Link(port, sys + "/ttyS0/device");
  File(sys + "/ttyS0/type", "4");
  File(dev + "/ttyS0", "");
  auto devices = ListSerialDevices(sys, dev);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].Description, "on-board serial port (serial)");
}

TEST(ComPortName, IsComAndTheNumber) {
  EXPECT_EQ(ComPortName(1), "COM1");
  EXPECT_EQ(ComPortName(9), "COM9");
  EXPECT_EQ(ComPortName(12), "COM12");
}

}  // namespace
