// The main window's spine: construction, activation and teardown, the menu, the port
// state and the connect button, and the frames that arrive from the reader thread.
#include "app/MainUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/CaptureView.h"
#include "app/ChannelLabels.h"
#include "app/DecoderOverlay.h"
#include "app/HistoryControl.h"
#include "app/HistoryOverlay.h"
#include "app/RefreshTick.h"
#include "app/WindowState.h"
#include "capture/Analyserunit.h"
#include "forms/MessageBox.h"
#include "link/CommThreadUnit.h"
#include "platform/IniLocation.h"
#include "platform/PortsSection.h"
#include "platform/ReplaceFile.h"
#include "protocol/Commprotocollunit.h"
#include "settings/ComPortSettingsUnit.h"
#include "settings/Configunit.h"
#include "settings/HistorySection.h"

TMainForm* MainForm = nullptr;
TCPortSettingsForm* CPortSettingsForm = nullptr;
TAnalyser* Analyser = nullptr;
TCommunication* Communication = nullptr;
TConfig* Config = nullptr;

const uint8_t StartupPattern[20] = {0x00, 0x01, 0x02, 0x01, 0x02, 0x01, 0xB2, 0x81, 0xD2, 0x01,
                                    0xE2, 0x12, 0xF1, 0xA2, 0x12, 0x01, 0x02, 0x12, 0x01, 0x03};

namespace {

std::string ProgramIniPath() {
  return LocateIniFile(QCoreApplication::applicationFilePath().toStdString());
}

// Runs a function after each resize of the widget it watches.
class ResizeWatch final : public QObject {
 public:
  ResizeWatch(QWidget* watched, std::function<void()> resized) : QObject(watched), Resized(std::move(resized)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) Resized();
    return false;
  }

 private:
  std::function<void()> Resized;
};

}  // namespace

TMainForm* CreateForms(std::string iniPath, std::string statePath) {
  MainForm = new TMainForm(std::move(iniPath), nullptr, std::move(statePath));
  CPortSettingsForm = new TCPortSettingsForm(MainForm, &Config, &Communication);
  return MainForm;
}

void DestroyForms() {
  delete MainForm;
  MainForm = nullptr;
  CPortSettingsForm = nullptr;
}

TMainForm::TMainForm(std::string iniPath, QWidget* parent, std::string statePath)
    : QMainWindow(parent),
      IniPath(iniPath.empty() ? ProgramIniPath() : std::move(iniPath)),
      StatePath(statePath.empty() ? UserStateFile() : std::move(statePath)) {
  // A save killed after naming its temporary file leaves one; the next save would take it
  // away, but a run that never saves must not keep it.
  RemoveStaleTemps(IniPath);
  if (!StatePath.empty()) RemoveStaleTemps(StatePath);
  PostTarget = new QObject(this);
  BuildWindow();
  NameComponents();
  RestoreWindow();
  ConnectHandlers();
  CaptureView = new TCaptureView(CaptureHost(), this);
  std::string historyProblem;
  CaptureView->SetHistoryDepth(ReadHistoryDepth(IniPath, historyProblem));
  if (!historyProblem.empty()) AppendStatusLine(QString::fromStdString(historyProblem));
  ConnectHistoryControl(*CaptureHistoryControl, *CaptureView);
  CaptureHistoryControl->SetRepeating(RepeatCB->isChecked());
  connect(RepeatCB, &QCheckBox::toggled, CaptureHistoryControl, &THistoryControl::SetRepeating);
  auto decoders = std::make_unique<TDecoderOverlay>(TDecoderOverlay::Host{
      this, IniPath, [this] { return int(ChannelsUpDown->Position()); },
      [this] { return SPIClkPolRG->ItemIndex(); }, [this] { return SPIClkPhRG->ItemIndex(); },
      [] {
        if (Analyser) Analyser->SetNeedsRedraw(true);
      },
      [this] { return CaptureView->Capture().Names; }});
  Decoders = decoders.get();
  CaptureView->AddOverlay(std::move(decoders));
  // After the decoders, so that a label stands over a row that reaches its lane's start.
  CaptureView->SetChannelLabels(std::make_unique<TChannelLabels>(TChannelLabels::Host{
      this, IniPath, [this](const QString& line) { AppendStatusLine(line); }, [] { return Analyser; },
      [] {
        if (Analyser) Analyser->SetNeedsRedraw(true);
      },
      [this](int channel, const std::string& name) { CaptureView->RenameShown(channel, name); }}));
  auto history = std::make_unique<THistoryOverlay>(THistoryOverlay::Host{
      [this]() -> const analysis::CaptureHistory& { return CaptureView->History(); },
      [this] { return CaptureView->ShownHistoryIndex(); },
      [this] { return CaptureView->Source() == TCaptureView::TSource::Device; },
      [] {
        if (Analyser) Analyser->SetNeedsRedraw(true);
      }});
  HistoryOverlay = history.get();
  connect(CaptureView, &TCaptureView::HistoryChanged, this, [this] { HistoryOverlay->HistoryChanged(); });
  // Under the markers, so that a marker set on a wandering edge stays in sight.
  CaptureView->AddOverlay(std::move(history), true);
  SpiReplyPending = false;
  ClearRxRequested = false;
  SpiParamsDirty = false;
  RefreschTimer->start();
  MainTimer->start();
  RefreshTick = new TRefreshTick(RefreschTimer, [this] { return RefreshHasWork(); }, this);
}

