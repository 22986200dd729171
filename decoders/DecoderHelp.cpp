/*
 * Builds help text from the protocol descriptors, so a new protocol or setting shows up without
 * edits here. SettingHelp makes the line for one setting from Values and Stored. DecodersHelp and
 * DecodersManList walk the same protocols and share that line, the latter passing it through Roff.
 */
#include "decoders/DecoderHelp.h"

namespace decoders {

namespace {

// Channels count from 0 inside and from 1 in the text: a default of 6 prints as 7, and -1 (none)
// as 0.
std::string Stored(const Setting& s, int value) {
  return std::to_string(s.IsChannel() ? value + 1 : value);
}

std::string Values(const Setting& s) {
  switch (s.Kind) {
    case FieldKind::Channel: return "1 to 8";
    case FieldKind::OptionalChannel: return "1 to 8, 0 none";
    case FieldKind::Check: return "1 or 0";
    case FieldKind::Number: {
      std::string text = std::to_string(s.Min) + " to " + std::to_string(s.Max);
      // 0 is listed apart from the range because it stands for the automatic choice, even where
      // Min is above it.
      if (s.AutoCaption) text += ", 0: " + std::string(s.AutoCaption);
      return text;
    }
    case FieldKind::Choice: break;
  }
  std::string text;
  for (const Choice& c : s.Choices) {
    if (!text.empty()) text += ", ";
    // "0: clock idles low" says its value already, "5" is one.
    const std::string value = std::to_string(c.Value);
    const std::string shown = c.Text;
    text += shown.rfind(value, 0) == 0 ? shown : value + " " + shown;
  }
  return text;
}

// Manual-page source takes a backslash as an escape and a hyphen as a hyphen, not a minus.
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '-') out += '\\';
    out += c;
  }
  return out;
}

// "stacked on spi, whose items it reads: -P spi:...,spiflash".
std::string StackedHelp(const Descriptor& d) {
  return std::string("stacked on ") + d.Stacks + ", whose items it reads: -P " + d.Stacks + ":...," + d.Id;
}

}  // namespace

std::string SettingHelp(const Setting& s) {
  return std::string(s.Key) + " (" + s.Caption + "): " + Values(s) + "; default " + Stored(s, s.Default);
}

std::string DecodersHelp() {
  std::string text;
  for (const Descriptor* d : Protocols()) {
    text += "  " + std::string(d->Id) + "  " + d->Name + "\n";
    if (d->Stacks) text += "      " + StackedHelp(*d) + "\n";
    for (const Setting& s : d->Settings) text += "      " + SettingHelp(s) + "\n";
  }
  return text;
}

std::string DecodersManList() {
  std::string text;
  for (const Descriptor* d : Protocols()) {
    text += ".TP\n.BR " + Roff(d->Name) + " \" (" + Roff(d->Id) + ")\"\n";
    // The break is added only when a setting follows; without it, roff would run both lines
    // together.
    if (d->Stacks) text += Roff(StackedHelp(*d)) + (d->Settings.empty() ? "\n" : "\n.br\n");
    for (size_t k = 0; k < d->Settings.size(); ++k) {
      // Breaks go between settings, not after the last.
      if (k > 0) text += ".br\n";
      text += Roff(SettingHelp(d->Settings[k])) + "\n";
    }
  }
  return text;
}

}  // namespace decoders
