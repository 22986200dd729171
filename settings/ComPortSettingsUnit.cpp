#include "settings/ComPortSettingsUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QToolButton>

#include <type_traits>

#include "forms/MessageBox.h"
#include "link/CommThreadUnit.h"
#include "settings/ControlRules.h"

static_assert(std::is_same_v<TMessageBoxFunction, TErrorBox>, "the link shows its boxes through ours");

// ---- TCPortSettingsForm -----------------------------------------------------------

namespace {

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

QPushButton* MakeButton(const char* name, const QString& caption, QWidget* parent, int left, int top) {
  auto* button = Named(new QPushButton(caption, parent), name);
  button->setGeometry(left, top, 75, 25);
  return button;
}

QLabel* MakeLabel(const char* name, const QString& caption, QWidget* parent, int left, int top) {
  auto* label = Named(new QLabel(caption, parent), name);
  label->move(left, top);
  label->adjustSize();
  return label;
}

QComboBox* MakeList(const char* name, const QStringList& items, QWidget* parent, const QRect& place) {
  auto* list = Named(new QComboBox(parent), name);
  list->addItems(items);
  list->setCurrentIndex(-1);
  list->setGeometry(place);
  return list;
}

// The layout was drawn for a narrow 8-point face 11 pixels high, which Linux does not
// have. The platform's own face is used at the largest size up to that whose label
// texts still end before the controls beside them.
QFont LayoutFont() {
  QFont face = QApplication::font();
  for (int pixels = 11; pixels >= 7; --pixels) {
    face.setPixelSize(pixels);
    const QFontMetrics metrics(face);
    if (metrics.horizontalAdvance(QStringLiteral("Com port:")) <= 47 &&
        metrics.horizontalAdvance(QStringLiteral("Byte Size:")) <= 47 &&
        metrics.horizontalAdvance(QStringLiteral("Baud rate:")) <= 54)
      break;
  }
  return face;
}

// The items of a radio group, from the table whose indexes the line rules read.
template <std::size_t N>
QStringList Items(const char* const (&texts)[N]) {
  QStringList items;
  for (const char* text : texts) items << QLatin1String(text);
  return items;
}

// An index the list does not have selects nothing.
void SetListIndex(QComboBox* list, int index) {
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

}  // namespace

TCPortSettingsForm::TCPortSettingsForm(QWidget* parent, TConfig* const* config,
                                       TCommunication* const* communication)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ConfigRef(config),
      CommunicationRef(communication) {
  setObjectName(QStringLiteral("CPortSettingsForm"));
  setWindowTitle(QStringLiteral("Communication Settings"));
  setFont(LayoutFont());
  setFixedSize(290, 236);

  Button1 = MakeButton("Button1", QStringLiteral("Close"), this, 176, 205);
  GroupBox1 = Named(new QGroupBox(QStringLiteral("Comm port Settings "), this), "GroupBox1");
  GroupBox1->setGeometry(3, 9, 282, 185);
  Label1 = MakeLabel("Label1", QStringLiteral("Com port:"), GroupBox1, 10, 26);
  Label2 = MakeLabel("Label2", QStringLiteral("Baud rate:"), GroupBox1, 136, 26);
  Label3 = MakeLabel("Label3", QStringLiteral("Byte Size:"), GroupBox1, 10, 55);

  QStringList ports;
  for (int n = 1; n <= 9; ++n) ports << QStringLiteral("COM %1").arg(n);
  PortComboBox = MakeList("PortComboBox", ports, GroupBox1, QRect(59, 22, 63, 21));
  QStringList rates;
  for (uint32_t rate : ControlRules::BaudRateTable) rates << QString::number(rate);
  BRComboBox = MakeList("BRComboBox", rates, GroupBox1, QRect(192, 22, 80, 21));

  BSEdit = Named(new QLineEdit(QStringLiteral("8"), GroupBox1), "BSEdit");
  BSEdit->setGeometry(59, 51, 48, 21);
  BSUpDown = Named(new TUpDown(ControlRules::ByteSizeRange.Min, ControlRules::ByteSizeRange.Max, 8, GroupBox1),
                   "BSUpDown");
  BSUpDown->setGeometry(107, 51, 15, 21);
  BSUpDown->SetAssociate(BSEdit);
  BSEdit->setValidator(new QIntValidator(ControlRules::ByteSizeRange.Min, ControlRules::ByteSizeRange.Max, BSEdit));
  BSUpDown->setFocusPolicy(Qt::TabFocus);

  ParityRG = Named(new TRadioGroup(QStringLiteral("Parity"), Items(ControlRules::ParityItems), GroupBox1), "ParityRG");
  ParityRG->setGeometry(138, 51, 133, 93);
  ParityRG->SetItemIndex(2);
  StopBitsRG =
      Named(new TRadioGroup(QStringLiteral("Stop Bits"), Items(ControlRules::StopBitsItems), GroupBox1), "StopBitsRG");
  StopBitsRG->setGeometry(11, 75, 111, 68);
  StopBitsRG->SetItemIndex(0);

  OpenButton = MakeButton("OpenButton", QStringLiteral("Try open"), GroupBox1, 10, 151);
  CloseButton = MakeButton("CloseButton", QStringLiteral("Try close"), GroupBox1, 195, 151);
  SaveButton = MakeButton("SaveButton", QStringLiteral("Save"), this, 45, 205);

  // Both buttons carry the default mark in the layout; Qt allows one, and the first in
  // the tab order takes Enter. Save still takes Enter while it has the focus.
  Button1->setDefault(true);

  // Names for a screen reader where a control has no caption of its own; the labels
  // are the buddies of what they label.
  PortComboBox->setAccessibleName(QStringLiteral("Com port"));
  BRComboBox->setAccessibleName(QStringLiteral("Baud rate"));
  BSEdit->setAccessibleName(QStringLiteral("Byte size"));
  BSUpDown->SetSpokenName(QStringLiteral("Byte size"));
  Label1->setBuddy(PortComboBox);
  Label2->setBuddy(BRComboBox);
  Label3->setBuddy(BSEdit);

  SetTabOrder({Button1, PortComboBox, BRComboBox, BSEdit, BSUpDown, ParityRG, StopBitsRG, OpenButton, CloseButton,
               SaveButton});

  // Connected only now: the initial items above are not the user's choices.
  connect(PortComboBox, &QComboBox::activated, this, [this] { PortComboBoxChange(PortComboBox); });
  connect(BRComboBox, &QComboBox::activated, this, [this] { BRComboBoxChange(BRComboBox); });
  connect(ParityRG, &TRadioGroup::Click, this, [this] { ParityRGClick(ParityRG); });
  connect(StopBitsRG, &TRadioGroup::Click, this, [this] { StopBitsRGClick(StopBitsRG); });
  // The byte size reaches the line at once, from the arrows and from what is typed (the
  // up-down has taken a typed value by the time the edit's own handlers run).
  connect(BSUpDown, &TUpDown::Click, this, [this] { BSUpDownChanging(BSUpDown); });
  connect(BSEdit, &QLineEdit::textChanged, this, [this] { BSUpDownChanging(BSUpDown); });
  connect(OpenButton, &QPushButton::clicked, this, [this] { OpenButtonClick(OpenButton); });
  connect(CloseButton, &QPushButton::clicked, this, [this] { CloseButtonClick(CloseButton); });
  connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(SaveButton); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });

  FormCreate(this);
}

