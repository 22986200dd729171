// The logic analyzer tab: the controls and the settings store, the four send buttons,
// zoom and scroll, the channel count, resizing and the refresh timer.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTextDocument>
#include <cstdio>

#include "app/CaptureView.h"
#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "link/CommThreadUnit.h"
#include "protocol/Commprotocollunit.h"
#include "protocol/SampleTime.h"
#include "settings/Configunit.h"
#include "settings/ControlRules.h"

namespace {

using ControlRules::CheckedBy;

void SetComboIndex(QComboBox* combo, int index) { combo->setCurrentIndex(ControlRules::ListIndex(index, combo->count())); }

}  // namespace

// ---- Sample time ------------------------------------------------------------------------

QString TMainForm::TimePerDivisionText(double samplesPerDivision, double sampleTimeSec) {
  char text[64];
  std::snprintf(text, sizeof text, "%02.09f", samplesPerDivision * double(sampleTimeSec));
  return text;
}

void TMainForm::SampleTimeTrkBChange(QObject*) {
  const int code = SampleTimeTrkB->value();
  SampleTimeEdit->setText(QString::fromStdString(SampleTimeText(code)));
  STimeUD->SetPosition(int16_t(code));
  if (Config) Config->SetSampleTimeSec(float(SampleTimeSeconds(code)));
}

// ---- Controls and settings ------------------------------------------------------------------

std::string TMainForm::TransferText() const {
  // The raw text: the plain one turns a no-break space into a blank.
  QString text = SPITransferMemo->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
  text.replace(QChar::LineSeparator, QLatin1String("\r\n"));  // Shift+Enter
  return text.toLatin1().toStdString();
}

void TMainForm::SetTransferText(const std::string& text) {
  QString lines = QString::fromLatin1(text.data(), qsizetype(text.size()));
  // A memo breaks lines at CR LF, and at a lone CR or LF too.
  lines.replace("\r\n", "\n");
  lines.replace('\r', '\n');
  SPITransferMemo->setPlainText(lines);
}

void TMainForm::SettingsFromControls() {
  if (!Config) return;
  Config->SetChannelsToShow(ChannelsUpDown->Position());
  Config->SetSamplesToShow(Analyser ? Analyser->GetSamplesToShow() : 0);
  Config->SetTriggerChannel(TriggerChannelUD->Position());
  Config->SetTrigger(RisingEdgeRB->isChecked() ? 1 : FallingEdgeRB->isChecked() ? 0 : 2);
  Config->SetTriggerRepeat(RepeatCB->isChecked() ? 1 : 0);
  Config->SetTimer(SampleTimeTrkB->value());
  Config->SetMaxSamples(SampleBufferUD->Position());
  Config->SetSPIPeripheryMode(SPIModeRG->ItemIndex());
  Config->SetSPIClockPolarity(SPIClkPolRG->ItemIndex());
  Config->SetSPIClockPhase(SPIClkPhRG->ItemIndex());
  Config->SetSPIBitMode(SPIBitModeRG->ItemIndex());
  Config->SetSPIClockRate(SPIClkRateCB->currentIndex());
  Config->SetSPIBytesCount(SPIBytesCountUpDown->Position());
  Config->SetSPIContinue(SPITransferContinuouslyCB->isChecked() ? 1 : 0);
  Config->SetSPIRXasHEX(SPIRXAsHexCB->isChecked() ? 1 : 0);
  Config->SetSPIShowRec(ShowReceivedDataCB->isChecked() ? 1 : 0);
  Config->SetTxString(TransferText());
  Config->SaveToIni();
}

void TMainForm::ControlsFromSettings() {
  if (!Config || !Analyser) return;
  ChannelsUpDown->SetPosition(Config->GetChannelsToShow());
  Analyser->SetSamplesToShow(Config->GetSamplesToShow());
  TriggerChannelUD->SetPosition(Config->GetTriggerChannel());
  // Checking one button of the group unchecks the other two.
  switch (ControlRules::EdgeFromStored(Config->GetTrigger())) {
    case TriggerEdge::Rising: RisingEdgeRB->setChecked(true); break;
    case TriggerEdge::None: NoTriggerringRB->setChecked(true); break;
    case TriggerEdge::Falling: FallingEdgeRB->setChecked(true); break;
  }
  RepeatCB->setChecked(CheckedBy(Config->GetTriggerRepeat()));
  SampleTimeTrkB->setValue(Config->GetTimer());
  STimeUD->SetPosition(int16_t(SampleTimeTrkB->value()));
  SampleBufferUD->SetPosition(Config->GetMaxSamples());
  SPIModeRG->SetItemIndex(Config->GetSPIPeripheryMode());
  SPIClkPolRG->SetItemIndex(Config->GetSPIClockPolarity());
  SPIClkPhRG->SetItemIndex(Config->GetSPIClockPhase());
  SPIBitModeRG->SetItemIndex(Config->GetSPIBitMode());
  SPIBytesCountUpDown->SetPosition(Config->GetSPIBytesCount());
  SPITransferContinuouslyCB->setChecked(CheckedBy(Config->GetSPIContinue()));
  SPIRXAsHexCB->setChecked(CheckedBy(Config->GetSPIRXasHEX()));
  ShowReceivedDataCB->setChecked(CheckedBy(Config->GetSPIShowRec()));
  SetComboIndex(SPIClkRateCB, Config->GetSPIClockRate());
  SetTransferText(Config->GetTxString());
}

