// Writing and reading sigrok session files through minizip. Numbers go through
// std::to_chars and std::from_chars, never the locale.
#include "analysis/SigrokSession.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "analysis/ChannelNames.h"
#include "analysis/TimeFormat.h"

namespace analysis {

namespace {

// Begins with '#', so KeysOf skips these lines while OurKeys searches for them. Writer and reader
// share this mark; changing it would make files already written look foreign.
constexpr const char* OurComment = "# wavebrook ";
constexpr uint64_t FsPerSecond = 1'000'000'000'000'000;

std::string Number(uint64_t value) {
  // 24 characters hold the 20 digits of the largest uint64_t, so to_chars cannot run out of room
  // and its error code needs no check.
  char text[24];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

int ClampChannels(int channels) { return channels < 1 ? 1 : channels > MaxChannels ? MaxChannels : channels; }

// The archive is made in memory, so that the caller writes the file through ReplaceFile.
// minizip goes back to fill in each entry's local header, hence the seek.
struct Memory {
  std::string Bytes;
  // MemoryWrite grows Bytes as needed and MemorySeek refuses a position past the end, so At stays
  // within 0..Bytes.size().
  std::size_t At = 0;
};

// The Memory set as opaque is itself the stream that the other callbacks get; the name and mode
// are ignored.
voidpf ZCALLBACK MemoryOpen(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* buffer, uLong size) {
  Memory& m = *static_cast<Memory*>(stream);
  const std::size_t n = m.At < m.Bytes.size() ? std::min<std::size_t>(size, m.Bytes.size() - m.At) : 0;
  std::memcpy(buffer, m.Bytes.data() + m.At, n);
  m.At += n;
  return uLong(n);
}

uLong ZCALLBACK MemoryWrite(voidpf, voidpf stream, const void* buffer, uLong size) {
  Memory& m = *static_cast<Memory*>(stream);
  // Only grows: after a seek back, a write inside Bytes replaces what is there and leaves the
  // bytes behind it, as filling in a local header needs.
  if (m.Bytes.size() < m.At + size) m.Bytes.resize(m.At + size);
  std::memcpy(&m.Bytes[m.At], buffer, size);
  m.At += size;
  return size;
}

ZPOS64_T ZCALLBACK MemoryTell(voidpf, voidpf stream) { return static_cast<Memory*>(stream)->At; }

long ZCALLBACK MemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  Memory& m = *static_cast<Memory*>(stream);
  const ZPOS64_T base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                        : origin == ZLIB_FILEFUNC_SEEK_CUR ? m.At
                        : origin == ZLIB_FILEFUNC_SEEK_END ? m.Bytes.size()
                                                           : ZPOS64_T(-1);
  if (base == ZPOS64_T(-1) || base + offset > m.Bytes.size()) return -1;
  m.At = std::size_t(base + offset);
  return 0;
}

// Nothing to release: the Memory belongs to SigrokSessionBytes, which still takes Bytes from it
// after the archive is closed.
int ZCALLBACK MemoryClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemoryError(voidpf, voidpf) { return 0; }

// An entry of text, deflated, dated now as zip tools date what they add.
bool Add(zipFile archive, const char* name, const std::string& text) {
  zip_fileinfo info{};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local)) {
    info.tmz_date.tm_sec = uInt(local.tm_sec);
    info.tmz_date.tm_min = uInt(local.tm_min);
    info.tmz_date.tm_hour = uInt(local.tm_hour);
    info.tmz_date.tm_mday = uInt(local.tm_mday);
    info.tmz_date.tm_mon = uInt(local.tm_mon);
    info.tmz_date.tm_year = uInt(local.tm_year + 1900);
  }
  if (zipOpenNewFileInZip64(archive, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_COMPRESSION, 0) !=
      ZIP_OK)
    return false;
  const bool written = zipWriteInFileInZip(archive, text.data(), unsigned(text.size())) == ZIP_OK;
  // The entry is closed even after a failed write, hence the close comes first and the write's
  // result is tested after it.
  return zipCloseFileInZip(archive) == ZIP_OK && written;
}

struct Archive {
  unzFile Zip = nullptr;
  ~Archive() {
    if (Zip) unzClose(Zip);
  }
};

