// The SPI Logger tab's behaviour: its handlers, the resend timer and the display of the
// received bytes.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "app/MainUnit.h"
#include "app/SpiReceiveMemo.h"
#include "capture/Analyserunit.h"
#include "link/CommThreadUnit.h"
#include "protocol/Commprotocollunit.h"

bool RxDisplayBusy = false;

namespace {

// The byte count's edit changes the count only with a plain string of digits.
bool AllDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

}  // namespace

void TMainForm::ConnectSpiHandlers() {
  connect(SPISetButton, &QPushButton::clicked, this, [this] { SPISetButtonClick(); });
  connect(SPITransferButton, &QPushButton::clicked, this, [this] { SPITransferButtonClick(); });
  connect(SPIModeRG, &TRadioGroup::Click, this, [this] { SPIModeRGClick(); });
  connect(SPIClkPolRG, &TRadioGroup::Click, this, [this] { SPIClkPolRGClick(); });
  connect(SPIClkPhRG, &TRadioGroup::Click, this, [this] { SPIClkPhRGClick(); });
  connect(SPIBitModeRG, &TRadioGroup::Click, this, [this] { SPIBitModeRGClick(); });
  // Only a pick of the user's: an index set from code runs no handler.
  connect(SPIClkRateCB, &QComboBox::activated, this, [this] { SPIClkRateCBChange(); });
  connect(SPIBytesCountUpDown, &TUpDown::Changing, this, [this] { SPIBytesCountUpDownChanging(); });
  // A blank or a sign typed into the count's edit moves the count no more than the handler.
  SPIBytesCountUpDown->AcceptsText = AllDigits;
  connect(SPIBytesCountEdit, &QLineEdit::textChanged, this, [this] { SPIBytesCountEditChange(); });
  connect(SPITransferContinuouslyCB, &QCheckBox::toggled, this, [this] { SPITransferContinuouslyCBClick(); });
  connect(SPIResendTimer, &QTimer::timeout, this, [this] { SPIResendTimerTimer(); });
  connect(SPIClearTXButton, &QPushButton::clicked, this, [this] { SPIClearTXButtonClick(); });
  connect(SPIClearRXButton, &QPushButton::clicked, this, [this] { SPIClearRXButtonClick(); });
}

// ---- Sending ------------------------------------------------------------------------------

void TMainForm::SPISetButtonClick() {
  SPICommunicatorCB->setChecked(true);
  LogicAnalyzerCB->setChecked(false);
  SettingsFromControls();
  BuildCommand(CommandCode::SpiSetup, InputsFromControls(), Packet);
  if (Communication) {
    if (Analyser) Analyser->SetCaptureState(CaptureArmed);
    Communication->WriteData(Packet.data(), uint16_t(Packet.size()));
  }
  SpiParamsDirty = false;
}

void TMainForm::SPITransferButtonClick() {
  SPICommunicatorCB->setChecked(true);
  LogicAnalyzerCB->setChecked(false);
  // The count as it stood when "Tranfer" was pressed, before a setup might be sent.
  const uint16_t n = uint16_t(SPIBytesCountUpDown->Position());
  if (SpiParamsDirty) SPISetButton->click();
  if (n > 0) {
    CommandInputs in = InputsFromControls();
    in.SpiByteCount = n;
    in.TransferText = TransferText();
    BuildCommand(CommandCode::SpiTransfer, in, Packet);
    if (Communication) {
      if (Analyser) Analyser->SetCaptureState(CaptureArmed);
      Communication->WriteData(Packet.data(), uint16_t(Packet.size()));
    }
    if (SPITransferContinuouslyCB->isChecked()) SPIResendTimer->start();
  }
  SPICommunicatorCB->setChecked(true);
  LogicAnalyzerCB->setChecked(false);
}

// ---- Parameters ---------------------------------------------------------------------------

void TMainForm::SPIModeRGClick() { SpiParamsDirty = true; }
void TMainForm::SPIClkPolRGClick() { SpiParamsDirty = true; }
void TMainForm::SPIClkPhRGClick() { SpiParamsDirty = true; }
void TMainForm::SPIBitModeRGClick() { SpiParamsDirty = true; }
void TMainForm::SPIClkRateCBChange() { SpiParamsDirty = true; }
void TMainForm::SPIBytesCountUpDownChanging() { SpiParamsDirty = true; }

void TMainForm::SPIBytesCountEditChange() {
  const QString text = SPIBytesCountEdit->text();
  if (!AllDigits(text)) return;
  bool fits = false;
  const int count = text.toInt(&fits);
  if (!fits) return;
  // The up-down brings a count outside 1..1499 to the nearer end.
  SPIBytesCountUpDown->SetPosition(count);
  SpiParamsDirty = true;
}

// ---- Continuous sending -------------------------------------------------------------------

void TMainForm::SPITransferContinuouslyCBClick() {
  // Checking the box again waits for the next "Tranfer" to start the cycle.
  if (SPITransferContinuouslyCB->isChecked()) SPIResendTimer->stop();
}

void TMainForm::SPIResendTimerTimer() {
  if (!SpiReplyPending) return;
  SpiReplyPending = false;
  if (SPITransferContinuouslyCB->isChecked()) SPITransferButtonClick();
}

// ---- The two memos ------------------------------------------------------------------------

void TMainForm::SPIClearTXButtonClick() { SPITransferMemo->clear(); }

void TMainForm::SPIClearRXButtonClick() {
  if (RxDisplayBusy)
    ClearRxRequested = true;
  else
    SPIReceiveMemo->ClearText();  // with what is queued for it
}

// ---- Receiving ----------------------------------------------------------------------------

void TMainForm::ReceiveSpiData(const uint8_t* bytes, uint16_t count) {
  if (ShowReceivedDataCB->isChecked()) ShowReceivedData(bytes, count);
  // Shown or not, empty or not: an answer came, and the resend timer acts on it.
  SpiReplyPending = true;
}

void TMainForm::ShowReceivedData(const uint8_t* bytes, uint16_t count) {
  RxDisplayBusy = true;
  const auto format =
      SPIRXAsHexCB->isChecked() ? TSpiReceiveMemo::Format::Hex : TSpiReceiveMemo::Format::Characters;
  // A "Clear RX" asked for meanwhile clears the memo before the first byte it shows; nothing
  // in the append itself can ask for one, so the first byte is the only place to look.
  if (count > 0 && ClearRxRequested) {
    SPIReceiveMemo->ClearText();
    ClearRxRequested = false;
  }
  // Frames come faster than the memo can take them one by one: the text of a burst goes in
  // with one edit on the next refresh tick. The mode is taken now, frame by frame.
  SPIReceiveMemo->QueueBytes(bytes, count, format);
  RxDisplayBusy = false;
}
