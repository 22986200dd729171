/*
 * Keeps a canvas's calls as a list in the order they arrive and turns that list into text. The
 * measuring, setting and drawing methods go through Add, which appends one entry to Calls; Log and
 * Count only read the list. SetFont also changes CurrentFont, which later TextWidth and TextHeight
 * calls use to pick their sizes.
 */
#include "platform/RecordingCanvas.h"

#include <cstdio>

std::string ToString(const CanvasCall& call) {
  // Holds only the numeric parts. The longest, FillRect with four 11-character numbers, needs 57
  // characters and the terminator. Text of unknown length is joined as std::string instead, so it
  // is not cut off.
  char buf[64];
  auto colour = [&](const char* name) {
    std::snprintf(buf, sizeof buf, "%s(0x%06X)", name, static_cast<unsigned>(call.A));
    return std::string(buf);
  };
  auto xy = [&](const char* name) {
    std::snprintf(buf, sizeof buf, "%s(%d,%d)", name, call.A, call.B);
    return std::string(buf);
  };
  switch (call.What) {
    case CanvasCall::TextWidth: return "TextWidth(\"" + call.Text + "\")";
    case CanvasCall::TextHeight: return "TextHeight(\"" + call.Text + "\")";
    case CanvasCall::BrushColor: return colour("BrushColor");
    case CanvasCall::PenColor: return colour("PenColor");
    case CanvasCall::FontColor: return colour("FontColor");
    case CanvasCall::PenStyle:
      std::snprintf(buf, sizeof buf, "PenStyle(%d)", call.A);
      return buf;
    case CanvasCall::Font:
      std::snprintf(buf, sizeof buf, "Font(%d)", call.A);
      return buf;
    case CanvasCall::FillRect:
      std::snprintf(buf, sizeof buf, "FillRect(%d,%d,%d,%d)", call.A, call.B, call.C, call.D);
      return buf;
    case CanvasCall::Polygon: {
      std::string s = "Polygon(";
      for (size_t i = 0; i < call.Points.size(); ++i) {
        // The comma goes before every point but the first, so an empty list gives "Polygon()".
        std::snprintf(buf, sizeof buf, "%s(%d,%d)", i ? "," : "", call.Points[i].X,
                      call.Points[i].Y);
        s += buf;
      }
      return s + ")";
    }
    case CanvasCall::MoveTo: return xy("MoveTo");
    case CanvasCall::LineTo: return xy("LineTo");
    case CanvasCall::TextOut:
      std::snprintf(buf, sizeof buf, "TextOut(%d,%d,\"", call.A, call.B);
      return buf + call.Text + "\")";
  }
  // Reached only by a value outside the enum, since the switch names every kind.
  return "?";
}

std::vector<std::string> RecordingCanvas::Log() const {
  std::vector<std::string> out;
  out.reserve(Calls.size());
  for (const CanvasCall& c : Calls) out.push_back(ToString(c));
  return out;
}

std::vector<std::string> RecordingCanvas::Log(CanvasCall::Kind only) const {
  std::vector<std::string> out;
  for (const CanvasCall& c : Calls)
    if (c.What == only) out.push_back(ToString(c));
  return out;
}

int RecordingCanvas::Count(CanvasCall::Kind kind) const {
  int n = 0;
  for (const CanvasCall& c : Calls) n += c.What == kind;
  return n;
}

// Leaves Points empty; Polygon fills it in afterwards.
void RecordingCanvas::Add(CanvasCall::Kind what, int a, int b, int c, int d, std::string text) {
  CanvasCall call;
  call.What = what;
  call.A = a;
  call.B = b;
  call.C = c;
  call.D = d;
  call.Text = std::move(text);
  Calls.push_back(std::move(call));
}

int RecordingCanvas::TextWidth(const std::string& text) {
  Add(CanvasCall::TextWidth, 0, 0, 0, 0, text);
  int points = 0;  // a UTF-8 continuation byte starts no character
  // For the bytes C3 A9 31 the middle one gives 0x80 under the mask and is skipped: 2 characters,
  // so 12 wide at the default 6, or 16 in the readable font.
  for (unsigned char c : text) points += (c & 0xC0) != 0x80;
  return (CurrentFont == fkReadable ? ReadableCharWidth : CharWidth) * points;
}

int RecordingCanvas::TextHeight(const std::string& text) {
  Add(CanvasCall::TextHeight, 0, 0, 0, 0, text);
  // Empty text has no height, but the call is already recorded by then.
  if (text.empty()) return 0;
  return CurrentFont == fkReadable ? ReadableCharHeight : CharHeight;
}

void RecordingCanvas::SetFont(TFontKind kind) {
  Add(CanvasCall::Font, kind);
  CurrentFont = kind;
}

void RecordingCanvas::SetBrushColor(TColor color) { Add(CanvasCall::BrushColor, int(color)); }
void RecordingCanvas::SetPenColor(TColor color) { Add(CanvasCall::PenColor, int(color)); }
void RecordingCanvas::SetPenStyle(TPenStyle style) { Add(CanvasCall::PenStyle, style); }
void RecordingCanvas::SetFontColor(TColor color) { Add(CanvasCall::FontColor, int(color)); }

void RecordingCanvas::FillRect(const TRect& r) {
  Add(CanvasCall::FillRect, r.Left, r.Top, r.Right, r.Bottom);
}

void RecordingCanvas::Polygon(const TPoint* points, int count) {
  // Add must come first: back() is then the entry just made. A count of zero or less records a
  // polygon without points.
  Add(CanvasCall::Polygon);
  Calls.back().Points.assign(points, points + (count > 0 ? count : 0));
}

void RecordingCanvas::MoveTo(int x, int y) { Add(CanvasCall::MoveTo, x, y); }
void RecordingCanvas::LineTo(int x, int y) { Add(CanvasCall::LineTo, x, y); }
void RecordingCanvas::TextOut(int x, int y, const std::string& text) {
  Add(CanvasCall::TextOut, x, y, 0, 0, text);
}
