#pragma once
// The main window: the logic analyzer tab, the SPI tab, the menu, the tool button that
// connects and the status bar. It owns the three long-lived objects (capture model, link,
// settings store), creates them at its first activation and destroys them with itself.
//
// The handlers bear the names the window gives them; each one is connected to its
// control's event in the constructor, unless said otherwise below.
#include <QMainWindow>
#include <QVector>
#include <cstdint>
#include <string>
#include <vector>

#include "app/Controls.h"
#include "app/SpiReceiveMemo.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QSlider;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
struct CommandInputs;
enum class CommandCode : uint8_t;

class TAnalyser;
class TCommunication;
class TConfig;
class TCPortSettingsForm;
class TCaptureRuler;
class THistoryControl;
class TCaptureView;
struct TCaptureHost;
class TDecoderOverlay;
class THistoryOverlay;
class TMainForm;
class NormalPlacement;
class TRefreshTick;

// The program-wide references. The application sets the two forms; the main window sets
// and clears the other three.
extern TMainForm* MainForm;
extern TCPortSettingsForm* CPortSettingsForm;
extern TAnalyser* Analyser;
extern TCommunication* Communication;
extern TConfig* Config;
// Raised while ShowReceivedData appends to SPIReceiveMemo.
extern bool RxDisplayBusy;

// Makes the two forms as the program does (the dialog a child of the main window, so it
// is centred over it) and sets MainForm and CPortSettingsForm. iniPath as for TMainForm.
TMainForm* CreateForms(std::string iniPath = {}, std::string statePath = {});
// Destroys the main window (and the dialog with it) and clears the references.
void DestroyForms();

