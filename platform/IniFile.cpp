#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s, std::size_t from = 0, std::size_t to = std::string::npos) {
  if (to > s.size()) to = s.size();
  while (from < to && IsBlank(s[from])) ++from;
  while (to > from && IsBlank(s[to - 1])) --to;
  return s.substr(from, to - from);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool IsComment(const std::string& trimmed) {
  return !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#');
}

// "[name]" (anything after the ']' is ignored); false for every other line.
bool ParseHeader(const std::string& trimmed, std::string* name) {
  if (trimmed.empty() || trimmed[0] != '[') return false;
  std::size_t close = trimmed.find(']');
  if (close == std::string::npos) return false;
  *name = Trim(trimmed, 1, close);
  return true;
}

bool ReadWhole(const std::string& path, std::string* data, bool* missing) {
  *missing = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *missing = (errno == ENOENT || errno == ENOTDIR);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  if (S_ISREG(st.st_mode) && st.st_size > 0) data->reserve(static_cast<std::size_t>(st.st_size));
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

// Follows a chain of symbolic links to the file they name, so that a save replaces the
// target and leaves the link in place. A link to a missing file names the file to create.
std::string FinalTarget(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
    ssize_t n = ::readlink(path.c_str(), &target[0], target.size());
    if (n <= 0) return path;
    target.resize(static_cast<std::size_t>(n));
    if (target[0] != '/') {
      std::size_t slash = path.rfind('/');
      if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
    }
    path = target;
  }
  return path;
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  std::string data;
  bool missing = false;
  if (ReadWhole(path_, &data, &missing)) {
    open_ = true;
    Parse(data);
  } else {
    open_ = missing;
    Parse(std::string());
  }
}

void IniFile::Parse(const std::string& data) {
  sections_.clear();
  sections_.emplace_back();  // the lines before the first section
  std::size_t pos = 0;
  static const char kBom[] = "\xEF\xBB\xBF";
  if (data.compare(0, 3, kBom) == 0) {
    bom_ = kBom;
    pos = 3;
  }
  bool eolSeen = false;
  while (pos < data.size()) {
    std::size_t nl = data.find('\n', pos);
    Line line;
    if (nl == std::string::npos) {
      line.text = data.substr(pos);
      pos = data.size();
    } else {
      std::size_t end = nl;
      if (end > pos && data[end - 1] == '\r') --end;
      line.text = data.substr(pos, end - pos);
      line.eol = data.substr(end, nl + 1 - end);
      pos = nl + 1;
      if (!eolSeen) {
        eol_ = line.eol;
        eolSeen = true;
      }
    }
    std::string trimmed = Trim(line.text);
    std::string name;
    if (ParseHeader(trimmed, &name)) {
      Section s;
      s.hasHeader = true;
      s.name = Lower(name);
      s.header = std::move(line);
      sections_.push_back(std::move(s));
      continue;
    }
    Section& s = sections_.back();
    std::size_t eq = line.text.find('=');
    if (!IsComment(trimmed) && eq != std::string::npos) {
      line.isKey = true;
      line.key = Lower(Trim(line.text, 0, eq));
      s.firstKey.emplace(line.key, s.lines.size());  // keeps the first of duplicates
      s.keysEnd = s.lines.size() + 1;
    }
    s.lines.push_back(std::move(line));
  }
  RebuildSectionIndex();
}

void IniFile::RebuildSectionIndex() {
  firstSection_.clear();
  for (std::size_t i = 0; i < sections_.size(); ++i)
    if (sections_[i].hasHeader) firstSection_.emplace(sections_[i].name, i);
}

IniFile::Section* IniFile::FindSection(const std::string& lowerName) {
  auto it = firstSection_.find(lowerName);
  return it == firstSection_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Section* IniFile::FindSection(const std::string& lowerName) const {
  auto it = firstSection_.find(lowerName);
  return it == firstSection_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Line* IniFile::FindKey(const std::string& section, const std::string& key) const {
  const Section* s = FindSection(Lower(section));
  if (!s) return nullptr;
  auto it = s->firstKey.find(Lower(key));
  return it == s->firstKey.end() ? nullptr : &s->lines[it->second];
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
  return DecodeValue(line->text.substr(line->text.find('=') + 1));
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                             int32_t def) const {
  if (!FindKey(section, key)) return def;
  const std::string s = ReadString(section, key, std::string());
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = (s[i++] == '-');
  if (i == s.size()) return def;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return def;
    v = v * 10 + (s[i] - '0');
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
  auto it = s->firstKey.find(lowerKey);
  if (it != s->firstKey.end()) {
    // The blanks a person put after the '=' stay.
    Line& line = s->lines[it->second];
    std::size_t start = line.text.find('=') + 1;
    while (start < line.text.size() && IsBlank(line.text[start])) ++start;
    line.text.replace(start, std::string::npos, encoded);
    return;
  }
  // Right after the last key, so blank lines and comments that close the section stay last.
  Line* before = s->keysEnd > 0 ? &s->lines[s->keysEnd - 1] : &s->header;
  if (before->eol.empty()) before->eol = eol_;
  Line line{key + "=" + encoded, eol_, true, lowerKey};
  s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(s->keysEnd), std::move(line));
  s->firstKey.emplace(lowerKey, s->keysEnd);
  ++s->keysEnd;
}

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
  // A section erased in this session comes back where it was, so that a save does not
  // move sections about.
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    Section& s = sections_[i];
    if (!s.erased || s.name != lowerName) continue;
    if (Line* before = LastVisibleLine(i))
      if (before->eol.empty()) before->eol = eol_;
    s.erased = false;
    s.hasHeader = true;
    s.header = Line{"[" + name + "]", eol_, false, {}};
    firstSection_.emplace(lowerName, i);
    return &s;
  }
  // Otherwise at the end of the file, after a blank line that sets it apart.
  if (Line* last = LastVisibleLine(sections_.size())) {
    if (last->eol.empty()) last->eol = eol_;
    if (!Trim(last->text).empty()) {
      std::size_t i = sections_.size();
      while (sections_[i - 1].erased) --i;
      Section& owner = sections_[i - 1];
      owner.lines.push_back(Line{std::string(), eol_, false, {}});
    }
  }
  Section fresh;
  fresh.hasHeader = true;
  fresh.name = lowerName;
  fresh.header = Line{"[" + name + "]", eol_, false, {}};
  sections_.push_back(std::move(fresh));
  firstSection_.emplace(lowerName, sections_.size() - 1);
  return &sections_.back();
}

