#pragma once
// The small dialog that sets up one decoder: its channels (only those the view shows) and
// its options. One layout per protocol; the caller gives the settings to start from.
#include <QDialog>

#include "analysis/Decoder.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QSpinBox;

class TDecoderDialog final : public QDialog {
  Q_OBJECT

 public:
  // shownChannels: the view's channel count (channels 1..N; only 1..8 carry data).
  TDecoderDialog(const analysis::DecoderConfig& start, int shownChannels, QWidget* parent = nullptr);

  analysis::DecoderConfig Config() const;

  // The defaults for a new decoder of a kind: the simulator's wiring where those channels
  // are shown, SPI's polarity and phase from the SPI tab's item indexes.
  static analysis::DecoderConfig Defaults(analysis::DecoderKind kind, int shownChannels,
                                          int spiPolarityIndex, int spiPhaseIndex);

  // The controls, for the tests.
  QComboBox* Clock = nullptr;
  QComboBox* Mosi = nullptr;
  QComboBox* Miso = nullptr;
  QComboBox* Select = nullptr;
  QComboBox* SelectLevel = nullptr;
  QComboBox* Polarity = nullptr;
  QComboBox* Phase = nullptr;
  QComboBox* BitOrder = nullptr;
  QComboBox* Rx = nullptr;
  QCheckBox* AutoBaud = nullptr;
  QSpinBox* Baud = nullptr;
  QComboBox* DataBits = nullptr;
  QComboBox* Parity = nullptr;
  QComboBox* StopBits = nullptr;
  QCheckBox* Inverted = nullptr;
  QComboBox* Scl = nullptr;
  QComboBox* Sda = nullptr;
  QDialogButtonBox* Buttons = nullptr;

 private:
  QComboBox* ChannelBox(int channel, bool optional);
  analysis::DecoderKind Kind;
  int Shown;
};
