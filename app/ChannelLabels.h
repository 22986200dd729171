#pragma once
// Channels' names and colours in the capture view. The "Channels" section is read when the
// window is made (a bad entry is left out with a line in the status log) and written on
// every change. A named or coloured channel's label is drawn over the renderer's digit
// after its passes, in the window's font at least and in the channel's colour, the name
// cut with an ellipsis where it does not fit; a coloured channel's trace takes the colour
// through the renderer's pen. With no name and no colour it draws nothing and every trace
// stays yellow, so the picture is the renderer's, pixel for pixel.
//
// The names drawn are those of the capture shown: the window's own for the device's
// captures and the start-up pattern, a file's own wire names while a file is shown.
#include <QFont>
#include <QObject>
#include <QRect>
#include <QString>
#include <QImage>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/CaptureOverlay.h"
#include "settings/ChannelsSection.h"

class QFontMetrics;
class QWidget;
class TRenameChannelDialog;
struct ChannelLayout;

// Where a channel's label goes: from x = 0 across the renderer's digit (partLabel, its
// place and extent) and on into the lane as far as the text needs, but no further than a
// quarter of the lane's width past its left edge; centred on the digit and kept inside the
// lane's outline where the lane is tall enough. textWidth and textHeight are the text's.
QRect ChannelLabelBox(const ChannelLayout& lane, QRect partLabel, int textWidth, int textHeight);
constexpr int ChannelLabelPadding = 2;  // each side of the text in its box

class TChannelLabels final : public QObject, public TCaptureOverlay {
  Q_OBJECT

 public:
  struct Host {
    QWidget* Window = nullptr;  // owns the dialog; its font is the labels' least font
    std::string IniPath;        // "" keeps names and colours in this run only
    std::function<void(const QString& line)> Status;
    std::function<TAnalyser*()> Model;  // null until the window's first activation
    std::function<void()> Redraw;
    // A channel was renamed: the capture shown takes the name too.
    std::function<void(int channel, const std::string& name)> Renamed;
  };
  explicit TChannelLabels(Host host);
  ~TChannelLabels() override;

  // ---- TCaptureOverlay ----
  void Paint(TCanvas& canvas, const TAnalyser& view) override;
  void CaptureChanged(const analysis::CaptureRecord& capture) override;

  // ---- Names and colours ----
  const TChannelLooks& Looks() const { return Stored; }
  // The window's own names, channel n's at n - 1, for a capture of the device.
  std::vector<std::string> Names() const;
  // Stores one channel's look, writes the section and redraws; the capture shown takes the
  // name. False, with a line in the status log, when the file could not be written (the
  // look is kept for this run).
  bool Set(int channel, const TChannelLook& look);
  // Gives the model its trace colours; the window calls it once the model is made.
  void ColourTraces(TAnalyser& model) const;

  // The channel (1..N) whose label holds the point: left of its lane, or in its drawn label
  // box; 0 for none.
  int LabelAt(const TAnalyser& view, int x, int y) const;
  // Opens the dialog for a channel (1..16); OK stores what it holds.
  void RenameClick(int channel);
  // Runs the dialog: the tests hand in one that sets the fields and accepts.
  std::function<bool(TRenameChannelDialog&)> RunDialog;

 private:
  Host Owner;
  TChannelLooks Stored;
  std::vector<std::string> ShownNames;  // of the capture shown
  std::array<QRect, analysis::MaxChannels> Boxes;  // drawn at the last paint; empty: none
  // Every redraw draws the same labels: each one's picture is kept, and each text's width,
  // while the font stays.
  const QFontMetrics& Metrics();
  QFont Font;
  std::unique_ptr<QFontMetrics> FontMetrics;
  std::map<QString, int> Advances;
  std::map<std::tuple<QString, uint32_t, int, int>, QImage> Pictures;
};
