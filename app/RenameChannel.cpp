/*
 * Lets the user edit a channel's name and colour and explains why a name is refused. Each change
 * of the text runs ShowReason, which reads the fields through Look, asks ChannelNameRefusal and
 * shows or hides the reason, enabling OK only for an acceptable name. The accept method asks again
 * before closing, so display and result go by the same rule.
 */
#include "app/RenameChannel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "analysis/ChannelNames.h"

namespace {

QIcon Swatch(uint32_t rgb) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::black);
  QPainter painter(&pixmap);
  painter.fillRect(3, 3, 10, 10, QColor::fromRgb(rgb));
  return QIcon(pixmap);
}

}  // namespace

// Returns "" for a name that may be kept, the empty one included, which stands for no name.
// Otherwise the first fault found is worded, length before characters: "A B" gives "a space is not
// allowed: " and the rule.
std::string ChannelNameRefusal(const std::string& name) {
  if (name.empty() || analysis::ValidChannelName(name)) return {};
  const std::string rule = "a name is up to 16 letters, digits and _ - + . /";
  if (name.size() > std::size_t(analysis::MaxChannelNameLength))
    return std::to_string(name.size()) + " characters: " + rule;
  for (const char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (letter || digit || std::strchr("_-+./", c)) continue;
    // A byte of a character outside ASCII says nothing alone: name the rule only.
    if (static_cast<unsigned char>(c) >= 0x80) return "not plain ASCII: " + rule;
    return std::string(c == ' ' ? "a space" : std::string("\"") + c + "\"") + " is not allowed: " + rule;
  }
  return rule;
}

TRenameChannelDialog::TRenameChannelDialog(int channel, const TChannelLook& start, QWidget* parent)
    : QDialog(parent), Number(channel) {
  setObjectName("RenameChannelDialog");
  setWindowTitle(QString("Channel %1").arg(channel));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);

  NameEdit = new QLineEdit(QString::fromStdString(start.Name), this);
  NameEdit->setObjectName("ChannelNameEdit");
  NameEdit->setPlaceholderText("none");
  form->addRow("Name", NameEdit);
  ColourBox = new QComboBox(this);
  ColourBox->setObjectName("ChannelColourBox");
  ColourBox->addItem("none", -1);
  for (int i = 0; i < analysis::ChannelPaletteSize; ++i)
    ColourBox->addItem(Swatch(analysis::ChannelPalette[i].Rgb), analysis::ChannelPalette[i].Name, i);
  // findData gives -1 for a colour that is not in the list; the box then falls back to entry 0,
  // "none", whose data is -1.
  const int at = ColourBox->findData(start.Colour);
  ColourBox->setCurrentIndex(at >= 0 ? at : 0);
  form->addRow("Colour", ColourBox);

  Reason = new QLabel(this);
  Reason->setObjectName("ChannelNameReason");
  Reason->setWordWrap(true);
  layout->addWidget(Reason);
  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(Buttons);
  connect(Buttons, &QDialogButtonBox::accepted, this, &TRenameChannelDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &TRenameChannelDialog::reject);
  connect(NameEdit, &QLineEdit::textChanged, this, &TRenameChannelDialog::ShowReason);
  // The starting text was set before the connection was made, so the first state has to be worked
  // out here.
  ShowReason();
}

TChannelLook TRenameChannelDialog::Look() const {
  TChannelLook look;
  // Trimmed here, so the check and the result see the same name: " CLK " passes as "CLK".
  look.Name = NameEdit->text().trimmed().toStdString();
  look.Colour = ColourBox->currentData().toInt();
  return look;
}

void TRenameChannelDialog::ShowReason() {
  const std::string refusal = ChannelNameRefusal(Look().Name);
  Reason->setText(refusal.empty() ? QString() : "Not taken: " + QString::fromStdString(refusal));
  Reason->setVisible(!refusal.empty());
  Buttons->button(QDialogButtonBox::Ok)->setEnabled(refusal.empty());
}

void TRenameChannelDialog::accept() {
  if (!ChannelNameRefusal(Look().Name).empty()) return;
  QDialog::accept();
}