// An entry's bytes, at most limit of them; false when there is no such entry. The control
// counts the archive's bytes that the entry takes.
bool ReadEntry(unzFile zip, const std::string& name, std::string& out, std::size_t limit = std::size_t(-1),
               ReadControl* control = nullptr) {
  if (unzLocateFile(zip, name.c_str(), 1) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) return false;
  unz_file_info64 info;
  if (control && unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK)
    control->BytesRead += info.compressed_size;
  out.clear();
  char buffer[65536];
  for (int n; out.size() < limit && (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;)
    out.append(buffer, std::size_t(n));
  unzCloseCurrentFile(zip);
  // The loop adds up to 65536 bytes at a time and may overshoot limit: a limit of 64 can leave
  // 65536 bytes here, cut back to 64.
  if (out.size() > limit) out.resize(limit);
  return true;
}

std::string Trim(const std::string& s) {
  const std::size_t from = s.find_first_not_of(" \t\r");
  if (from == std::string::npos) return "";
  return s.substr(from, s.find_last_not_of(" \t\r") - from + 1);
}

// True only when all of text is one decimal number that fits: "", " 5", "-5" and "5 Hz" fail.
// After a failure value may still have changed, as "5 Hz" stores 5, so callers must go by the
// result.
bool Whole(const std::string& text, uint64_t& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// "100 kHz", "1MHz", "100628": hertz, as sigrok writes and reads them; 0 when unreadable.
double Hertz(std::string text) {
  text = Trim(text);
  std::size_t digits = 0;
  while (digits < text.size() && ((text[digits] >= '0' && text[digits] <= '9') || text[digits] == '.')) ++digits;
  if (digits == 0) return 0;
  uint64_t whole = 0;
  const std::string number = text.substr(0, digits);
  const std::size_t dot = number.find('.');
  // ".5" has nothing before the dot: Whole fails, whole stays 0 and the fraction alone counts. Any
  // other failure here, such as a number too large, makes the text unreadable.
  if (!Whole(number.substr(0, dot), whole) && dot != 0) return 0;
  double value = double(whole);
  if (dot != std::string::npos) {
    double scale = 0.1;
    // Each digit weighs a tenth of the one before it: "1.25" adds 2 x 0.1 and 5 x 0.01 to 1. A
    // second dot makes the result 0.
    for (std::size_t i = dot + 1; i < number.size(); ++i, scale /= 10) {
      if (number[i] == '.') return 0;
      value += (number[i] - '0') * scale;
    }
  }
  std::string unit = Trim(text.substr(digits));
  double multiplier = 1;
  if (!unit.empty() && (unit[0] == 'k' || unit[0] == 'K')) multiplier = 1e3;
  if (!unit.empty() && (unit[0] == 'm' || unit[0] == 'M')) multiplier = 1e6;
  if (!unit.empty() && (unit[0] == 'g' || unit[0] == 'G')) multiplier = 1e9;
  // Once the prefix is gone, "Hz" or nothing may remain, so "100k" and "100 kHz" both give 100000,
  // and "100 kB" gives 0.
  if (multiplier != 1) unit = unit.substr(1);
  if (!unit.empty() && unit != "Hz" && unit != "hz" && unit != "HZ") return 0;
  return value * multiplier;
}

using Keys = std::vector<std::pair<std::string, std::string>>;

// The key=value lines of the first section of that name.
Keys KeysOf(const std::string& text, const std::string& section) {
  Keys keys;
  bool in = false;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = Trim(text.substr(pos, nl - pos));
    pos = nl + 1;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // A header after the wanted section ends the search, so a repeated section adds nothing.
    if (line[0] == '[') {
      if (in) break;
      in = line == "[" + section + "]";
      continue;
    }
    const std::size_t eq = line.find('=');
    if (in && eq != std::string::npos) keys.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
  return keys;
}

// The key=value pairs of our comment lines.
Keys OurKeys(const std::string& text) {
  Keys keys;
  const std::string mark = OurComment;
  for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos;) {
    // The mark counts only at the start of a line; inside one, as in a probe name, it is stepped
    // over.
    if (at != 0 && text[at - 1] != '\n') {
      at += mark.size();
      continue;
    }
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(at + mark.size(), end - at - mark.size());
    const std::size_t eq = pair.find('=');
    if (eq != std::string::npos) keys.emplace_back(Trim(pair.substr(0, eq)), Trim(pair.substr(eq + 1)));
    at = end;
  }
  return keys;
}

// The first of duplicate keys wins; a missing key and an empty value both give "", which the
// callers treat alike.
std::string Value(const Keys& keys, const std::string& key) {
  for (const auto& kv : keys)
    if (kv.first == key) return kv.second;
  return "";
}

CaptureReadResult Failed(std::string error) {
  CaptureReadResult r;
  r.Error = std::move(error);
  return r;
}

}  // namespace

