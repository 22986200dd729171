#pragma once
// The settings store: one plain record of everything that outlives a run, read from the
// INI file when the store is made and written back on request.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

// Section and key names of the INI file.
namespace IniNames {
inline constexpr const char* CommSection = "CommSettings";
inline constexpr const char* AnalyzerSection = "AnalyzerSettings";
inline constexpr const char* SpiSection = "SPILoggerSettings";

inline constexpr const char* ComPortNum = "ComPortNum";
inline constexpr const char* ByteSize = "ByteSize";
inline constexpr const char* BaudRateNum = "BaudRateNum";
inline constexpr const char* StopBitNum = "StopBitNum";
inline constexpr const char* ParityNum = "ParityNum";

inline constexpr const char* ChannelsToShow = "ChannelsToShow";
inline constexpr const char* SamplesToShow = "SamplesToShow";
inline constexpr const char* TriggerChannel = "TriggerChannel";
inline constexpr const char* Trigger = "Trigger";
inline constexpr const char* TriggerRepeat = "TriggerRepeat";
inline constexpr const char* Timer = "Timer";
inline constexpr const char* MaxSamples = "MaxSamples";

inline constexpr const char* SPIPeripheryMode = "SPIPeripheryMode";
inline constexpr const char* SPIClockPolarity = "SPIClockPolarity";
inline constexpr const char* SPIClockPhase = "SPIClockPhase";
inline constexpr const char* SPIBitMode = "SPIBitMode";
inline constexpr const char* SPIBytesCount = "SPIBytesCount";
inline constexpr const char* SPIContinue = "SPIContinue";
inline constexpr const char* SPIRXasHEX = "SPIRXasHEX";
inline constexpr const char* SPIShowRec = "SPIShowRec";
inline constexpr const char* SPIClockRate = "SPIClockRate";
// The first line of the transfer text; its further lines go into "TxString2", "TxString3", ...
inline constexpr const char* TxString = "TxString";
}  // namespace IniNames

// Values as the controls hold them (item indexes, positions, 1 or 0 for check boxes),
// unchecked. The fields the INI file always supplies start at their read defaults, so a
// store whose file could not be read behaves as on a first start.
struct AConfStruct {
  int32_t ComPortNum = 0;
  int32_t ByteSize = 8;
  int32_t BaudRateNum = 1;
  int32_t StopBitNum = 0;
  int32_t ParityNum = 2;
  int32_t ChannelsToShow = 8;
  int32_t TriggerChannel = 1;
  int32_t Trigger = 2;
  int32_t TriggerRepeat = 1;
  int32_t Timer = 10;
  int32_t MaxSamples = 300;
  int32_t SamplesToShow = 100;
  float SampleTimeSec = 0.0f;  // memory only, never in the file
  int32_t SPIPeripheryMode = 0;
  int32_t SPIClockPolarity = 0;
  int32_t SPIClockPhase = 0;
  int32_t SPIBitMode = 0;
  int32_t SPIBytesCount = 1;
  int32_t SPIContinue = 0;
  int32_t SPIRXasHEX = 0;
  int32_t SPIShowRec = 1;
  int32_t SPIClockRate = 0;
  std::string TxString;  // 8-bit (Latin-1) bytes, lines joined by CR LF
};

// What the store applies its port settings to (the communication settings dialog).
class TStoredSettingsTarget {
 public:
  virtual ~TStoredSettingsTarget() = default;
  virtual void ApplyStoredSettings() = 0;
};

class TConfig {
 public:
  // Reads the INI file at iniPath at once (see LoadFromIni).
  explicit TConfig(std::string iniPath);
  ~TConfig();  // does not write the file
  TConfig(const TConfig&) = delete;
  TConfig& operator=(const TConfig&) = delete;

  // False when there is no record or the file exists but cannot be read; missing
  // sections and keys give their read defaults.
  bool LoadFromIni();
  // Rewrites the store's three sections and keeps everything else in the file. False
  // when there is no record or the file cannot be read or replaced; then memory and the
  // old file are as they were.
  bool SaveToIni();

  void SetSettingsForm(TStoredSettingsTarget* form) { SettingsForm = form; }
  TStoredSettingsTarget* GetSettingsForm() const { return SettingsForm; }
  // Runs the dialog's ApplyStoredSettings when one is set.
  void ApplyToSettingsForm();

  const std::string& GetIniPath() const { return iniPath_; }

