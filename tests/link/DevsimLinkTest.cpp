// The link against the device simulator on a pseudo-terminal: commands built by the
// protocol code go out, the device's frames come back whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "link/CommThreadUnit.h"
#include "protocol/Commprotocollunit.h"
#include "tests/link/LinkTestSupport.h"

// Runs the link end to end against a simulator started as a child process. Devsim spawns it and
// reads the pseudo-terminal path from its output; that path goes into the owner's "Ports" map
// under COM1, and the link opens it as port 0. Commands leave through WriteData, and replies are
// recorded as frames only while the test drains the owner's queue, so the tests wait through
// WaitFrames or RunUntil rather than sleeping.
extern char** environ;

using namespace linktest;

namespace {

// wavebrook-devsim as a child process; Path is the line it plays the device on.
class Devsim {
 public:
  explicit Devsim(std::vector<std::string> options) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> args{WB_DEVSIM};
    args.insert(args.end(), options.begin(), options.end());
    // These pointers refer to the strings inside args, so args must be complete before this loop
    // and stay alive until the spawn returns.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start " + args[0]);
    }
    // Its first line is the path of the line.
    char c;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // The 100 ms poll lets the deadline be checked even when the child prints nothing. End of file
    // also ends the loop, which works because the parent has closed its own write end; a child
    // that dies early leaves Path empty, and the tests assert against that.
    while (std::chrono::steady_clock::now() < deadline) {
      struct pollfd p {out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      if (::read(out[0], &c, 1) != 1 || c == '\n') break;
      Path += c;
    }
    ::close(out[0]);
  }
  ~Devsim() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // True when it ended by itself within the time.
  bool Ended(std::chrono::milliseconds timeout = 5000ms) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        // The child has been reaped, so its number may be reused; -1 keeps the destructor from
        // signalling another process.
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  std::string Path;

 private:
  pid_t pid_ = -1;
};

// Hides linktest::Line inside this namespace: only the baud rate is set, and the other fields keep
// the defaults of LineSettings.
LineSettings Line(uint32_t baud) {
  LineSettings s;
  s.LineBaudRate = baud;
  return s;
}

Bytes Command(CommandCode code, const CommandInputs& in) {
  Bytes packet;
  BuildCommand(code, in, packet);
  return packet;
}

CommandInputs Capture(int samples) {
  CommandInputs in;
  in.Edge = TriggerEdge::None;
  in.SampleCount = samples;
  in.SampleTimeCode = 10;
  return in;
}

struct DeviceCase {
  const char* name;
  std::vector<std::string> options;
  uint32_t baud;
};

class LinkWithDevice : public ::testing::TestWithParam<DeviceCase> {
 protected:
  void SetUp() override {
    device = std::make_unique<Devsim>(GetParam().options);
    ASSERT_FALSE(device->Path.empty());
    owner.Ports["COM1"] = device->Path;
    link = std::make_unique<TCommunication>(false, owner.Make());
    ASSERT_TRUE(link->OpenPort(0, Line(GetParam().baud)));
  }
  // The link goes first, while its line still exists; ending the simulator first would look like a
  // hang-up to the reader.
  void TearDown() override {
    link.reset();
    device.reset();
  }

  // True means the link took the packet, not that the bytes have gone out. The length is passed as
  // 16 bits, so a packet must stay below 65536 bytes.
  bool Send(const Bytes& packet) { return link->WriteData(packet.data(), static_cast<uint16_t>(packet.size())); }

  Owner owner;
  std::unique_ptr<Devsim> device;
  std::unique_ptr<TCommunication> link;
};

TEST_P(LinkWithDevice, SetAllBringsOneWholeCapture) {
  ASSERT_TRUE(Send(Command(CommandCode::SetAll, Capture(3000))));
  ASSERT_TRUE(owner.WaitFrames(1, 10000ms));
  EXPECT_EQ(owner.Frames[0].Kind, CaptureData);
  EXPECT_EQ(owner.Frames[0].Payload.size(), 3000u);
  // Nothing else follows (no repeat).
  owner.Ui.RunUntil([] { return false; }, 100ms);
  EXPECT_EQ(owner.Frames.size(), 1u);
}

TEST_P(LinkWithDevice, LongestSpiTransferComesBackByteForByte) {
  CommandInputs in;
  in.SpiByteCount = wire::MaxSpiBytes;
  std::string text;
  Bytes expected;
  for (int i = 0; i < wire::MaxSpiBytes; ++i) {
    // 37 is odd, so 256 consecutive values of i give 256 different bytes. For example, i = 7 gives
    // 270, which wraps to 14 and is written as "$0E".
    uint8_t b = static_cast<uint8_t>(i * 37 + 11);
    char hex[4];
    std::snprintf(hex, sizeof hex, "$%02X", b);
    text += hex;
    expected.push_back(b);
  }
  in.TransferText = text;
  ASSERT_TRUE(Send(Command(CommandCode::SpiSetup, in)));
  Bytes transfer = Command(CommandCode::SpiTransfer, in);
  ASSERT_EQ(transfer.size(), 1501u);
  ASSERT_TRUE(Send(transfer));
  ASSERT_TRUE(owner.WaitFrames(1, 10000ms));
  EXPECT_EQ(owner.Frames[0].Kind, SpiData);
  EXPECT_EQ(owner.Frames[0].Payload, expected);
}

// Each name becomes the test's suffix, so it must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Devices, LinkWithDevice,
                         ::testing::Values(DeviceCase{"plain", {}, 115200},
                                           DeviceCase{"chunksAndNoise", {"--chunks", "--noise", "--seed", "7"}, 115200},
                                           DeviceCase{"pacedAt128000", {"--pace"}, 128000},
                                           DeviceCase{"pacedAt36600", {"--pace"}, 36600}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LinkWithDeviceHangUp, UnpluggedMidCaptureThenBackWithAWholeCapture) {
  Owner owner;
  auto first = std::make_unique<Devsim>(std::vector<std::string>{"--hangup-after", "500"});
  ASSERT_FALSE(first->Path.empty());
  owner.Ports["COM1"] = first->Path;
  TCommunication link(false, owner.Make());
  ASSERT_TRUE(link.OpenPort(0, Line(115200)));
  Bytes big = Command(CommandCode::SetAll, Capture(3000));
  ASSERT_TRUE(link.WriteData(big.data(), static_cast<uint16_t>(big.size())));
  // 500 bytes of a 3000-sample frame, then the cable goes: the link ends Closed.
  EXPECT_TRUE(first->Ended());
  // Ended runs no queued closures, so the close requested by the reader takes effect only here.
  ASSERT_TRUE(owner.Ui.RunUntil([&] { return !link.IsPortOpen(); }));
  EXPECT_TRUE(owner.Frames.empty());
  EXPECT_TRUE(owner.Boxes.empty());

  Devsim second({});
  owner.Ports["COM1"] = second.Path;
  ASSERT_TRUE(link.OpenPort(0, Line(115200)));
  // The broken frame had a 7-byte header and at most 493 payload bytes, leaving 2507 outstanding.
  // If the parser kept that state, this 57-byte frame would vanish into it and the wait below
  // would time out.
  Bytes small = Command(CommandCode::SetAll, Capture(50));
  ASSERT_TRUE(link.WriteData(small.data(), static_cast<uint16_t>(small.size())));
  ASSERT_TRUE(owner.WaitFrames(1, 10000ms));
  EXPECT_EQ(owner.Frames[0].Kind, CaptureData);
  EXPECT_EQ(owner.Frames[0].Payload.size(), 50u);
}

}  // namespace