std::string SigrokSessionBytes(const CaptureRecord& capture, int channels) {
  channels = ClampChannels(channels);
  const std::size_t unit = channels > 8 ? 2 : 1;
  std::string samples;
  samples.reserve(capture.Samples.size() * unit);
  for (uint8_t s : capture.Samples) {
    samples += char(s);
    if (unit == 2) samples += '\0';  // channels 9..16 read low
  }
  const TimeBase& time = capture.Time;
  std::string metadata = "[global]\nsigrok version=0.5.2\n";
  // "none" is written rather than leaving the line out, because the reader takes a non-empty
  // period-fs as the sign of its own file.
  metadata += OurComment + ("period-fs=" + (time.Known() ? Number(time.PeriodFs) : std::string("none"))) + "\n";
  metadata += OurComment + std::string("assumed=") + (time.Assumed ? "1" : "0") + "\n";
  if (time.SampleTimeCode != 0) {
    metadata += OurComment + ("sample-time-code=" + Number(uint64_t(time.SampleTimeCode))) + "\n";
    metadata += OurComment + ("sample-time=" + SampleTimeText(time.SampleTimeCode)) + "\n";
  }
  metadata += OurComment + std::string("version=" WB_VERSION) + "\n";
  metadata += "\n[device 1]\ncapturefile=logic-1\ntotal probes=" + Number(uint64_t(channels)) + "\n";
  // Whole hertz, nearest; none where the rate is below one hertz.
  const uint64_t hertz = time.Known() ? (FsPerSecond + time.PeriodFs / 2) / time.PeriodFs : 0;
  if (hertz > 0) metadata += "samplerate=" + Number(hertz) + " Hz\n";
  metadata += "total analog=0\n";
  for (int ch = 1; ch <= channels; ++ch)
    metadata += "probe" + Number(uint64_t(ch)) + "=" + FileChannelName(ch, capture.NameOf(ch)) + "\n";
  metadata += "unitsize=" + Number(unit) + "\n";
  const std::string version = "2";

  Memory memory;
  zlib_filefunc64_def io{};
  io.zopen64_file = MemoryOpen;
  io.zread_file = MemoryRead;
  io.zwrite_file = MemoryWrite;
  io.ztell64_file = MemoryTell;
  io.zseek64_file = MemorySeek;
  io.zclose_file = MemoryClose;
  io.zerror_file = MemoryError;
  io.opaque = &memory;
  zipFile archive = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &io);
  if (!archive) return "";
  const bool added = Add(archive, "version", version) && Add(archive, "metadata", metadata) &&
                     Add(archive, "logic-1-1", samples);
  // zipClose comes first so that it runs even when an entry failed: it writes the central
  // directory and frees the archive. An empty string tells the caller of a failure.
  if (zipClose(archive, nullptr) != ZIP_OK || !added) return "";
  return std::move(memory.Bytes);
}

