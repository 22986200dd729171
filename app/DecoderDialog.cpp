/*
 * Builds a decoder's settings form from its protocol descriptor and reads the widgets back into a
 * configuration. Fields, the descriptor's Settings and the configuration's Values share one index,
 * which ties a widget to its value. The constructor fills the widgets from the start
 * configuration; after that, Config() rebuilds the result from them whenever it is asked. A change
 * in a channel list runs the clash check on such a result, and that check decides whether OK is
 * enabled.
 */
#include "app/DecoderDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "analysis/ChannelNames.h"

using decoders::DecoderConfig;
using decoders::FieldKind;
using decoders::Setting;

namespace {

// Channels 9..16 read low whatever the device sees: they are never offered.
int Offered(int shown) { return std::clamp(shown, 1, 8); }

}  // namespace

DecoderConfig TDecoderDialog::Defaults(const decoders::Descriptor& protocol, int shownChannels,
                                       int spiPolarityIndex, int spiPhaseIndex) {
  return decoders::SuggestedConfig(protocol, {shownChannels, spiPolarityIndex, spiPhaseIndex});
}

// The list shows channel numbers from 1 but stores them from 0 as item data, with -1 for "none". A
// channel that is not offered falls back to the first entry: channel 5 with four shown becomes
// "none" in an optional list and channel 0 in a required one, and Config() then returns that
// value.
QComboBox* TDecoderDialog::ChannelBox(int channel, bool optional) {
  auto* box = new QComboBox(this);
  if (optional) box->addItem("none", -1);
  // Offered() gives at least 1, so a required list has an entry even when no channel is shown;
  // with 16 shown it stops at 8.
  for (int c = 0; c < Offered(Shown); ++c) {
    const std::string name = std::size_t(c) < Names.size() ? Names[std::size_t(c)] : std::string();
    box->addItem(QString::fromStdString(analysis::ChannelTitle(c + 1, name)), c);
  }
  const int at = box->findData(channel);
  box->setCurrentIndex(at >= 0 ? at : 0);
  return box;
}