TCPortSettingsForm::~TCPortSettingsForm() = default;

void TCPortSettingsForm::SetProgramReferences(TConfig* const* config, TCommunication* const* communication) {
  ConfigRef = config;
  CommunicationRef = communication;
}

void TCPortSettingsForm::SetPortSystem(PortSystem system) {
  System = std::move(system);
  UpdatePortToolTips();
}

PortsSection TCPortSettingsForm::Ports() const {
  TConfig* config = Config();
  return PortsSection(config ? config->GetIniPath() : std::string(), System);
}

LineSettings TCPortSettingsForm::GetLineSettings() const {
  LineSettings line;
  line.LineBaudRate = LineBaudRate;
  line.LineByteSize = LineByteSize;
  line.LineParity = LineParity;
  line.LineStopBits = LineStopBits;
  return line;
}

void TCPortSettingsForm::ApplyStoredSettings() {
  // The "Ports" section lives in the store's file: its tool tips are reloaded with it.
  UpdatePortToolTips();
  SetListIndex(PortComboBox, 0);
  SetListIndex(BRComboBox, 1);
  if (TConfig* config = Config()) {
    SetListIndex(PortComboBox, config->GetComPortNum());
    SetListIndex(BRComboBox, config->GetBaudRateNum());
    BSUpDown->SetPosition(config->GetByteSize());
    StopBitsRG->SetItemIndex(config->GetStopBitNum());
    ParityRG->SetItemIndex(config->GetParityNum());
  }
  StopBitsRGClick(this);
  BRComboBoxChange(this);
  ParityRGClick(this);
  // The byte size shown reaches the line like the other three values.
  BSUpDownChanging(this);
}