void TMainForm::UpdateScrollRange() {
  if (!Analyser) return;
  Analyser->SetMaxSamples(SampleBufferUD->Position());
  const int32_t d = Analyser->GetMaxSamples() - Analyser->GetSamplesToShow() + 1;
  // Lowering the maximum below the position moves it there and runs the change handler.
  AnalyzeScrollBar->setMaximum(d > 0 ? d : 0);
  AnalyzeScrollBar->setPageStep(Analyser->GetSamplesToShow());
}

CommandInputs TMainForm::InputsFromControls() const {
  CommandInputs in;
  in.TriggerChannel = TriggerChannelUD->Position();
  in.Edge = RisingEdgeRB->isChecked() ? TriggerEdge::Rising
            : FallingEdgeRB->isChecked() ? TriggerEdge::Falling
                                         : TriggerEdge::None;
  in.Repeat = RepeatCB->isChecked();
  in.SampleCount = SampleBufferUD->Position();
  in.SampleTimeCode = SampleTimeTrkB->value();
  in.SpiModeIndex = SPIModeRG->ItemIndex();
  in.SpiClockPhaseIndex = SPIClkPhRG->ItemIndex();
  in.SpiClockPolarityIndex = SPIClkPolRG->ItemIndex();
  in.SpiBitOrderIndex = SPIBitModeRG->ItemIndex();
  in.SpiClockRateIndex = SPIClkRateCB->currentIndex();
  in.SpiByteCount = SPIBytesCountUpDown->Position();
  // The transfer text is left out: only the transfer packet reads it, and converting the
  // memo for every other packet would be work thrown away.
  return in;
}

// ---- Send buttons ---------------------------------------------------------------------------

void TMainForm::SendAcquisitionCommand(CommandCode code, bool updateRangeFirst, bool followDevice) {
  if (followDevice) CaptureView->DeviceAsked();
  if (updateRangeFirst && Analyser) UpdateScrollRange();
  SettingsFromControls();
  const CommandInputs in = InputsFromControls();
  BuildCommand(code, in, Packet);
  if (Communication) {
    if (Analyser) Analyser->SetCaptureState(CaptureArmed);
    // From 5 s on no prescaler fits: the packet goes out with a zero timer, which the
    // user would not otherwise learn.
    const bool zeroTimer = AppliesTimer(code) && !ComputeTimerSetting(in.SampleTimeCode);
    // The writer tells the outcome after the packet's lines and before any capture read
    // after it; only a packet that went out sets the time base of the captures that follow.
    Communication->WriteData(Packet.data(), uint16_t(Packet.size()),
                             [this, packet = Packet, code = in.SampleTimeCode, zeroTimer](bool written) {
                               if (!written) return;
                               if (zeroTimer) AppendStatusLine("CommThread -> Sample time too long for the device timer");
                               CaptureView->PacketWritten(packet, code);
                             });
  }
  SPICommunicatorCB->setChecked(false);
  LogicAnalyzerCB->setChecked(true);
}

void TMainForm::Button1Click() { SendAcquisitionCommand(CommandCode::SetTrigger, false); }

void TMainForm::SetTimerButtonClick() { SendAcquisitionCommand(CommandCode::SetTimer, false); }

void TMainForm::SetBufferButtonClick() { SendAcquisitionCommand(CommandCode::SetSamples, true); }

void TMainForm::Button2Click() { SendAcquisitionCommand(CommandCode::SetAll, true); }

void TMainForm::StopRepeatClick() {
  RepeatCB->setChecked(false);
  // The user stops the flood to look at what is held, not to leave it.
  SendAcquisitionCommand(CommandCode::SetTrigger, false, false);
}

// ---- View controls ----------------------------------------------------------------------------

