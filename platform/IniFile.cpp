/*
 * Holds an INI file as sections of lines, where a line is a start and a length in one of two
 * buffers: the bytes as read, or the text of lines written since. The constructor reads and
 * parses; lookups go through an index of section names and a key index per section, both in lower
 * case; writes append text and repoint or insert a line. Saving joins the lines that are not
 * erased, with their own line ends, and hands the result to ReplaceFile. Both indexes store
 * positions, so a change to the order of sections or lines must keep them matching.
 */
#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "platform/ReplaceFile.h"

namespace {

// The order is fixed by the numbers that Parse, ForEachLine and EraseSection put into eol.
const char* const kLineEnds[] = {"", "\n", "\r\n"};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  std::size_t from = 0, to = s.size();
  while (from < to && IsBlank(s[from])) ++from;
  while (to > from && IsBlank(s[to - 1])) --to;
  return s.substr(from, to - from);
}

// Bytes outside A-Z pass unchanged and the locale plays no part, so a name with accented letters
// matches only byte for byte.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IsComment(std::string_view trimmed) {
  return !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#');
}

// "[name]" (anything after the ']' is ignored); false for every other line.
bool IsHeader(std::string_view trimmed) {
  return !trimmed.empty() && trimmed[0] == '[' && trimmed.find(']') != std::string_view::npos;
}

// The line must have passed IsHeader, since the ']' is not checked for again. "[ Ports ] x" has
// its ']' at 8, so 7 characters from position 1 are taken and trimmed to "Ports".
std::string_view HeaderName(std::string_view line) {
  std::string_view t = Trim(line);
  return Trim(t.substr(1, t.find(']') - 1));
}

// A comment that holds a '=' is no key, so it is neither found by a read nor replaced by a write.
bool IsKeyLine(std::string_view line) {
  return !IsComment(Trim(line)) && line.find('=') != std::string_view::npos;
}

// Calls f(text, eol) for each line held in a Line's text (a run may hold several).
template <typename F>
void ForEachLine(std::string_view text, uint8_t lastEol, F f) {
  // The text carries the line ends between its lines but not the last one, which comes in as
  // lastEol. "a\r\n\nb" with lastEol 1 gives ("a", 2), ("", 1) and ("b", 1); an empty text gives
  // one empty line.
  std::size_t pos = 0;
  for (;;) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      f(text.substr(pos), lastEol);
      return;
    }
    // Without nl > pos an empty line would look at the byte before its own start, which at
    // position 0 lies outside the text.
    bool crlf = nl > pos && text[nl - 1] == '\r';
    f(text.substr(pos, nl - pos - (crlf ? 1 : 0)), static_cast<uint8_t>(crlf ? 2 : 1));
    pos = nl + 1;
  }
}

// The last line held in a Line's text.
std::string_view LastOf(std::string_view text) {
  std::size_t nl = text.rfind('\n');
  return nl == std::string_view::npos ? text : text.substr(nl + 1);
}

