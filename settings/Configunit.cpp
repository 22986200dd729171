/*
 * Moves the program's settings between one in-memory record and an INI file. Tables tie each
 * integer key to a record field through a member pointer, so loading and saving are loops over
 * rows, while the transfer text has its own pair of functions because it spans several keys. The
 * constructor makes the record and loads it at once; later changes stay in memory until SaveToIni
 * runs. Loading and saving each open the file afresh and give up before touching record or file
 * when there is no record or the file does not open.
 */
#include "settings/Configunit.h"

#include <new>
#include <utility>

#include "platform/IniFile.h"

namespace {

// One integer setting for loading. readDefault repeats the field's initial value in AConfStruct;
// keep the two equal, or a missing key and an unreadable file would give different settings.
struct IntKey {
  const char* section;
  const char* key;
  int32_t AConfStruct::*field;
  int32_t readDefault;
};

// In the order they are read.
constexpr IntKey kReadOrder[] = {
    {IniNames::CommSection, IniNames::ComPortNum, &AConfStruct::ComPortNum, 0},
    {IniNames::CommSection, IniNames::ByteSize, &AConfStruct::ByteSize, 8},
    {IniNames::CommSection, IniNames::BaudRateNum, &AConfStruct::BaudRateNum, 1},
    {IniNames::CommSection, IniNames::StopBitNum, &AConfStruct::StopBitNum, 0},
    {IniNames::CommSection, IniNames::ParityNum, &AConfStruct::ParityNum, 2},
    {IniNames::AnalyzerSection, IniNames::ChannelsToShow, &AConfStruct::ChannelsToShow, 8},
    {IniNames::AnalyzerSection, IniNames::SamplesToShow, &AConfStruct::SamplesToShow, 100},
    {IniNames::AnalyzerSection, IniNames::TriggerChannel, &AConfStruct::TriggerChannel, 1},
    {IniNames::AnalyzerSection, IniNames::Trigger, &AConfStruct::Trigger, 2},
    {IniNames::AnalyzerSection, IniNames::TriggerRepeat, &AConfStruct::TriggerRepeat, 1},
    {IniNames::AnalyzerSection, IniNames::Timer, &AConfStruct::Timer, 10},
    {IniNames::AnalyzerSection, IniNames::MaxSamples, &AConfStruct::MaxSamples, 300},
    {IniNames::SpiSection, IniNames::SPIPeripheryMode, &AConfStruct::SPIPeripheryMode, 0},
    {IniNames::SpiSection, IniNames::SPIClockPolarity, &AConfStruct::SPIClockPolarity, 0},
    {IniNames::SpiSection, IniNames::SPIClockPhase, &AConfStruct::SPIClockPhase, 0},
    {IniNames::SpiSection, IniNames::SPIBitMode, &AConfStruct::SPIBitMode, 0},
    {IniNames::SpiSection, IniNames::SPIBytesCount, &AConfStruct::SPIBytesCount, 1},
    {IniNames::SpiSection, IniNames::SPIContinue, &AConfStruct::SPIContinue, 0},
    {IniNames::SpiSection, IniNames::SPIRXasHEX, &AConfStruct::SPIRXasHEX, 0},
    {IniNames::SpiSection, IniNames::SPIShowRec, &AConfStruct::SPIShowRec, 1},
    {IniNames::SpiSection, IniNames::SPIClockRate, &AConfStruct::SPIClockRate, 0},
};

// One integer setting for saving; the loop that uses the table supplies the section. A new setting
// needs a row here as well as in kReadOrder, otherwise it is loaded but never saved.
struct WriteKey {
  const char* key;
  int32_t AConfStruct::*field;
};

constexpr WriteKey kCommWriteOrder[] = {
    {IniNames::ComPortNum, &AConfStruct::ComPortNum},
    {IniNames::ByteSize, &AConfStruct::ByteSize},
    {IniNames::BaudRateNum, &AConfStruct::BaudRateNum},
    {IniNames::StopBitNum, &AConfStruct::StopBitNum},
    {IniNames::ParityNum, &AConfStruct::ParityNum},
};

constexpr WriteKey kAnalyzerWriteOrder[] = {
    {IniNames::ChannelsToShow, &AConfStruct::ChannelsToShow},
    {IniNames::SamplesToShow, &AConfStruct::SamplesToShow},
    {IniNames::TriggerChannel, &AConfStruct::TriggerChannel},
    {IniNames::Trigger, &AConfStruct::Trigger},
    {IniNames::TriggerRepeat, &AConfStruct::TriggerRepeat},
    {IniNames::Timer, &AConfStruct::Timer},
    {IniNames::MaxSamples, &AConfStruct::MaxSamples},
};

// "SPIClockRate" is written fifth here and read last.
constexpr WriteKey kSpiWriteOrder[] = {
    {IniNames::SPIPeripheryMode, &AConfStruct::SPIPeripheryMode},
    {IniNames::SPIClockPolarity, &AConfStruct::SPIClockPolarity},
    {IniNames::SPIClockPhase, &AConfStruct::SPIClockPhase},
    {IniNames::SPIBitMode, &AConfStruct::SPIBitMode},
    {IniNames::SPIClockRate, &AConfStruct::SPIClockRate},
    {IniNames::SPIBytesCount, &AConfStruct::SPIBytesCount},
    {IniNames::SPIContinue, &AConfStruct::SPIContinue},
    {IniNames::SPIRXasHEX, &AConfStruct::SPIRXasHEX},
    {IniNames::SPIShowRec, &AConfStruct::SPIShowRec},
};

// Used only when the file opens but has no "TxString" key. If the file does not open, the record's
// text stays empty.
constexpr const char* kTxStringDefault = "SPI Logger";
constexpr const char* kLineBreak = "\r\n";

// The transfer text is stored one line per key: its first line in "TxString", so that
// an older version still finds it there, and each further line in "TxString2",
// "TxString3", ... right after it. A text that ends with a line break has an empty last
// key. The INI file's value encoding takes care of blanks at either end and of a lone
// CR or LF within a line.
std::string TxLineKey(std::size_t n) {
  return n == 1 ? std::string(IniNames::TxString) : IniNames::TxString + std::to_string(n);
}

// Testing for the key first keeps a stored empty text apart from one that was never stored.
std::string ReadTxString(const IniFile& ini) {
  if (!ini.ValueExists(IniNames::SpiSection, IniNames::TxString)) return kTxStringDefault;
  std::string text = ini.ReadString(IniNames::SpiSection, IniNames::TxString, std::string());
  // Stops at the first missing number, so a "TxString3" without a "TxString2" is ignored.
  for (std::size_t n = 2; ini.ValueExists(IniNames::SpiSection, TxLineKey(n)); ++n) {
    text += kLineBreak;
    text += ini.ReadString(IniNames::SpiSection, TxLineKey(n), std::string());
  }
  return text;
}

// "A", CR LF, "B" gives "A" in "TxString" (break found at 1, pos moves to 3) and "B" in
// "TxString2". An empty text still writes one empty key.
void WriteTxString(IniFile& ini, const std::string& text) {
  std::size_t n = 1, pos = 0;
  for (;;) {
    std::size_t br = text.find(kLineBreak, pos);
    // On the last line br is npos; the count is then larger than what remains, and substr stops at
    // the end of the text.
    ini.WriteString(IniNames::SpiSection, TxLineKey(n++), text.substr(pos, br - pos));
    if (br == std::string::npos) break;
    pos = br + 2;
  }
}

}  // namespace

