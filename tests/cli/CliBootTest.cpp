// wavebrook-cli on a board that resets when the port opens: a pty stands in for it (the
// settings file's COM1Boot=1), plays the bootloader's silence and the firmware's banner,
// then answers the capture. The command waits for the banner before it writes, and its
// time-out runs from the write, so the board's boot does not use it up.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/CliProcess.h"
#include "tests/support/Pty.h"
#include "tests/support/TestFiles.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Bytes;

TEST(CliOnABoard, TheCaptureWaitsForTheBannerAndSucceeds) {
  testsupport::Pty board;
  TempDir dir;
  const std::string ini = dir / "wavebrook.INI";
  std::ofstream(ini) << "[Ports]\nCOM1=" << board.Slave << "\nCOM1Boot=1\n";
  cli_test::CliProcess cli;
  ASSERT_TRUE(cli.Start({"capture", "--port", "COM1", "--ini", ini, "--samples", "4", "--trigger", "none",
                         "--timeout", "1", "-o", dir / "c.hex", "--quiet"},
                        dir / "config"));
  // Booting: longer than the command's time-out, and nothing may come meanwhile.
  EXPECT_TRUE(board.Read(1, 1500ms).empty()) << "the command went out before the firmware was ready";
  const std::string banner = "Wavebrook firmware 1.0\r\n";
  board.Write(Bytes(banner.begin(), banner.end()));
  const Bytes command = board.Read(11);
  ASSERT_EQ(command.size(), 11u);
  EXPECT_EQ(command[0], 0xAA);
  board.Write(Bytes{0xAA, 0xEF, 0xAA, 0x55, 0x01, 0x04, 0x00, 0x01, 0x02, 0x03, 0x04});
  const cli_test::CliResult result = cli.Wait();
  EXPECT_TRUE(result.Exited(0)) << result.Err;
  EXPECT_EQ(ReadFile(dir / "c.hex"), "01\n02\n03\n04\n");
}

}  // namespace
