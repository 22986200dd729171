// The "Ports" section on a real INI file in a temporary folder, with a fake device
// folder and a fake /dev/serial/by-id beside it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/IniFile.h"
#include "platform/PortsSection.h"

namespace {

// After SetUp, ini is just a path: no settings file exists until a test writes one, which lets a
// test choose between an absent file and one with given contents.
class PortsSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/wb-portsection-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    dev = root + "/dev";
    byId = dev + "/serial/by-id";
    ini = root + "/wavebrook.INI";
    ASSERT_EQ(std::system(("mkdir -p '" + byId + "'").c_str()), 0);
  }
  void TearDown() override { (void)std::system(("rm -rf '" + root + "'").c_str()); }

  // Replaces the whole file with exactly these bytes, so a later Read can be compared with the
  // text passed here.
  void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // A device node stands in as a plain file: only its name and its being there count.
  std::string Device(const std::string& name) {
    Write(dev + "/" + name, "");
    return dev + "/" + name;
  }
  // As udev makes them: relative links from by-id up to the node.
  void ById(const std::string& name, const std::string& node) {
    // by-id lies two folders below dev, so "../../ttyUSB0" leads to dev/ttyUSB0. symlink does not
    // check its target, which lets the DanglingLink case point at a node that was never made.
    ASSERT_EQ(::symlink(("../../" + node).c_str(), (byId + "/" + name).c_str()), 0);
  }
  // The lister owns its copy of the list, so the result stays usable after this function returns.
  // The nodes are merely listed, not created: a test that needs one on disk calls Device as well.
  PortSystem System(std::vector<std::string> nodes) {
    std::vector<SerialDevice> list;
    for (const auto& n : nodes) list.push_back({dev + "/" + n, "adapter " + n});
    return {[list] { return list; }, byId};
  }

  std::string root, dev, byId, ini;
};

struct PinCase {
  const char* name;
  std::string ports;        // the section's lines
  std::vector<std::string> links;  // by-id name=node
  int number;
  const char* written;      // by-id name written as COMn, "" for no write
};

// Takes the folder and helpers from the fixture and the parameter from WithParamInterface;
// TestWithParam would bring in a second ::testing::Test base.
class PinToStableName : public PortsSectionTest, public ::testing::WithParamInterface<PinCase> {};

TEST_P(PinToStableName, WritesTheLinkOfTheDeviceCOMnOpensOnlyWhenTheSectionIsSilent) {
  const PinCase& c = GetParam();
  Device("ttyUSB0");
  Device("ttyUSB1");
  // Splits at the equals sign: "usb-A=ttyUSB0" makes a link usb-A to the node ttyUSB0.
  for (const std::string& l : c.links) ById(l.substr(0, l.find('=')), l.substr(l.find('=') + 1));
  // The case's lines go between two other sections, so a write that disturbs its neighbours shows
  // up. With empty lines the file has no "Ports" section at all, and pinning must add one.
  const std::string before = "; mine\n[CommSettings]\nComPortNum=1\n" + c.ports + "[Other]\nA=1\n";
  Write(ini, before);

  PortsSection section(ini, System({"ttyUSB0", "ttyUSB1"}));
  const std::string wrote = section.PinToStableName(c.number);
  // An empty expected name means a refusal, and then the file must be unchanged byte for byte, not
  // merely equal in its values.
  if (*c.written == 0) {
    EXPECT_EQ(wrote, "");
    EXPECT_EQ(Read(ini), before);
    return;
  }
  const std::string link = byId + "/" + c.written;
  EXPECT_EQ(wrote, link);
  IniFile after(ini);
  EXPECT_EQ(after.ReadString("Ports", ComPortName(c.number), "-"), link);
  EXPECT_EQ(after.ReadString("Other", "A", "-"), "1");
  // rfind with position 0 can match only at the start, so this is a prefix test: the comment line
  // and the first section must come through unchanged.
  EXPECT_EQ(Read(ini).rfind("; mine\n[CommSettings]\nComPortNum=1\n", 0), 0u);
  // From now on the port opens that adapter, whatever the system lists first.
  EXPECT_EQ(PortsSection(ini, System({"ttyUSB1"})).Resolve(c.number).Path, link);
}

