/*
 * Turns the command line into Options and runs the device in one loop built around poll. Each pass
 * feeds what the program wrote to the PacketReader, which applies packets to the Device; the
 * Device is then brought up to the pass's time, and its finished frames are encoded and queued in
 * the Transmitter, which writes what may go out now. The pass ends in a poll that sleeps until the
 * nearest deadline. Signals reach the loop as a byte in a pipe. Line, link and signal handlers are
 * set up before the path is printed, because whoever reads it may act at once.
 */
#include "tools/devsim/Simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/devsim/Line.h"
#include "tools/devsim/Transmitter.h"

namespace devsim {

// The raw string is printed exactly as it stands, line breaks included. It writes out limits and
// defaults that the code holds elsewhere, such as 0 to 3 for --jitter (SignalGenerator::MaxJitter)
// and 1 to 60000 for --repeat-interval, so a change to one of them has to be made here too.
std::string Usage() {
  return R"(Usage: wavebrook-devsim [OPTION]...
Plays the Wavebrook measurement device on a pseudo-terminal, so the program can be run,
shown and tested without hardware. Prints the path of the line (the port the program
opens) on standard output, one line, at start. Ends on SIGINT or SIGTERM.

The device answers every acquisition packet (SetTrigger, SetTimer, SetSamples, SetAll)
by applying only the settings its code selects and arming a capture of a synthetic
signal: without a trigger the capture starts at once; with an edge it starts when that
edge shows on the trigger channel (the capture starts one sample before the edge). A
capture is sent when its last sample is taken; a command before that cancels it. With
repeat a new capture is armed 200 ms (--repeat-interval) after each one was sent, until
the next command.
Each capture is one CaptureData frame of the sample count in force. Until the first
packet it holds 100 samples, no trigger, 10 us. SpiSetup sets the byte count n (1
before the first setup), which is how long the next SpiTransfer is; each SpiTransfer
is answered by one SpiData frame of n bytes. As slave no master clocks its port: a
transfer is answered after 500 ms with n bytes of FF.

The signal (seeded, the same for the same commands), in samples of the sample time T:
  channel 1      a clock at half the sample rate
  channel 2      a clock of 16 samples (8 high, 8 low)
  channels 3-5   SPI mode 0 (clock idles low, data read on the rising edge, MSB
                 first): channel 3 clock, 4 data (MOSI), 5 select (active low). One
                 8-bit burst every 128 samples: select falls at 8, 8 bits of 4
                 samples from 12 (clock low 2, high 2), select rises at 48. The bytes
                 are seeded.
  channel 6      UART 8N1, idle high, LSB first, 4 samples a bit, so 1/(4 T) baud
                 (25000 baud at 10 us); one byte every 160 samples, its start bit at
                 20. The bytes are seeded capital letters A to Z.
  channels 7-8   a counter, one step every 32 samples
  channels 9-16  low
Each feature has a seeded phase, and a capture starts where the last one ended (or
one sample before its trigger edge), so the bytes differ from capture to capture.

  --signal default  the signal above
  --signal known    the same channels without the seeded phases (sample 0 of the
                    first capture is the start of a period of each) and with fixed
                    bytes: SPI burst k carries byte k mod 8 of 9F 05 03 00 A5 5A FF 3C,
                    UART frame k character k mod 11 of the text "Wavebrook\r\n"
  --signal i2c      the default signal, but channels 7 (SCL) and 8 (SDA) carry an
                    I2C write every 384 samples: start at 8, 36 bits of 8 samples
                    (SCL low 4, high 4, SDA changes 2 after SCL falls) from 12, stop
                    at 308; the bytes are S 50 W A 10 A 57 A 62 A P (address 0x50,
                    each byte acknowledged)
The slow buses replace the counter on channels 7 and 8 with a recorded train of
frames, the same every time, repeating from sample 0 on; every check in them is
right. Each is written for one sample time: choose it to see them as they are.
  --signal onewire  channel 8: 1-Wire at 5 us: resets, presence, Read, Match, Skip
                    and Search ROM with family 28 codes, data bytes
  --signal ir       at 50 us: channel 8 IR NEC frames and repeat codes, channel 7
                    IR RC-5 frames (both active low, as a receiver gives them)
  --signal dht      channel 8: a DHT22 at 5 us: the host's start, the answer and 40
                    bits of humidity, temperature and checksum
  --signal pwm      at 10 us: channel 7 PWM of changing frequency and duty cycle,
                    channel 8 a servo's 20 ms periods of 0.5 to 2.5 ms pulses
  --signal spiflash channels 3-5 (CLK, MOSI, CS) as above and channel 7 (MISO): a
                    flash chip's conversation of 1072 samples, repeated: 9F read ID
                    answered EF 40 17, 05 status (00), 03 read of 000100 answering
                    "Wave", 06 write enable, 02 page program of "broo" at 000100, 20
                    sector erase of 001000; channel 8 low (--spi flash answers the
                    SPI tab, not these traces)

Options:
  --link PATH       keep a symlink to the line at PATH (a stale symlink is replaced);
                    removed on exit
  --tty PATH        serve an existing tty (e.g. a USB adapter) instead of a new
                    pseudo-terminal
  --signal KIND     what the channels carry: default, known, i2c, onewire, ir, dht,
                    pwm or spiflash (see above)
  --spi loopback    SPI answers with the bytes sent (MISO tied to MOSI; default)
  --spi flash       SPI answers as a small flash chip: 9F JEDEC ID (EF 40 17),
                    05 status (00), 03 A2 A1 A0 read from a fixed text pattern;
                    0xFF for anything else
  --pace            write no faster than the line would carry the bytes, at the speed,
                    data bits, parity and stop bits the program set on its end
  --baud N          with --pace: use N baud (8N1) instead of the program's setting
  --noise           random bytes (never 0xAA) before some frames
  --chunks          write in random pieces of 1 to 16 bytes, 1 to 20 ms apart
  --hangup-after N  close the line after writing N bytes, as an unplugged cable would,
                    and exit
  --jitter N        move each edge of channel 2 by a seeded -N..+N samples (N 0 to 3;
                    default 0), so repeated captures differ in where its edges fall
  --repeat-interval MS
                    with repeat, arm the next capture MS ms (1 to 60000) after one
                    was sent instead of 200
  --seed N          seed of the signal, the noise and the pieces (default 1)
  --verbose         say on standard error what arrived, what was skipped and what
                    was sent
  --help            show this text

Bad input (garbage, unknown codes, packets with fields out of range, packets cut short
for 100 ms) is skipped up to the next start byte 0xAA. When the program closes the port
the device keeps its settings, drops what it had not sent yet and waits for it to open
the port again.

Exit status: 0 after a signal or the hang-up, 1 when the line cannot be set up or
the tty given with --tty goes away, 2 for a bad option.
)";
}

