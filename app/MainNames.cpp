// What a screen reader and a test find the main window's controls by: each component's
// name as its object name, an accessible name for each control without a caption of its
// own, labels as the buddies of what they label, and tool tips where none was given.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include "app/MainUnit.h"

namespace {

// Gives the main window's components the names by which code and assistive tools can tell them
// apart. NameComponents walks short local tables, one per kind of name, and applies each row
// through the pointer it holds. Those pointers are read from the form's members when the tables
// are built, so the constructor calls it after BuildWindow and before the handlers are connected.
// The tables last only for the call; the names stay with the components.
struct Named {
  // A QObject rather than a QWidget, because timers and menu actions are named through the same
  // table. The row does not own it.
  QObject* Component;
  const char* Name;
};

// Typed as QWidget because an accessible name is a widget property; timers and actions have none
// to set.
struct Spoken {
  QWidget* Control;
  const char* Name;
};

}  // namespace

// The same text as the member's name, so the two cannot drift apart.
#define WB_COMPONENT(member) Named{member, #member}

// Neither pointers nor rows are checked: a component that BuildWindow has not created by now would
// be dereferenced as null in one of the loops.
void TMainForm::NameComponents() {
  setObjectName("MainForm");
  // The macro fits wherever the member itself is the component. The four rows written out are
  // reached through a call: the menu bar, and the three menus, where the name goes to the menu's
  // action, so a search for a QMenu called File1 finds nothing while one for a QAction does.
  // Renaming a member also changes its object name, and with it whatever looks the component up by
  // that text.
  const Named components[] = {
      WB_COMPONENT(ToolBar1), WB_COMPONENT(ToolButton1), WB_COMPONENT(ConnectTB), WB_COMPONENT(MainStatusBar),
      WB_COMPONENT(MainPageControl), WB_COMPONENT(LogicAnalyserTabSheet), WB_COMPONENT(CapturePanel),
      WB_COMPONENT(ScreenImage), WB_COMPONENT(AnalyzeScrollBar), WB_COMPONENT(ControlPanel),
      WB_COMPONENT(SPILoggerTabSheet), Named{menuBar(), "MainMenu"}, WB_COMPONENT(RefreschTimer),
      WB_COMPONENT(MainTimer), WB_COMPONENT(SPIResendTimer),

      WB_COMPONENT(LogicAnalyzerCB), WB_COMPONENT(Label1), WB_COMPONENT(ChannelsEdit), WB_COMPONENT(ChannelsUpDown),
      WB_COMPONENT(ZoomOutSB), WB_COMPONENT(ZoomInSB), WB_COMPONENT(GroupBox1), WB_COMPONENT(Label2),
      WB_COMPONENT(TriggerChannelEdit), WB_COMPONENT(TriggerChannelUD), WB_COMPONENT(RisingEdgeRB),
      WB_COMPONENT(FallingEdgeRB), WB_COMPONENT(NoTriggerringRB), WB_COMPONENT(Button1), WB_COMPONENT(RepeatCB),
      WB_COMPONENT(GroupBox2), WB_COMPONENT(Label3), WB_COMPONENT(SampleTimeEdit), WB_COMPONENT(STimeUD),
      WB_COMPONENT(SetTimerButton), WB_COMPONENT(SampleTimeTrkB), WB_COMPONENT(Label4),
      WB_COMPONENT(SampleBufferEdit), WB_COMPONENT(SampleBufferUD), WB_COMPONENT(SetBufferButton),
      WB_COMPONENT(Button2), WB_COMPONENT(Label5), WB_COMPONENT(TimeDivEdit), WB_COMPONENT(StatusMemo),

      WB_COMPONENT(SPIControlPanel), WB_COMPONENT(Splitter1), WB_COMPONENT(Panel2), WB_COMPONENT(Panel1),
      WB_COMPONENT(SPICommunicatorCB), WB_COMPONENT(SPIModeRG), WB_COMPONENT(SPIClkPolRG), WB_COMPONENT(SPIClkPhRG),
      WB_COMPONENT(SPIBitModeRG), WB_COMPONENT(Label8), WB_COMPONENT(Label9), WB_COMPONENT(SPIClkRateCB),
      WB_COMPONENT(Label10), WB_COMPONENT(SPIBytesCountEdit), WB_COMPONENT(SPIBytesCountUpDown),
      WB_COMPONENT(SPISetButton), WB_COMPONENT(SPITransferContinuouslyCB), WB_COMPONENT(SPITransferButton),
      WB_COMPONENT(SPIRXAsHexCB), WB_COMPONENT(ShowReceivedDataCB), WB_COMPONENT(SPIClearTXButton),
      WB_COMPONENT(SPIClearRXButton), WB_COMPONENT(Label7), WB_COMPONENT(SPITransferMemo), WB_COMPONENT(Label6),
      WB_COMPONENT(SPIReceiveMemo),

      Named{File1->menuAction(), "File1"}, WB_COMPONENT(Open1), WB_COMPONENT(Save1), WB_COMPONENT(N1),
      WB_COMPONENT(Exit1), Named{Settings1->menuAction(), "Settings1"}, WB_COMPONENT(Commport1),
      WB_COMPONENT(LogicAnalizatorMI), WB_COMPONENT(SPICommunicatorMI), Named{About1->menuAction(), "About1"},
      WB_COMPONENT(About2),
  };
  for (const Named& c : components) c.Component->setObjectName(QLatin1String(c.Name));

  // Every buddy set further down has a row here too, so its spoken name does not hang on the
  // label's caption.
  const Spoken spoken[] = {
      {ChannelsEdit, "Channels"},
      {TriggerChannelEdit, "Trigger channel"},
      {SampleTimeEdit, "Sample time"},
      {SampleTimeTrkB, "Sample time track bar"},
      {SampleBufferEdit, "Samples"},
      {TimeDivEdit, "Time per division"},
      {StatusMemo, "Status log"},
      {ScreenImage, "Capture view"},
      {AnalyzeScrollBar, "Capture scroll bar"},
      {ConnectTB, "Connect"},
      {ZoomOutSB, "Zoom out"},
      {ZoomInSB, "Zoom in"},
      {SPIClkRateCB, "Clock rate divider"},
      {SPIBytesCountEdit, "Bytes count"},
      {SPITransferMemo, "Data to transfer"},
      {SPIReceiveMemo, "Received data"},
  };
  // QLatin1String takes each byte as one character, so these texts must stay plain ASCII: a UTF-8
  // "é" is two bytes and would be read out as two wrong characters.
  for (const Spoken& s : spoken) s.Control->setAccessibleName(QLatin1String(s.Name));
  // Each subject repeats the accessible name of the edit the arrows belong to, such as "Samples"
  // for both SampleBufferEdit and SampleBufferUD. Change the two together.
  const std::pair<TUpDown*, const char*> upDowns[] = {
      {ChannelsUpDown, "Channels"}, {TriggerChannelUD, "Trigger channel"}, {STimeUD, "Sample time"},
      {SampleBufferUD, "Samples"},  {SPIBytesCountUpDown, "Bytes count"},
  };
  for (const auto& [upDown, subject] : upDowns) upDown->SetSpokenName(QLatin1String(subject));

  // A label has one buddy, but a control may serve several labels: Label8 and Label9 both point to
  // SPIClkRateCB.
  const std::pair<QLabel*, QWidget*> buddies[] = {
      {Label1, ChannelsEdit},   {Label2, TriggerChannelEdit}, {Label3, SampleTimeEdit},    {Label4, SampleBufferEdit},
      {Label5, TimeDivEdit},    {Label8, SPIClkRateCB},       {Label9, SPIClkRateCB},      {Label10, SPIBytesCountEdit},
      {Label7, SPITransferMemo}, {Label6, SPIReceiveMemo},
  };
  for (const auto& [label, buddy] : buddies) label->setBuddy(buddy);

  // TIME/DIV keeps the tool tip it was given; the lamp's follows the port (MainTimerTimer).
  ConnectTB->setToolTip("Open the port");
  ZoomOutSB->setToolTip("Zoom out");
  ZoomInSB->setToolTip("Zoom in");
}

#undef WB_COMPONENT