// Of two links to one adapter, the first by name is taken: usb-M-if00 wins although usb-Z-if00 was
// made earlier. Section and key match in any letter case, so "[ports]" with "com2" already names
// COM2 and blocks the write, while a value of blanks does not. COM3 is past the two listed
// devices, and 0 and 10 lie outside the nine ports, so nothing is written for them.
INSTANTIATE_TEST_SUITE_P(
    Cases, PinToStableName,
    ::testing::Values(
        PinCase{"SecondAdapter", "", {"usb-A=ttyUSB0", "usb-B=ttyUSB1"}, 2, "usb-B"},
        PinCase{"FirstAdapterIntoAnExistingSection", "[Ports]\nCOM5=/dev/pts/5\n", {"usb-A=ttyUSB0"}, 1, "usb-A"},
        PinCase{"BlankEntryNamesNothing", "[Ports]\nCOM1=  \n", {"usb-A=ttyUSB0"}, 1, "usb-A"},
        PinCase{"FirstOfTwoNamesForOneAdapter", "", {"usb-Z-if00=ttyUSB0", "usb-M-if00=ttyUSB0"}, 1,
                "usb-M-if00"},
        PinCase{"SectionNamesThePort", "[Ports]\nCOM1=/dev/pts/9\n", {"usb-A=ttyUSB0"}, 1, ""},
        PinCase{"SectionNamesItInAnotherCase", "[ports]\ncom2=/dev/pts/2\n", {"usb-B=ttyUSB1"}, 2, ""},
        PinCase{"NoLinkForThatDevice", "", {"usb-B=ttyUSB1"}, 1, ""},
        PinCase{"DanglingLink", "", {"usb-A=ttyUSB7"}, 1, ""},
        PinCase{"PortBeyondTheList", "", {"usb-A=ttyUSB0"}, 3, ""},
        PinCase{"NumberZero", "", {"usb-A=ttyUSB0"}, 0, ""},
        PinCase{"NumberTen", "", {"usb-A=ttyUSB0"}, 10, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortsSectionTest, PinWritesNothingWithoutByIdFolderOrFile) {
  Device("ttyUSB0");
  ById("usb-A", "ttyUSB0");
  Write(ini, "[CommSettings]\nComPortNum=0\n");
  PortSystem noFolder = System({"ttyUSB0"});
  // The device and its link both exist; just the folder to search is wrong, so the refusal comes
  // from the missing folder alone.
  noFolder.ByIdRoot = root + "/missing";
  EXPECT_EQ(PortsSection(ini, noFolder).PinToStableName(1), "");
  EXPECT_EQ(Read(ini), "[CommSettings]\nComPortNum=0\n");
  // No settings file yet: the first save makes it.
  const std::string fresh = root + "/fresh.INI";
  EXPECT_EQ(PortsSection(fresh, System({"ttyUSB0"})).PinToStableName(1), byId + "/usb-A");
  EXPECT_EQ(IniFile(fresh).ReadString("Ports", "COM1", "-"), byId + "/usb-A");
  // An empty settings path leaves nowhere to write, so pinning returns an empty name even though
  // the link is there.
  EXPECT_EQ(PortsSection("", System({"ttyUSB0"})).PinToStableName(1), "");
}

TEST_F(PortsSectionTest, LookupReadsTheFileAtEachCall) {
  Write(ini, "[Ports]\nCOM1=/dev/pts/1\n");
  // The PortsSection is a temporary that is gone after this statement, so the look-up must carry
  // what it needs by itself. The second Write then shows that it holds no earlier contents.
  PortsLookup lookup = PortsSection(ini).Lookup();
  EXPECT_EQ(lookup("COM1"), "/dev/pts/1");
  Write(ini, "[Ports]\nCOM1=/dev/pts/2\n");
  EXPECT_EQ(lookup("COM1"), "/dev/pts/2");
  EXPECT_EQ(lookup("COM2"), "");
  // Without a settings path the look-up is null, which ResolvePort takes as a section without
  // entries.
  EXPECT_FALSE(PortsSection("").Lookup());
}

TEST_F(PortsSectionTest, ListNamesEachPortItsDeviceAndWhetherItIsThere) {
  Device("ttyUSB0");
  Write(ini, "[Ports]\nCOM2=" + dev + "/gone\nCOM3=" + dev + "/ttyUSB0\n");
  // ttyUSB9 is second in the list, but the section names COM2, so ttyUSB9 appears at no port: a
  // section entry does not push listed devices on to the next number.
  const std::vector<PortListing> ports = ListPorts(ini, System({"ttyUSB0", "ttyUSB9"}));
  ASSERT_EQ(ports.size(), 9u);
  struct Row {
    int index;
    std::string path;
    PortSource source;
    bool exists;
  };
  // COM1 and COM3 lead to the same node, one through the list and one through the section, and
  // both are kept. COM4 is past the two listed devices and falls back to the real /dev/ttyS3, not
  // one in the temporary folder, so whether it exists must be asked of the machine running the
  // test.
  const Row rows[] = {{0, dev + "/ttyUSB0", PortSource::System, true},
                      {1, dev + "/gone", PortSource::PortsSection, false},
                      {2, dev + "/ttyUSB0", PortSource::PortsSection, true},
                      {3, "/dev/ttyS3", PortSource::Fallback, ::access("/dev/ttyS3", F_OK) == 0}};
  for (const Row& r : rows) {
    const PortListing& p = ports[size_t(r.index)];
    EXPECT_EQ(p.Number, r.index + 1);
    EXPECT_EQ(p.Name, ComPortName(r.index + 1));
    EXPECT_EQ(p.Path, r.path) << p.Name;
    EXPECT_EQ(p.Source, r.source) << p.Name;
    EXPECT_EQ(p.Exists, r.exists) << p.Name;
    EXPECT_FALSE(p.Description.empty()) << p.Name;
  }
  EXPECT_EQ(ports[0].Description, "adapter ttyUSB0");
  // Whether this user may open it, for what is there only: the file is ours, mode 0644.
  EXPECT_EQ(ports[0].AccessNote, "You may open it.");
  // COM2's device is missing, so there is nothing to have access to and the note stays empty.
  EXPECT_EQ(ports[1].AccessNote, "");
}

// The parts are joined by line breaks, and an empty access note adds no line. A port without a
// path gives just "No device": its Exists is false too, but "not present now" is not added.
TEST(PortDescriptionText, DeviceThenWhatItIsThenWhetherItIsMissing) {
  struct Case {
    PortListing port;
    const char* text;
  } cases[] = {
      {{1, "COM1", "/dev/ttyUSB0", "USB serial adapter: FTDI", PortSource::System, true, ""},
       "/dev/ttyUSB0\nUSB serial adapter: FTDI"},
      {{2, "COM2", "/dev/pts/4", "set in the \"Ports\" section", PortSource::PortsSection, false, ""},
       "/dev/pts/4\nset in the \"Ports\" section\nnot present now"},
      {{10, "COM10", "", "", PortSource::None, false, ""}, "No device"},
      {{3, "COM3", "/dev/ttyACM0", "ACM adapter", PortSource::System, true,
        "You may not open it: it belongs to group dialout, which you are not in."},
       "/dev/ttyACM0\nACM adapter\nYou may not open it: it belongs to group dialout, which you are not in."},
  };
  for (const Case& c : cases) EXPECT_EQ(PortDescriptionText(c.port), c.text) << c.port.Name;
}

}  // namespace
