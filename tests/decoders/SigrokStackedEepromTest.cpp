// The 24xx EEPROM decoder against the field's reference one and against the generator's truth:
// seeded I2C conversations (writes, page writes wrapping in their page, random reads,
// current-address reads) for a chip of one address byte and one of two, written as VCD with
// the capture writer, decoded by sigrok-cli (-P i2c,eeprom24xx) and by ours, operation by
// operation. Skipped where sigrok-cli is not installed, never under CI=true.
//
// The conventions differ once: sigrok names no address for a current-address read, so there
// the reference is compared by its data alone (ours and the truth also by the address). And
// sigrok 0.5.3 reads a current-address read of one byte only: it says nothing for a longer one,
// which ours and the truth then compare alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/VcdFile.h"
#include "decoders/I2cDecoder.h"
#include "platform/ReplaceFile.h"
#include "tests/decoders/Waveforms.h"
#include "tests/support/ExternalTool.h"

using decoders::ItemKind;

namespace {

// A chip as both decoders are told it: its address bytes, its page, the reference's name for it.
struct Chip {
  int AddressBytes;
  uint32_t Page;
  const char* Sigrok;
};
const Chip kChips[] = {{1, 8, "generic"}, {2, 32, "microchip_24lc64"}};

std::string Hex2(uint32_t v, int digits = 2) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, v);
  return text;
}
std::string Bytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t b : bytes) text += (text.empty() ? "" : " ") + Hex2(b);
  return text;
}

// A conversation and what each operation of it is, in the words compared:
// "write 0e: 11 22 33", "read 20: ab cd", "current 23: ef".
struct Conversation {
  analysis::CaptureRecord Record;
  std::vector<std::string> Truth;
};

Conversation Generate(unsigned seed, const Chip& chip) {
  std::mt19937 random(seed);
  const auto below = [&](int n) { return int(random() % unsigned(n)); };
  waves::Trace t;
  waves::I2cBus bus{t, 0, 1, 3};
  bus.Idle(8);
  Conversation c;
  const uint8_t device = 0x50;
  const auto send = [&](bool read, const std::vector<uint8_t>& bytes, bool ackLast) {
    bus.Byte(uint8_t(device << 1 | read), true);
    for (size_t b = 0; b < bytes.size(); ++b) bus.Byte(bytes[b], b + 1 < bytes.size() || ackLast);
  };
  const uint32_t kPage = chip.Page;
  const uint32_t top = chip.AddressBytes == 1 ? 0xF0 : 0x1F00;  // reads stay inside the chip
  const auto hex = [&](uint32_t v) { return Hex2(v, 2 * chip.AddressBytes); };
  uint32_t counter = 0;  // the chip's address counter
  const auto write = [&](uint32_t address, size_t count) {
    std::vector<uint8_t> data(count);
    for (uint8_t& b : data) b = uint8_t(below(256));
    std::vector<uint8_t> out;
    if (chip.AddressBytes == 2) out.push_back(uint8_t(address >> 8));
    out.push_back(uint8_t(address));
    out.insert(out.end(), data.begin(), data.end());
    bus.Start();
    send(false, out, true);
    bus.Stop();
    c.Truth.push_back("write " + hex(address) + ": " + Bytes(data));
    // The last byte written, then one on, both inside the page.
    const uint32_t page = address / kPage * kPage;
    counter = page + (address - page + uint32_t(count)) % kPage;
  };
  const auto current = [&](size_t count) {
    std::vector<uint8_t> data(count);
    for (uint8_t& b : data) b = uint8_t(below(256));
    bus.Start();
    send(true, data, false);
    bus.Stop();
    c.Truth.push_back("current " + hex(counter) + ": " + Bytes(data));
    counter += uint32_t(count);
  };
  // A page write that wraps in its page, and a current read that shows where it left the chip.
  write(uint32_t(below(int(top / kPage))) * kPage + kPage - 1 - uint32_t(below(2)), size_t(3 + below(4)));
  bus.Idle(4);
  current(1);
  bus.Idle(4);
  while (t.Size() < 2500) {
    const uint32_t address = uint32_t(below(int(top)));
    const size_t count = size_t(1 + below(4));
    switch (below(4)) {
      case 0: write(address, count); break;
      case 1: {
        std::vector<uint8_t> data(count);
        for (uint8_t& b : data) b = uint8_t(below(256));
        bus.Start();
        send(false, chip.AddressBytes == 2 ? std::vector<uint8_t>{uint8_t(address >> 8), uint8_t(address)}
                                           : std::vector<uint8_t>{uint8_t(address)},
             true);
        bus.RepeatedStart();
        send(true, data, false);
        bus.Stop();
        c.Truth.push_back("read " + hex(address) + ": " + Bytes(data));
        counter = address + uint32_t(count);
        break;
      }
      case 2: current(1); break;
      default: current(count); break;
    }
    bus.Idle(4 + below(8));
  }
  c.Record.Samples = t.Samples;
  c.Record.Time = analysis::TimeBase{10'000'000'000, 0, false};
  return c;
}

// Our items in the same words; a current read's address is that of its first data byte.
std::vector<std::string> Ours(const decoders::DecodeResult& r, int digits) {
  std::vector<std::string> out;
  std::vector<uint8_t> data;
  bool current = false;
  const auto flush = [&] {
    if (!data.empty()) out.back() += ": " + Bytes(data);
    data.clear();
  };
  for (const auto& i : r.Items) {
    switch (i.Kind) {
      case ItemKind::Operation:
        flush();
        current = i.Text.rfind("Read ", 0) == 0;
        out.push_back(i.Text.rfind("Write ", 0) == 0 ? "write" : current ? "current" : "? " + i.Text);
        break;
      case ItemKind::MemoryAddress:
        if (current) out.back() = "read";
        current = false;
        out.back() += " " + Hex2(i.Value, digits);
        break;
      case ItemKind::Data:
        if (current && data.empty()) {
          unsigned address = 0;
          out.back() += std::sscanf(i.Text.c_str(), "%x:", &address) == 1 ? " " + Hex2(address, digits) : " ?";
        }
        data.push_back(uint8_t(i.Value));
        break;
      default: out.push_back("? " + i.Text); break;
    }
  }
  flush();
  return out;
}

// sigrok-cli's operations row in the same words, a current read without its address.
std::vector<std::string> Theirs(const std::string& ops, int digits) {
  std::vector<std::string> out;
  std::istringstream in(ops);
  for (std::string line; std::getline(in, line);) {
    const auto colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string text = line.substr(colon + 2);
    char name[64] = "", bytes[256] = "";
    unsigned address = 0, count = 0;
    std::string words;
    if (std::sscanf(text.c_str(), "%63[A-Za-z ] (addr=%x, %u byte%*[s]): %255[0-9A-F ]", name, &address, &count,
                    bytes) == 4 ||
        std::sscanf(text.c_str(), "%63[A-Za-z ] (addr=%x, %u byte): %255[0-9A-F ]", name, &address, &count,
                    bytes) == 4) {
      std::string n = name;
      while (!n.empty() && n.back() == ' ') n.pop_back();
      const char* kind = n == "Byte write" || n == "Page write"                         ? "write"
                         : n == "Random access read" || n == "Sequential random read" ? "read"
                                                                                        : nullptr;
      words = kind ? std::string(kind) + " " + Hex2(address, digits) + ": " + bytes : "? " + text;
    } else if (std::sscanf(text.c_str(), "Current address read: %255[0-9A-F]", bytes) == 1) {
      words = std::string("current: ") + bytes;
    } else {
      words = "? " + text;
    }
    for (char& ch : words) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    out.push_back(words);
  }
  return out;
}

// The truth as the reference says it: a current read without its address, and no current
// read of more than one byte.
std::vector<std::string> AsTheReferenceSaysIt(const std::vector<std::string>& truth) {
  std::vector<std::string> out;
  for (const std::string& t : truth) {
    if (t.rfind("current ", 0) != 0) {
      out.push_back(t);
    } else if (t.find(' ', t.find(':') + 2) == std::string::npos) {
      out.push_back("current" + t.substr(t.find(':')));
    }
  }
  return out;
}

}  // namespace