namespace {

// Base 0 lets strtoull read the prefix: "0x10" gives 16 and "010" gives 8. Empty text would
// otherwise pass as 0, and "-1" would wrap to the largest value. errno is cleared first because
// strtoull sets it only on overflow, and the check on *end refuses trailing text such as "12ms".
bool Number(const std::string& text, uint64_t& out) {
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoull(text.c_str(), &end, 0);
  return errno == 0 && *end == '\0';
}

}  // namespace

// Goes through the arguments from left to right and writes straight into o, so a repeated option
// keeps its last value, and o may be partly filled when Error is returned. Each Error comes with a
// message in error. Help returns at once, without looking at the arguments after it.
ParseResult ParseOptions(int argc, const char* const* argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasValue = false;
    // Only the first '=' splits, so "--link=a=b" gives the option --link and the value "a=b". An
    // argument without the leading "--" is left whole.
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      hasValue = true;
    }
    // Takes the value after '=' if there was one, otherwise the next argument, and moves i past it
    // so the loop does not read it as an option. The comma expressions assign first and then
    // return the bool.
    auto take = [&](std::string& v) {
      if (hasValue) return v = value, true;
      if (i + 1 >= argc) return error = arg + " needs a value", false;
      v = argv[++i];
      return true;
    };
    auto takeNumber = [&](uint64_t& n) {
      std::string v;
      if (!take(v)) return false;
      if (!Number(v, n)) return error = arg + ": not a number: " + v, false;
      return true;
    };
    // Switches take no value: "--pace=0" is refused rather than read as on.
    auto flag = [&](bool& f) {
      if (hasValue) return error = arg + " takes no value", false;
      return f = true;
    };
    uint64_t n = 0;
    std::string v;
    if (arg == "--help" || arg == "-h") {
      return ParseResult::Help;
    } else if (arg == "--link") {
      if (!take(o.LinkPath)) return ParseResult::Error;
    } else if (arg == "--tty") {
      if (!take(o.TtyPath)) return ParseResult::Error;
    } else if (arg == "--spi") {
      if (!take(v)) return ParseResult::Error;
      if (v == "loopback") o.Spi = SpiDevice::Loopback;
      else if (v == "flash") o.Spi = SpiDevice::Flash;
      else return error = "--spi takes loopback or flash, not " + v, ParseResult::Error;
    } else if (arg == "--signal") {
      if (!take(v)) return ParseResult::Error;
      if (v == "default") o.Signal = SignalKind::Default;
      else if (v == "known") o.Signal = SignalKind::Known;
      else if (v == "i2c") o.Signal = SignalKind::I2c;
      else if (v == "onewire") o.Signal = SignalKind::OneWire;
      else if (v == "ir") o.Signal = SignalKind::Ir;
      else if (v == "dht") o.Signal = SignalKind::Dht;
      else if (v == "pwm") o.Signal = SignalKind::Pwm;
      else if (v == "spiflash") o.Signal = SignalKind::SpiFlash;
      else return error = "--signal takes default, known, i2c, onewire, ir, dht, pwm or spiflash, not " + v, ParseResult::Error;
    } else if (arg == "--pace") {
      if (!flag(o.Pace)) return ParseResult::Error;
    } else if (arg == "--baud") {
      if (!takeNumber(n)) return ParseResult::Error;
      // The lower bound also keeps 0 out, which in Options means that no speed was given. The
      // range is checked while n still has 64 bits, so the cast cannot cut a huge number down to
      // one that looks valid.
      if (n < 50 || n > 4000000) return error = "--baud out of range: " + std::to_string(n), ParseResult::Error;
      o.Baud = static_cast<unsigned>(n);
    } else if (arg == "--noise") {
      if (!flag(o.Noise)) return ParseResult::Error;
    } else if (arg == "--chunks") {
      if (!flag(o.Chunks)) return ParseResult::Error;
    } else if (arg == "--hangup-after") {
      if (!takeNumber(n)) return ParseResult::Error;
      o.HangupAfter = n;
    } else if (arg == "--jitter") {
      if (!takeNumber(n)) return ParseResult::Error;
      // Compared as 64-bit values before the cast to int, for the same reason as with --baud.
      if (n > uint64_t(SignalGenerator::MaxJitter))
        return error = "--jitter out of range (0 to 3): " + std::to_string(n), ParseResult::Error;
      o.Jitter = static_cast<int>(n);
    } else if (arg == "--repeat-interval") {
      if (!takeNumber(n)) return ParseResult::Error;
      if (n < 1 || n > 60000)
        return error = "--repeat-interval out of range (1 to 60000): " + std::to_string(n), ParseResult::Error;
      o.RepeatInterval = std::chrono::milliseconds(n);
    } else if (arg == "--seed") {
      if (!takeNumber(o.Seed)) return ParseResult::Error;
    } else if (arg == "--verbose" || arg == "-v") {
      if (!flag(o.Verbose)) return ParseResult::Error;
    } else {
      error = "unknown option " + arg;
      return ParseResult::Error;
    }
  }
  // Checked after the loop so that --baud may stand before or after --pace.
  if (o.Baud && !o.Pace) {
    error = "--baud is only for --pace";
    return ParseResult::Error;
  }
  return ParseResult::Run;
}