TConfig::TConfig(std::string iniPath) : iniPath_(std::move(iniPath)) {
  // A failed allocation gives null instead of throwing, and HasConf then turns the getters and
  // setters into harmless defaults.
  Conf.reset(new (std::nothrow) AConfStruct);
  HasConf = Conf != nullptr;
  LoadFromIni();
}

TConfig::~TConfig() { HasConf = false; }

// The dialog calls this when it is built and shown; the call comes back to its
// ApplyStoredSettings, which fetches the values through the getters.
void TConfig::ApplyToSettingsForm() {
  if (SettingsForm) SettingsForm->ApplyStoredSettings();
}

bool TConfig::LoadFromIni() {
  if (!HasConf) return false;
  IniFile ini(iniPath_);
  if (!ini.IsOpen()) return false;
  // Missing keys take the table's default, not the current value, so a reload discards unsaved
  // changes.
  for (const IntKey& k : kReadOrder)
    (*Conf).*k.field = ini.ReadInteger(k.section, k.key, k.readDefault);
  Conf->TxString = ReadTxString(ini);
  return true;
}

bool TConfig::SaveToIni() {
  if (!HasConf) return false;
  IniFile ini(iniPath_);
  if (!ini.IsOpen()) return false;
  ini.EraseSection(IniNames::CommSection);
  for (const WriteKey& k : kCommWriteOrder) ini.WriteInteger(IniNames::CommSection, k.key, (*Conf).*k.field);
  for (const WriteKey& k : kAnalyzerWriteOrder)
    ini.WriteInteger(IniNames::AnalyzerSection, k.key, (*Conf).*k.field);
  // Erasing first drops the continuation keys of a longer earlier text, which ReadTxString would
  // otherwise append to the new one. The analyzer section is not erased, so its other keys
  // survive.
  ini.EraseSection(IniNames::SpiSection);
  for (const WriteKey& k : kSpiWriteOrder) ini.WriteInteger(IniNames::SpiSection, k.key, (*Conf).*k.field);
  WriteTxString(ini, Conf->TxString);
  return ini.Save();
}