TDecoderDialog::TDecoderDialog(const DecoderConfig& start, int shownChannels, QWidget* parent,
                               double capturePeriodSec, std::vector<std::string> channelNames)
    : QDialog(parent), Start(start), Shown(shownChannels), Names(std::move(channelNames)) {
  auto* form = new QFormLayout;
  if (start.Protocol) {
    setWindowTitle(QString::fromUtf8(start.Protocol->Name) + " decoder");
    const auto& settings = start.Protocol->Settings;
    Fields.resize(settings.size());
    for (size_t k = 0; k < settings.size(); ++k) {
      const Setting& s = settings[k];
      const int value = start.Value(static_cast<int>(k));
      Field& f = Fields[k];
      const QString caption = QString::fromUtf8(s.Caption);
      switch (s.Kind) {
        case FieldKind::Channel:
        case FieldKind::OptionalChannel:
          form->addRow(caption, f.Box = ChannelBox(value, s.Kind == FieldKind::OptionalChannel));
          break;
        case FieldKind::Choice: {
          f.Box = new QComboBox(this);
          // A value that matches none of the choices selects the first one.
          int at = 0;
          for (size_t c = 0; c < s.Choices.size(); ++c) {
            f.Box->addItem(QString::fromUtf8(s.Choices[c].Text));
            if (s.Choices[c].Value == value) at = static_cast<int>(c);
          }
          f.Box->setCurrentIndex(at);
          form->addRow(caption, f.Box);
          break;
        }
        case FieldKind::Check:
          f.Check = new QCheckBox(caption, this);
          f.Check->setChecked(value != 0);
          form->addRow(f.Check);
          break;
        case FieldKind::Number: {
          f.Number = new QSpinBox(this);
          // The range is set before the value because a spin box clamps to its current range, 0 to
          // 99 by default. With an Auto box the minimum is at least 1, since 0 is the stored form
          // of "automatic" and must not be typed as a number. A positive FieldMax replaces Max as
          // the upper end.
          f.Number->setRange(s.AutoCaption ? std::max(s.Min, 1) : s.Min, s.FieldMax > 0 ? s.FieldMax : s.Max);
          if (s.AutoCaption) {
            // The value 0 is "found by the decoder": a box of its own, not a number.
            f.Auto = new QCheckBox(QString::fromUtf8(s.AutoCaption), this);
            f.Auto->setChecked(value == 0);
            form->addRow(f.Auto);
            // In automatic mode the disabled spin box shows AutoShows, which is also the number
            // the user starts from after clearing the check box.
            f.Number->setValue(value == 0 ? s.AutoShows : value);
            f.Number->setEnabled(value != 0);
            QSpinBox* number = f.Number;
            connect(f.Auto, &QCheckBox::toggled, number, [number](bool on) { number->setEnabled(!on); });
          } else {
            f.Number->setValue(value);
          }
          form->addRow(caption, f.Number);
          break;
        }
      }
      if (s.Note) form->addRow(new QLabel(QString::fromUtf8(s.Note), this));
    }
  }
  Clash = new QLabel(this);
  Clash->setObjectName("Clash");
  Clash->setStyleSheet("color: red");
  Clash->hide();
  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // accept is virtual, so this connection ends up in the override below, with its own clash check.
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  const std::string advice = start.Protocol ? decoders::SampleTimeAdvice(*start.Protocol, capturePeriodSec) : "";
  if (!advice.empty()) {
    auto* label = new QLabel(QString::fromStdString(advice), this);
    label->setObjectName("SampleTime");
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  layout->addWidget(Clash);
  layout->addWidget(Buttons);
  // Connected after the fields are filled, so setting the start values triggers no check while
  // Clash and Buttons are still null. Without a protocol Fields is empty and the loop body, which
  // reads start.Protocol, does not run.
  for (size_t k = 0; k < Fields.size(); ++k)
    if (start.Protocol->Settings[k].IsChannel())
      connect(Fields[k].Box, &QComboBox::currentIndexChanged, this, [this] { ShowClash(); });
  // The start configuration may already hold a clash, so OK must get its state before the first
  // change.
  ShowClash();
}

void TDecoderDialog::ShowClash() {
  const QString clash = QString::fromStdString(decoders::ChannelClash(Config()));
  Clash->setText(clash);
  Clash->setHidden(clash.isEmpty());
  Buttons->button(QDialogButtonBox::Ok)->setEnabled(clash.isEmpty());
}

// accept() can also be called without the OK button, so a disabled button alone would not keep a
// clash out.
void TDecoderDialog::accept() {
  if (!decoders::ChannelClash(Config()).empty()) return;
  QDialog::accept();
}

DecoderConfig TDecoderDialog::Config() const {
  // Starting from a copy keeps what no field edits, such as the Below configuration of a stacked
  // decoder.
  DecoderConfig c = Start;
  if (!c.Protocol) return c;
  for (size_t k = 0; k < Fields.size(); ++k) {
    const Setting& s = c.Protocol->Settings[k];
    const Field& f = Fields[k];
    int& v = c.Values[k];
    switch (s.Kind) {
      case FieldKind::Channel:
      case FieldKind::OptionalChannel: v = f.Box->currentData().toInt(); break;
      case FieldKind::Choice: {
        const int at = f.Box->currentIndex();
        // An empty choice list has current index -1; the start value then stays.
        if (at >= 0 && at < static_cast<int>(s.Choices.size())) v = s.Choices[static_cast<size_t>(at)].Value;
        break;
      }
      case FieldKind::Check: v = f.Check->isChecked() ? 1 : 0; break;
      // A ticked Auto box stores 0 whatever number the spin box still shows.
      case FieldKind::Number: v = f.Auto && f.Auto->isChecked() ? 0 : f.Number->value(); break;
    }
  }
  return c;
}

// Gives nullptr for an unknown key or a dialog without a protocol. The accessors below also give
// nullptr for a setting of another kind, because its Field leaves their pointer unset.
const TDecoderDialog::Field* TDecoderDialog::FieldOf(const char* key) const {
  const int k = Start.Protocol ? Start.Protocol->SettingIndex(key) : -1;
  return k < 0 ? nullptr : &Fields[static_cast<size_t>(k)];
}

QComboBox* TDecoderDialog::Box(const char* key) const {
  const Field* f = FieldOf(key);
  return f ? f->Box : nullptr;
}

QCheckBox* TDecoderDialog::Check(const char* key) const {
  const Field* f = FieldOf(key);
  return f ? f->Check : nullptr;
}

QSpinBox* TDecoderDialog::Number(const char* key) const {
  const Field* f = FieldOf(key);
  return f ? f->Number : nullptr;
}

QCheckBox* TDecoderDialog::Auto(const char* key) const {
  const Field* f = FieldOf(key);
  return f ? f->Auto : nullptr;
}