namespace {

// Read end first, write end second. File scope, because a signal handler gets no context argument
// through which it could reach them.
int SignalPipe[2] = {-1, -1};

// Does only what is allowed in a signal handler: write is async-signal-safe, while printing or
// allocating is not. errno is restored because the handler may run between a failed call in the
// loop and the loop's look at errno. The result of write is ignored: if the pipe is full, a byte
// is already there to wake the loop.
void OnSignal(int) {
  const int saved = errno;
  const char b = 1;
  [[maybe_unused]] ssize_t r = ::write(SignalPipe[1], &b, 1);
  errno = saved;
}

// The pipe must exist before the first handler is installed, or an early signal would write to
// descriptor -1. O_NONBLOCK keeps the handler from hanging on a full pipe. SIGHUP stops the
// simulator in the same way as SIGINT and SIGTERM, so closing its terminal still gets the link
// removed. With SIGPIPE ignored, a write to a closed pipe returns an error instead of ending the
// process.
bool InstallSignals(std::string& error) {
  if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return error = std::strerror(errno), false;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return true;
}

class Verbose {
 public:
  explicit Verbose(bool on) : On(on) {}
  // An empty Note when off lets the receiver test it and skip building the text, as Transmitter
  // does with Say.
  Note Sink() const {
    if (!On) return {};
    return [](const std::string& line) { std::fprintf(stderr, "devsim: %s\n", line.c_str()); };
  }
  void operator()(const std::string& line) const {
    if (On) std::fprintf(stderr, "devsim: %s\n", line.c_str());
  }

