// The stacked decoders against the field's reference ones and against the generator's truth:
// seeded flash conversations written as VCD with the capture writer, decoded by sigrok-cli
// (-P spi,spiflash) and by ours, command by command. Skipped where sigrok-cli is not
// installed, never under CI=true.
//
// The conventions differ once: sigrok describes a status byte bit by bit and we give the byte,
// so a status read is compared by its command alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/VcdFile.h"
#include "decoders/SpiDecoder.h"
#include "platform/ReplaceFile.h"
#include "tests/decoders/Waveforms.h"
#include "tests/support/ExternalTool.h"

using decoders::ItemKind;

namespace {

// Pads to six lower-case digits, the width of a 24-bit address, so 0x100 gives 000100. Truth, Ours
// and Theirs are compared as plain strings, so all three take their addresses through here.
std::string Hex6(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%06x", v);
  return text;
}
std::string Bytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  // Two digits and the terminating null, with a byte to spare.
  char part[4];
  for (uint8_t b : bytes) {
    std::snprintf(part, sizeof part, "%02x", b);
    text += (text.empty() ? "" : " ") + std::string(part);
  }
  return text;
}

// A conversation and what each command of it is, in the words compared: "RDID ef4017",
// "READ 000100: 57 61", "PP 001000: 01 02", "SE 002000", "WREN", "RDSR".
struct Conversation {
  analysis::CaptureRecord Record;
  // One entry per command, in the order sent; the vectors are compared whole, so a missing or
  // extra command fails too.
  std::vector<std::string> Truth;
};

// The seed alone decides the conversation. The length is tested only between commands, so the last
// one is always finished and no command is cut by the end of the capture.
Conversation Generate(unsigned seed) {
  std::mt19937 random(seed);
  // A number from 0 to n - 1. The standard fixes the output of mt19937 but not that of its
  // distributions, so the plain remainder gives the same conversation with every library.
  const auto below = [&](int n) { return int(random() % unsigned(n)); };
  const waves::SpiLines l;  // CLK 1, MOSI 2, MISO 3, CS 4
  waves::Trace t;
  // Select starts high, so the first command begins with a falling edge inside the capture.
  t.Set(l.Cs, true);
  t.Hold(8);
  Conversation c;
  // Bits of 4 samples, as the simulator's: a conversation of some 2800 samples.
  while (t.Size() < 2600) {
    // What goes out on MOSI and what comes back on MISO, byte for byte. The sending loop indexes
    // both by the size of out, so each case must keep them equally long.
    std::vector<uint8_t> out, in;
    std::string truth;
    const uint32_t address = uint32_t(below(1 << 24));
    const auto put_address = [&] {
      // Highest byte first: 0x001000 goes out as 00 10 00. MISO gets a filler byte for each, to
      // keep the two in step.
      for (int shift : {16, 8, 0}) {
        out.push_back(uint8_t(address >> shift));
        in.push_back(0xFF);
      }
    };
    // One to four bytes, never none, so a READ or PP always has a colon and data in its truth.
    std::vector<uint8_t> data(size_t(1 + below(4)));
    for (uint8_t& b : data) b = uint8_t(below(256));
    switch (below(6)) {
      case 0: {
        const std::vector<uint8_t> id = {0xEF, 0x40, 0x17};
        // The three zeros only keep the clock running while the identification comes back.
        out = {0x9F, 0, 0, 0};
        in = {0xFF, id[0], id[1], id[2]};
        truth = "RDID ef4017";
        break;
      }
      case 1:
        out = {0x05, 0};
        in = {0xFF, uint8_t(below(4))};
        truth = "RDSR";
        break;
      case 2:
        out = {0x03};
        in = {0xFF};
        put_address();
        // A read has its data on MISO against zeros on MOSI; the page program below is the other
        // way round.
        for (uint8_t b : data) {
          out.push_back(0);
          in.push_back(b);
        }
        truth = "READ " + Hex6(address) + ": " + Bytes(data);
        break;
      case 3:
        out = {0x06};
        in = {0xFF};
        truth = "WREN";
        break;
      case 4:
        out = {0x02};
        in = {0xFF};
        put_address();
        for (uint8_t b : data) {
          out.push_back(b);
          in.push_back(0xFF);
        }
        truth = "PP " + Hex6(address) + ": " + Bytes(data);
        break;
      default:
        out = {0x20};
        in = {0xFF};
        put_address();
        truth = "SE " + Hex6(address);
        break;
    }
    t.Set(l.Cs, false);
    t.Hold(2 + below(3));
    // Select stays low over all the bytes, which makes them one command; raising it afterwards
    // ends the command.
    for (size_t k = 0; k < out.size(); ++k) waves::SpiWord(t, l, 0, 0, false, out[k], in[k], 2);
    t.Hold(2 + below(3));
    t.Set(l.Cs, true);
    t.Hold(6 + below(10));
    c.Truth.push_back(truth);
  }
  c.Record.Samples = t.Samples;
  c.Record.Time = analysis::TimeBase{10'000'000'000, 0, false};
  return c;
}

// Our items in the same words.
std::vector<std::string> Ours(const decoders::DecodeResult& r) {
  // An Operation item opens a new string and the items after it add to that string, so an
  // Operation has to come before any address, identification or data.
  std::vector<std::string> out;
  std::vector<uint8_t> data;
  const auto flush = [&] {
    // Commands without data, such as WREN, get no colon.
    if (!data.empty()) out.back() += ": " + Bytes(data);
    data.clear();
  };
  for (const auto& i : r.Items) {
    switch (i.Kind) {
      case ItemKind::Operation: {
        // The collected bytes belong to the previous command, so they are appended before the new
        // name becomes out.back().
        flush();
        const std::pair<uint32_t, const char*> names[] = {{0x9F, "RDID"}, {0x05, "RDSR"}, {0x03, "READ"},
                                                          {0x06, "WREN"}, {0x02, "PP"},   {0x20, "SE"}};
        // A code outside the table keeps its number behind a question mark, so it appears in the
        // failed comparison instead of vanishing.
        std::string name = "?" + decoders::Hex(i.Value);
        for (const auto& [code, n] : names)
          if (code == i.Value) name = n;
        out.push_back(name);
        break;
      }
      case ItemKind::MemoryAddress: out.back() += " " + Hex6(i.Value); break;
      case ItemKind::DeviceId: out.back() += " " + Hex6(i.Value); break;
      case ItemKind::Data: data.push_back(uint8_t(i.Value)); break;
      default: break;
    }
  }
  // No Operation follows the last command, so its data is added here.
  flush();
  return out;
}

// The rest of the text after the prefix; empty if the prefix is absent or nothing follows it.
std::string After(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : std::string();
}

// sigrok-cli's commands row, and its fields row for the identification's three bytes.
std::vector<std::string> Theirs(const std::string& commands, const std::string& fields) {
  // The identifications in order of appearance, gathered first because the commands row names an
  // RDID without its bytes.
  std::vector<std::string> ids;
  std::string id;
  std::istringstream f(fields);
  for (std::string line; std::getline(f, line);) {
    const std::string text = line.substr(line.find(": ") + 2);
    for (const char* p : {"Manufacturer ID: 0x", "Memory type: 0x", "Device ID: 0x"})
      if (!After(text, p).empty()) id += After(text, p);
    // The device byte comes last and closes an identification: ef, 40 and 17 have by then joined
    // to ef4017.
    if (!After(text, "Device ID: 0x").empty()) {
      ids.push_back(id);
      id.clear();
    }
  }
  std::vector<std::string> out;
  size_t nextId = 0;
  std::istringstream in(commands);
  for (std::string line; std::getline(in, line);) {
    const auto colon = line.find(": ");
    if (colon == std::string::npos) continue;
    // Cuts at the first colon only, so a text that begins with "Command: " keeps that word for the
    // tests below.
    const std::string text = line.substr(colon + 2);
    unsigned address = 0, count = 0;
    // The scans below read at most 255 characters, which leaves room for the null.
    char bytes[256] = "";
    if (text.rfind("Read identification (RDID)", 0) == 0) {
      // The k-th RDID takes the k-th identification; if the fields row gave too few, the question
      // mark fails the comparison.
      out.push_back("RDID " + (nextId < ids.size() ? ids[nextId++] : std::string("?")));
    } else if (text == "Command: Read status register (RDSR)") {
      out.push_back("RDSR");
    } else if (text == "Command: Write enable (WREN)") {
      out.push_back("WREN");
    } else if (std::sscanf(text.c_str(), "Read data (addr 0x%x, %u bytes): %255[0-9a-f ]", &address, &count, bytes) == 3) {
      // Three conversions mean that address, count and at least one data character were read. The
      // count itself is not compared, since the bytes show it.
      out.push_back("READ " + Hex6(address) + ": " + bytes);
    } else if (std::sscanf(text.c_str(), "Page program (addr 0x%x, %u bytes): %255[0-9a-f ]", &address, &count, bytes) == 3) {
      out.push_back("PP " + Hex6(address) + ": " + bytes);
    } else if (std::sscanf(text.c_str(), "Erase sector %*u (0x%x)", &address) == 1) {
      // The sector number is read but not stored, so the address is the only conversion counted.
      out.push_back("SE " + Hex6(address));
    } else {
      // Wording not known here is kept, so it shows up as a difference.
      out.push_back("? " + text);
    }
  }
  return out;
}

}  // namespace