TMainForm::~TMainForm() { FormDestroy(); }

TCaptureHost TMainForm::CaptureHost() {
  TCaptureHost host;
  host.Window = this;
  host.Image = ScreenImage;
  host.ScrollBar = AnalyzeScrollBar;
  host.Ruler = CaptureRuler;
  host.ReadoutBar = CaptureReadoutBar;
  host.Model = [] { return Analyser; };
  host.Redraw = [] {
    if (Analyser) Analyser->SetNeedsRedraw(true);
  };
  host.Refresh = [this] { RefreschTimerTimer(); };
  host.Zoom = [this](int steps) {
    for (int i = 0; i < std::abs(steps); ++i) steps > 0 ? ZoomInSBClick() : ZoomOutSBClick();
  };
  host.CaptureShape = [this](int samples, int channels) {
    // As if typed: the scroll range and the zoom limit follow at the next layout pass.
    SampleBufferEdit->setText(QString::number(samples));
    ChannelsEdit->setText(QString::number(channels));
  };
  host.ShownChannels = [this] { return int(ChannelsUpDown->Position()); };
  host.StoredSampleTimeCode = [] { return Config ? Config->GetTimer() : 0; };
  host.Status = [this](const QString& line) { AppendStatusLine(line); };
  host.Repeating = [this] { return RepeatCB->isChecked(); };
  host.StopRepeat = [this] { StopRepeatClick(); };
  host.SourcePanel = [this](const QString& text) {
    if (!CaptureSourcePanel && text.isEmpty()) return;
    if (!CaptureSourcePanel) {
      CaptureSourcePanel = new QLabel(MainStatusBar);
      CaptureSourcePanel->setObjectName("CaptureSourcePanel");
      CaptureSourcePanel->setAccessibleName("Capture shown");
      CaptureSourcePanel->setFrameStyle(StatusPanels[2]->frameStyle());
      MainStatusBar->addWidget(CaptureSourcePanel);
    }
    CaptureSourcePanel->setText(text);
    CaptureSourcePanel->setVisible(!text.isEmpty());
  };
  return host;
}

bool TMainForm::HoldsRealCapture() const { return CaptureView->HoldsRealCapture(); }

void TMainForm::SetHoldsRealCapture(bool holds) { CaptureView->SetHoldsRealCapture(holds); }