TEST(SigrokStacked, EepromOperationsAsTheReferenceAndTheTruthSayThem) {
  WB_NEEDS_TOOL("sigrok-cli", "sigrok-cli");
  char dir[] = "/tmp/wb-stacked-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/eeprom.vcd";
  for (const Chip& chip : kChips) {
    SCOPED_TRACE(chip.Sigrok);
    const decoders::ParsedDecoder eeprom =
        decoders::ParseDecoder("i2c:Scl=1:Sda=2,eeprom24xx:AddressBytes=" + std::to_string(chip.AddressBytes) +
                               ":PageSize=" + std::to_string(chip.Page));
    ASSERT_EQ(eeprom.Error, "");
    const int digits = 2 * chip.AddressBytes;
    for (unsigned seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(seed);
      const Conversation c = Generate(seed, chip);
      const decoders::DecodeResult r = decoders::Decode(decoders::SpanOf(c.Record), eeprom.Config);
      ASSERT_EQ(r.Refused, "");
      EXPECT_EQ(Ours(r, digits), c.Truth);
      ASSERT_TRUE(ReplaceFile(path, analysis::VcdText(c.Record, 8)).Ok);
      const std::string run = "sigrok-cli -I vcd:downsample=1 -i '" + path +
                              "' -P i2c:scl=CH1:sda=CH2,eeprom24xx:chip=" + chip.Sigrok +
                              " -A eeprom24xx=ops 2>&1";
      int status = -1;
      const std::string ops = testtool::Output(run, status);
      ASSERT_EQ(status, 0) << ops;
      EXPECT_EQ(Theirs(ops, digits), AsTheReferenceSaysIt(c.Truth)) << ops.substr(0, 800);
    }
  }
  (void)!std::system((std::string("rm -rf '") + dir + "'").c_str());
}