// The 20 samples the capture view shows at each activation.
extern const uint8_t StartupPattern[20];

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // iniPath: the settings file; empty means the program's own (beside the executable,
  // else under the user's configuration folder).
  // statePath: where the window's place and tab are kept; empty for the user's state file.
  explicit TMainForm(std::string iniPath = {}, QWidget* parent = nullptr, std::string statePath = {});
  ~TMainForm() override;

  const std::string& GetIniPath() const { return IniPath; }

  // ---- Components, by name ----
  QToolBar* ToolBar1 = nullptr;
  QAction* ToolButton1 = nullptr;  // separator
  TImageToolButton* ConnectTB = nullptr;
  QStatusBar* MainStatusBar = nullptr;
  QLabel* StatusPanels[3] = {};
  // After the three: what the capture view shows when it is not the device's capture.
  // Made when first needed, so the status bar is the three alone until then.
  QLabel* CaptureSourcePanel = nullptr;
  QTabWidget* MainPageControl = nullptr;
  QWidget* LogicAnalyserTabSheet = nullptr;
  TPanel* CapturePanel = nullptr;
  TScreenImage* ScreenImage = nullptr;
  TCaptureRuler* CaptureRuler = nullptr;  // above ScreenImage
  QLabel* CaptureReadoutBar = nullptr;    // under AnalyzeScrollBar
  THistoryControl* CaptureHistoryControl = nullptr;  // beside CaptureReadoutBar
  QScrollBar* AnalyzeScrollBar = nullptr;
  TPanel* ControlPanel = nullptr;
  QWidget* SPILoggerTabSheet = nullptr;

  QCheckBox* LogicAnalyzerCB = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* ChannelsEdit = nullptr;
  TUpDown* ChannelsUpDown = nullptr;
  QToolButton* ZoomOutSB = nullptr;
  QToolButton* ZoomInSB = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* TriggerChannelEdit = nullptr;
  TUpDown* TriggerChannelUD = nullptr;
  QRadioButton* RisingEdgeRB = nullptr;
  QRadioButton* FallingEdgeRB = nullptr;
  QRadioButton* NoTriggerringRB = nullptr;
  QPushButton* Button1 = nullptr;
  QCheckBox* RepeatCB = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* SampleTimeEdit = nullptr;
  TUpDown* STimeUD = nullptr;
  QPushButton* SetTimerButton = nullptr;
  QSlider* SampleTimeTrkB = nullptr;
  QLabel* Label4 = nullptr;
  QLineEdit* SampleBufferEdit = nullptr;
  TUpDown* SampleBufferUD = nullptr;
  QPushButton* SetBufferButton = nullptr;
  QPushButton* Button2 = nullptr;
  QLabel* Label5 = nullptr;
  QLineEdit* TimeDivEdit = nullptr;
  QPlainTextEdit* StatusMemo = nullptr;

  TPanel* SPIControlPanel = nullptr;
  QSplitter* Splitter1 = nullptr;
  QWidget* Panel2 = nullptr;
  QWidget* Panel1 = nullptr;
  QCheckBox* SPICommunicatorCB = nullptr;
  TRadioGroup* SPIModeRG = nullptr;
  TRadioGroup* SPIClkPolRG = nullptr;
  TRadioGroup* SPIClkPhRG = nullptr;
  TRadioGroup* SPIBitModeRG = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label9 = nullptr;
  QComboBox* SPIClkRateCB = nullptr;
  QLabel* Label10 = nullptr;
  QLineEdit* SPIBytesCountEdit = nullptr;
  TUpDown* SPIBytesCountUpDown = nullptr;
  QPushButton* SPISetButton = nullptr;
  QCheckBox* SPITransferContinuouslyCB = nullptr;
  QPushButton* SPITransferButton = nullptr;
  QCheckBox* SPIRXAsHexCB = nullptr;
  QCheckBox* ShowReceivedDataCB = nullptr;
  QPushButton* SPIClearTXButton = nullptr;
  QPushButton* SPIClearRXButton = nullptr;
  QLabel* Label7 = nullptr;
  QPlainTextEdit* SPITransferMemo = nullptr;
  QLabel* Label6 = nullptr;
  TSpiReceiveMemo* SPIReceiveMemo = nullptr;

  QMenu* File1 = nullptr;
  QAction* Open1 = nullptr;
  QAction* Save1 = nullptr;
  QAction* N1 = nullptr;
  QAction* Exit1 = nullptr;
  QMenu* Settings1 = nullptr;
  QAction* Commport1 = nullptr;
  QAction* LogicAnalizatorMI = nullptr;
  QAction* SPICommunicatorMI = nullptr;
  QMenu* About1 = nullptr;
  QAction* About2 = nullptr;

  QTimer* RefreschTimer = nullptr;
  QTimer* MainTimer = nullptr;
  QTimer* SPIResendTimer = nullptr;

  QVector<QImage> MainImageList;

  // The capture view's readout, markers, wheel, menu and files (CaptureView.cpp).
  TCaptureView* CaptureView = nullptr;
  // Its protocol decoders (DecoderOverlay.cpp); owned by CaptureView.
  TDecoderOverlay* Decoders = nullptr;
  // Its "Overlay history" (HistoryOverlay.cpp); owned by CaptureView.
  THistoryOverlay* HistoryOverlay = nullptr;

  // ---- Flags of the SPI panel ----
  bool SpiReplyPending = false;
  bool ClearRxRequested = false;
  bool SpiParamsDirty = false;

  // ---- Start-up, menus, port state ----
  void FormActivate();
  void FormDestroy();
  bool FormCloseQuery();
  void Exit1Click();
  void Commport1Click();
  void LogicAnalizatorMIClick();
  void SPICommunicatorMIClick();
  void About1Click();
  void MainTimerTimer();
  void ConnectTBClick();

  // ---- Controls and settings ----
  void SettingsFromControls();
  void ControlsFromSettings();
  void SampleTimeTrkBChange(QObject* Sender);
  void UpdateScrollRange();

  // ---- Acquisition and capture view ----
  void ChannelsEditChange();
  void CapturePanelResize();
  void RefreschTimerTimer();
  void STimeUDClick(TUpDown::Arrow Button);
  void Button1Click();
  void SetTimerButtonClick();
  void SetBufferButtonClick();
  void Button2Click();
  void ZoomInSBClick();
  void ZoomOutSBClick();
  void AnalyzeScrollBarChange();
  // "Stop repeat": "Repeat triggering" unchecked and "Set" sent, as the user would; what
  // the view holds stays.
  void StopRepeatClick();
  void SampleTimeEditChange() {}
  void SampleBufferEditChange() {}

  // ---- The SPI Logger tab (SpiLoggerUnit.cpp) ----
  void SPISetButtonClick();
  void SPITransferButtonClick();
  void SPIModeRGClick();
  void SPIClkPolRGClick();
  void SPIClkPhRGClick();
  void SPIBitModeRGClick();
  void SPIClkRateCBChange();
  void SPIBytesCountUpDownChanging();
  void SPIBytesCountEditChange();
  void SPITransferContinuouslyCBClick();
  void SPIResendTimerTimer();
  void SPIClearTXButtonClick();
  void SPIClearRXButtonClick();
  void ShowReceivedData(const uint8_t* bytes, uint16_t count);

  // ---- The two "active" check boxes, which exclude each other ----
  void LogicAnalyzerCBClick();
  void SPICommunicatorCBClick();

  // ---- Frames from the device, on the user-interface thread ----
  void DispatchFrame(uint8_t kind, const std::vector<uint8_t>& payload);
  // The SPI panel's receive step (SpiLoggerUnit.cpp).
  void ReceiveSpiData(const uint8_t* bytes, uint16_t count);
  // Connects the SPI tab's handlers and SPIResendTimer (SpiLoggerUnit.cpp); the
  // constructor calls it after the other connections.
  void ConnectSpiHandlers();

  // True once the view holds a capture from the device (or from a file): activation then
  // keeps it, its state and its zoom rather than loading the start-up pattern.
  bool HoldsRealCapture() const;
  void SetHoldsRealCapture(bool holds);

  static constexpr int StatusLogBlocks = 10000;
  // Appends one line to StatusMemo and puts the caret at the end.
  void AppendStatusLine(const QString& line);

  // The acquisition and SPI controls as the command builder reads them, all but the
  // transfer text, which the transfer adds itself.
  CommandInputs InputsFromControls() const;
  // The transfer text as the store and the builder hold it: lines joined by CR LF, one
  // byte per character (Latin-1; what Latin-1 has not becomes '?').
  std::string TransferText() const;
  void SetTransferText(const std::string& text);

  static QString TimePerDivisionText(double samplesPerDivision, double sampleTimeSec);
  // Whether RefreschTimerTimer would change anything now; while not, RefreschTimer sleeps.
  bool RefreshHasWork() const;
  TRefreshTick* RefreshTick = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildWindow();
  void BuildMenu();
  void BuildLogicAnalyserTab();
  void BuildControlPanel();
  void BuildSpiTab();
  // Object names, accessible names, buddies and tool tips (MainNames.cpp).
  void NameComponents();
  void ConnectHandlers();
  // Places and sizes the window within the screens, as it was last closed where known.
  void RestoreWindow();
  void CreateLongLivedObjects();
  // Sizes the capture view while the other tab is shown.
  void LayOutHiddenCapturePage();
  // What the capture view may ask of the window.
  TCaptureHost CaptureHost();
  // The four send buttons: code, and whether the scroll range is renewed first.
  // followDevice: a capture held on screen gives way to the device's next one.
  void SendAcquisitionCommand(CommandCode code, bool updateRangeFirst, bool followDevice = true);

  std::string IniPath;
  std::string StatePath;
  bool Shown = false;
  NormalPlacement* Placement = nullptr;
  // Queued calls from the reader thread land here; once it is gone nothing is delivered.
  QObject* PostTarget = nullptr;
  std::vector<uint8_t> Packet;
  // What TIME/DIV was last formatted from, so the tick formats it only when they change.
  struct TimeDivInputs {
    double SampleTime = 0;
    int PixelsPerSample = 0;
    int GridPitch = 0;
    bool operator==(const TimeDivInputs& o) const {
      return SampleTime == o.SampleTime && PixelsPerSample == o.PixelsPerSample && GridPitch == o.GridPitch;
    }
  };
  TimeDivInputs CurrentTimeDivInputs() const;
  TimeDivInputs TimeDivFormattedFrom;
  QString TimeDivFormatted;
  bool TimeDivKnown = false;
};
