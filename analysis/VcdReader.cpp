// Reading a value change dump: its first 8 one-bit wires become channels 1..8. The file is
// read in pieces and reading stops once MaxSamples samples are known, so the size of the
// file costs time only as far as those samples reach, and memory not at all.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "analysis/ChannelNames.h"
#include "analysis/VcdFile.h"

namespace analysis {

namespace {

constexpr std::size_t PieceSize = 64 * 1024;
constexpr std::size_t MaxToken = 1024 * 1024;  // longer is no VCD we can mean to read
// Only the words kept from a $comment are limited by this; a longer comment is still read through
// to its $end.
constexpr std::size_t MaxCommentText = 4096;

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
// Takes an unsigned char so that bytes from 0x80 up, as in UTF-8 names, count as text and not as
// negative values below 0x20.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Whitespace-separated tokens with the line each starts on, from memory or a file.
class Tokens {
 public:
  // Reads straight from the caller's memory, which must outlive this object. fd_ stays -1, so
  // Fill() reports the end once the range is used up.
  Tokens(const char* data, std::size_t size) : p_(data), end_(data + size) {}
  // The descriptor is borrowed: ReadVcdFile opens and closes it. p_ and end_ start out null and
  // equal, so the first Next() goes to Fill().
  Tokens(int fd, ReadControl* control) : fd_(fd), buffer_(PieceSize), control_(control) {}

  // The next token, or false at the end of the input or on a read error (see Error()).
  bool Next(std::string& token) {
    token.clear();
    binary_ = false;
    for (;;) {  // whitespace
      while (p_ < end_ && IsSpace(*p_)) {
        if (*p_ == '\n') ++line_;
        ++p_;
      }
      if (p_ < end_) break;
      if (!Fill()) return false;
    }
    // Errors name the line a token starts on; line_ moves on as the whitespace before the next
    // token is skipped.
    tokenLine_ = line_;
    for (;;) {
      const char* start = p_;
      while (p_ < end_ && !IsSpace(*p_)) {
        binary_ |= IsControl((unsigned char)*p_);
        ++p_;
      }
      // Copied before Fill() overwrites the buffer. A token split between two pieces, "#12" and
      // "34", is joined here over two rounds into "#1234".
      token.append(start, std::size_t(p_ - start));
      // Marking an overlong token as binary makes NextToken() refuse it, so a file without
      // whitespace cannot grow the token without limit.
      if (token.size() > MaxToken) {
        binary_ = true;
        return true;
      }
      // A byte left in the piece is whitespace, so the token is complete. Otherwise it may go on
      // in the next piece. The end of the input completes it too, but a read error discards it.
      if (p_ < end_ || !Fill()) return !error_;
    }
  }
  int Line() const { return tokenLine_; }
  int LastLine() const { return line_; }
  // The token held bytes no text file has.
  bool Binary() const { return binary_; }
  int Error() const { return error_; }

 private:
  // Replaces the whole piece, so it may be called only when p_ has reached end_. False means the
  // end of the input or an error, and error_ tells which. After an error it does not read again.
  bool Fill() {
    if (fd_ < 0 || error_) return false;
    for (;;) {
      ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = errno;
      if (n <= 0) return false;
      if (control_) {
        control_->BytesRead += uint64_t(n);
        if (control_->Cancel) {
          // Cancelling takes the same way out as a failed read, so ReadFailed() words it through
          // strerror. It is looked at once per piece read.
          error_ = ECANCELED;
          return false;
        }
      }
      p_ = buffer_.data();
      end_ = p_ + n;
      return true;
    }
  }