void TMainForm::ChannelsEditChange() {
  if (!Analyser) return;
  Analyser->SetChannelCount(ChannelsUpDown->Position());
  Analyser->SetNeedsRedraw(true);
}

void TMainForm::STimeUDClick(TUpDown::Arrow Button) {
  const int position = SampleTimeTrkB->value();
  if (Button == TUpDown::Arrow::Up && position < SampleTimeTrkB->maximum())
    SampleTimeTrkB->setValue(position + 1);
  if (Button == TUpDown::Arrow::Down && position > SampleTimeTrkB->minimum())
    SampleTimeTrkB->setValue(position - 1);
  STimeUD->SetPosition(int16_t(SampleTimeTrkB->value()));
}

void TMainForm::ZoomInSBClick() {
  if (!Analyser) return;
  const int n = Analyser->GetSamplesToShow();
  Analyser->SetSamplesToShow(n > 2 ? n - Analyser->GetZoomStep() : 2);
  UpdateScrollRange();
  Analyser->SetNeedsRedraw(true);
}

void TMainForm::ZoomOutSBClick() {
  if (!Analyser) return;
  const int n = Analyser->GetSamplesToShow();
  const int limit = SampleBufferUD->Position();
  Analyser->SetSamplesToShow(n < limit ? n + Analyser->GetZoomStep() : limit);
  UpdateScrollRange();
  Analyser->SetNeedsRedraw(true);
}

void TMainForm::AnalyzeScrollBarChange() {
  if (!Analyser) return;
  Analyser->SetScrollPos(AnalyzeScrollBar->value());
  Analyser->SetNeedsRedraw(true);
}

// ---- Capture view -------------------------------------------------------------------------------

void TMainForm::CapturePanelResize() {
  // The bitmap is the image's own size, so every lane outline and the lowest rows are
  // seen. The panel's layout has placed the image by the time the panel hears of it.
  ScreenImage->Bitmap().SetSize(ScreenImage->width(), ScreenImage->height());
  if (Analyser) {
    Analyser->DrawFrame();
    Analyser->DrawTraces();
    CaptureView->PaintOverlays();
  }
  ScreenImage->update();
}

void TMainForm::RefreschTimerTimer() {
  // Received SPI bytes are queued as frames come (see ShowReceivedData); they reach the
  // memo here, a slice at a time, so whoever reads it after this handler sees them.
  SPIReceiveMemo->FlushSlice();
  if (!Analyser) return;
  if (Analyser->GetNeedsRedraw()) {
    Analyser->DrawFrame();
    Analyser->DrawTraces();
    CaptureView->PaintOverlays();
    Analyser->SetNeedsRedraw(false);
    ScreenImage->update();
  }
  const uint8_t state = Analyser->GetCaptureState();
  StatusPanels[1]->setText(state < 3 ? CaptureStateNames[state] : "");
  // The text is a function of these three; it is formatted again only when one moved.
  const TimeDivInputs in = CurrentTimeDivInputs();
  if (!TimeDivKnown || !(in == TimeDivFormattedFrom)) {
    const double q = in.PixelsPerSample ? double(in.GridPitch) / in.PixelsPerSample : 0.0;
    TimeDivFormatted = TimePerDivisionText(q, in.SampleTime);
    TimeDivFormattedFrom = in;
    TimeDivKnown = true;
  }
  if (TimeDivEdit->text() != TimeDivFormatted) {
    TimeDivEdit->setText(TimeDivFormatted);
    TimeDivEdit->setCursorPosition(0);  // the leading digits matter most
  }
}

TMainForm::TimeDivInputs TMainForm::CurrentTimeDivInputs() const {
  TimeDivInputs in;
  // The store's float, exactly; an opened file's own period while one is shown.
  in.SampleTime = CaptureView->ShownSampleSeconds(Config ? Config->GetSampleTimeSec() : 0.0f);
  in.PixelsPerSample = Analyser ? Analyser->GetPixelsPerSample() : 0;
  in.GridPitch = Analyser ? Analyser->GetGridPitch() : 0;
  return in;
}

bool TMainForm::RefreshHasWork() const {
  if (SPIReceiveMemo->HasPending()) return true;
  if (!Analyser) return false;
  if (Analyser->GetNeedsRedraw()) return true;
  const uint8_t state = Analyser->GetCaptureState();
  if (StatusPanels[1]->text() != QLatin1String(state < 3 ? CaptureStateNames[state] : "")) return true;
  return !TimeDivKnown || !(CurrentTimeDivInputs() == TimeDivFormattedFrom) || TimeDivEdit->text() != TimeDivFormatted;
}
