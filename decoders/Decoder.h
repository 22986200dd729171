#pragma once
// A protocol decoder described once: its name, its settings (the channels it reads among them,
// with their roles), the data lines it draws, and its decode function. The dialog, the
// "Decoders" section, the view's menu, the rows, the CSV and the readout all read this, so a
// new protocol is one file that defines a Descriptor and its name in decoders/CMakeLists.txt.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/CaptureRecord.h"
#include "decoders/DecodedItem.h"

namespace decoders {

enum class FieldKind : uint8_t {
  Channel,          // a channel 1..8; the value is its bit (0 = channel 1)
  OptionalChannel,  // the same or "none", value -1
  Choice,           // one of the setting's choices; the value is the choice's
  Check,            // a check box; 1 or 0
  Number,           // a spin box; with an automatic caption, 0 means "the decoder finds it"
};

struct Choice {
  const char* Text;  // as the dialog lists it
  int Value;
};

// Where a new decoder's value comes from when it is not the default.
enum class Suggestion : uint8_t {
  None,
  Channel,          // the channel the simulator wires this role to, where it is shown
  SpiTabPolarity,   // the SPI tab's "Clock Polarity" item index
  SpiTabPhase,      // its "Clock Phase" item index
};

struct Setting {
  const char* Key = "";      // "Decoder<n><Key>" in the "Decoders" section
  const char* Caption = "";  // the dialog's label; a check box's own text
  FieldKind Kind = FieldKind::Number;
  int Default = 0;           // what a missing or unreadable stored value reads as
  int Min = 0, Max = 0;      // Number: the values the section keeps
  int FieldMax = 0;          // Number: the spin box's top where it is lower than Max
  std::vector<Choice> Choices;
  const char* AutoCaption = nullptr;  // Number: the check box that stands for the value 0
  int AutoShows = 0;         // Number: what the spin box shows while that box is checked
  const char* Note = nullptr;  // a label under the field
  Suggestion Suggest = Suggestion::None;
  int Suggested = -1;        // Suggestion::Channel: the wanted channel bit, -1 none

  bool IsChannel() const { return Kind == FieldKind::Channel || Kind == FieldKind::OptionalChannel; }
  // Whether a stored value is one this setting can hold.
  bool Holds(int value) const;
};

// The setting kinds, as a descriptor lists them.
Setting ChannelSetting(const char* key, const char* caption, int defaultBit, int suggestedBit);
Setting OptionalChannelSetting(const char* key, const char* caption, int defaultBit, int suggestedBit);
Setting ChoiceSetting(const char* key, const char* caption, int defaultValue, std::vector<Choice> choices);
Setting CheckSetting(const char* key, const char* caption, int defaultValue);
Setting NumberSetting(const char* key, const char* caption, int defaultValue, int min, int max);

// A row of items: its name ("MOSI") and the channel setting whose lane it is drawn in. A line
// whose channel is "none" is not drawn; a stacked decoder's line (StackedLine) is drawn in the
// lane of the first line of the decoder it reads.
struct DataLine {
  const char* Name;
  int ChannelSetting;  // index into the settings, or StackedLine
};
constexpr int StackedLine = -1;

struct DecoderConfig;

// What a decode function reads: the capture and, for a stacked decoder, the items of the
// decoder it stands on.
struct DecodeInput {
  SampleSpan Samples;
  const DecodeResult* Below = nullptr;
  const DecoderConfig* BelowConfig = nullptr;  // the settings of the decoder it reads
};

struct Descriptor {
  const char* Name = "";   // "SPI": the menu, the dialog's title, the rows, the section's Kind
  const char* Id = "";     // "spi": the command line's name
  std::vector<Setting> Settings;
  std::vector<DataLine> Lines;
  const char* Stacks = nullptr;  // a stacked decoder: the Id of the decoder whose items it reads
  DecodeResult (*Decode)(const DecodeInput& input, const DecoderConfig& config) = nullptr;
  // The sample times the protocol reads well at, 0 where it sets no limit: its pulses are
  // told apart up to LongestSampleSec, and a whole frame (FrameName) fits in one capture of
  // 3000 samples from FrameFitsSec on.
  double LongestSampleSec = 0;
  double FrameFitsSec = 0;
  const char* FrameName = "frame";

  // The index of a setting by its key, -1 for none.
  int SettingIndex(const std::string& key) const;
};

// One decoder as the view keeps it: which protocol, and a value per setting in its order.
struct DecoderConfig {
  const Descriptor* Protocol = nullptr;
  std::vector<int> Values;
  // A stacked decoder: the decoder whose items it reads, a copy so that a config alone says
  // what it decodes (the view's cache and the command line take it as it is).
  std::shared_ptr<const DecoderConfig> Below;

  int Value(int setting) const { return Values.at(static_cast<size_t>(setting)); }
};
bool operator==(const DecoderConfig& a, const DecoderConfig& b);
inline bool operator!=(const DecoderConfig& a, const DecoderConfig& b) { return !(a == b); }

// Every setting at its default.
DecoderConfig DefaultConfig(const Descriptor& protocol);

// What the dialog proposes for a new decoder.
struct SuggestionSources {
  int ShownChannels = 8;  // the view's channel count
  int SpiPolarityIndex = 0;
  int SpiPhaseIndex = 0;
};
// The simulator's wiring where those channels are shown, else the last channels there are
// (an optional role: none); the values the SPI tab holds where a setting follows it.
DecoderConfig SuggestedConfig(const Descriptor& protocol, const SuggestionSources& from);

// The protocols, in the order the menu offers them (decoders/CMakeLists.txt lists them).
const std::vector<const Descriptor*>& Protocols();
// By name ("SPI", as the section stores it) or by Id ("spi"); nullptr when none is.
const Descriptor* FindProtocol(const std::string& nameOrId);

const char* DecoderName(const DecoderConfig& config);  // "SPI", "" without a protocol
// The lines drawn and their lanes: a line whose channel is "none" is left out.
struct LaneLine {
  int Channel;  // channel bit
  int Line;     // the items' Line
};
std::vector<LaneLine> AnnotationLines(const DecoderConfig& config);
// Every channel the decoder reads.
std::vector<int> UsedChannels(const DecoderConfig& config);
// "CLK and MOSI are both channel 3" for the first two roles given one channel, else empty.
std::string ChannelClash(const DecoderConfig& config);

// A stacked decoder decodes the decoder it reads first; without one of the kind it stacks on it
// is refused.
DecodeResult Decode(const SampleSpan& capture, const DecoderConfig& config);

// "spi:Clock=3,spiflash": a decoder and its settings by key, a stacked one after the decoder
// it reads; values as the "Decoders" section stores them (channels 1..8, 0 none). Empty
// error when it reads; else the error names what is wrong and the valid names.
struct ParsedDecoder {
  DecoderConfig Config;
  std::string Error;
};
ParsedDecoder ParseDecoder(const std::string& text);

// What the dialog says of a capture's sample time the protocol reads badly at, or empty:
// too long to tell its pulses apart, or too short for a whole frame in one capture.
std::string SampleTimeAdvice(const Descriptor& protocol, double periodSec);

// The decoders' view of a capture record.
inline SampleSpan SpanOf(const analysis::CaptureRecord& capture) {
  return {capture.Samples.data(), capture.Samples.size(),
          capture.Time.Known() ? capture.Time.PeriodSeconds() : 0.0};
}

}  // namespace decoders
