// Random files built from the pieces that trouble INI readers, random writes and erases
// on them: what was written reads back, what was not touched reads as before, and lines
// the writer does not understand are all still there.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/IniFile.h"
#include "tests/support/TestFiles.h"

namespace {

// S and s name one section to IniFile, so drawing both mixes spellings of the same entry.
const char* const kSections[] = {"S", "s", "T", "Ports"};
const char* const kKeys[] = {"A", "a", "Key", "TxString2"};
// These put the value encoding under strain: blanks at the ends, a real line break, a backslash
// followed by the letter r that must not come back as a carriage return, quotes, and bytes outside
// ASCII.
const char* const kValues[] = {"", "1", "-7", " pad ", "x=y", "[S]", "a\r\nb", "\\r", "\"q\"", "\xE9\xFF"};

// The cast matters: std::tolower is undefined for a negative char, and bytes such as 0xE9 are
// negative where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string RandomFile(std::mt19937& rng) {
  const char* const pieces[] = {
      "[S]", "[s]", " [T] tail", "[Ports]", "[S", "A=1", "a = 2 ", "Key=\"v\"", "TxString2=", "=x",
      "; A=3", "# c", "", "  ", "junk line", "\xFF\xFE", "x\ry=1", "[Other]", "Key",
  };
  const char* const ends[] = {"\n", "\r\n", "\n", ""};
  std::string f = rng() % 4 == 0 ? "\xEF\xBB\xBF" : "";
  const int lines = static_cast<int>(rng() % 14);
  for (int i = 0; i < lines; ++i) {
    f += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    // The empty ending sits at index 3 and can be drawn for the last line only; in the middle of
    // the file it would join two pieces into one line.
    f += i + 1 == lines ? ends[rng() % 4] : ends[rng() % 3];
  }
  return f;
}

// Drops line ends and the byte-order mark so that lines compare by content. "A\r\n\r\n" gives "A"
// and "", with no further line after the final line end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  // With the mark left on, a first line "[S]" would not begin with '[' and would be taken for a
  // foreign line.
  if (!out.empty() && out.front().compare(0, 3, "\xEF\xBB\xBF") == 0) out.front().erase(0, 3);
  return out;
}

// Neither blank, nor a section header, nor a key line: what the writer must never drop.
bool IsForeign(const std::string& line) {
  std::size_t b = line.find_first_not_of(" \t");
  if (b == std::string::npos) return false;
  if (line[b] == '[' && line.find(']', b) != std::string::npos) return false;
  // "; A=3" is foreign in spite of its '=', and so is the unclosed "[S"; "=x" is not.
  return line[b] == ';' || line[b] == '#' || line.find('=') == std::string::npos;
}

TEST(IniFileProperty, RandomEditsKeepWhatTheyDoNotTouch) {
  TempDir dir;
  const std::string path = dir / "p.INI";
  std::mt19937 rng(20261222);
  for (int round = 0; round < 400; ++round) {
    const std::string original = RandomFile(rng);
    WriteFile(path, original);
    SCOPED_TRACE("round " + std::to_string(round) + ", file:\n" + original);

    IniFile ini(path);
    ASSERT_TRUE(ini.Save());
    ASSERT_EQ(ReadFile(path), original) << "an untouched file changed";

    std::map<std::pair<std::string, std::string>, std::string> before;
    for (const char* s : kSections)
      for (const char* k : kKeys) before[{Lower(s), Lower(k)}] = ini.ReadString(s, k, "<none>");

    // A model of the file: each edit below is made here too, and untouched entries keep what was
    // read before.
    std::map<std::pair<std::string, std::string>, std::string> expected = before;
    const int ops = 1 + static_cast<int>(rng() % 8);
    for (int op = 0; op < ops; ++op) {
      const std::string s = kSections[rng() % 4];
      if (rng() % 4 == 0) {
        ini.EraseSection(s);
        for (auto& [name, value] : expected)
          if (name.first == Lower(s)) value = "<none>";
      } else {
        const std::string k = kKeys[rng() % 4];
        const std::string v = kValues[rng() % (sizeof kValues / sizeof *kValues)];
        ini.WriteString(s, k, v);
        expected[{Lower(s), Lower(k)}] = v;
      }
    }
    ASSERT_TRUE(ini.Save());
    const std::string saved = ReadFile(path);
    SCOPED_TRACE("saved:\n" + saved);

    IniFile back(path);
    for (const auto& [name, value] : expected)
      EXPECT_EQ(back.ReadString(name.first, name.second, "<none>"), value)
          << "[" << name.first << "] " << name.second;

    // A multiset, with one copy erased per match, so a foreign line that stood twice must still be
    // there twice. Order is not checked.
    std::multiset<std::string> after;
    for (const std::string& line : Lines(saved)) after.insert(line);
    for (const std::string& line : Lines(original)) {
      if (!IsForeign(line)) continue;
      auto it = after.find(line);
      ASSERT_NE(it, after.end()) << "lost the line \"" << line << "\"";
      after.erase(it);
    }
  }
}

}  // namespace
