// Which ports are boards that reset on open: the USB ids under a sysfs tree made in a
// temporary folder, and the "Ports" section's COMnBoot, which overrides them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/BootingBoard.h"

namespace {

namespace fs = std::filesystem;

class SysfsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/wb-sysfs-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    Root = dir;
  }
  void TearDown() override { fs::remove_all(Root); }

  // /sys/class/tty/<name>/device is the USB interface; the ids are on its parent.
  void UsbTty(const std::string& name, const std::string& vendor, const std::string& product) {
    const fs::path usb = Root / "devices/usb1" / ("1-" + name);
    fs::create_directories(usb / (name + ":1.0"));
    std::ofstream(usb / "idVendor") << vendor << "\n";
    std::ofstream(usb / "idProduct") << product << "\n";
    fs::create_directories(Root / "class/tty" / name);
    fs::create_directory_symlink(usb / (name + ":1.0"), Root / "class/tty" / name / "device");
  }
  std::string ClassTty() const { return (Root / "class/tty").string(); }

  fs::path Root;
};

struct IdCase {
  const char* name;
  const char* vendor;
  const char* product;
  bool board;
};

TEST_F(SysfsTree, GenuineBoardsByTheirUsbIds) {
  const IdCase cases[] = {
      {"Mega 2560", "2341", "0010", true},     {"Mega 2560 R3", "2341", "0042", true},
      {"Mega 2560, arduino.org", "2a03", "0042", true}, {"upper-case ids", "2A03", "0010", true},
      {"Uno", "2341", "0043", false},          {"CH340 clone", "1a86", "7523", false},
      {"FTDI adapter", "0403", "6001", false},
  };
  int n = 0;
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "ttyACM" + std::to_string(n++);
    UsbTty(name, c.vendor, c.product);
    EXPECT_EQ(IsBootingBoard("/dev/" + name, ClassTty()), c.board);
  }
  // A pty, or a port with no USB device behind it, is none.
  fs::create_directories(Root / "class/tty/ttyS0/device");
  EXPECT_FALSE(IsBootingBoard("/dev/ttyS0", ClassTty()));
  EXPECT_FALSE(IsBootingBoard("/dev/pts/3", ClassTty()));
}

TEST_F(SysfsTree, ThePortsSectionDecidesFirst) {
  UsbTty("ttyACM0", "2341", "0042");
  UsbTty("ttyUSB0", "1a86", "7523");
  std::map<std::string, std::string> section;
  PortsLookup ports = [&section](const std::string& key) {
    auto it = section.find(key);
    return it == section.end() ? std::string() : it->second;
  };
  EXPECT_TRUE(HoldsFirstWriteForBoot(1, "/dev/ttyACM0", ports, ClassTty()));
  EXPECT_FALSE(HoldsFirstWriteForBoot(2, "/dev/ttyUSB0", ports, ClassTty()));
  section["COM1Boot"] = "0";
  section["COM2Boot"] = "1";
  EXPECT_FALSE(HoldsFirstWriteForBoot(1, "/dev/ttyACM0", ports, ClassTty()));
  EXPECT_TRUE(HoldsFirstWriteForBoot(2, "/dev/ttyUSB0", ports, ClassTty()));
  // Anything but 0 or 1 leaves it to the ids; the key is COMn's own.
  section["COM1Boot"] = "yes";
  section["COM2Boot"] = "";
  section["COM3Boot"] = "1";
  EXPECT_TRUE(HoldsFirstWriteForBoot(1, "/dev/ttyACM0", ports, ClassTty()));
  EXPECT_FALSE(HoldsFirstWriteForBoot(2, "/dev/ttyUSB0", ports, ClassTty()));
  EXPECT_FALSE(HoldsFirstWriteForBoot(2, "/dev/ttyUSB0", PortsLookup(), ClassTty()));
}

}  // namespace