void IniFile::EraseSection(const std::string& section) {
  const std::string lowerSection = Lower(section);
  if (!FindSection(lowerSection)) return;
  std::vector<Section> kept;
  kept.reserve(sections_.size());
  bool first = true;
  for (Section& s : sections_) {
    if (!s.hasHeader || s.name != lowerSection) {
      kept.push_back(std::move(s));
      continue;
    }
    // Lines that are neither keys nor blank are not ours to drop: they join the
    // section before, in place.
    std::size_t prev = kept.size() - 1;
    while (kept[prev].erased) --prev;  // the lines before the first section are never erased
    std::size_t trailingBlanks = s.lines.size();
    while (trailingBlanks > 0 && Trim(s.lines[trailingBlanks - 1].text).empty()) --trailingBlanks;
    std::vector<Line> blanks(std::make_move_iterator(s.lines.begin() + static_cast<std::ptrdiff_t>(trailingBlanks)),
                             std::make_move_iterator(s.lines.end()));
    for (std::size_t i = 0; i < trailingBlanks; ++i) {
      Line& line = s.lines[i];
      if (line.isKey || Trim(line.text).empty()) continue;
      kept[prev].lines.push_back(std::move(line));
    }
    if (!first) continue;
    // The first keeps its place, and the blank lines that set it apart from what
    // follows, in case it is written again.
    first = false;
    Section placeholder;
    placeholder.erased = true;
    placeholder.name = lowerSection;
    placeholder.lines = std::move(blanks);
    kept.push_back(std::move(placeholder));
  }
  sections_ = std::move(kept);
  RebuildSectionIndex();
}

std::string IniFile::EncodeValue(const std::string& value) {
  bool quote = false;
  if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()))) quote = true;
  if (value.size() >= 2 && value.front() == value.back() &&
      (value.front() == '"' || value.front() == '\''))
    quote = true;
  if (value.find_first_of("\r\n") != std::string::npos) quote = true;
  if (!quote) return value;
  std::string out = "\"";
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  out += '"';
  return out;
}

std::string IniFile::DecodeValue(const std::string& raw) {
  std::string v = Trim(raw);
  if (v.size() < 2 || v.front() != v.back()) return v;
  if (v.front() == '\'') return v.substr(1, v.size() - 2);
  if (v.front() != '"') return v;
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 1; i + 1 < v.size(); ++i) {
    char c = v[i];
    if (c == '\\' && i + 2 < v.size()) {
      char n = v[i + 1];
      if (n == '\\' || n == 'r' || n == 'n') {
        out += n == '\\' ? '\\' : n == 'r' ? '\r' : '\n';
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string IniFile::Text() const {
  std::string out = bom_;
  for (const Section& s : sections_) {
    if (s.erased) continue;
    if (s.hasHeader) out += s.header.text + s.header.eol;
    for (const Line& line : s.lines) {
      out += line.text;
      out += line.eol;
    }
  }
  return out;
}

bool IniFile::Save() {
  if (!open_) return false;
  const std::string target = FinalTarget(path_);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && (!S_ISREG(old.st_mode) || ::access(target.c_str(), W_OK) != 0)) return false;

  std::size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = dir + "." + name + ".XXXXXX";
  int fd = ::mkstemp(&temp[0]);
  if (fd < 0) return false;

  mode_t mode;
  if (exists) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = ::fchmod(fd, mode) == 0;
  if (ok && exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
    // Keep the owner where we may (root saving a user's file); a user cannot give a file
    // away, and then the file becomes theirs.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)0;
  }
  ok = ok && WriteAll(fd, Text()) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself is made durable by flushing the folder; a failure here leaves a
  // complete file, old or new, so it is not reported.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}