bool ReadWhole(const std::string& path, std::string* data, bool* missing) {
  *missing = false;
  // Not blocking, and only a regular file: a named pipe or a device in the file's place
  // must not hang the start or fill the memory.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // These two errors mean that there is no such file; any other failure leaves *missing false, and
  // the constructor then keeps Save() from writing.
  if (fd < 0) {
    *missing = (errno == ENOENT || errno == ENOTDIR);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Only a hint: the loop reads until end of file, so a file that changes size meanwhile is still
  // read to its end.
  data->reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    data->append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  bool missing = false;
  open_ = ReadWhole(path_, &data_, &missing);
  // A failed read may have left part of the file in data_, which must not pass for its content. A
  // missing file counts as open, so that Save() may create it.
  if (!open_) {
    data_.clear();
    open_ = missing;
  }
  Parse();
}

// The view points into data_ or edits_. One into edits_ may dangle after the next NewLine, whose
// append can move the buffer, so copy the text before adding a line.
std::string_view IniFile::TextOf(const Line& line) const {
  return std::string_view(line.edited ? edits_ : data_).substr(line.start, line.length);
}

// Appends only, so the offsets of earlier lines stay valid. The former text of a rewritten line
// remains in edits_, no longer referred to.
IniFile::Line IniFile::NewLine(const std::string& text, uint8_t eol, bool isKey) {
  Line line{edits_.size(), text.size(), eol, true, isKey};
  edits_ += text;
  return line;
}

// Check hasHeader or erased first: the section of lines before the first header has an empty
// header line, on which HeaderName's substr(1) would throw.
std::string IniFile::NameOf(const Section& s) const { return Lower(HeaderName(TextOf(s.header))); }

void IniFile::Parse() {
  sections_.clear();
  // sections_[0] is this headerless section in any parsed file, even an empty one; AddSection and
  // EraseSection count on it to stop their backward searches.
  sections_.emplace_back();  // the lines before the first section
  std::size_t pos = 0;
  static const char kBom[] = "\xEF\xBB\xBF";
  // Skipped before the first line is looked at, or a header there would start with these bytes and
  // not be recognised.
  if (data_.compare(0, 3, kBom) == 0) {
    bom_ = kBom;
    pos = 3;
  }
  bool eolSeen = false;
  bool inRun = false;  // the section's last Line is a run that this line may join
  const std::string_view data(data_);
  while (pos < data.size()) {
    std::size_t nl = data.find('\n', pos);
    Line line;
    line.start = pos;
    if (nl == std::string_view::npos) {
      // A last line without a line end keeps eol 0. Whoever puts a line after it must first give
      // it one.
      line.length = data.size() - pos;
      pos = data.size();
    } else {
      bool crlf = nl > pos && data[nl - 1] == '\r';
      line.length = nl - pos - (crlf ? 1 : 0);
      line.eol = crlf ? 2 : 1;
      pos = nl + 1;
      // The first line end found becomes the one for new lines, so additions to a CR LF file get
      // CR LF as well.
      if (!eolSeen) {
        eol_ = line.eol;
        eolSeen = true;
      }
    }
    const std::string_view text = data.substr(line.start, line.length);
    if (IsHeader(Trim(text))) {
      Section s;
      s.hasHeader = true;
      s.header = line;
      sections_.push_back(std::move(s));
      inRun = false;
      continue;
    }
    Section& s = sections_.back();
    if (IsKeyLine(text)) {
      line.isKey = true;
      s.lines.push_back(line);
      s.keysEnd = s.lines.size();
      inRun = false;
    } else if (inRun) {
      Line& run = s.lines.back();
      // The run grows over the line end between the two lines. In "; a\n; b\n" the first line is 3
      // long and the second starts at 4, so the length becomes 4 + 3 - 0 = 7, and the last line
      // end stays in eol.
      run.length = line.start + line.length - run.start;
      run.eol = line.eol;
    } else {
      s.lines.push_back(line);
      inRun = true;
    }
  }
  RebuildSectionIndex();
}

// emplace does not replace an entry, so the first section of a name wins. Erased places have
// hasHeader false and are left out, which makes them missing to every lookup.
void IniFile::RebuildSectionIndex() {
  firstSection_.clear();
  for (std::size_t i = 0; i < sections_.size(); ++i)
    if (sections_[i].hasHeader) firstSection_.emplace(NameOf(sections_[i]), i);
}

// The pointer goes into sections_ and is void once a section is added or EraseSection has run.
IniFile::Section* IniFile::FindSection(const std::string& lowerName) {
  auto it = firstSection_.find(lowerName);
  return it == firstSection_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Section* IniFile::FindSection(const std::string& lowerName) const {
  auto it = firstSection_.find(lowerName);
  return it == firstSection_.end() ? nullptr : &sections_[it->second];
}

const std::unordered_map<std::string, std::size_t>& IniFile::Keys(const Section& s) const {
  // Built on first use and kept, so even a const read can change the object. The positions stay
  // right as long as lines are inserted only behind the last key.
  if (!s.keys) {
    auto keys = std::make_unique<std::unordered_map<std::string, std::size_t>>();
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
      if (!s.lines[i].isKey) continue;
      std::string_view text = TextOf(s.lines[i]);
      keys->emplace(Lower(Trim(text.substr(0, text.find('=')))), i);  // keeps the first
    }
    const_cast<Section&>(s).keys = std::move(keys);
  }
  return *s.keys;
}

const IniFile::Line* IniFile::FindKey(const std::string& section, const std::string& key) const {
  const Section* s = FindSection(Lower(section));
  if (!s) return nullptr;
  const auto& keys = Keys(*s);
  auto it = keys.find(Lower(key));
  return it == keys.end() ? nullptr : &s->lines[it->second];
}

bool IniFile::SectionExists(const std::string& section) const {
  return FindSection(Lower(section)) != nullptr;
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
  return FindKey(section, key) != nullptr;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  const Line* line = FindKey(section, key);
  if (!line) return def;
  std::string_view text = TextOf(*line);
  // Splits at the first '=', so "a=b=c" reads as "b=c". The '=' is sure to be there, as FindKey
  // returns key lines only.
  return DecodeValue(std::string(text.substr(text.find('=') + 1)));
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                             int32_t def) const {
  if (!FindKey(section, key)) return def;
  const std::string s = ReadString(section, key, std::string());
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = (s[i++] == '-');
  // An empty value and a lone sign both end here.
  if (i == s.size()) return def;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return def;
    v = v * 10 + (s[i] - '0');
    // One more than INT32_MAX is let through for the sake of a minus sign: "-2147483648" passes
    // and is negated, while "2147483648" fails the range check below. Stopping here also keeps v
    // far from overflowing, however many digits follow.
    if (v > int64_t{INT32_MAX} + 1) return def;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return def;
  return static_cast<int32_t>(v);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteRaw(section, key, std::to_string(value));
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  WriteRaw(section, key, EncodeValue(value));
}

void IniFile::WriteRaw(const std::string& section, const std::string& key,
                       const std::string& encoded) {
  const std::string lowerSection = Lower(section);
  Section* s = FindSection(lowerSection);
  if (!s) s = AddSection(section, lowerSection);
  const std::string lowerKey = Lower(key);
  // Called for its effect: it makes s->keys, which the next lines use directly.
  Keys(*s);
  auto it = s->keys->find(lowerKey);
  if (it != s->keys->end()) {
    // In place; the blanks a person put after the '=' stay.
    Line& line = s->lines[it->second];
    // A copy, because the text is edited here and NewLine then appends to the buffer the view may
    // point into.
    std::string text(TextOf(line));
    std::size_t start = text.find('=') + 1;
    while (start < text.size() && IsBlank(text[start])) ++start;
    // Everything from the old value to the end of the line goes, trailing blanks included: "Baud =
    // 9600 " with 115200 becomes "Baud = 115200". The line keeps its position and its name, so the
    // key index needs no change.
    text.replace(start, std::string::npos, encoded);
    line = NewLine(text, line.eol, true);
    return;
  }
  // Right after the last key, so blank lines and comments that close the section stay last.
  Line& before = s->keysEnd > 0 ? s->lines[s->keysEnd - 1] : s->header;
  // Without this the new key would be glued to a line that ended the file without a line end. In a
  // section without keys the line before is the header, so the key goes directly below it.
  if (before.eol == 0) before.eol = eol_;
  Line line = NewLine(key + "=" + encoded, eol_, true);
  s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(s->keysEnd), line);
  s->keys->emplace(lowerKey, s->keysEnd);  // the lines it moved on are no keys
  ++s->keysEnd;
}

