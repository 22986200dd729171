/*
 * Saves the decoder list to one INI section and reads it back. A count is stored, followed by keys
 * numbered from 1 for each decoder, where the kind decides which further keys belong to it. Reader
 * and writer must agree on key names, kind names and the channel numbering, which is shifted by
 * one in the file. Stored numbers outside their range are replaced by defaults, so a hand-edited
 * file still gives usable settings.
 */
#include "app/DecodersSection.h"

#include "platform/IniFile.h"

namespace {

using analysis::DecoderConfig;
using analysis::DecoderKind;

// Key names: "Decoder1Kind", "Decoder1Clock", ...
std::string Key(int n, const char* name) { return "Decoder" + std::to_string(n) + name; }

// An out-of-range value becomes the default and is not clamped to the nearest limit: DataBits 4
// reads as 8, not 5.
int ReadRange(const IniFile& ini, int n, const char* name, int lo, int hi, int def) {
  const int v = ini.ReadInteger(DecodersSectionName, Key(n, name), def);
  return v < lo || v > hi ? def : v;
}

// A channel bit (0..7, -1 none) from its stored number (1..8, 0 none).
int ReadChannel(const IniFile& ini, int n, const char* name, int def, bool optional) {
  // The default is shifted to the stored numbering, so a missing key comes back as def: 2 is
  // looked up as 3 and returned as 2, and -1 becomes 0, which an optional channel reads as none.
  // For a required channel a stored 0 gives the default, as 9 does.
  const int v = ini.ReadInteger(DecodersSectionName, Key(n, name), def + 1);
  if (v == 0 && optional) return -1;
  return v < 1 || v > 8 ? def : v - 1;
}

// The inverse of ReadChannel: channel 7 is stored as 8, and a negative channel as 0.
void WriteChannel(IniFile& ini, int n, const char* name, int channel) {
  ini.WriteInteger(DecodersSectionName, Key(n, name), channel < 0 ? 0 : channel + 1);
}

void WriteFlag(IniFile& ini, int n, const char* name, bool flag) {
  ini.WriteInteger(DecodersSectionName, Key(n, name), flag ? 1 : 0);
}

}  // namespace

std::vector<DecoderConfig> ReadDecoders(const std::string& iniPath) {
  const IniFile ini(iniPath);
  std::vector<DecoderConfig> out;
  int count = ini.ReadInteger(DecodersSectionName, "Count", 0);
  // The count is limited to 0..MaxDecoders before the loop, so a damaged value cannot cause a long
  // run of lookups.
  if (count < 0) count = 0;
  if (count > MaxDecoders) count = MaxDecoders;
  for (int n = 1; n <= count; ++n) {
    const std::string kind = ini.ReadString(DecodersSectionName, Key(n, "Kind"), "");
    DecoderConfig c;
    // An untouched configuration that supplies the default channels.
    const DecoderConfig d;
    if (kind == "SPI") {
      c.Kind = DecoderKind::Spi;
      c.Spi.Clk = ReadChannel(ini, n, "Clock", d.Spi.Clk, false);
      c.Spi.Mosi = ReadChannel(ini, n, "Mosi", d.Spi.Mosi, false);
      c.Spi.Miso = ReadChannel(ini, n, "Miso", d.Spi.Miso, true);
      c.Spi.Cs = ReadChannel(ini, n, "Select", d.Spi.Cs, true);
      c.Spi.CsActiveHigh = ReadRange(ini, n, "SelectActiveHigh", 0, 1, 0) == 1;
      c.Spi.Cpol = ReadRange(ini, n, "Polarity", 0, 1, 0);
      c.Spi.Cpha = ReadRange(ini, n, "Phase", 0, 1, 0);
      c.Spi.LsbFirst = ReadRange(ini, n, "LsbFirst", 0, 1, 0) == 1;
    } else if (kind == "UART") {
      c.Kind = DecoderKind::Uart;
      c.Uart.Rx = ReadChannel(ini, n, "Rx", d.Uart.Rx, false);
      c.Uart.Baud = static_cast<uint32_t>(ReadRange(ini, n, "Baud", 0, 100000000, 0));
      c.Uart.DataBits = ReadRange(ini, n, "DataBits", 5, 8, 8);
      // The range check comes before the cast, so the enum receives nothing but 0, 1 or 2.
      c.Uart.Parity = static_cast<analysis::UartParity>(ReadRange(ini, n, "Parity", 0, 2, 0));
      c.Uart.StopBits = ReadRange(ini, n, "StopBits", 1, 2, 1);
      c.Uart.Inverted = ReadRange(ini, n, "Inverted", 0, 1, 0) == 1;
    } else if (kind == "I2C") {
      c.Kind = DecoderKind::I2c;
      c.I2c.Scl = ReadChannel(ini, n, "Scl", d.I2c.Scl, false);
      c.I2c.Sda = ReadChannel(ini, n, "Sda", d.I2c.Sda, false);
    } else {
      // An unknown or missing kind drops that entry while the numbering goes on: with a bad
      // Decoder2Kind, decoders 1 and 3 are still read and the result has two entries.
      continue;
    }
    out.push_back(c);
  }
  return out;
}

