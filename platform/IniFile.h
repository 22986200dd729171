#pragma once
// A line-preserving INI file: the settings store's stand-in for the original platform's
// INI class. The file is read whole when the object is made and written back only by
// Save(). Lines that are not understood, unknown sections and keys, comments and line
// ends all come back as they were; a key written again keeps its line.
//
// Names of sections and keys match without regard to ASCII case. Reading takes the
// first section of a name and, in it, the first key of a name; a write replaces that
// first key. Values are bytes (8-bit text); they are read with the blanks around them
// trimmed.
//
// Value encoding, so that any value reads back exactly and never adds a line of its own:
// a value is written as it is unless it has a leading or trailing blank, a CR or an LF,
// or is itself wrapped in a pair of quotes. Such a value is written in double quotes,
// inside which a backslash is written "\\", a CR "\r" and an LF "\n". The reader takes
// off one pair of double or single quotes around a value (as the original platform does);
// inside double quotes it turns "\\", "\r" and "\n" back and keeps any other backslash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class IniFile {
 public:
  // Reads the file. A missing file reads as an empty one. When the file exists but
  // cannot be read, IsOpen() is false: every read yields its default and Save() refuses,
  // so a file we could not read is never overwritten.
  explicit IniFile(std::string path);

  bool IsOpen() const { return open_; }
  const std::string& Path() const { return path_; }

  // The default when the section or key is missing, or the value is not a decimal
  // integer that fits 32 bits (an optional sign and digits only).
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
  // The default only when the section or key is missing; an empty value reads as "".
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;

  // A missing section is added at the end of the file (a section erased by this object
  // comes back where it was), a missing key after the last key of its section.
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  // Removes every section of that name with its keys and blank lines. Comments and lines
  // that are not keys stay where they were.
  void EraseSection(const std::string& section);

  // Replaces the file (its target when the path is a symbolic link) through ReplaceFile,
  // keeping its permissions and owner. Returns false, leaving the old file untouched, when
  // any step fails, when the file could not be read, or when the old file is not writable.
  bool Save();

  // The text Save() writes.
  std::string Text() const;

  static std::string EncodeValue(const std::string& value);
  static std::string DecodeValue(const std::string& raw);  // raw: the text after '='

 private:
  // Lines point into the text as read or, once written, into edits_, so that a large file
  // costs little more than its own size. Runs of lines that are neither keys nor section
  // headers are held as one Line.
  struct Line {
    std::size_t start = 0;
    std::size_t length = 0;  // without the line end
    uint8_t eol = 0;         // index into the line ends: none, LF, CR LF
    bool edited = false;     // text in edits_ rather than data_
    bool isKey = false;
  };
  struct Section {
    bool hasHeader = false;  // false for the lines before the first section and when erased
    bool erased = false;     // holds only the place of an erased section; not written
    Line header;
    std::vector<Line> lines;
    std::size_t keysEnd = 0;  // index after the last key line (0 when there is none)
    // Lower-case key -> index of its first line; made when the section is first used.
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> keys;
  };

  std::string_view TextOf(const Line& line) const;
  Line NewLine(const std::string& text, uint8_t eol, bool isKey);
  std::string NameOf(const Section& s) const;  // lower case
  void Parse();
  void RebuildSectionIndex();
  Section* FindSection(const std::string& lowerName);
  const Section* FindSection(const std::string& lowerName) const;
  const std::unordered_map<std::string, std::size_t>& Keys(const Section& s) const;
  const Line* FindKey(const std::string& section, const std::string& key) const;
  Line* LastVisibleLine(std::size_t end);  // of the sections before index end
  Section* AddSection(const std::string& name, const std::string& lowerName);
  void WriteRaw(const std::string& section, const std::string& key, const std::string& encoded);

  std::string path_;
  bool open_ = false;
  std::string bom_;  // a UTF-8 byte-order mark at the start, written back as it was
  std::string data_;
  std::string edits_;
  uint8_t eol_ = 1;  // line end of new lines: the file's first one, else LF
  std::vector<Section> sections_;
  std::unordered_map<std::string, std::size_t> firstSection_;
};
