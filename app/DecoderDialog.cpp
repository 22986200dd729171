#include "app/DecoderDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

using analysis::DecoderConfig;
using analysis::DecoderKind;

namespace {

// Channels 9..16 read low whatever the device sees: they are never offered.
int Offered(int shown) { return std::clamp(shown, 1, 8); }

// The channel bit of the box's choice; -1 for "none".
int ChannelOf(const QComboBox* box) { return box ? box->currentData().toInt() : -1; }

QComboBox* Choices(QWidget* parent, std::initializer_list<const char*> items, int index) {
  auto* box = new QComboBox(parent);
  for (const char* item : items) box->addItem(QString::fromUtf8(item));
  box->setCurrentIndex(index);
  return box;
}

}  // namespace

DecoderConfig TDecoderDialog::Defaults(DecoderKind kind, int shownChannels, int spiPolarityIndex,
                                       int spiPhaseIndex) {
  const int n = Offered(shownChannels);
  // The simulator's wiring where it is shown, else the last channels there are.
  const auto pick = [&](int wanted) { return std::min(wanted, n - 1); };
  DecoderConfig c;
  c.Kind = kind;
  c.Spi.Clk = pick(2);
  c.Spi.Mosi = pick(3);
  c.Spi.Miso = -1;
  c.Spi.Cs = n > 4 ? 4 : -1;
  c.Spi.Cpol = spiPolarityIndex == 1 ? 1 : 0;
  c.Spi.Cpha = spiPhaseIndex == 1 ? 1 : 0;
  c.Uart.Rx = pick(5);
  c.I2c.Scl = pick(6);
  c.I2c.Sda = pick(7);
  return c;
}

QComboBox* TDecoderDialog::ChannelBox(int channel, bool optional) {
  auto* box = new QComboBox(this);
  if (optional) box->addItem("none", -1);
  for (int c = 0; c < Offered(Shown); ++c) box->addItem(QString::number(c + 1), c);
  const int at = box->findData(channel);
  box->setCurrentIndex(at >= 0 ? at : 0);
  return box;
}

TDecoderDialog::TDecoderDialog(const DecoderConfig& start, int shownChannels, QWidget* parent)
    : QDialog(parent), Kind(start.Kind), Shown(shownChannels) {
  auto* form = new QFormLayout;
  switch (Kind) {
    case DecoderKind::Spi: {
      setWindowTitle("SPI decoder");
      const auto& s = start.Spi;
      form->addRow("CLK", Clock = ChannelBox(s.Clk, false));
      form->addRow("MOSI", Mosi = ChannelBox(s.Mosi, false));
      form->addRow("MISO", Miso = ChannelBox(s.Miso, true));
      form->addRow("CS", Select = ChannelBox(s.Cs, true));
      form->addRow("CS active", SelectLevel = Choices(this, {"low", "high"}, s.CsActiveHigh ? 1 : 0));
      form->addRow("CPOL", Polarity = Choices(this, {"0: clock idles low", "1: clock idles high"}, s.Cpol));
      form->addRow("CPHA", Phase = Choices(this, {"0: data read on the first edge", "1: data read on the second edge"}, s.Cpha));
      form->addRow(new QLabel(
          "The SPI tab's \"Clock Polarity\" \"Active Low\" is CPOL 0, \"Active High\" CPOL 1;\n"
          "its \"Clock Phase\" \"First Edge\" is CPHA 0, \"Second Edge\" CPHA 1.\n"
          "The mode is 2 x CPOL + CPHA: the tab's defaults are mode 0.",
          this));
      form->addRow("Bit order", BitOrder = Choices(this, {"MSB first", "LSB first"}, s.LsbFirst ? 1 : 0));
      break;
    }
    case DecoderKind::Uart: {
      setWindowTitle("UART decoder");
      const auto& u = start.Uart;
      form->addRow("RX", Rx = ChannelBox(u.Rx, false));
      AutoBaud = new QCheckBox("Find the baud rate from the shortest pulse", this);
      AutoBaud->setChecked(u.Baud == 0);
      form->addRow(AutoBaud);
      Baud = new QSpinBox(this);
      Baud->setRange(1, 10'000'000);
      Baud->setValue(u.Baud == 0 ? 9600 : static_cast<int>(u.Baud));
      Baud->setEnabled(u.Baud != 0);
      connect(AutoBaud, &QCheckBox::toggled, Baud, [this](bool on) { Baud->setEnabled(!on); });
      form->addRow("Baud rate", Baud);
      form->addRow("Data bits", DataBits = Choices(this, {"5", "6", "7", "8"}, u.DataBits - 5));
      form->addRow("Parity", Parity = Choices(this, {"none", "odd", "even"}, static_cast<int>(u.Parity)));
      form->addRow("Stop bits", StopBits = Choices(this, {"1", "2"}, u.StopBits - 1));
      Inverted = new QCheckBox("Inverted (idle low)", this);
      Inverted->setChecked(u.Inverted);
      form->addRow(Inverted);
      break;
    }
    case DecoderKind::I2c:
      setWindowTitle("I2C decoder");
      form->addRow("SCL", Scl = ChannelBox(start.I2c.Scl, false));
      form->addRow("SDA", Sda = ChannelBox(start.I2c.Sda, false));
      break;
  }
  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(Buttons);
}

DecoderConfig TDecoderDialog::Config() const {
  DecoderConfig c;
  c.Kind = Kind;
  switch (Kind) {
    case DecoderKind::Spi:
      c.Spi.Clk = ChannelOf(Clock);
      c.Spi.Mosi = ChannelOf(Mosi);
      c.Spi.Miso = ChannelOf(Miso);
      c.Spi.Cs = ChannelOf(Select);
      c.Spi.CsActiveHigh = SelectLevel->currentIndex() == 1;
      c.Spi.Cpol = Polarity->currentIndex();
      c.Spi.Cpha = Phase->currentIndex();
      c.Spi.LsbFirst = BitOrder->currentIndex() == 1;
      break;
    case DecoderKind::Uart:
      c.Uart.Rx = ChannelOf(Rx);
      c.Uart.Baud = AutoBaud->isChecked() ? 0 : static_cast<uint32_t>(Baud->value());
      c.Uart.DataBits = 5 + DataBits->currentIndex();
      c.Uart.Parity = static_cast<analysis::UartParity>(Parity->currentIndex());
      c.Uart.StopBits = 1 + StopBits->currentIndex();
      c.Uart.Inverted = Inverted->isChecked();
      break;
    case DecoderKind::I2c:
      c.I2c.Scl = ChannelOf(Scl);
      c.I2c.Sda = ChannelOf(Sda);
      break;
  }
  return c;
}