// Looks backwards from end, which is itself left out, for the line that Text() would write last.
// Null when nothing before it is written, as in an empty file.
IniFile::Line* IniFile::LastVisibleLine(std::size_t end) {
  while (end > 0) {
    Section& s = sections_[--end];
    if (s.erased) continue;
    if (!s.lines.empty()) return &s.lines.back();
    if (s.hasHeader) return &s.header;
  }
  return nullptr;
}

IniFile::Section* IniFile::AddSection(const std::string& name, const std::string& lowerName) {
  // A section erased by this object comes back where it was, so that a save does not
  // move sections about.
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    Section& s = sections_[i];
    // An erased place keeps its old header line, so NameOf still works on it. The new header takes
    // the spelling given now.
    if (!s.erased || NameOf(s) != lowerName) continue;
    if (Line* before = LastVisibleLine(i))
      if (before->eol == 0) before->eol = eol_;
    s.erased = false;
    s.hasHeader = true;
    s.header = NewLine("[" + name + "]", eol_, false);
    firstSection_.emplace(lowerName, i);
    return &s;
  }
  // Otherwise at the end of the file, after a blank line that sets it apart.
  std::size_t owner = sections_.size();
  while (sections_[owner - 1].erased) --owner;  // the lines before the first section stay
  if (Line* last = LastVisibleLine(sections_.size())) {
    if (last->eol == 0) last->eol = eol_;
    // A last line that is already blank serves as the separator, and an empty file gets none.
    // LastOf is needed because the Line found may be a run of several.
    if (!Trim(LastOf(TextOf(*last))).empty())
      sections_[owner - 1].lines.push_back(NewLine(std::string(), eol_, false));
  }
  Section fresh;
  fresh.hasHeader = true;
  fresh.header = NewLine("[" + name + "]", eol_, false);
  sections_.push_back(std::move(fresh));
  firstSection_.emplace(lowerName, sections_.size() - 1);
  // Taken after the push_back, which may have moved the sections; pointers from an earlier
  // FindSection are void by now.
  return &sections_.back();
}