TEST(SigrokStacked, FlashCommandsAsTheReferenceAndTheTruthSayThem) {
  WB_NEEDS_TOOL("sigrok-cli", "sigrok-cli");
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/wb-stacked-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/flash.vcd";
  // Channels 1 to 4 are the lines Generate drives and the CH1 to CH4 given to sigrok-cli below;
  // the three must change together.
  const decoders::ParsedDecoder flash = decoders::ParseDecoder("spi:Clock=1:Mosi=2:Miso=3:Select=4,spiflash");
  ASSERT_EQ(flash.Error, "");
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    const Conversation c = Generate(seed);
    const std::vector<std::string> ours = Ours(decoders::Decode(decoders::SpanOf(c.Record), flash.Config));
    // An expectation rather than an assertion, so the reference is still run for this seed when
    // ours differs.
    EXPECT_EQ(ours, c.Truth);
    ASSERT_TRUE(ReplaceFile(path, analysis::VcdText(c.Record, 8)).Ok);
    // Ends at the equals sign; each of the two runs below adds the name of the row it wants.
    const std::string run = "sigrok-cli -I vcd:downsample=1 -i '" + path +
                            "' -P spi:clk=CH1:mosi=CH2:miso=CH3:cs=CH4,spiflash -A spiflash=";
    int status = -1;
    // Error output is merged in, so a failed run explains itself in the assertion's message.
    const std::string commands = testtool::Output(run + "commands 2>&1", status);
    ASSERT_EQ(status, 0) << commands;
    const std::string fields = testtool::Output(run + "fields 2>&1", status);
    ASSERT_EQ(status, 0) << fields;
    EXPECT_EQ(Theirs(commands, fields), c.Truth) << commands.substr(0, 800);
  }
  (void)!std::system((std::string("rm -rf '") + dir + "'").c_str());
}
