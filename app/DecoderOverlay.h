#pragma once
// The decoders in the capture view: up to eight, each drawing its annotation rows after the
// renderer's passes in a band the renderer keeps free under the lane's trace (BandRule),
// naming the item under the pointer in the hover readout, and offering
// "Add decoder", "Remove decoders", "Copy decoded" and "Save decoded..." in the view's menu.
// They are kept in the INI file's "Decoders" section. With no decoder it draws nothing.
#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "app/CaptureOverlay.h"
#include "capture/Analyserunit.h"
#include "decoders/AnnotationRows.h"
#include "decoders/DecodedCsv.h"
#include "decoders/DecoderCache.h"

class QWidget;

class TDecoderOverlay final : public QObject, public TCaptureOverlay {
  Q_OBJECT

 public:
  struct Host {
    QWidget* Window = nullptr;               // owns the dialogs and boxes
    std::string IniPath;                     // "" keeps the decoders in this run only
    std::function<int()> ShownChannels;      // the Channels control
    std::function<int()> SpiPolarityIndex;   // the SPI tab's "Clock Polarity" item index
    std::function<int()> SpiPhaseIndex;      // its "Clock Phase" item index
    std::function<void()> Redraw;            // ask for a redraw
    // The names of the capture shown, channel n's at n - 1, for the dialogs' channel lists.
    std::function<std::vector<std::string>()> ChannelNames;
  };
  explicit TDecoderOverlay(Host host);

  // ---- TCaptureOverlay ----
  void Paint(TCanvas& canvas, const TAnalyser& view) override;
  void AddReadout(const analysis::CaptureRecord& capture, const TViewPoint& at,
                  std::vector<std::string>& lines) const override;
  void AddMenuEntries(QMenu& menu) override;
  void CaptureChanged(const analysis::CaptureRecord& capture) override;

  // The renderer's band rule: a band under each lane that carries rows of a drawn decoder.
  TAnalyser::TBandRule BandRule();

  // ---- The decoders ----
  const std::vector<decoders::DecoderConfig>& Decoders() const { return List; }
  // Each adds, changes or removes and writes the INI section; false when four are set.
  bool Add(const decoders::DecoderConfig& config);
  void Change(int index, const decoders::DecoderConfig& config);
  void RemoveAll();
  // The results for the capture in the view, decoded when the capture or settings changed.
  std::vector<decoders::DecoderOutput> Outputs();
  // "Copy decoded" and "Save decoded..." without their dialogs; false (and a box) on failure.
  std::string DecodedText();
  bool SaveDecoded(const std::string& path);

  // The menu's handlers: each opens its dialog.
  void AddClick(const decoders::Descriptor& protocol);
  // The last decoder a stacked protocol can read, -1 none.
  int StackBase(const decoders::Descriptor& protocol) const;
  void ChangeClick(int index);
  void RemoveClick();
  void CopyClick();
  void SaveClick();

  // Runs a decoder's dialog: the tests hand in one that sets the controls and accepts.
  std::function<bool(class TDecoderDialog&)> RunDialog;

 private:
  void Store();
  std::vector<std::string> ChannelNames() const;
  // The rows of the decoders whose channels are all below `channels`, in their order.
  std::vector<TAnnotationRow> Rows(int channels);
  const decoders::DecodeResult& Result(const decoders::DecoderConfig& config);

  Host Owner;
  std::vector<decoders::DecoderConfig> List;
  analysis::CaptureRecord Capture;
  mutable decoders::DecoderCache Cache;
  TAnnotationPainter Painter;
};
