#pragma once
// The small dialog that sets up one decoder: a field per setting of its protocol's
// descriptor, channels limited to those the view shows. The caller gives the settings to
// start from.
#include <QDialog>
#include <string>
#include <vector>

#include "decoders/Decoder.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QSpinBox;

class TDecoderDialog final : public QDialog {
  Q_OBJECT

 public:
  // shownChannels: the view's channel count (channels 1..N; only 1..8 carry data).
  // capturePeriodSec: the shown capture's sample time, 0 for none; where the protocol reads
  // badly at it, a line under the fields says so. channelNames: channel n's name at n - 1,
  // shown in the channel lists as "3 (SCK)".
  TDecoderDialog(const decoders::DecoderConfig& start, int shownChannels, QWidget* parent = nullptr,
                 double capturePeriodSec = 0, std::vector<std::string> channelNames = {});

  decoders::DecoderConfig Config() const;
  // Refused while two roles share a channel: the dialog stays open.
  void accept() override;

  // The defaults for a new decoder of a protocol: the simulator's wiring where those
  // channels are shown, SPI's polarity and phase from the SPI tab's item indexes.
  static decoders::DecoderConfig Defaults(const decoders::Descriptor& protocol, int shownChannels,
                                          int spiPolarityIndex, int spiPhaseIndex);

  // A setting's field by its key, for the tests: the list of a channel or a choice, the
  // check box of a check, the spin box of a number (and Auto, its "found by the decoder"
  // box, where it has one); nullptr where the setting is not of that kind.
  QComboBox* Box(const char* key) const;
  QCheckBox* Check(const char* key) const;
  QSpinBox* Number(const char* key) const;
  QCheckBox* Auto(const char* key) const;
  QDialogButtonBox* Buttons = nullptr;

 private:
  struct Field {
    QComboBox* Box = nullptr;
    QCheckBox* Check = nullptr;
    QSpinBox* Number = nullptr;
    QCheckBox* Auto = nullptr;
  };
  const Field* FieldOf(const char* key) const;
  QComboBox* ChannelBox(int channel, bool optional);
  // Names a clash of channels under the fields and holds OK off while there is one.
  void ShowClash();
  QLabel* Clash = nullptr;

  decoders::DecoderConfig Start;
  int Shown;
  std::vector<std::string> Names;
  std::vector<Field> Fields;  // one per setting
};