void IniFile::EraseSection(const std::string& section) {
  const std::string lowerSection = Lower(section);
  if (!FindSection(lowerSection)) return;
  std::vector<Section> kept;
  kept.reserve(sections_.size());
  bool first = true;
  for (Section& s : sections_) {
    if (!s.hasHeader || NameOf(s) != lowerSection) {
      kept.push_back(std::move(s));
      continue;
    }
    // Lines that are neither keys nor blank are not ours to drop: they join the section
    // before, in place. Blank lines at the end stay with the section's place.
    std::size_t lastText = 0;  // count of the lines up to the last one that is not blank
    std::size_t count = 0;
    for (const Line& line : s.lines)
      ForEachLine(TextOf(line), line.eol, [&](std::string_view text, uint8_t) {
        ++count;
        if (line.isKey || !Trim(text).empty()) lastText = count;
      });
    std::string moved, blanks;
    count = 0;
    for (const Line& line : s.lines)
      ForEachLine(TextOf(line), line.eol, [&](std::string_view text, uint8_t eol) {
        ++count;
        if (count > lastText) {
          blanks.append(text).append(kLineEnds[eol]);
        } else if (!line.isKey && !Trim(text).empty()) {
          moved.append(text).append(kLineEnds[eol]);
        }
      });
    // kept is not empty here: the headerless first section is always moved into it before a named
    // one is met.
    std::size_t prev = kept.size() - 1;
    while (kept[prev].erased) --prev;  // the lines before the first section are never erased
    // Turns joined lines into one Line by cutting the last line end off into eol: "; a\n; b\n"
    // becomes "; a\n; b" with eol 1. Left in the text, it would be written twice.
    auto asRun = [this](std::string text) {
      uint8_t eol = 0;
      if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) eol = 2;
      else if (!text.empty() && text.back() == '\n') eol = 1;
      text.resize(text.size() - (eol == 2 ? 2 : eol));
      return NewLine(text, eol, false);
    };
    // What comes before a section header always ends its line, so the run can follow.
    if (!moved.empty()) kept[prev].lines.push_back(asRun(std::move(moved)));
    // Further sections of the same name leave no place behind, so a later write brings back one
    // section.
    if (!first) continue;
    // The first keeps its place, in case it is written again.
    first = false;
    Section placeholder;
    placeholder.erased = true;
    // Kept for its name alone, by which AddSection finds the place again; hasHeader stays false,
    // so it is not written.
    placeholder.header = s.header;
    if (!blanks.empty()) placeholder.lines.push_back(asRun(std::move(blanks)));
    kept.push_back(std::move(placeholder));
  }
  sections_ = std::move(kept);
  // Dropped duplicates shift the sections behind them. The key indexes move along with their
  // sections and stay right, as the moved comments were added behind the last key.
  RebuildSectionIndex();
}

std::string IniFile::EncodeValue(const std::string& value) {
  bool quote = false;
  // DecodeValue would trim these blanks, and would take off the matching quotes tested for next.
  if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()))) quote = true;
  if (value.size() >= 2 && value.front() == value.back() &&
      (value.front() == '"' || value.front() == '\''))
    quote = true;
  if (value.find_first_of("\r\n") != std::string::npos) quote = true;
  // Outside double quotes a backslash has no special meaning, so C:\new is written and read back
  // unchanged.
  if (!quote) return value;
  std::string out = "\"";
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      // A double quote inside the value needs no escape, since DecodeValue takes off only the
      // outermost pair.
      default: out += c;
    }
  }
  out += '"';
  return out;
}

std::string IniFile::DecodeValue(const std::string& raw) {
  std::string v(Trim(raw));
  // A lone quote character or an unmatched one is part of the value.
  if (v.size() < 2 || v.front() != v.back()) return v;
  if (v.front() == '\'') return v.substr(1, v.size() - 2);
  if (v.front() != '"') return v;
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 1; i + 1 < v.size(); ++i) {
    char c = v[i];
    // The letter after the backslash must lie before the closing quote: in "a\" the backslash is
    // the last character inside and is kept as it is.
    if (c == '\\' && i + 2 < v.size()) {
      char n = v[i + 1];
      if (n == '\\' || n == 'r' || n == 'n') {
        out += n == '\\' ? '\\' : n == 'r' ? '\r' : '\n';
        // Skips the second character of the pair, so that an escaped backslash followed by n gives
        // a backslash and an n, not an LF.
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// With no writes this gives back the bytes as read, since the mark at the start, the lines and
// their own line ends are joined in file order.
std::string IniFile::Text() const {
  std::string out = bom_;
  out.reserve(bom_.size() + data_.size() + edits_.size());
  auto put = [&](const Line& line) { out.append(TextOf(line)).append(kLineEnds[line.eol]); };
  for (const Section& s : sections_) {
    if (s.erased) continue;
    if (s.hasHeader) put(s.header);
    for (const Line& line : s.lines) put(line);
  }
  return out;
}

bool IniFile::Save() { return open_ && ReplaceFile(path_, Text()).Ok; }