void TMainForm::ConnectHandlers() {
  connect(ConnectTB, &QToolButton::clicked, this, [this] { ConnectTBClick(); });
  connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
  connect(Commport1, &QAction::triggered, this, [this] { Commport1Click(); });
  connect(LogicAnalizatorMI, &QAction::triggered, this, [this] { LogicAnalizatorMIClick(); });
  connect(SPICommunicatorMI, &QAction::triggered, this, [this] { SPICommunicatorMIClick(); });
  connect(About2, &QAction::triggered, this, [this] { About1Click(); });
  connect(RefreschTimer, &QTimer::timeout, this, [this] { RefreschTimerTimer(); });
  connect(MainTimer, &QTimer::timeout, this, [this] { MainTimerTimer(); });

  CapturePanel->OnResize = [this] { CapturePanelResize(); };
  new ResizeWatch(SPILoggerTabSheet, [this] { LayOutHiddenCapturePage(); });
  connect(AnalyzeScrollBar, &QScrollBar::valueChanged, this, [this] { AnalyzeScrollBarChange(); });
  // A check box's click handler runs on every change of its state, from code too.
  connect(LogicAnalyzerCB, &QCheckBox::toggled, this, [this] { LogicAnalyzerCBClick(); });
  connect(SPICommunicatorCB, &QCheckBox::toggled, this, [this] { SPICommunicatorCBClick(); });
  connect(ChannelsEdit, &QLineEdit::textChanged, this, [this] { ChannelsEditChange(); });
  connect(ZoomOutSB, &QToolButton::clicked, this, [this] { ZoomOutSBClick(); });
  connect(ZoomInSB, &QToolButton::clicked, this, [this] { ZoomInSBClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(SampleTimeEdit, &QLineEdit::textChanged, this, [this] { SampleTimeEditChange(); });
  connect(STimeUD, &TUpDown::Click, this, [this](TUpDown::Arrow arrow) { STimeUDClick(arrow); });
  connect(SetTimerButton, &QPushButton::clicked, this, [this] { SetTimerButtonClick(); });
  connect(SampleTimeTrkB, &QSlider::valueChanged, this, [this] { SampleTimeTrkBChange(SampleTimeTrkB); });
  connect(SampleBufferEdit, &QLineEdit::textChanged, this, [this] { SampleBufferEditChange(); });
  connect(SetBufferButton, &QPushButton::clicked, this, [this] { SetBufferButtonClick(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  ConnectSpiHandlers();
}

// ---- Activation and teardown --------------------------------------------------------

void TMainForm::CreateLongLivedObjects() {
  if (!Analyser) {
    Analyser = new TAnalyser;
    Analyser->SetImage(&ScreenImage->Bitmap());
    Analyser->SetChannelCount(ChannelsUpDown->Position());
    Analyser->SetScrollRangeRule([this] { UpdateScrollRange(); });
    CaptureView->ChannelLabels()->ColourTraces(*Analyser);
    Analyser->SetBandRule(Decoders->BandRule());
  }
  if (!Communication) {
    TCommunicationOwner owner;
    QObject* target = PostTarget;
    owner.Post = [target](std::function<void()> call) {
      QMetaObject::invokeMethod(target, std::move(call), Qt::QueuedConnection);
    };
    owner.ErrorBox = ErrorBoxOwnedBy(this);
    owner.Status = [this](const std::string& line) { AppendStatusLine(QString::fromStdString(line)); };
    owner.Frame = [this](uint8_t kind, std::vector<uint8_t> payload) { DispatchFrame(kind, payload); };
    // Read at each open, so an edited "Ports" section counts at the next one.
    owner.Ports = PortsSection(IniPath).Lookup();
    Communication = new TCommunication(false, std::move(owner));
  }
  if (!Config) {
    Config = new TConfig(IniPath);
    Config->SetSettingsForm(CPortSettingsForm);
  }
}

void TMainForm::FormActivate() {
  CreateLongLivedObjects();
  // A capture the user has is not thrown away for the pattern; nor is the zoom it is
  // looked at with, which the store's copy would otherwise undo.
  const bool keep = Analyser && HoldsRealCapture();
  const int samplesToShow = keep ? Analyser->GetSamplesToShow() : 0;
  if (Analyser && !keep) CaptureView->StartupPattern(StartupPattern, sizeof StartupPattern);
  SPIClkRateCB->setCurrentIndex(0);
  ControlsFromSettings();
  if (keep) Analyser->SetSamplesToShow(samplesToShow);
  SampleTimeTrkBChange(this);
  if (Analyser) Analyser->SetNeedsRedraw(true);
}

void TMainForm::FormDestroy() {
  // The capture model goes first: frames still queued find no model and are dropped.
  delete Analyser;
  Analyser = nullptr;
  // Joins the reader; what it posted meanwhile dies with PostTarget, unread.
  delete Communication;
  Communication = nullptr;
  delete Config;
  Config = nullptr;
}

bool TMainForm::FormCloseQuery() { return true; }

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (Shown) return;
  Shown = true;
  FormActivate();
}

void TMainForm::LayOutHiddenCapturePage() {
  // A tab page that is not shown is neither sized nor laid out, so with the SPI tab shown
  // the capture bitmap would stay 0 x 0 and the geometry (PixelsPerSample, TIME/DIV) wrong
  // until the other tab is. The page is given the shown page's place and laid out, each
  // layout before those of the widgets it places.
  QWidget* shown = MainPageControl->currentWidget();
  if (!shown || shown == LogicAnalyserTabSheet) return;
  LogicAnalyserTabSheet->setGeometry(shown->geometry());
  QList<QWidget*> widgets{LogicAnalyserTabSheet};
  widgets += LogicAnalyserTabSheet->findChildren<QWidget*>();  // parents before children
  for (QWidget* widget : widgets)
    if (QLayout* layout = widget->layout()) {
      layout->invalidate();
      layout->activate();
    }
  CapturePanelResize();
}

void TMainForm::RestoreWindow() {
  // The layout's place and size are the default; the frame the window system adds is taken
  // as the classic window's (outer 1041 x 693 around a client area of 1033 x 647 below the
  // menu) until it tells us better.
  const QSize frameExtra(1041 - 1033, 693 - 647 - menuBar()->sizeHint().height());
  const WindowState remembered = RecallWindowState(StatePath, IniPath);
  PlaceWindow(this, remembered, size(), pos(), frameExtra, ProgramMayPlaceWindows());
  Placement = new NormalPlacement(this);
  if (remembered.ActiveTab < MainPageControl->count()) MainPageControl->setCurrentIndex(remembered.ActiveTab);
  if (remembered.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  // Nothing of the settings file is saved on closing; the window's place goes to the state file.
  KeepWindowState(StatePath, Placement->State(MainPageControl->currentIndex()));
  event->accept();
}

// ---- Menu -----------------------------------------------------------------------------

void TMainForm::Exit1Click() { close(); }

void TMainForm::Commport1Click() {
  if (!CPortSettingsForm) return;
  CPortSettingsForm->exec();
  // The dialog was the active form; the main window is activated again.
  FormActivate();
}

void TMainForm::LogicAnalizatorMIClick() { MainPageControl->setCurrentIndex(0); }

void TMainForm::SPICommunicatorMIClick() { MainPageControl->setCurrentIndex(1); }

void TMainForm::About1Click() {
  char text[256];
  std::snprintf(text, sizeof text, "\nWavebrook v %u.%u\n\n", 2u, 0u);
  std::string body = text;
  body += "Logic analyzer and SPI communicator for the Wavebrook device";
  // No web address until the project has one; the line stays, empty.
  std::snprintf(text, sizeof text, "\n\n%s\n\n", "");
  body += text;
  ShowUnownedMessageBox("About Wavebrook", body);
}

// ---- Port state and connect button -------------------------------------------------

void TMainForm::MainTimerTimer() {
  const bool open = Communication && Communication->IsPortOpen();
  // Wide: the stored index may be the largest 32-bit value.
  const long long n = (Config ? Config->GetComPortNum() : 0) + 1LL;
  StatusPanels[0]->setText(QString::asprintf("Com port %lld %s", n, open ? "opened" : "closed"));
  ConnectTB->SetImageIndex(open ? 2 : 0);
  ConnectTB->setToolTip(open ? "Close the port" : "Open the port");
}

void TMainForm::ConnectTBClick() {
  if (Config) Config->ApplyToSettingsForm();
  if (!Communication) return;
  if (Communication->IsPortOpen()) {
    Communication->ClosePort();
    return;
  }
  LineSettings line;
  if (CPortSettingsForm) line = CPortSettingsForm->GetLineSettings();
  Communication->OpenPort(Config ? Config->GetComPortNum() : 0, line);
}

// ---- Frames and the status log --------------------------------------------------------

void TMainForm::DispatchFrame(uint8_t kind, const std::vector<uint8_t>& payload) {
  const uint16_t length = uint16_t(payload.size());
  switch (DispatchTarget(kind, LogicAnalyzerCB->isChecked(), SPICommunicatorCB->isChecked(), Analyser != nullptr)) {
    case FrameTarget::Analyser:
      CaptureView->DeviceCapture(payload.data(), length);
      break;
    case FrameTarget::Spi:
      ReceiveSpiData(payload.data(), length);
      break;
    case FrameTarget::Dropped:
      break;
  }
}

void TMainForm::AppendStatusLine(const QString& line) {
  // appendPlainText adds one block at the end without touching the others, so the cost
  // does not grow with the log.
  StatusMemo->appendPlainText(line);
  QTextCursor end = StatusMemo->textCursor();
  end.movePosition(QTextCursor::End);
  StatusMemo->setTextCursor(end);
}

// ---- The two "active" check boxes -------------------------------------------------------

void TMainForm::LogicAnalyzerCBClick() { SPICommunicatorCB->setChecked(!LogicAnalyzerCB->isChecked()); }

void TMainForm::SPICommunicatorCBClick() { LogicAnalyzerCB->setChecked(!SPICommunicatorCB->isChecked()); }