 private:
  bool On;
};

// Gives poll a timeout that does not end before the moment asked for. The cast drops the fraction
// of a millisecond, so one is added: 0.4 ms away gives 1, not 0, which would make the loop spin
// until the time came. No moment gives cap, and a past one gives 0. The minimum is taken in long
// long, before the value is narrowed to int.
int Milliseconds(Clock::time_point now, std::optional<Clock::time_point> when, int cap) {
  if (!when) return cap;
  if (*when <= now) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*when - now).count() + 1;
  return static_cast<int>(std::min<long long>(ms, cap));
}

}  // namespace

int RunSimulator(const Options& o) {
  const Verbose say(o.Verbose);
  std::string error;
  Line line;
  if (!(o.TtyPath.empty() ? line.OpenPty(error) : line.OpenTty(o.TtyPath, error))) {
    std::fprintf(stderr, "wavebrook-devsim: %s\n", error.c_str());
    return 1;
  }
  Link link;
  if (!o.LinkPath.empty() && !link.Create(o.LinkPath, line.Path(), error)) {
    std::fprintf(stderr, "wavebrook-devsim: %s\n", error.c_str());
    return 1;
  }
  if (!InstallSignals(error)) {
    std::fprintf(stderr, "wavebrook-devsim: cannot catch signals: %s\n", error.c_str());
    return 1;
  }
  // Flushed by hand because stdout is fully buffered when it goes to a pipe, and a script waiting
  // for the path would otherwise get nothing while the loop runs.
  std::printf("%s\n", line.Path().c_str());
  std::fflush(stdout);

  Device device(o.Seed, o.Spi, say.Sink(), o.Signal, o.Jitter, o.RepeatInterval);
  Clock::time_point now = Clock::now();
  // The callback holds device and now by reference, so both are declared before the reader. Each
  // pass sets now anew, which gives every packet applied in a pass the same time as the Advance
  // that follows.
  PacketReader reader([&](const Packet& p) { device.Apply(p, now); }, say.Sink());
  TransmitterConfig tc;
  tc.Pace = o.Pace;
  tc.Noise = o.Noise;
  tc.Chunks = o.Chunks;
  tc.HangupAfter = o.HangupAfter;
  tc.Seed = o.Seed;
  Transmitter tx(tc, say.Sink());
  const int fd = line.Fd();

  // Seconds for one character; 0 means no pacing. With --baud a character is 10 bits (start, 8
  // data, stop), so 25000 baud gives 0.4 ms. Otherwise the line's format is read again for each
  // frame, so a speed the program changes later is followed. If it cannot be read, the frame goes
  // out unpaced.
  auto byteTime = [&]() -> double {
    if (!o.Pace) return 0;
    if (o.Baud) return 10.0 / o.Baud;
    const auto f = ReadLineFormat(fd);
    return f ? f->ByteTimeSec() : 0;
  };
  bool lineOpen = false;
  bool lostLine = false;  // a real tty that failed: nothing more can be done on it
  // Returns 0 for anything not written, which Pump reports as Blocked while it keeps the bytes for
  // a later pass. EAGAIN and EINTR are ordinary. Another error ends the loop on a real tty but is
  // only noted on a pty, where the program may open the port again.
  auto write = [&](const uint8_t* data, std::size_t count) -> std::size_t {
    const ssize_t r = ::write(fd, data, count);
    if (r > 0) return static_cast<std::size_t>(r);
    if (r < 0 && errno != EAGAIN && errno != EINTR) {
      if (!line.IsPty()) lostLine = true;
      say(std::string("write failed: ") + std::strerror(errno));
    }
    return 0;
  };

  // With --hangup-after 0 this is already true, so the loop is skipped and the line is closed
  // without a byte being sent.
  bool hungUp = tx.HungUp();
  bool stop = false;
  say("serving " + line.Path() + (o.LinkPath.empty() ? "" : " (link " + o.LinkPath + ")"));
  while (!stop && !hungUp && !lostLine) {
    now = Clock::now();
    pollfd probe{fd, POLLIN, 0};
    ::poll(&probe, 1, 0);
    // A pty's master reports a hang-up exactly while no program has the port open.
    const bool open = line.IsPty() ? !(probe.revents & POLLHUP) : true;
    if (!line.IsPty() && (probe.revents & (POLLHUP | POLLERR | POLLNVAL))) lostLine = true;
    if (open && !lineOpen) {
      say("the program opened the line");
      lineOpen = true;
    }
    // What the program wrote just before it closed the port is still read and answered.
    if (probe.revents & POLLIN) {
      uint8_t buf[4096];
      // At most 16 reads of 4096 bytes, 64 KiB in a pass, so a program that writes without pause
      // cannot keep the loop from sending or from noticing a signal.
      for (int rounds = 0; rounds < 16; ++rounds) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
          reader.Feed(buf, static_cast<std::size_t>(n), now);
          continue;
        }
        // A pty gives EIO once the program has closed its end; a real tty that gives EIO
        // or end of file has gone (the adapter was unplugged).
        if (!line.IsPty() && (n == 0 || errno == EIO)) lostLine = true;
        break;
      }
    }
    // Comes after the read above, so last commands are not lost. Half a packet and unsent bytes
    // are dropped here, or the next program to open the port would get the rest of an old frame.
    // The device itself is left alone and keeps its settings.
    if (!open && lineOpen) {
      say("the program closed the line");
      reader.Reset("line closed");
      tx.Discard("line closed");
      lineOpen = false;
    }

    reader.Tick(now);
    device.Advance(now);
    // Frames are taken even while the port is closed, and then dropped, so that old captures do
    // not pile up for the next program that opens it.
    for (const Frame& f : device.TakeFrames()) {
      if (lineOpen)
        tx.Send(EncodeFrame(f), byteTime(), now);
      else
        say("line closed: frame of " + std::to_string(f.Payload.size()) + " bytes not sent");
    }
    Transmitter::State state = Transmitter::State::Idle;
    if (lineOpen) state = tx.Pump(now, write);
    if (state == Transmitter::State::HungUp) {
      hungUp = true;
      break;
    }

    // The nearest deadline wins, with 500 ms as the longest sleep. A packet deadline 100 ms away
    // and a capture due in 30 ms give 31. The Transmitter's time counts only while it is Waiting.
    int timeout = 500;
    timeout = std::min(timeout, Milliseconds(now, reader.Deadline(), 500));
    timeout = std::min(timeout, Milliseconds(now, device.NextWake(), 500));
    if (state == Transmitter::State::Waiting) timeout = std::min(timeout, Milliseconds(now, tx.NextWake(), 500));
    // While the port is closed the master reports the hang-up at once: look again soon.
    if (!lineOpen) timeout = std::min(timeout, 20);
    if (state == Transmitter::State::Blocked) timeout = std::min(timeout, 50);

    // The line is left out while the port is closed, since its standing hang-up would end each
    // poll at once. POLLOUT is asked for only when a write was refused: a line with room is always
    // writable, and the loop would spin.
    pollfd fds[2] = {{SignalPipe[0], POLLIN, 0}, {fd, 0, 0}};
    nfds_t count = 1;
    if (lineOpen) {
      fds[1].events = POLLIN | (state == Transmitter::State::Blocked ? POLLOUT : 0);
      count = 2;
    }
    // A signal during the wait makes poll return -1, and stop stays false for that pass. The byte
    // in the pipe is never read out, so the next poll returns at once and sees it.
    const int r = ::poll(fds, count, timeout);
    if (r > 0 && (fds[0].revents & POLLIN)) stop = true;
  }
  // Waits before Close, so that the program has time to read the last bytes sent before the line
  // goes away.
  if (hungUp) line.WaitUntilRead(2000);
  if (hungUp) say("hung up after " + std::to_string(tx.Written()) + " bytes, as an unplugged cable");
  if (stop) say("stopped by a signal");
  if (lostLine) std::fprintf(stderr, "wavebrook-devsim: lost %s\n", line.Path().c_str());
  line.Close();
  link.Remove();
  return lostLine ? 1 : 0;
}

}  // namespace devsim