CaptureReadResult ReadSigrokSession(const std::string& path, ReadControl* control) {
  // minizip says only that it failed: the file's own error, or that it is no zip.
  if (std::FILE* f = std::fopen(path.c_str(), "rb"))
    std::fclose(f);
  else
    return Failed("Cannot open " + path + ": " + std::strerror(errno));
  Archive archive;
  archive.Zip = unzOpen64(path.c_str());
  if (!archive.Zip) return Failed("Cannot open " + path + ": Not a zip archive");
  std::string text;
  if (!ReadEntry(archive.Zip, "version", text, 64) || Trim(text) != "2")
    return Failed("it is no sigrok session of version 2");
  std::string metadata;
  if (!ReadEntry(archive.Zip, "metadata", metadata, 1 << 20)) return Failed("it has no metadata");
  const Keys device = KeysOf(metadata, "device 1");
  const std::string capturefile = Value(device, "capturefile");
  uint64_t probes = 0, unit = 0;
  if (capturefile.empty() || !Whole(Value(device, "total probes"), probes) || probes == 0 ||
      !Whole(Value(device, "unitsize"), unit) || unit == 0 || unit > 8)
    return Failed("its metadata names no logic capture (capturefile, total probes, unitsize)");

  CaptureReadResult r;
  r.Channels = int(probes < uint64_t(DataChannels) ? probes : uint64_t(DataChannels));
  r.WiresLeftOut = int(probes - uint64_t(r.Channels));
  uint64_t analog = 0;
  if (Whole(Value(device, "total analog"), analog)) r.AnalogLeftOut = int(analog);
  // Our comment marks our own file, where "CH<n>" is what a channel without a name is written as.
  const Keys ours = OurKeys(metadata);
  const bool own = !Value(ours, "period-fs").empty();
  for (int ch = 1; ch <= r.Channels; ++ch) {
    const std::string name = Value(device, "probe" + Number(uint64_t(ch)));
    // The result's own Names falls back to "CH<n>" for an unnamed probe, while Capture.Names keeps
    // the empty name or what NameReadBack returns.
    r.Names.push_back(name.empty() ? "CH" + Number(uint64_t(ch)) : name);
    r.Capture.Names.push_back(own ? NameReadBack(ch, name) : name);
  }
  // One bit per channel read: 3 channels give 0x07, 8 give 0xFF. Bits beyond the channel count are
  // cleared from each sample.
  const uint8_t kept = uint8_t((1u << r.Channels) - 1);
  // The chunks in order; an older session holds one entry under the file's own name.
  std::string chunk;
  for (int k = 1;; ++k) {
    // Cancel is looked at once before each chunk, so a chunk being unpacked is finished first.
    if (control && control->Cancel) return Failed("reading was cancelled");
    // One sample more than may be kept, so that the loop below still meets an extra sample and
    // sets Cut; exactly MaxSamples samples do not set it.
    const std::size_t limit = (std::size_t(MaxSamples) + 1) * unit;
    const bool found = ReadEntry(archive.Zip, capturefile + "-" + Number(uint64_t(k)), chunk, limit, control) ||
                       (k == 1 && ReadEntry(archive.Zip, capturefile, chunk, limit, control));
    if (!found) break;
    // An incomplete unit at the chunk's end is dropped. Only chunk[i], the low byte, is kept:
    // channels past 8 lie in the bytes after it.
    for (std::size_t i = 0; i + unit <= chunk.size(); i += unit) {
      if (r.Capture.Count() == MaxSamples) {
        r.Cut = true;
        break;
      }
      r.Capture.Samples.push_back(uint8_t(chunk[i]) & kept);
    }
    if (r.Cut) break;
  }

  // Our comment knows the period exactly; else the sample rate says it in whole hertz.
  uint64_t value = 0;
  const std::string period = Value(ours, "period-fs");
  // Any period-fs, even "none", rules out the samplerate line: without a readable number the
  // period keeps its default rather than a rounded value.
  if (!period.empty()) {
    if (Whole(period, value)) r.Capture.Time.PeriodFs = value;
    if (Whole(Value(ours, "sample-time-code"), value) && value <= 2010) r.Capture.Time.SampleTimeCode = int(value);
    r.Capture.Time.Assumed = Value(ours, "assumed") == "1";
  } else if (const double hertz = Hertz(Value(device, "samplerate")); hertz >= 1e-3) {
    // With hertz at least 1e-3 the period is at most 1e18 fs, which fits uint64_t; the bound also
    // drops the 0 that Hertz gives for unreadable text. 100629 Hz gives 9,937,493,168 fs, not the
    // 9,937,500,000 it was rounded from, which is why the comment is preferred.
    r.Capture.Time.PeriodFs = uint64_t(double(FsPerSecond) / hertz + 0.5);
  }
  r.Ok = true;
  return r;
}

}  // namespace analysis
