// Our decoders against the field's reference ones: each capture is written as a VCD with the
// capture writer and decoded by Debian's sigrok-cli (-I vcd:downsample=P -P spi|uart|i2c);
// the bytes must be the same. Skipped where sigrok-cli is not installed, never under CI=true.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/VcdFile.h"
#include "decoders/I2cDecoder.h"
#include "decoders/SpiDecoder.h"
#include "decoders/UartDecoder.h"
#include "tests/support/ExternalTool.h"
#include "platform/ReplaceFile.h"
#include "tests/decoders/Waveforms.h"
#include "tools/devsim/Signal.h"

using decoders::DecoderConfig;
using decoders::ItemKind;

namespace {

// One capture to be decoded twice. Decoder and Options must describe the same wiring and format,
// or the two results differ for reasons that have nothing to do with decoding.
struct Capture {
  std::string Name;
  analysis::CaptureRecord Record;
  DecoderConfig Decoder;
  std::string Options;  // sigrok-cli's decoder options after the protocol's name
};

analysis::TimeBase TenMicroseconds() {
  analysis::TimeBase t = analysis::TimeBaseFromCode(10);  // 9.9375 us really
  t.Assumed = false;
  return t;
}

// Our channels count from 0, the names given to sigrok-cli from 1: bit 5 is CH6.
std::string Ch(int bit) { return "CH" + std::to_string(bit + 1); }

// Names just one data line, so sigrok-cli's output holds the bytes of that line alone. A negative
// Cs means no select line and leaves the option out; active low is sigrok's default and is not
// spelled out.
std::string SpiOptions(const decoders::SpiSettings& s, bool miso) {
  std::string o = "spi:clk=" + Ch(s.Clk) + ":" + (miso ? "miso=" : "mosi=") + Ch(miso ? s.Miso : s.Mosi);
  if (s.Cs >= 0) o += ":cs=" + Ch(s.Cs) + (s.CsActiveHigh ? ":cs_polarity=active-high" : "");
  o += ":cpol=" + std::to_string(s.Cpol) + ":cpha=" + std::to_string(s.Cpha);
  o += s.LsbFirst ? ":bitorder=lsb-first" : ":bitorder=msb-first";
  return o;
}

// The items sigrok-cli prints for one run, in our words: "A5", "S", "Sr", "P", "A", "N",
// "50 W". What it says besides (the R/W bit's "Read"/"Write") is left out.
std::vector<std::string> SigrokItems(const std::string& out) {
  std::vector<std::string> items;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // The first ": " ends the decoder's name; a later one belongs to the text. "i2c-1: Address
    // write: 50" leaves "Address write: 50", which becomes "50 W". Lines without the separator are
    // skipped.
    const auto colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string text = line.substr(colon + 2);
    // Gives what follows the prefix, or an empty string when the text does not begin with it,
    // which the chain below takes as no match.
    const auto value = [&](const char* prefix) {
      return text.rfind(prefix, 0) == 0 ? text.substr(std::string(prefix).size()) : std::string();
    };
    if (text == "Start") items.push_back("S");
    else if (text == "Start repeat" || text == "Repeat start") items.push_back("Sr");
    else if (text == "Stop") items.push_back("P");
    else if (text == "ACK") items.push_back("A");
    else if (text == "NACK") items.push_back("N");
    else if (!value("Address write: ").empty()) items.push_back(value("Address write: ") + " W");
    else if (!value("Address read: ").empty()) items.push_back(value("Address read: ") + " R");
    else if (!value("Data write: ").empty()) items.push_back(value("Data write: "));
    else if (!value("Data read: ").empty()) items.push_back(value("Data read: "));
    else if (text.size() == 2 && std::isxdigit(static_cast<unsigned char>(text[0])) &&
             std::isxdigit(static_cast<unsigned char>(text[1])))
      items.push_back(text);
  }
  return items;
}

// Ours, in the same words; only whole bytes and conditions, as sigrok-cli reports no others.
std::vector<std::string> OurItems(const decoders::DecodeResult& r, int line) {
  std::vector<std::string> items;
  for (const auto& i : r.Items) {
    // An SPI decode can hold items of both data lines, while sigrok-cli was asked for one, so the
    // other line's are dropped here.
    if (i.Line != line || decoders::IsFault(i.Kind)) continue;
    // Data is compared by its value in hex, whatever wording the decoder gave its text.
    items.push_back(i.Kind == ItemKind::Data ? decoders::Hex(i.Value) : i.Text);
  }
  return items;
}

