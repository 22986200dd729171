// wavebrook-avrsim: the firmware on an emulated ATmega2560 behind a pseudo-terminal of
// our own, paced to the wall clock, so wavebrook and wavebrook-cli talk to the real
// machine code as they would to a board. Prints the line's path on standard output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tools/avrsim/Board.h"
#include "tools/devsim/Line.h"

namespace {

// The handler does nothing but store to this flag, which is about all a signal handler may do
// portably. The main loop tests it once per pass, so a signal still lets the closing report print
// and the files close.
volatile sig_atomic_t Stop = 0;
void OnSignal(int) { Stop = 1; }

const char* const Usage =
    "Usage: wavebrook-avrsim [OPTION]...\n"
    "Runs the Wavebrook firmware on an emulated ATmega2560 (libsimavr, 16 MHz) and bridges\n"
    "its USART0 to a new pseudo-terminal, whose path it prints on standard output. Port A\n"
    "(channels 1..8) shows the simulator's signal, sample k from cycle k x STEP on. Ends on\n"
    "SIGINT or SIGTERM and then reports on standard error.\n"
    "\n"
    "  --firmware ELF     the firmware (default: the one this build made)\n"
    "  --signal KIND      default, known or i2c (as wavebrook-devsim)\n"
    "  --seed N           the signal's seed (default 1)\n"
    "  --step CYCLES      cycles per signal sample (default 160, 10 us)\n"
    "  --spi PEER         loopback (default), flash, none, or master:HEX (a master that\n"
    "                     clocks the bytes HEX into the board when it waits as a slave)\n"
    "  --reads FILE       write the cycle of every read of PINA to FILE, one a line\n"
    "  --reset-on-open    reset the chip when a program opens the line, as DTR resets a board\n"
    "  --link PATH        keep a symlink to the line at PATH\n"
    "  --free             run as fast as the host can instead of at the board's speed\n"
    "  --help             show this text\n";

// Takes two digits at a time, so "0aff" gives 0x0A, 0xFF. An odd length, an empty string or a pair
// strtoul cannot consume whole returns false. Bytes parsed before a bad pair stay in out, so a
// caller must not use it after a failure.
bool ParseHex(const std::string& text, std::vector<uint8_t>& out) {
  if (text.size() % 2) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    char* end = nullptr;
    const std::string two = text.substr(i, 2);
    const unsigned long v = std::strtoul(two.c_str(), &end, 16);
    if (*end) return false;
    out.push_back(static_cast<uint8_t>(v));
  }
  return !out.empty();
}

}  // namespace

