/*
 * Runs three commands of wavebrook-cli: listing the ports, taking captures and making SPI
 * transfers. A capture or transfer run starts from the stored settings, lays the command line's
 * options over them, opens the chosen port, writes a command packet and then waits for an answer
 * frame of the expected length. That length and the line settings also decide how long the wait
 * may last, and a failed wait is turned into a message by one shared function. Results go to
 * standard output or a file, while messages and progress go to standard error, so the output can
 * be piped.
 */
#include "cli/Commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "analysis/CsvFile.h"
#include "analysis/VcdFile.h"
#include "analysis/CaptureRecord.h"
#include "analysis/SpiText.h"
#include "cli/Decode.h"
#include "cli/DeviceLink.h"
#include "platform/IniFile.h"
#include "platform/IniLocation.h"
#include "platform/PortsSection.h"
#include "platform/ReplaceFile.h"
#include "protocol/SampleTime.h"
#include "settings/ChannelsSection.h"
#include "settings/Configunit.h"
#include "settings/ControlRules.h"

namespace cli {

namespace {

using Clock = DeviceLink::Clock;

// A regular file, or a link to one since stat follows links; a folder of that name gives false,
// and so does a path that cannot be looked up.
bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "out/run.csv" gives "out", "/run.csv" gives "/" and a bare "run.csv" gives ".", so the result
// can always be handed to access() or have a name put after it.
std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// One line on standard error that each step overwrites; only on a terminal.
class Progress {
 public:
  // When On is false, Show does nothing and Shown stays false, so Clear writes no escape codes
  // into a redirected standard error.
  explicit Progress(bool quiet) : On(!quiet && ::isatty(STDERR_FILENO)) {}
  // Clearing here covers the returns that end a run without a message, so the shell's prompt does
  // not land on a leftover progress line.
  ~Progress() { Clear(); }
  void Show(const std::string& text) {
    if (!On) return;
    // The carriage return goes back to the first column and the escape erases what follows the new
    // text, so a shorter text leaves no tail of a longer one.
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    Shown = true;
  }
  void Clear() {
    if (!Shown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    Shown = false;
  }

 private:
  bool On;
  bool Shown = false;
};

// Clears the progress line first, or the message would be appended to it. It hands the code back
// so that a caller can report and leave in one return statement.
int Fail(Progress& progress, int code, const std::string& message) {
  progress.Clear();
  std::fprintf(stderr, "wavebrook-cli: %s\n", message.c_str());
  return code;
}

// The store over the settings file, read once and never written.
struct Stored {
  std::string Path;
  std::unique_ptr<TConfig> Config;
};

// Only a file named with --ini has to be readable. One that was looked up may be absent, and the
// run goes on with whatever TConfig gives for that path.
bool LoadSettings(const Options& o, const Environment& env, Stored& stored, std::string& error) {
  stored.Path = o.IniPath.empty() ? FindSettingsFile(env) : o.IniPath;
  if (!o.IniPath.empty() && ::access(o.IniPath.c_str(), R_OK) != 0) {
    error = "--ini: cannot read " + o.IniPath + ": " + std::strerror(errno);
    return false;
  }
  stored.Config = std::make_unique<TConfig>(stored.Path);
  return true;
}

// What DeviceLink needs to open a port. Number is the key looked up as "COMn"; Devices is filled
// in here only for a device path and otherwise stays as constructed.
struct PortChoice {
  int Number = 0;  // 1-based
  bool ByPath = false;
  PortsLookup Lookup;
  DeviceLister Devices;
};

// --port, else the stored port. A stored number outside COM1..COM9 names no device.
bool ChoosePort(const Options& o, const Stored& stored, PortChoice& port, std::string& error) {
  const PortsSection section(stored.Path);
  port.Lookup = section.Lookup();
  if (o.Port.empty()) {
    // The stored number counts from 0, so ComPortNum=2 means COM3. It is widened before the 1 is
    // added, so that the largest int cannot overflow and is refused by the range check like other
    // numbers outside it.
    const int64_t number = int64_t(stored.Config->GetComPortNum()) + 1;
    if (number < 1 || number > 9) {
      error = "the settings file's port (ComPortNum=" + std::to_string(stored.Config->GetComPortNum()) +
              ") is none of COM1..COM9; give --port";
      return false;
    }
    port.Number = int(number);
  } else if (const int number = ComNumber(o.Port)) {
    port.Number = number;
  } else {
    // A device path: opened as COM1 of a section that names only it.
    const std::string path = o.Port;
    port.Number = 1;
    port.ByPath = true;
    // The path is captured by value because the lookup is handed on to DeviceLink and is used
    // after this function has returned. Keys other than COM1 give an empty string.
    port.Lookup = [path](const std::string& key) { return key == "COM1" ? path : std::string(); };
    port.Devices = [] { return std::vector<SerialDevice>{}; };
  }
  return true;
}

// Each option replaces its own field alone: giving just a baud rate keeps the stored parity, stop
// bits and data bits.
LineSettings ChooseLine(const Options& o, const TConfig& config) {
  LineSettings line = ControlRules::LineFromStored(config);
  if (o.Line.Baud) line.LineBaudRate = *o.Line.Baud;
  if (o.Line.Parity) line.LineParity = *o.Line.Parity;
  if (o.Line.StopBits) line.LineStopBits = *o.Line.StopBits;
  if (o.Line.DataBits) line.LineByteSize = *o.Line.DataBits;
  return line;
}

// How long count bytes take on the line.
double LineSeconds(const LineSettings& line, std::size_t count) {
  // One start bit, the data bits, a parity bit if there is one, and the stop bits; any setting
  // other than two stop bits counts as one. With 8 data bits, no parity and one stop bit a byte
  // takes 10 bits, so 47 bytes at 9600 baud take 470 / 9600, about 0.049 s.
  const int bits = 1 + line.LineByteSize + (line.LineParity == NOPARITY ? 0 : 1) +
                   (line.LineStopBits == TWOSTOPBITS ? 2 : 1);
  // A baud rate of 0 is divided as 1, which avoids a division by zero.
  return double(count) * bits / double(line.LineBaudRate ? line.LineBaudRate : 1);
}

// Counted from the moment of the call. The loops below call it anew for each wait, so every
// capture or transfer gets the full allowance and not a share of one deadline.
Clock::time_point After(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::string TimeoutText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

bool WriteStdout(const std::string& text) {
  // The flush makes a full disk or a failed write show up here, where the caller can still turn it
  // into an exit code, and not at program exit.
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

std::string TriggerText(const CommandInputs& in) {
  // The empty text is what tells WaitedFor and WaitFailed that no trigger comes before the data.
  if (in.Edge == TriggerEdge::None) return "";
  return std::string(in.Edge == TriggerEdge::Rising ? "rising" : "falling") + " edge on channel " +
         std::to_string(in.TriggerChannel);
}

// Opens the port the options and the settings file choose; 0 or the exit code.
int OpenDevice(const Options& o, const Stored& stored, const LineSettings& line, std::unique_ptr<DeviceLink>& link,
               Progress& progress) {
  PortChoice port;
  std::string error;
  // A successful run returns ExitDone, which is 0, so callers can test the result directly and
  // pass on any other value as their exit code.
  if (!ChoosePort(o, stored, port, error)) return Fail(progress, ExitPort, error);
  link = std::make_unique<DeviceLink>(port.Lookup, port.Devices);
  if (!link->Open(port.Number, port.ByPath, line, error)) return Fail(progress, ExitPort, error);
  return ExitDone;
}

// Seconds to the hundredth, trailing zeros dropped: "5.24 s", "0.3 s".
std::string WaitedText(double seconds) {
  char text[32];
  // Two decimals always leave a point in the text, which stops the stripping of zeros: "10.00"
  // becomes "10." and then "10", never "1". A time below half a hundredth, such as 0.004, ends as
  // "0 s", which WaitFailed tests for.
  std::snprintf(text, sizeof text, "%.2f", seconds);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out + " s";
}

// What a wait was for, so that a time-out can say what did and did not come.
struct Awaited {
  std::string What;     // "a capture of 40 samples"
  std::string Trigger;  // "rising edge on channel 3"; empty when nothing is awaited first
  double Timeout = 0;   // --timeout
  double Allowance = 0; // the time-out and the time the answer takes on top
  std::string TakesOnTop;  // what the time on top is for
  uint32_t Baud = 0;

  // With a trigger set, the trigger is what the wait hangs on first, so it is named in place of
  // the capture.
  std::string WaitedFor() const { return Trigger.empty() ? What : "the trigger (" + Trigger + ")"; }
};

// Turns a wait that brought no frame into an exit code, with a message except after an
// interruption. bytesBefore is the link's byte count when this wait's counting began; the
// difference tells a silent line from an answer that came but did not fit. A result that is
// neither Interrupted nor HungUp is reported as a time-out.
int WaitFailed(Progress& progress, DeviceLink::Result result, const DeviceLink& link, const Awaited& awaited,
               uint64_t bytesBefore) {
  if (result == DeviceLink::Result::Interrupted) {
    progress.Clear();
    return ExitInterrupted;
  }
  const std::string waitedFor = awaited.WaitedFor();
  if (result == DeviceLink::Result::HungUp)
    return Fail(progress, ExitHungUp, "the line hung up (" + link.PortPath() + ") while waiting for " + waitedFor);

  // The time on top is named once it shows in the hundredths: the wait was that much longer.
  const double onTop = awaited.Allowance - awaited.Timeout;
  // A 10 s time-out with 0.05 s on top reads "nothing came within 10.05 s (the 10 s time-out and
  // 0.05 s to take ...)". With 0.004 s on top, the part in brackets is left out.
  std::string message = "nothing came within " + WaitedText(awaited.Allowance);
  if (WaitedText(onTop) != "0 s")
    message += " (the " + TimeoutText(awaited.Timeout) + " time-out and " + WaitedText(onTop) + " " +
               awaited.TakesOnTop + ")";
  // Two counts are in play: came covers this wait alone, while the link's own total covers the
  // time since it was opened. A third capture that stays silent therefore has came at 0, but is
  // not blamed on a wrong port or baud rate.
  const uint64_t came = link.BytesReceived() - bytesBefore;
  if (came == 0) {
    message += ": no byte came back on " + link.PortPath();
    // Once something came on this line, the device was there.
    if (link.BytesReceived() == 0)
      message += ": no device there, the wrong port or the wrong baud rate (" + std::to_string(awaited.Baud) + ")";
    if (!awaited.Trigger.empty()) message += (link.BytesReceived() == 0 ? "; or " : ": ") + waitedFor + " never came";
  } else {
    message += ": " + std::to_string(came) + " bytes came back but not " + awaited.What;
    if (link.Refused > 0)
      message += " (" + std::to_string(link.Refused) + " frame(s) of another length came and were not taken)";
  }
  return Fail(progress, ExitTimedOut, message);
}

// The longest sample time the device's timer reaches.
int LongestTimedCode() {
  // Steps down from the largest code until ComputeTimerSetting yields a setting. It stops at
  // MinSampleTimeCode in any case, so the loop ends even if no code has one.
  int code = MaxSampleTimeCode;
  while (code > MinSampleTimeCode && !ComputeTimerSetting(code)) --code;
  return code;
}

}  // namespace

std::string FindSettingsFile(const Environment& env) {
  const std::string folder = Folder(env.ExePath);
  const std::string beside = folder + "/wavebrook.INI";
  // The file beside the program is used only when the program is not installed, the wavebrook
  // executable lies in the same folder and the file exists. Otherwise the user's own file is
  // named, without a check that it is there.
  if (!IsInstalledExecutable(env.ExePath, env.InstallBinDir) && IsFile(folder + "/wavebrook") && IsFile(beside))
    return beside;
  return UserIniFile(env.XdgConfigHome, env.Home);
}

// Puts the number before the extension: "run.csv" with 7 gives "run-007.csv". Three digits are a
// minimum, so 1000 gives "run-1000.csv".
std::string NumberedName(const std::string& path, int k) {
  char number[16];
  std::snprintf(number, sizeof number, "-%03d", k);
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // Three cases have no extension to keep, so the number goes at the end: no dot at all, a dot
  // that belongs to a folder ("out.d/run" gives "out.d/run-001"), and a name that starts with its
  // only dot (".csv" gives ".csv-001"). Without a slash, slash + 1 wraps round to 0, so the last
  // test also works for a bare name.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
    return path + number;
  return path.substr(0, dot) + number + path.substr(dot);
}

int RunPorts(const Options& o, const Environment& env) {
  // Only the path is needed, so LoadSettings and its check that --ini can be read are passed over.
  const std::string path = o.IniPath.empty() ? FindSettingsFile(env) : o.IniPath;
  for (const PortListing& port : ListPorts(path)) {
    // Four fields separated by tabs, one port a line. An empty path is printed as "-", so the
    // field is never blank for a script that splits the line.
    std::printf("%s\t%s\t%s\t%s\n", port.Name.c_str(), port.Path.empty() ? "-" : port.Path.c_str(),
                port.Exists ? "present" : "missing", port.Description.c_str());
  }
  return std::fflush(stdout) == 0 ? ExitDone : ExitUsage;
}

// Sends one command and then waits once per capture, since the device repeats by itself. Each
// capture is written out before the next wait begins, so those already taken are kept if a later
// one fails. The options must carry a Format, as it is used without a test for null.
int RunCapture(const Options& o, const Environment& env) {
  Progress progress(o.Quiet);
  Stored stored;
  std::string error;
  if (!LoadSettings(o, env, stored, error)) return Fail(progress, ExitUsage, error);
  const CaptureOptions& c = o.Capture;
  const bool toStdout = c.Output == "-";
  // Tested before the port is opened, so that an unusable output folder ends the run before the
  // device is told to do anything.
  if (!toStdout && ::access(Folder(c.Output).c_str(), W_OK) != 0)
    return Fail(progress, ExitUsage, "-o: cannot write into " + Folder(c.Output) + ": " + std::strerror(errno));

  CommandInputs in = ControlRules::InputsFromStored(*stored.Config);
  if (c.Samples) in.SampleCount = *c.Samples;
  if (c.SampleTimeCode) in.SampleTimeCode = *c.SampleTimeCode;
  if (c.Trigger) in.Edge = *c.Trigger;
  if (c.TriggerChannel) in.TriggerChannel = *c.TriggerChannel;
  // Follows from the number of captures alone; a repeat setting in the settings file has no say
  // here.
  in.Repeat = c.Captures > 1;
  const int channels =
      c.Channels ? *c.Channels : ControlRules::Position(stored.Config->GetChannelsToShow(), ControlRules::ChannelsRange);
  const LineSettings line = ChooseLine(o, *stored.Config);
  // The files name the channels as the window does; an entry it would leave out is left out
  // here too, and said.
  std::vector<std::string> problems;
  const TChannelLooks looks = ReadChannels(stored.Path, problems);
  if (!o.Quiet)
    for (const std::string& p : problems) std::fprintf(stderr, "wavebrook-cli: %s: %s\n", stored.Path.c_str(), p.c_str());

  std::unique_ptr<DeviceLink> link;
  if (int code = OpenDevice(o, stored, line, link, progress)) return code;

  analysis::ArmingTracker tracker;
  std::vector<uint8_t> packet;
  BuildCommand(CommandCode::SetAll, in, packet);
  // Counted from before the write: the writer thread sends it, and an answer may be read
  // before this thread looks again.
  uint64_t before = link->BytesReceived();
  if (!link->Write(packet)) return Fail(progress, ExitHungUp, "the command did not go out on " + link->PortPath());
  // The tracker is told only of a packet that was accepted for sending, and before the first
  // capture is handed to it, because Current and CaptureArrived below take the time base from it.
  tracker.PacketWritten(packet.data(), packet.size(), in.SampleTimeCode);
  if (!ComputeTimerSetting(in.SampleTimeCode)) {
    // Said even under --quiet: the capture that comes has no time base, which a script
    // reading the file would not otherwise learn.
    progress.Clear();
    std::fprintf(stderr,
                 "wavebrook-cli: %s is too long for the device's timer (%s at most): sent with the timer bytes "
                 "zero, as the window sends it; the capture has no time base\n",
                 SampleTimeName(in.SampleTimeCode).c_str(), SampleTimeName(LongestTimedCode()).c_str());
  }

  // The samples and 7 bytes around them: 40 samples make a frame of 47 bytes. Both the allowance
  // and the progress line count in these whole frames.
  const std::size_t frameBytes = std::size_t(in.SampleCount) + 7;
  const analysis::TimeBase time = tracker.Current(in.SampleTimeCode);
  // Without a known time base the period counts as 0, so the allowance then holds only the
  // time-out and the time on the line.
  const double samplePeriod = time.Known() ? time.PeriodSeconds() : 0.0;
  // The time-out is for the trigger; taking the samples and sending them come on top.
  const double allowance = o.TimeoutSeconds + samplePeriod * in.SampleCount + LineSeconds(line, frameBytes);
  Awaited awaited;
  awaited.What = "a capture of " + std::to_string(in.SampleCount) + " samples";
  awaited.Trigger = TriggerText(in);
  awaited.Timeout = o.TimeoutSeconds;
  awaited.Allowance = allowance;
  awaited.TakesOnTop = "to take " + std::to_string(in.SampleCount) + " samples and send them at " +
                       std::to_string(line.LineBaudRate) + " baud";
  awaited.Baud = line.LineBaudRate;
  const std::string waitedFor = awaited.WaitedFor();

  std::vector<analysis::CaptureRecord> kept;  // for --stats
  for (int k = 1; k <= c.Captures; ++k) {
    // The first count was taken before the command was written. Later captures come without a
    // command, so their counting starts with their own wait.
    if (k > 1) before = link->BytesReceived();
    const std::string of = c.Captures > 1 ? " " + std::to_string(k) + " of " + std::to_string(c.Captures) : "";
    std::vector<uint8_t> samples;
    const auto tick = [&] {
      const uint64_t got = link->BytesReceived() - before;
      progress.Show(got == 0 ? "capture" + of + ": waiting for " + waitedFor
                             : "capture" + of + ": " + std::to_string(got) + " of " + std::to_string(frameBytes) +
                                   " bytes received");
    };
    const DeviceLink::Result result =
        link->Wait(wire::KindCaptureData, std::size_t(in.SampleCount), After(allowance), samples, tick);
    if (result != DeviceLink::Result::Frame) return WaitFailed(progress, result, *link, awaited, before);

    analysis::CaptureRecord record = tracker.CaptureArrived(samples.data(), samples.size(), in.SampleTimeCode);
    // Names are added in channel order, and before the formatter runs, because it reads them from
    // the record.
    for (const TChannelLook& look : looks) record.Names.push_back(look.Name);
    const std::string text = c.Format->Write(record, channels);
    if (toStdout) {
      if (!WriteStdout(text)) return Fail(progress, ExitUsage, "cannot write to standard output");
    } else {
      const std::string name = c.Captures > 1 ? NumberedName(c.Output, k) : c.Output;
      const FileWriteResult written = ReplaceFile(name, text);
      if (!written.Ok) return Fail(progress, ExitUsage, "cannot write " + name + ": " + written.Error);
    }
    // The decoded items go to standard output even when the capture goes to a file. With "-o -"
    // they follow the capture they belong to.
    if (!c.Decoders.empty() && !WriteStdout(DecodeCapture(record, c.Decoders, DecodedFormat::Text)))
      return Fail(progress, ExitUsage, "cannot write to standard output");
    // Records are copied only when statistics are wanted, so a long series without --stats does
    // not pile up in memory.
    if (c.StatsChannel) kept.push_back(record);
  }

  if (c.Captures > 1) {
    // The device repeats until the next command: "Set" with repeat off stops it, and the
    // capture that one arms is left unread.
    in.Repeat = false;
    BuildCommand(CommandCode::SetTrigger, in, packet);
    if (!link->Write(packet)) return Fail(progress, ExitHungUp, "the command did not go out on " + link->PortPath());
  }
  if (c.StatsChannel) {
    std::vector<const analysis::CaptureRecord*> captures;
    // These pointers aim into kept, so nothing may be added to it from here on: growing the vector
    // could move its records.
    for (const analysis::CaptureRecord& r : kept) captures.push_back(&r);
    progress.Clear();
    const std::string text =
        StatsText(analysis::EdgeStatistics(captures, *c.StatsChannel), *c.StatsChannel, c.StatsAs);
    if (!WriteStdout(text)) return Fail(progress, ExitUsage, "cannot write to standard output");
  }
  return ExitDone;
}

// Sets up the SPI side once, then sends the same transfer Repeat times, waiting for each answer
// before the next goes out. The byte count is settled in steps, and the later ones win: the stored
// value, the length of --text when nothing is stored, the number of hex bytes, and last an
// explicit count.
int RunSpi(const Options& o, const Environment& env) {
  Progress progress(o.Quiet);
  Stored stored;
  std::string error;
  if (!LoadSettings(o, env, stored, error)) return Fail(progress, ExitUsage, error);
  const SpiOptions& s = o.Spi;

  CommandInputs in = ControlRules::InputsFromStored(*stored.Config);
  if (s.Mode) in.SpiModeIndex = *s.Mode;
  if (s.Polarity) in.SpiClockPolarityIndex = *s.Polarity;
  if (s.Phase) in.SpiClockPhaseIndex = *s.Phase;
  if (s.BitOrder) in.SpiBitOrderIndex = *s.BitOrder;
  if (s.ClockRate) in.SpiClockRateIndex = *s.ClockRate;
  if (s.Text) {
    in.TransferText = *s.Text;
    // With no count given anywhere, the transfer is the whole text: the window's first-start
    // count of 1 would send "hello" as its first byte alone.
    if (!IniFile(stored.Path).ValueExists(IniNames::SpiSection, IniNames::SPIBytesCount)) {
      // Counts the bytes the text stands for and not its characters, as a "$" escape is several
      // characters long. "hello" gives 5; an empty text is raised to the range's minimum.
      const std::size_t bytes = TxTextByteCount(in.TransferText.data(), in.TransferText.size());
      in.SpiByteCount = int(std::clamp(bytes, std::size_t(ControlRules::SpiByteCountRange.Min),
                                       std::size_t(ControlRules::SpiByteCountRange.Max)));
    }
  }
  if (s.Hex) {
    // Written as the transfer text's escapes, so the one decoder makes the payload.
    in.TransferText.clear();
    // Room for "$", two digits and the closing zero: 0x0A becomes "$0A". Two digits are always
    // written, so a digit in the next byte cannot be read as part of this one.
    char escape[4];
    for (uint8_t b : *s.Hex) {
      std::snprintf(escape, sizeof escape, "$%02X", b);
      in.TransferText += escape;
    }
    // The sizes are compared before the cast to int, so a very long list is cut to the range's
    // maximum and cannot overflow.
    in.SpiByteCount = int(s.Hex->size() < std::size_t(ControlRules::SpiByteCountRange.Max)
                              ? s.Hex->size()
                              : std::size_t(ControlRules::SpiByteCountRange.Max));
  }
  if (s.Count) in.SpiByteCount = *s.Count;
  const LineSettings line = ChooseLine(o, *stored.Config);

  std::unique_ptr<DeviceLink> link;
  if (int code = OpenDevice(o, stored, line, link, progress)) return code;

  std::vector<uint8_t> packet;
  // No answer is awaited for the setup; the first transfer follows it directly.
  BuildCommand(CommandCode::SpiSetup, in, packet);
  if (!link->Write(packet)) return Fail(progress, ExitHungUp, "the command did not go out on " + link->PortPath());
  // Also the exact length Wait is asked for, so the answer has to have as many bytes as the
  // transfer.
  const std::size_t count = std::size_t(in.SpiByteCount);
  // Covers both directions, the transfer and its answer. For 5 bytes that is 19 bytes on the line,
  // about 0.02 s at 9600 baud with 10 bits a byte.
  const double allowance = o.TimeoutSeconds + LineSeconds(line, 2 * count + 9);
  Awaited awaited;
  awaited.What = "an SPI answer of " + std::to_string(count) + " bytes";
  awaited.Timeout = o.TimeoutSeconds;
  awaited.Allowance = allowance;
  awaited.TakesOnTop = "to send the transfer and its answer at " + std::to_string(line.LineBaudRate) + " baud";
  awaited.Baud = line.LineBaudRate;

  // Lives outside the loop because it carries the state of the output line from one answer to the
  // next; End closes that line when the run is over.
  analysis::SpiTerminalText shown(s.Chars);
  for (int k = 1; k <= s.Repeat; ++k) {
    BuildCommand(CommandCode::SpiTransfer, in, packet);
    // Taken before the write, so that an answer read at once still counts as having come during
    // this wait.
    const uint64_t before = link->BytesReceived();
    if (!link->Write(packet)) return Fail(progress, ExitHungUp, "the transfer did not go out on " + link->PortPath());
    if (s.Repeat > 1) progress.Show("transfer " + std::to_string(k) + " of " + std::to_string(s.Repeat));
    std::vector<uint8_t> answer;
    const DeviceLink::Result result = link->Wait(wire::KindSpiData, count, After(allowance), answer);
    if (result != DeviceLink::Result::Frame) {
      WriteStdout(shown.End());  // what came before still ends its line
      return WaitFailed(progress, result, *link, awaited, before);
    }
    // Standard output may be the same terminal, so the progress line has to go before the answer
    // is printed.
    progress.Clear();
    if (!WriteStdout(shown.Answer(answer.data(), answer.size())))
      return Fail(progress, ExitUsage, "cannot write to standard output");
    // Pauses lie between transfers only, so the last one is not followed by a wait.
    if (k < s.Repeat && s.IntervalMs > 0) {
      // Dividing by 1000.0 keeps the fraction: 250 ms becomes 0.25 s, where an integer division
      // would give 0.
      const DeviceLink::Result paused = link->Pause(After(s.IntervalMs / 1000.0));
      // Here TimedOut is the good outcome: the pause ran its full length. Anything else ended it
      // early and ends the run.
      if (paused != DeviceLink::Result::TimedOut) {
        WriteStdout(shown.End());
        Awaited interval;
        // Only What is filled in, as that is all a hang-up message takes from it.
        interval.What = "the interval";
        return WaitFailed(progress, paused, *link, interval, link->BytesReceived());
      }
    }
  }
  if (!WriteStdout(shown.End())) return Fail(progress, ExitUsage, "cannot write to standard output");
  return ExitDone;
}

}  // namespace cli