  // Without a record the getters return 0 (or an empty text) and the setters do nothing.
  int32_t GetComPortNum() const { return HasConf ? Conf->ComPortNum : 0; }
  int32_t GetByteSize() const { return HasConf ? Conf->ByteSize : 0; }
  int32_t GetBaudRateNum() const { return HasConf ? Conf->BaudRateNum : 0; }
  int32_t GetStopBitNum() const { return HasConf ? Conf->StopBitNum : 0; }
  int32_t GetParityNum() const { return HasConf ? Conf->ParityNum : 0; }
  int32_t GetChannelsToShow() const { return HasConf ? Conf->ChannelsToShow : 0; }
  int32_t GetTriggerChannel() const { return HasConf ? Conf->TriggerChannel : 0; }
  int32_t GetTrigger() const { return HasConf ? Conf->Trigger : 0; }
  int32_t GetTriggerRepeat() const { return HasConf ? Conf->TriggerRepeat : 0; }
  int32_t GetTimer() const { return HasConf ? Conf->Timer : 0; }
  int32_t GetMaxSamples() const { return HasConf ? Conf->MaxSamples : 0; }
  int32_t GetSamplesToShow() const { return HasConf ? Conf->SamplesToShow : 0; }
  float GetSampleTimeSec() const { return HasConf ? Conf->SampleTimeSec : 0.0f; }
  int32_t GetSPIPeripheryMode() const { return HasConf ? Conf->SPIPeripheryMode : 0; }
  int32_t GetSPIClockPolarity() const { return HasConf ? Conf->SPIClockPolarity : 0; }
  int32_t GetSPIClockPhase() const { return HasConf ? Conf->SPIClockPhase : 0; }
  int32_t GetSPIBitMode() const { return HasConf ? Conf->SPIBitMode : 0; }
  int32_t GetSPIBytesCount() const { return HasConf ? Conf->SPIBytesCount : 0; }
  int32_t GetSPIContinue() const { return HasConf ? Conf->SPIContinue : 0; }
  int32_t GetSPIRXasHEX() const { return HasConf ? Conf->SPIRXasHEX : 0; }
  int32_t GetSPIShowRec() const { return HasConf ? Conf->SPIShowRec : 0; }
  int32_t GetSPIClockRate() const { return HasConf ? Conf->SPIClockRate : 0; }
  std::string GetTxString() const { return HasConf ? Conf->TxString : std::string(); }

  void SetComPortNum(int32_t v) { if (HasConf) Conf->ComPortNum = v; }
  void SetByteSize(int32_t v) { if (HasConf) Conf->ByteSize = v; }
  void SetBaudRateNum(int32_t v) { if (HasConf) Conf->BaudRateNum = v; }
  void SetStopBitNum(int32_t v) { if (HasConf) Conf->StopBitNum = v; }
  void SetParityNum(int32_t v) { if (HasConf) Conf->ParityNum = v; }
  void SetChannelsToShow(int32_t v) { if (HasConf) Conf->ChannelsToShow = v; }
  void SetTriggerChannel(int32_t v) { if (HasConf) Conf->TriggerChannel = v; }
  void SetTrigger(int32_t v) { if (HasConf) Conf->Trigger = v; }
  void SetTriggerRepeat(int32_t v) { if (HasConf) Conf->TriggerRepeat = v; }
  void SetTimer(int32_t v) { if (HasConf) Conf->Timer = v; }
  void SetMaxSamples(int32_t v) { if (HasConf) Conf->MaxSamples = v; }
  void SetSamplesToShow(int32_t v) { if (HasConf) Conf->SamplesToShow = v; }
  void SetSampleTimeSec(float v) { if (HasConf) Conf->SampleTimeSec = v; }
  void SetSPIPeripheryMode(int32_t v) { if (HasConf) Conf->SPIPeripheryMode = v; }
  void SetSPIClockPolarity(int32_t v) { if (HasConf) Conf->SPIClockPolarity = v; }
  void SetSPIClockPhase(int32_t v) { if (HasConf) Conf->SPIClockPhase = v; }
  void SetSPIBitMode(int32_t v) { if (HasConf) Conf->SPIBitMode = v; }
  void SetSPIBytesCount(int32_t v) { if (HasConf) Conf->SPIBytesCount = v; }
  void SetSPIContinue(int32_t v) { if (HasConf) Conf->SPIContinue = v; }
  void SetSPIRXasHEX(int32_t v) { if (HasConf) Conf->SPIRXasHEX = v; }
  void SetSPIShowRec(int32_t v) { if (HasConf) Conf->SPIShowRec = v; }
  void SetSPIClockRate(int32_t v) { if (HasConf) Conf->SPIClockRate = v; }
  void SetTxString(std::string v) { if (HasConf) Conf->TxString = std::move(v); }

 private:
  std::unique_ptr<AConfStruct> Conf;
  TStoredSettingsTarget* SettingsForm = nullptr;  // not owned
  bool HasConf = false;
  std::string iniPath_;
};