void TCPortSettingsForm::FormCreate(QObject*) {
  if (TConfig* config = Config()) config->ApplyToSettingsForm();
}

void TCPortSettingsForm::FormActivate(QObject*) {
  if (TConfig* config = Config()) config->ApplyToSettingsForm();
}

void TCPortSettingsForm::PortComboBoxChange(QObject*) {
  if (TConfig* config = Config()) config->SetComPortNum(PortComboBox->currentIndex());
}

void TCPortSettingsForm::BRComboBoxChange(QObject*) {
  const int index = BRComboBox->currentIndex();
  if (TConfig* config = Config()) config->SetBaudRateNum(index);
  LineBaudRate = ControlRules::LineBaudRate(index, LineBaudRate);
}

void TCPortSettingsForm::ParityRGClick(QObject*) {
  LineParity = ControlRules::LineParity(ParityRG->ItemIndex(), LineParity);
}

void TCPortSettingsForm::StopBitsRGClick(QObject*) {
  LineStopBits = ControlRules::LineStopBits(StopBitsRG->ItemIndex(), LineStopBits);
}

// The up-down keeps the 1 to 8 the user set; the line runs what the port can.
void TCPortSettingsForm::BSUpDownChanging(QObject*) { LineByteSize = ControlRules::LineByteSize(BSUpDown->Position()); }

void TCPortSettingsForm::OpenButtonClick(QObject*) {
  TCommunication* communication = Communication();
  if (!communication) return;
  TConfig* config = Config();
  // The boxes of a failed open belong to this dialog, not to the main window.
  communication->OpenPort(config ? config->GetComPortNum() : 0, GetLineSettings(), ErrorBoxOwnedBy(this));
}

void TCPortSettingsForm::CloseButtonClick(QObject*) {
  if (TCommunication* communication = Communication()) communication->ClosePort();
}

void TCPortSettingsForm::SaveButtonClick(QObject*) {
  TConfig* config = Config();
  if (!config) return;
  config->SetComPortNum(PortComboBox->currentIndex());
  config->SetBaudRateNum(BRComboBox->currentIndex());
  config->SetByteSize(int32_t(BSUpDown->Position()));
  config->SetStopBitNum(StopBitsRG->ItemIndex());
  config->SetParityNum(ParityRG->ItemIndex());
  config->SaveToIni();
  // Keeps the saved port with the adapter it opens now, when the system has a stable
  // name for it and the "Ports" section does not name the port already.
  if (!Ports().PinToStableName(PortComboBox->currentIndex() + 1).empty()) UpdatePortToolTips();
}

void TCPortSettingsForm::Button1Click(QObject*) { close(); }

void TCPortSettingsForm::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Cancel)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TCPortSettingsForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window brought back by the window system is no new showing.
  if (event->spontaneous()) return;
  FormActivate(this);
}

void TCPortSettingsForm::UpdatePortToolTips() {
  const std::vector<PortListing> ports = Ports().List();
  for (int i = 0; i < PortComboBox->count() && i < int(ports.size()); ++i)
    PortComboBox->setItemData(i, QString::fromStdString(PortDescriptionText(ports[size_t(i)])), Qt::ToolTipRole);
}