int main(int argc, char** argv) {
  avrsim::BoardOptions options;
  options.Firmware = WB_FIRMWARE_ELF;
  std::string readsPath, linkPath;
  bool resetOnOpen = false, paced = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Captures the loop's i by reference and advances it, so the argument it returns is not looked
    // at again as an option. With nothing left it exits with status 2, the status of the other
    // usage errors.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "wavebrook-avrsim: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--help") {
      std::fputs(Usage, stdout);
      return 0;
    } else if (a == "--firmware") {
      options.Firmware = value();
    } else if (a == "--signal") {
      const std::string k = value();
      if (k == "default") options.Signal = devsim::SignalKind::Default;
      else if (k == "known") options.Signal = devsim::SignalKind::Known;
      else if (k == "i2c") options.Signal = devsim::SignalKind::I2c;
      else return std::fprintf(stderr, "wavebrook-avrsim: --signal: '%s' is not default, known or i2c\n", k.c_str()), 2;
    } else if (a == "--seed") {
      options.Seed = std::strtoull(value().c_str(), nullptr, 10);
    } else if (a == "--step") {
      options.SignalStep = std::strtoull(value().c_str(), nullptr, 10);
      // A step of zero would give the signal no cycles per sample. The comma operator drops the
      // result of fputs and returns 2; the other one-line error returns work the same way.
      if (options.SignalStep == 0) return std::fputs("wavebrook-avrsim: --step must be at least 1\n", stderr), 2;
    } else if (a == "--spi") {
      const std::string p = value();
      // The 7 below is the length of "master:", so "master:9F00" passes "9F00" on and yields two
      // bytes. The peer is set only if ParseHex succeeds; bad hex falls through to the error.
      if (p == "loopback") options.Spi = avrsim::SpiPeer::Loopback;
      else if (p == "flash") options.Spi = avrsim::SpiPeer::Flash;
      else if (p == "none") options.Spi = avrsim::SpiPeer::None;
      else if (p.rfind("master:", 0) == 0 && ParseHex(p.substr(7), options.MasterBytes)) options.Spi = avrsim::SpiPeer::Master;
      else return std::fprintf(stderr, "wavebrook-avrsim: --spi: '%s' is not a peer\n", p.c_str()), 2;
    } else if (a == "--reads") {
      readsPath = value();
    } else if (a == "--reset-on-open") {
      resetOnOpen = true;
    } else if (a == "--link") {
      linkPath = value();
    } else if (a == "--free") {
      paced = false;
    } else {
      std::fprintf(stderr, "wavebrook-avrsim: unknown option '%s'\n%s", a.c_str(), Usage);
      return 2;
    }
  }

  // libsimavr tells standard output what it loaded: that line is kept for the path alone.
  std::fflush(stdout);
  // Descriptor 1 points at standard error while the board is built, and the saved duplicate
  // restores it afterwards. The flush before this keeps text already buffered on the real output.
  const int realStdout = ::dup(1);
  ::dup2(2, 1);
  avrsim::Board board(options);
  // Must come before the descriptor is put back: whatever is still in stdio's buffer goes to
  // wherever descriptor 1 points when it is flushed.
  std::fflush(stdout);
  ::dup2(realStdout, 1);
  ::close(realStdout);
  // Failures to set up exit with 1, wrong arguments with 2.
  if (!board.Ok()) return std::fprintf(stderr, "wavebrook-avrsim: %s\n", board.Error().c_str()), 1;
  FILE* reads = nullptr;
  // The pointer stays null without --reads, and the later uses test it for that.
  if (!readsPath.empty() && !(reads = std::fopen(readsPath.c_str(), "w")))
    return std::fprintf(stderr, "wavebrook-avrsim: cannot write %s: %s\n", readsPath.c_str(), std::strerror(errno)), 1;

  devsim::Line line;
  devsim::Link link;
  std::string error;
  // The order matters: the symlink needs line.Path(), which is there only once the pseudo-terminal
  // is open. The short circuit also skips the link when no path was given.
  if (!line.OpenPty(error) || (!linkPath.empty() && !link.Create(linkPath, line.Path(), error)))
    return std::fprintf(stderr, "wavebrook-avrsim: %s\n", error.c_str()), 1;

  // Either signal interrupts poll(), so the loop does not have to wait out its timeout before it
  // ends.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // The emulator never idles: when whoever started it is gone (a test that crashed), end too.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // With SIGPIPE ignored, a write to a closed pipe returns an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  // Booted before anyone can open the line: a board that has been running (a program that
  // resets it on open, --reset-on-open, meets its boot instead).
  board.RunUntil(avrsim::ClockHz / 10);
  board.TakeOutput();  // nobody was listening
  std::printf("%s\n", line.Path().c_str());
  // Standard output is block-buffered on a pipe, and the loop below may run for hours. Without
  // this flush a program waiting to read the path would not get it.
  std::fflush(stdout);

  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  // At 16 MHz this is 16000 cycles. Input from the host and the state of the line are looked at
  // between slices, so a longer slice makes the board react later.
  const uint64_t slice = avrsim::ClockHz / 1000;  // 1 ms of the board at a time
  bool open = false;
  bool bannerSaid = false;
  // Output the line has not accepted yet. It outlives a slice, so a slow reader delays bytes
  // rather than losing them.
  std::deque<uint8_t> toHost;
  while (!Stop) {
    // A stopped core leaves the loop like a signal does: the report below is still printed and the
    // exit status is 0.
    if (!board.RunUntil(board.Cycle() + slice)) {
      std::fputs("wavebrook-avrsim: the core stopped\n", stderr);
      break;
    }
    // Zero means no banner yet. The flag limits the message to one per boot, and a reset on open
    // clears it again. A banner at cycle 16000 reads as 1.000 ms.
    if (!bannerSaid && board.BannerCycle()) {
      bannerSaid = true;
      std::fprintf(stderr, "wavebrook-avrsim: banner out %llu cycles after reset (%.3f ms)\n",
                   static_cast<unsigned long long>(board.BannerCycle()), board.BannerCycle() * 1e3 / avrsim::ClockHz);
    }
    const std::vector<uint64_t> pinReads = board.TakePinReads();
    if (reads) {
      for (uint64_t c : pinReads) std::fprintf(reads, "%llu\n", static_cast<unsigned long long>(c));
      // Flushed each slice, so the file can be followed while the board runs and is current even
      // if the process is killed.
      std::fflush(reads);
    }
    const std::vector<uint8_t> out = board.TakeOutput();

    // Wait for the wall clock to catch up with the board (or not at all), and for bytes.
    int waitMs = 0;
    // Compares total times rather than timing each slice, so rounding and late wake-ups do not add
    // up. With the board at 0.105 s and the wall at 0.102 s, the wait is about 3 ms; a board that
    // is behind does not wait at all.
    if (paced) {
      const double board_s = static_cast<double>(board.Cycle()) / avrsim::ClockHz;
      const double wall_s = std::chrono::duration<double>(Clock::now() - started).count();
      if (board_s > wall_s) waitMs = static_cast<int>((board_s - wall_s) * 1000);
    }
    pollfd p{line.Fd(), POLLIN, 0};
    const auto polled = Clock::now();
    ::poll(&p, 1, waitMs);
    // With nobody on the line, poll() reports the hang-up at once: wait out the rest.
    const int waited = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - polled).count());
    // Only a hang-up is slept out. When input ends the poll early, the loop goes straight on so
    // that the bytes reach the board at once.
    if ((p.revents & POLLHUP) && waited < waitMs) ::usleep(static_cast<useconds_t>(waitMs - waited) * 1000);
    // The master sees a hang-up exactly while no program holds the line open.
    const bool nowOpen = !(p.revents & POLLHUP);
    // Acts on the change from closed to open, so a second program opening a line already held open
    // causes no reset. The state is sampled once per pass; a close and reopen between two polls
    // goes unnoticed.
    if (nowOpen && !open && resetOnOpen) {
      board.Reset();
      bannerSaid = false;
    }
    if (!nowOpen) toHost.clear();  // as a board's output with nobody listening
    open = nowOpen;
    if (open) {
      toHost.insert(toHost.end(), out.begin(), out.end());
      uint8_t buf[4096];
      // Drains what is waiting and ends when read() returns zero or an error. The descriptor must
      // be non-blocking, or this would hang once the line is empty.
      for (ssize_t n; (n = ::read(line.Fd(), buf, sizeof buf)) > 0;) board.Send(buf, static_cast<std::size_t>(n));
      while (!toHost.empty()) {
        // A deque is not contiguous, so up to 4096 bytes are copied to buf for each write.
        const std::size_t n = std::min<std::size_t>(toHost.size(), sizeof buf);
        std::copy(toHost.begin(), toHost.begin() + static_cast<long>(n), buf);
        const ssize_t w = ::write(line.Fd(), buf, n);
        // A line that takes no more ends the attempt, and what is left goes out first in the next
        // pass.
        if (w <= 0) break;
        // Removes just what was accepted: if 1000 of 4096 bytes went out, the other 3096 are
        // offered again.
        toHost.erase(toHost.begin(), toHost.begin() + w);
      }
    }
  }

  // Measured from after the boot run, and taken before the report so that printing does not count.
  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  std::fprintf(stderr,
               "wavebrook-avrsim: ran %llu cycles in %.3f s (%.1f emulated MHz); baud %u; static RAM %u bytes; "
               "never touched %u bytes; longest wait of a received byte %llu cycles (%llu would lose one), overruns %llu; bytes lost before the receiver was on %llu\n",
               static_cast<unsigned long long>(board.Cycle()), wall, board.Cycle() / wall / 1e6, board.Baud(),
               board.StaticRam(), board.UntouchedRam(), static_cast<unsigned long long>(board.LongestRxWait()),
               static_cast<unsigned long long>(board.LossLimit()), static_cast<unsigned long long>(board.Overruns()),
               static_cast<unsigned long long>(board.ArrivedWhileOff()));
  if (options.Spi == avrsim::SpiPeer::Master) {
    std::fputs("wavebrook-avrsim: the SPI master received", stderr);
    for (uint8_t b : board.MasterReceived()) std::fprintf(stderr, " %02X", b);
    std::fputs("\n", stderr);
  }
  if (reads) std::fclose(reads);
  return 0;
}