  const char* p_ = nullptr;
  const char* end_ = nullptr;
  int fd_ = -1;
  std::vector<char> buffer_;
  ReadControl* control_ = nullptr;
  int line_ = 1;
  int tokenLine_ = 1;
  bool binary_ = false;
  int error_ = 0;
};

// Makes a token from the file fit for an error message: at most 40 bytes and "...", with control
// bytes shown as "?".
std::string Quoted(const std::string& token) {
  std::string shown = token.size() > 40 ? token.substr(0, 40) + "..." : token;
  for (char& c : shown)
    if (IsControl((unsigned char)c)) c = '?';
  return "\"" + shown + "\"";
}

// True only if the whole text is a decimal number in range: "", "-5", "12a" and an overflow all
// fail. With "12a" the value has already become 12, so callers must go by the result.
bool ParseUnsigned(std::string_view text, uint64_t& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Gcd(0, b) is b, so a period of 0 can stand for "no step seen yet" and the first step becomes the
// period.
uint64_t Gcd(uint64_t a, uint64_t b) {
  while (b != 0) {
    uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// The period and the rest our own writer puts in its $comment.
struct OurComment {
  // Set only when the comment held a nonzero period. Reader::Time() divides by that period, so a
  // comment without one is ignored as a whole.
  bool present = false;
  uint64_t period = 0;
  std::string timeBase;
  int sampleTimeCode = 0;
  int triggerChannel = 0;
  std::string triggerEdge;
  // -1 when the comment does not say; only 1 turns repeat on.
  int repeat = -1;
  bool assumed = false;
};

// Runs once over one input: Header() maps identifiers to channels and fixes the time unit, Body()
// collects a state per distinct time stamp, and Build() spreads these over evenly spaced samples.
// A step that returns false has either left a message in result_.Error or, in Body(), simply
// stopped early because enough samples are known. The message is what tells the two apart, so a
// new failure path must go through Fail().
class Reader {
 public:
  Reader(Tokens& in, const ReadOptions& options) : in_(in), atUnit_(options.Period == PeriodRule::DeclaredUnit) {}

  CaptureReadResult Run() {
    if (!Header() || !Body()) {
      result_.Ok = false;
      // Nothing half read reaches the caller beside an error.
      result_.Capture = CaptureRecord();
      return std::move(result_);
    }
    Build();
    return std::move(result_);
  }

 private:
  bool Fail(int line, const std::string& what) {
    // The first message wins. Callers further out may fail again with a more general one, and the
    // precise cause must stay.
    if (result_.Error.empty()) result_.Error = "line " + std::to_string(line) + ": " + what;
    return false;
  }
  bool ReadFailed() {
    return Fail(in_.LastLine(), std::string("the file could not be read: ") + std::strerror(in_.Error()));
  }
  // False with an empty result_.Error is the plain end of the input; otherwise the message is
  // already set. Callers check this before they add a message of their own.
  bool NextToken() {
    if (in_.Next(token_)) {
      if (in_.Binary()) return Fail(in_.Line(), "binary data, not a value change dump");
      return true;
    }
    if (in_.Error()) return ReadFailed();
    return false;
  }
  // The tokens of a section up to its $end, each handed to `take`.
  template <typename Take>
  bool Section(const std::string& keyword, int line, Take take) {
    // Each token is handed over as token_ itself, which the next round overwrites, so `take` must
    // copy what it wants to keep.
    for (;;) {
      if (!NextToken()) {
        if (!result_.Error.empty()) return false;
        return Fail(line, keyword + " is not closed by $end (the file ends first)");
      }
      if (token_ == "$end") return true;
      take(token_);
    }
  }

  bool Header() {
    bool any = false;
    for (;;) {
      if (!NextToken()) {
        if (!result_.Error.empty()) return false;
        if (!any) return Fail(1, "the file is empty, not a value change dump");
        return Fail(in_.Line(), "the header ends before $enddefinitions: the file is cut short");
      }
      const int line = in_.Line();
      if (token_.empty() || token_[0] != '$') {
        if (!any) return Fail(line, "not a value change dump: it does not begin with a $ keyword");
        return Fail(line, "expected a declaration, found " + Quoted(token_));
      }
      any = true;
      // A copy, since Section() reads the following tokens into token_.
      const std::string keyword = token_;
      if (keyword == "$enddefinitions") {
        if (!Section(keyword, line, [](const std::string&) {})) return false;
        return EndOfHeader(line);
      }
      bool ok = true;
      if (keyword == "$timescale") ok = Timescale(line);
      else if (keyword == "$var") ok = Var(line);
      else if (keyword == "$comment") ok = Comment(line);
      else if (keyword == "$end") ok = Fail(line, "$end without a keyword before it");
      else ok = Section(keyword, line, [](const std::string&) {});  // $date, $version, $scope, ...
      if (!ok) return false;
    }
  }

  bool Timescale(int line) {
    // Joining the tokens makes "10 ns" and "10ns" the same text. It splits into "10" and "ns",
    // which gives 10 * 1'000'000 = 10'000'000 fs.
    std::string text;
    if (!Section("$timescale", line, [&](const std::string& t) { text += t; })) return false;
    static constexpr std::pair<const char*, uint64_t> Units[] = {
        {"s", 1'000'000'000'000'000}, {"ms", 1'000'000'000'000}, {"us", 1'000'000'000},
        {"ns", 1'000'000},            {"ps", 1'000},             {"fs", 1}};
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    const std::string number = text.substr(0, digits), unit = text.substr(digits);
    // Stays 0 when no unit matches, which the check below refuses. This also keeps 0 free to mean
    // "no $timescale yet" in timescaleFs_.
    uint64_t fs = 0;
    for (const auto& [name, scale] : Units)
      if (unit == name) fs = scale;
    if (fs == 0 || (number != "1" && number != "10" && number != "100"))
      return Fail(line, "timescale " + Quoted(text) + " is not 1, 10 or 100 of s, ms, us, ns, ps or fs");
    fs *= number == "1" ? 1 : number == "10" ? 10 : 100;
    // Repeating the same timescale is harmless; a different one would leave the unit of the time
    // stamps open.
    if (timescaleFs_ != 0 && timescaleFs_ != fs) return Fail(line, "a second, different $timescale");
    timescaleFs_ = fs;
    return true;
  }

  bool Var(int line) {
    std::vector<std::string> fields;
    if (!Section("$var", line, [&](const std::string& t) { fields.push_back(t); })) return false;
    if (fields.size() < 4) return Fail(line, "$var needs a type, a size, an identifier and a name");
    uint64_t size = 0;
    if (!ParseUnsigned(fields[1], size) || size == 0)
      return Fail(line, "the size of $var " + Quoted(fields[3]) + " is not a number");
    const std::string& type = fields[0];
    const bool oneBit = size == 1 && type != "real" && type != "realtime" && type != "event" && type != "string";
    // Every identifier is entered, at first as -1, "declared but not shown". Changes of vectors
    // and surplus wires are then recognised in the body, where an unknown identifier ends the read
    // with an error.
    auto [it, added] = ids_.emplace(fields[2], -1);
    if (!oneBit) {
      ++vectors_;
      return true;
    }
    if (!added) return true;  // another name for a wire already declared
    if (result_.Channels == DataChannels) {
      ++result_.WiresLeftOut;
      return true;
    }
    // Channels are numbered in order of declaration: the first wire kept gets index 0 and is
    // channel 1.
    it->second = result_.Channels++;
    std::string name = fields[3];
    for (std::size_t i = 4; i < fields.size(); ++i) name += fields[i];  // "data [3]"
    result_.Names.push_back(name);
    return true;
  }

  bool Comment(int line) {
    std::vector<std::string> words;
    std::size_t length = 0;
    // The length is counted past the limit too, but further words are dropped, so a huge comment
    // costs no memory.
    if (!Section("$comment", line, [&](const std::string& t) {
          length += t.size();
          if (length <= MaxCommentText) words.push_back(t);
        }))
      return false;
    // The first comment of ours with a usable period counts; later ones are passed over.
    if (words.empty() || words[0] != "Wavebrook" || ours_.present) return true;
    OurComment c;
    for (const std::string& w : words) {
      const std::size_t eq = w.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
      uint64_t n = 0;
      // The limit keeps the conversions to int below in range. The period is a uint64_t and is
      // parsed again without it.
      const bool number = ParseUnsigned(value, n) && n <= 1'000'000'000;
      if (key == "period" && ParseUnsigned(value, n)) c.period = n;
      else if (key == "time-base") c.timeBase = value;
      else if (key == "sample-time-code" && number) c.sampleTimeCode = int(n);
      else if (key == "trigger-channel" && number) c.triggerChannel = int(n);
      else if (key == "trigger-edge") c.triggerEdge = value;
      else if (key == "repeat" && number) c.repeat = int(n);
      else if (key == "assumed" && number) c.assumed = n == 1;
    }
    // A period that is missing, unreadable or 0 leaves the comment unused, and the period then
    // comes from the time steps.
    c.present = c.period != 0;
    if (c.present) ours_ = c;
    return true;
  }

  bool EndOfHeader(int line) {
    // Must follow the last $var, as the table is a copy of ids_. Undeclared (-2) differs from -1,
    // a declared wire that is not shown.
    oneByteIds_.fill(Undeclared);
    for (const auto& [id, channel] : ids_)
      if (id.size() == 1) oneByteIds_[(unsigned char)id[0]] = channel;
    if (timescaleFs_ == 0) return Fail(line, "no $timescale before $enddefinitions");
    if (result_.Channels == 0)
      return Fail(line, vectors_ > 0 ? "only multi-bit vectors: no one-bit wire to show"
                                     : "no wires are declared");
    result_.TimeUnitFs = timescaleFs_;
    // DeclaredUnit outranks our comment's period. Without either, period_ stays 0 and Time()
    // derives it.
    if (atUnit_) period_ = 1;
    else if (ours_.present) period_ = ours_.period;
    return true;
  }

  // A time stamp; false when reading stops here, either cut or on an error.
  bool Time(int line) {
    uint64_t t = 0;
    if (!ParseUnsigned(std::string_view(token_).substr(1), t))
      return Fail(line, "time stamp " + Quoted(token_) + " is not a whole number");
    if (!started_) {
      started_ = true;
      // The first stamp becomes sample 0 even if it is not #0, so a dump that starts late gets no
      // empty lead.
      t0_ = last_ = t;
      return true;
    }
    if (t < last_)
      return Fail(line, "time goes back, from " + std::to_string(last_) + " to " + std::to_string(t));
    // A repeated stamp adds to the same moment: no new entry, and changedAtLast_ is kept.
    if (t == last_) return true;
    // Stamps 0, 20 and 50 give steps of 20 and 30: the period is first 20, then Gcd(20, 30) = 10.
    // It can only shrink, so samples are placed in Build(), once it is final.
    if (!ours_.present && !atUnit_) period_ = Gcd(period_, t - last_);
    const uint64_t index = (t - t0_) / period_;
    // An index equal to MaxSamples is let through, because a stamp there may just close the last
    // sample. Change() stops the read if a value change follows it.
    if (index > uint64_t(MaxSamples)) {
      result_.Cut = true;
      return false;
    }
    // The state is stored only when time moves on, after all changes at last_ are in. The final
    // stamp is therefore still missing here and is added by Build().
    times_.push_back(last_);
    states_.push_back(state_);
    last_ = t;
    changedAtLast_ = false;
    return true;
  }

  // Any change, of a kept wire or not, puts a sample at its time stamp.
  bool Change(int channel, char value) {
    // A change after the time stamp of the last sample we keep means the file goes on.
    if (started_ && period_ != 0 && (last_ - t0_) / period_ >= uint64_t(MaxSamples)) {
      result_.Cut = true;
      return false;
    }
    // Set before wires that are not shown are dropped, so the sample count does not depend on
    // which wires are kept.
    changedAtLast_ = true;
    if (channel < 0) return true;
    const uint8_t bit = uint8_t(1u << channel);
    // Only '1' sets the bit; 0, x and z clear it.
    state_ = value == '1' ? uint8_t(state_ | bit) : uint8_t(state_ & ~bit);
    return true;
  }

  int Channel(int line, std::string_view id, bool& ok) {
    if (id.size() == 1 && oneByteIds_[(unsigned char)id[0]] != Undeclared) {
      ok = true;
      return oneByteIds_[(unsigned char)id[0]];
    }
    // One-byte identifiers not in the table come here as well and fail. So does an empty one, from
    // a lone "1" with a space after it.
    auto it = ids_.find(std::string(id));
    ok = it != ids_.end();
    if (!ok) Fail(line, "value change for " + Quoted(std::string(id)) + ", which no $var declares");
    return ok ? it->second : -1;
  }

  bool Body() {
    std::string vectorValue;
    while (NextToken()) {
      const int line = in_.Line();
      // A token is not empty and holds no NUL, since NextToken() refuses control bytes. The strchr
      // test below relies on that, because it would match a NUL.
      const char first = token_[0];
      bool ok = true;
      if (first == '#') {
        // False may mean that enough samples are known, which is a success: only a message makes
        // it a failure.
        if (!Time(line)) return result_.Error.empty();
      } else if (first == '$') {
        if (token_ == "$dumpvars" || token_ == "$dumpall" || token_ == "$dumpon" ||
            token_ == "$dumpoff" || token_ == "$end")
          continue;  // the value changes inside count like any others
        if (token_ == "$var" || token_ == "$scope" || token_ == "$timescale" || token_ == "$enddefinitions")
          return Fail(line, token_ + " after $enddefinitions");
        if (!Section(token_, line, [](const std::string&) {})) return false;
      } else if (first == '0' || first == '1' || first == 'x' || first == 'X' || first == 'z' || first == 'Z') {
        int channel = Channel(line, std::string_view(token_).substr(1), ok);
        if (!ok) return false;
        if (!Change(channel, first)) return result_.Error.empty();
      } else if (std::strchr("bBrR", first)) {
        // Kept aside because the identifier is a token of its own and replaces token_.
        vectorValue = token_;
        if (!NextToken()) {
          if (!result_.Error.empty()) return false;
          return Fail(line, "vector value " + Quoted(vectorValue) + " without an identifier");
        }
        int channel = Channel(in_.Line(), token_, ok);
        if (!ok) return false;
        // A one-bit wire written as a vector: its value is the last digit.
        const bool bits = first == 'b' || first == 'B';
        // "b0101 !" sets a one-bit wire to 1. A real value passes -1, so it marks a sample but
        // changes no channel.
        if (!Change(bits ? channel : -1, vectorValue.back())) return result_.Error.empty();
      } else {
        return Fail(line, "not a value change or time stamp: " + Quoted(token_));
      }
    }
    return result_.Error.empty();
  }

  void Build() {
    if (!started_) {  // value changes only, no time stamp: one sample of them
      t0_ = last_ = 0;
    }
    uint64_t count = 0;
    if (period_ != 0) {
      // Stamps 0, 5 and 10 with period 5 span two samples. A change at 10 starts a third, while a
      // bare #10 only closes the second.
      count = (last_ - t0_) / period_;
      if (changedAtLast_) ++count;
    } else {
      count = changedAtLast_ ? 1 : 0;  // a single time stamp: one sample, no time base
    }
    if (result_.Cut || count > uint64_t(MaxSamples)) {
      result_.Cut = result_.Cut || count > uint64_t(MaxSamples);
      count = MaxSamples;
    }
    // The state at the last stamp, which Time() had no later stamp to store for. times_ and
    // states_ thus have at least one entry for the loop below.
    times_.push_back(last_);
    states_.push_back(state_);
    if (count == 0) {
      Fail(in_.Line(), "the file holds no samples");
      result_.Ok = false;
      return;
    }
    CaptureRecord& c = result_.Capture;
    c.Samples.resize(count);
    std::size_t s = 0;
    for (uint64_t k = 0; k < count; ++k) {
      // A sample takes the state of the latest stamp at or before its time. With period 10, a
      // change at 14 first shows in the sample at 20. Both sequences rise, so s only moves
      // forward.
      const uint64_t t = t0_ + k * (period_ ? period_ : 1);
      while (s + 1 < times_.size() && times_[s + 1] <= t) ++s;
      c.Samples[k] = states_[s];
    }
    TimeBase& time = c.Time;
    // Our files without a time base still carry period=1 to space the samples; it must not become
    // a real period of one second.
    const bool none = ours_.present && ours_.timeBase == "none";
    if (!none && period_ != 0) {
      // Tested by division, as the product itself could wrap. With a unit of 100 s, 184 units
      // still fit in 64 bits and 185 do not.
      if (period_ > UINT64_MAX / timescaleFs_) {
        Fail(in_.Line(), "the sample period is too long to keep");
        result_.Ok = false;
        c = CaptureRecord();
        return;
      }
      time.PeriodFs = period_ * timescaleFs_;
    }
    // The file's wire names; in ours, "CH<n>" is what a channel without a name is written as.
    for (int ch = 1; ch <= result_.Channels; ++ch) {
      const std::string& name = result_.Names[std::size_t(ch - 1)];
      c.Names.push_back(ours_.present ? NameReadBack(ch, name) : name);
    }
    if (ours_.present) {
      time.Assumed = ours_.assumed;
      // Values from the comment that are out of range are left out, and the rest of the capture is
      // kept.
      if (ours_.sampleTimeCode >= MinSampleTimeCode && ours_.sampleTimeCode <= MaxSampleTimeCode) time.SampleTimeCode = ours_.sampleTimeCode;
      if (ours_.triggerChannel >= 1 && ours_.triggerChannel <= MaxChannels) {
        TriggerSettings t;
        t.Channel = ours_.triggerChannel;
        t.Edge = ours_.triggerEdge == "rising"    ? TriggerEdge::Rising
                 : ours_.triggerEdge == "falling" ? TriggerEdge::Falling
                                                  : TriggerEdge::None;
        t.Repeat = ours_.repeat == 1;
        c.Trigger = t;
      }
    }
    result_.Ok = true;
  }

  Tokens& in_;
  const bool atUnit_;  // one sample per time unit, whatever the stamps or our comment say
  CaptureReadResult result_;
  std::string token_;
  std::unordered_map<std::string, int> ids_;  // identifier -> channel index 0..7, -1 left out
  // The same for identifiers of one byte, the usual kind, looked up once a value change.
  static constexpr int Undeclared = -2;
  std::array<int, 256> oneByteIds_{};  // filled at the header's end
  int vectors_ = 0;
  uint64_t timescaleFs_ = 0;
  OurComment ours_;
  uint64_t period_ = 0;  // in time units; 0 until a step is seen
  bool started_ = false;
  // The first and the latest time stamp, in time units.
  uint64_t t0_ = 0, last_ = 0;
  // Whether anything changed at last_: if so the stamp starts a sample, if not it only closes the
  // one before.
  bool changedAtLast_ = false;
  // Current levels, bit 0 for channel 1; a wire not yet given a value reads 0.
  uint8_t state_ = 0;
  // The state from each time stamp on, one entry per distinct time stamp but the last.
  std::vector<uint64_t> times_;
  // Runs parallel to times_: states_[i] holds from times_[i] up to the next entry.
  std::vector<uint8_t> states_;
};

}  // namespace

CaptureReadResult ReadVcd(const char* data, std::size_t size, const ReadOptions& options) {
  Tokens in(data, size);
  return Reader(in, options).Run();
}

CaptureReadResult ReadVcdFile(const std::string& path, ReadControl* control, const ReadOptions& options) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    CaptureReadResult result;
    result.Error = "Cannot open " + path + ": " + std::strerror(errno);
    return result;
  }
  Tokens in(fd, control);
  CaptureReadResult result = Reader(in, options).Run();
  ::close(fd);
  return result;
}

}  // namespace analysis
