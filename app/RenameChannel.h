#pragma once
// The small dialog that names and colours one channel: a name (the rule of
// analysis::ValidChannelName, empty for none) and a colour of the palette or none. OK is
// refused, with the reason under the fields, while the name breaks the rule.
#include <QDialog>
#include <string>

#include "settings/ChannelsSection.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Why a name typed is refused; empty when it is taken (an empty name is: it clears).
std::string ChannelNameRefusal(const std::string& name);

class TRenameChannelDialog final : public QDialog {
  Q_OBJECT

 public:
  TRenameChannelDialog(int channel, const TChannelLook& start, QWidget* parent = nullptr);

  // What the fields hold: the name as typed, less spaces at either end.
  TChannelLook Look() const;
  int Channel() const { return Number; }
  void accept() override;

  QLineEdit* NameEdit = nullptr;
  QComboBox* ColourBox = nullptr;  // "none", then the palette in its order
  QLabel* Reason = nullptr;        // empty while the name is taken
  QDialogButtonBox* Buttons = nullptr;

 private:
  void ShowReason();
  int Number;
};