// Builds the whole list: simulator signals first, then synthetic SPI, UART and I2C. Each entry
// carries its own samples, so one can be added or removed without touching the others.
std::vector<Capture> Captures() {
  std::vector<Capture> out;
  // Fills in the name, time base and 3000 samples; the caller still has to set Decoder and
  // Options.
  const auto simulator = [&](const char* name, devsim::SignalKind kind, uint64_t seed) {
    Capture c;
    c.Name = name;
    c.Record.Time = TenMicroseconds();
    c.Record.Samples = devsim::SignalGenerator(seed, kind).Capture(0, 3000);
    return c;
  };
  // Four samples a bit at the real 9.9375 us period give 1 / 39.75 us, or 25157 baud; a round 10
  // us would give 25000.
  const int baud = static_cast<int>(std::lround(1.0 / (4 * TenMicroseconds().PeriodSeconds())));
  for (auto [kind, seed] : {std::pair{devsim::SignalKind::Default, 1}, std::pair{devsim::SignalKind::Known, 1},
                            std::pair{devsim::SignalKind::Default, 77}}) {
    Capture spi = simulator("simulator SPI", kind, static_cast<uint64_t>(seed));
    // In order: clock, MOSI, MISO (-1, not wired), select, select active high, CPOL, CPHA, LSB
    // first.
    const decoders::SpiSettings wired{2, 3, -1, 4, false, 0, 0, false};
    spi.Decoder = decoders::ConfigOf(wired);
    spi.Options = SpiOptions(wired, false);
    out.push_back(spi);
    Capture uart = simulator("simulator UART", kind, static_cast<uint64_t>(seed));
    decoders::UartSettings rx;
    rx.Rx = 5;
    rx.Baud = static_cast<uint32_t>(baud);
    uart.Decoder = decoders::ConfigOf(rx);
    uart.Options = "uart:rx=CH6:baudrate=" + std::to_string(baud);
    out.push_back(uart);
  }
  Capture i2c = simulator("simulator I2C", devsim::SignalKind::I2c, 3);
  i2c.Decoder = decoders::ConfigOf(decoders::I2cSettings{6, 7});
  i2c.Options = "i2c:scl=CH7:sda=CH8";
  out.push_back(i2c);

  // Synthetic SPI in every mode and bit order, select of either polarity, MOSI and MISO.
  const uint8_t bytes[] = {0xA5, 0x01, 0x80, 0xFF, 0x00, 0x3C, 0x96};
  // The mode's high bit is CPOL and its low bit CPHA, so mode 2 is CPOL 1, CPHA 0. Four modes, two
  // bit orders and two data lines make 16 captures.
  for (int mode = 0; mode < 4; ++mode)
    for (bool lsb : {false, true}) {
      // Mode 2 alone gets an active-high select; the other modes cover active low.
      const bool high = mode == 2;
      waves::Trace t;
      const waves::SpiLines l;
      // The clock's idle level and the released select are set before the first samples, so the
      // trace does not open with a false edge.
      t.Set(l.Clk, mode >> 1);
      t.Set(l.Cs, !high);
      t.Hold(6);
      for (uint8_t b : bytes) {
        t.Set(l.Cs, high);
        t.Hold(3);
        // MISO carries a byte derived from MOSI's that never equals it, so mixing up the lines
        // shows: 0xA5 goes out with 0x76 coming back.
        waves::SpiWord(t, l, mode >> 1, mode & 1, lsb, b, static_cast<uint8_t>(~b * 7), 3);
        t.Hold(3);
        t.Set(l.Cs, !high);
        t.Hold(4);
      }
      // Both captures share the samples and the decoder settings; only the line asked of
      // sigrok-cli differs.
      for (bool miso : {false, true}) {
        Capture c;
        c.Name = "SPI mode " + std::to_string(mode) + (lsb ? " LSB" : " MSB") + (miso ? " MISO" : " MOSI");
        c.Record.Time = TenMicroseconds();
        c.Record.Samples = t.Samples;
        const decoders::SpiSettings wired{l.Clk, l.Mosi, l.Miso, l.Cs, high, mode >> 1, mode & 1, lsb};
        c.Decoder = decoders::ConfigOf(wired);
        c.Options = SpiOptions(wired, miso);
        out.push_back(c);
      }
    }

  // Synthetic UART frames.
  struct Frame {
    // Parity is 0 for none, 1 for odd and 2 for even. It is cast to UartParity below, so the
    // numbers must agree with that enum.
    int Bits, Parity, Stop;
    bool Inverted;
    // Only what departs from sigrok's defaults of 8 data bits, no parity and 1 stop bit.
    const char* Sigrok;
  };
  const Frame frames[] = {{8, 0, 1, false, ""},
                          {7, 2, 1, false, ":data_bits=7:parity=even"},
                          {5, 1, 1, false, ":data_bits=5:parity=odd"},
                          {8, 1, 2, false, ":parity=odd:stop_bits=2.0"},
                          {6, 0, 1, true, ":data_bits=6:invert_rx=yes"}};
  for (const Frame& f : frames) {
    waves::UartFrame uf;
    uf.DataBits = f.Bits;
    uf.Parity = f.Parity;
    uf.StopBits = f.Stop;
    uf.Inverted = f.Inverted;
    waves::Trace t;
    // The line idles high, or low when inverted, so the first start bit has an edge to be found
    // by.
    t.Set(0, !f.Inverted);
    t.Hold(10);
    for (char ch : std::string("Tx? 0~")) {
      // The character is cut to the frame's data bits: 'T' is 0x54, and in a 5-bit frame 0x14 is
      // sent.
      waves::UartByte(t, 0, uf, static_cast<uint32_t>(ch) & ((1u << f.Bits) - 1), 5);
      t.Hold(2);
    }
    t.Hold(10);
    Capture c;
    c.Name = std::string("UART") + f.Sigrok;
    c.Record.Time = analysis::TimeBase{10'000'000'000, 0, false};  // 10 us: 20000 baud at 5 a bit
    c.Record.Samples = t.Samples;
    c.Decoder = decoders::ConfigOf(
        decoders::UartSettings{0, 20000, f.Bits, static_cast<decoders::UartParity>(f.Parity), f.Stop, f.Inverted});
    c.Options = std::string("uart:rx=CH1:baudrate=20000") + f.Sigrok;
    out.push_back(c);
  }

  // Synthetic I2C: a register read with a repeated start and a NACK.
  waves::Trace t;
  waves::I2cBus bus{t, 0, 1, 3};
  bus.Idle(6);
  bus.Start();
  bus.Byte(0x1D << 1, true);
  bus.Byte(0x0F, true);
  bus.RepeatedStart();
  bus.Byte(0x1D << 1 | 1, true);
  bus.Byte(0xC7, true);
  // The reader answers its last byte with a NACK, so both decoders must report "N" just before the
  // stop.
  bus.Byte(0x2A, false);
  bus.Stop();
  bus.Idle(6);
  Capture c;
  c.Name = "I2C read with a repeated start";
  c.Record.Time = TenMicroseconds();
  c.Record.Samples = t.Samples;
  c.Decoder = decoders::ConfigOf(decoders::I2cSettings{0, 1});
  c.Options = "i2c:scl=CH1:sda=CH2";
  out.push_back(c);
  return out;
}

}  // namespace

