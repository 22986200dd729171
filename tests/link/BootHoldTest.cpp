// A board that resets when its port opens: the first write waits for the firmware's banner
// (or its time-out) on the link's writer, and the status log shows the firmware's version.
// A pty stands in for the board, made one by the "Ports" section's COM1Boot=1.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "link/CommThreadUnit.h"
#include "link/FirmwareBanner.h"
#include "protocol/Commprotocollunit.h"
#include "tests/link/LinkTestSupport.h"

using namespace linktest;

namespace {

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct BannerCase {
  const char* name;
  std::string line;
  const char* version;  // "" when no banner is found
};

TEST(FirmwareBanner, FoundAmongOtherBytesAndOnlyWhole) {
  const BannerCase cases[] = {
      {"alone", "Wavebrook firmware 1.0\r\n", "1.0"},
      {"after a bootloader's noise", std::string("\x00\xff\x1b", 3) + "WaveWavebrook firmware 2.1-rc1\r\n", "2.1-rc1"},
      {"after a false start", "Wavebrook firmwareWavebrook firmware 3\r\n", "3"},
      {"a frame's bytes after it", "Wavebrook firmware 1.0\r\n\xaa\xef\xaa\x55", "1.0"},
      {"no version", "Wavebrook firmware \r\n", ""},
      {"LF alone", "Wavebrook firmware 1.0\n", ""},
      {"a control byte in the version", "Wavebrook firmware 1\x01" "0\r\n", ""},
      {"a version too long", "Wavebrook firmware " + std::string(33, '9') + "\r\n", ""},
      {"the case differs", "wavebrook firmware 1.0\r\n", ""},
  };
  for (const BannerCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFirmwareBanner banner;
    std::string found;
    for (char byte : c.line)
      if (banner.Feed(uint8_t(byte))) found = banner.Version();
    EXPECT_EQ(found, c.version);
  }
}

class BoardOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    owner.Ports["COM1"] = pty.Slave;
    owner.Ports["COM1Boot"] = "1";
    link = std::make_unique<TCommunication>(false, owner.Make());
    ASSERT_TRUE(owner.Ui.RunUntil([&] { return !owner.Lines.empty(); })) << "the start line first";
    ASSERT_TRUE(link->OpenPort(0, LineSettings{}));
  }
  // The link's lines, the start line left out.
  std::vector<std::string> LinkLines() {
    return std::vector<std::string>(owner.Lines.begin() + 1, owner.Lines.end());
  }

  Pty pty;
  Owner owner;
  std::unique_ptr<TCommunication> link;
};

TEST_F(BoardOnPty, TheFirstWriteWaitsForTheBannerAndTheLogShowsTheVersion) {
  Bytes packet = Pattern(11);
  int outcome = -1;
  ASSERT_TRUE(link->WriteData(packet.data(), 11, [&](bool written) { outcome = written; }));
  owner.Ui.RunUntil([] { return false; }, 300ms);
  EXPECT_TRUE(pty.Read(1, 10ms).empty()) << "written before the board was ready";
  EXPECT_EQ(outcome, -1);

  // The bootloader's bytes, the banner and a frame in one go: the frame still counts.
  Bytes boot = Text(std::string("\x1b\x00\x14", 3) + "Wavebrook firmware 1.4\r\n");
  Bytes frame = Frame(SpiData, Pattern(4));
  boot.insert(boot.end(), frame.begin(), frame.end());
  pty.Write(boot);
  EXPECT_EQ(pty.Read(11), packet);
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return outcome != -1 && owner.Frames.size() == 1; }));
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(owner.Frames[0].Payload, Pattern(4));

  // Only the first write waits.
  ASSERT_TRUE(WriteAndWait(*link, owner.Ui, packet.data(), 11));
  EXPECT_EQ(pty.Read(11), packet);
  EXPECT_EQ(LinkLines(), (std::vector<std::string>{"CommThread -> Board ready: Wavebrook firmware 1.4",
                                                   "CommThread -> writing 11 bytes to ComPort",
                                                   "CommThread -> 11 bytes writed",
                                                   "CommThread -> writing 11 bytes to ComPort",
                                                   "CommThread -> 11 bytes writed"}));
}

TEST_F(BoardOnPty, WithoutABannerTheFirstWriteGoesOutAfterTheLimit) {
  Bytes packet = Pattern(11);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(WriteAndWait(*link, owner.Ui, packet.data(), 11));
  EXPECT_GE(std::chrono::steady_clock::now() - start, BootHoldLimit - 100ms) << "it did not wait for the board";
  EXPECT_EQ(pty.Read(11), packet);
  EXPECT_EQ(LinkLines(), (std::vector<std::string>{"CommThread -> No banner from the board within 2500 ms, writing anyway",
                                                   "CommThread -> writing 11 bytes to ComPort",
                                                   "CommThread -> 11 bytes writed"}));
}

TEST_F(BoardOnPty, ClosingEndsTheWaitAndAReopenWaitsAgain) {
  Bytes packet = Pattern(11);
  int outcome = -1;
  ASSERT_TRUE(link->WriteData(packet.data(), 11, [&](bool written) { outcome = written; }));
  link->ClosePort();
  // What was handed over still goes out, at once, and the port is released after it.
  EXPECT_EQ(pty.Read(11), packet);
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return outcome != -1; }));
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return !link->IsOpenPending() && MakePosixSerialPort()->Open(pty.Slave).Ok(); }));

  // Opened again, the board resets again: the first write waits for the new banner.
  ASSERT_TRUE(link->OpenPort(0, LineSettings{}));
  outcome = -1;
  ASSERT_TRUE(link->WriteData(packet.data(), 11, [&](bool written) { outcome = written; }));
  owner.Ui.RunUntil([] { return false; }, 200ms);
  EXPECT_TRUE(pty.Read(1, 10ms).empty());
  pty.Write(Text("Wavebrook firmware 1.4\r\n"));
  EXPECT_EQ(pty.Read(11), packet);
}

TEST(NotABoard, APlainPortDoesNotWait) {
  for (const char* option : {"", "0"}) {
    SCOPED_TRACE(option);
    Pty pty;
    Owner owner;
    owner.Ports["COM1"] = pty.Slave;
    if (*option) owner.Ports["COM1Boot"] = option;
    TCommunication link(false, owner.Make());
    ASSERT_TRUE(link.OpenPort(0, LineSettings{}));
    Bytes packet = Pattern(11);
    ASSERT_TRUE(WriteAndWait(link, owner.Ui, packet.data(), 11));
    EXPECT_EQ(pty.Read(11), packet);
    for (const std::string& line : owner.Lines) EXPECT_EQ(line.find("banner"), std::string::npos) << line;
  }
}

}  // namespace