bool WriteDecoders(const std::string& iniPath, const std::vector<DecoderConfig>& decoders) {
  IniFile ini(iniPath);
  // Erasing first removes keys the new list would not overwrite, such as those of a third decoder
  // when two remain, or the SPI keys of an entry that is now a UART.
  ini.EraseSection(DecodersSectionName);
  // Entries beyond MaxDecoders are left out of the file.
  const int count = static_cast<int>(decoders.size() < MaxDecoders ? decoders.size() : MaxDecoders);
  ini.WriteInteger(DecodersSectionName, "Count", count);
  for (int n = 1; n <= count; ++n) {
    const DecoderConfig& c = decoders[static_cast<size_t>(n - 1)];
    // The name written here must be exactly the text ReadDecoders compares with, or the entry is
    // skipped on the next read.
    ini.WriteString(DecodersSectionName, Key(n, "Kind"), analysis::DecoderName(c.Kind));
    // Settings of the other kinds are not stored, so they come back as defaults.
    switch (c.Kind) {
      case DecoderKind::Spi:
        WriteChannel(ini, n, "Clock", c.Spi.Clk);
        WriteChannel(ini, n, "Mosi", c.Spi.Mosi);
        WriteChannel(ini, n, "Miso", c.Spi.Miso);
        WriteChannel(ini, n, "Select", c.Spi.Cs);
        WriteFlag(ini, n, "SelectActiveHigh", c.Spi.CsActiveHigh);
        ini.WriteInteger(DecodersSectionName, Key(n, "Polarity"), c.Spi.Cpol);
        ini.WriteInteger(DecodersSectionName, Key(n, "Phase"), c.Spi.Cpha);
        WriteFlag(ini, n, "LsbFirst", c.Spi.LsbFirst);
        break;
      case DecoderKind::Uart:
        WriteChannel(ini, n, "Rx", c.Uart.Rx);
        ini.WriteInteger(DecodersSectionName, Key(n, "Baud"), static_cast<int32_t>(c.Uart.Baud));
        ini.WriteInteger(DecodersSectionName, Key(n, "DataBits"), c.Uart.DataBits);
        ini.WriteInteger(DecodersSectionName, Key(n, "Parity"), static_cast<int>(c.Uart.Parity));
        ini.WriteInteger(DecodersSectionName, Key(n, "StopBits"), c.Uart.StopBits);
        WriteFlag(ini, n, "Inverted", c.Uart.Inverted);
        break;
      case DecoderKind::I2c:
        WriteChannel(ini, n, "Scl", c.I2c.Scl);
        WriteChannel(ini, n, "Sda", c.I2c.Sda);
        break;
    }
  }
  return ini.Save();
}