// Writes each capture as VCD, runs sigrok-cli on it, decodes the same record with our decoder and
// compares the two lists in order. One file path is reused, so a capture must be decoded before
// the next one is written.
TEST(SigrokDecoders, SameBytesAsTheReferenceDecoders) {
  WB_NEEDS_TOOL("sigrok-cli", "sigrok-cli");
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char dir[] = "/tmp/wb-decoders-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/capture.vcd";
  for (const Capture& c : Captures()) {
    SCOPED_TRACE(c.Name + " (" + c.Options + ")");
    const std::string vcd = analysis::VcdText(c.Record, 8);
    ASSERT_TRUE(ReplaceFile(path, vcd).Ok);
    // The period is read back from the VCD's own text, where 9 is the length of "  period=". Given
    // as the downsample factor, it makes sigrok-cli step by our samples and not by the file's time
    // units.
    const std::size_t at = vcd.find("  period=") + 9;
    const std::string period = vcd.substr(at, vcd.find('\n', at) - at);

    // The option text tells which SPI line was asked for; this picks the annotation class here and
    // our items' line at the end.
    const bool miso = c.Options.find(":miso=") != std::string::npos;
    std::string classes;
    if (c.Decoder.Protocol == &decoders::SpiProtocol)
      classes = miso ? "spi=miso-data" : "spi=mosi-data";
    else if (c.Decoder.Protocol == &decoders::UartProtocol)
      classes = "uart=rx-data";
    else
      classes = "i2c=start:repeat-start:stop:ack:nack:address-read:address-write:data-read:data-write";
    // Error output is merged into the text, so a failed run shows its message in the assertion.
    int status = -1;
    const std::string out = testtool::Output("sigrok-cli -I vcd:downsample=" + period + " -i '" + path + "' -P " +
                                       c.Options + " -A " + classes + " 2>&1",
                                   status);
    ASSERT_EQ(status, 0) << out;
    const std::vector<std::string> theirs = SigrokItems(out);
    const decoders::DecodeResult ours = decoders::Decode(decoders::SpanOf(c.Record), c.Decoder);
    ASSERT_TRUE(ours.Refused.empty()) << ours.Refused;
    // Two empty lists would compare equal, so a run in which sigrok-cli found nothing must fail
    // here.
    EXPECT_FALSE(theirs.empty()) << out;
    EXPECT_EQ(OurItems(ours, miso ? 1 : 0), theirs) << out.substr(0, 600);
  }
  (void)!std::system((std::string("rm -rf '") + dir + "'").c_str());
}
