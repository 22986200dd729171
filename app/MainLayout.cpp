// The main window's widgets: names, captions, places, sizes, ranges and first values.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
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
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "app/CaptureRuler.h"
#include "app/HistoryControl.h"
#include "app/Lamps.h"
#include "app/ScrollThumbStyle.h"
#include "app/MainUnit.h"
#include "settings/ControlRules.h"

namespace {

template <typename W>
W* Place(W* widget, int left, int top, int width = -1, int height = -1) {
  if (width < 0 || height < 0) {
    widget->adjustSize();
    if (width < 0) width = widget->width();
    if (height < 0) height = widget->height();
  }
  widget->setGeometry(left, top, width, height);
  return widget;
}

QLabel* NewLabel(const QString& caption, QWidget* parent, int left, int top) {
  return Place(new QLabel(caption, parent), left, top);
}

QLineEdit* NewEdit(const QString& text, QWidget* parent, int left, int top, int width, int height) {
  auto* edit = new QLineEdit(text, parent);
  return Place(edit, left, top, width, height);
}

QPushButton* NewButton(const QString& caption, QWidget* parent, int left, int top, int width, int height) {
  return Place(new QPushButton(caption, parent), left, top, width, height);
}

QCheckBox* NewCheckBox(const QString& caption, bool checked, QWidget* parent, int left, int top, int width,
                       int height) {
  auto* box = Place(new QCheckBox(caption, parent), left, top, width, height);
  box->setChecked(checked);
  return box;
}

// The range is the one the stored values are held to (ControlRules).
TUpDown* NewUpDown(ControlRules::Range range, int position, QWidget* parent) {
  return new TUpDown(range.Min, range.Max, position, parent);
}

// The right edge of the panel's controls, `except` left out.
int ControlsRight(const QWidget* panel, const QWidget* except = nullptr) {
  int right = 0;
  for (const QWidget* child : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child != except) right = std::max(right, child->geometry().x() + child->geometry().width());
  return right;
}

// The panel in a box that scrolls it sideways once the window is narrower than its controls
// need; `minimumWidth` is that need.
TScrollBox* Scrolling(TPanel* panel, int minimumWidth) {
  panel->setMinimumWidth(minimumWidth);
  return new TScrollBox(panel, panel->parentWidget());
}

}  // namespace

void TMainForm::BuildWindow() {
  setWindowTitle("Logic Analyzer");
  // The places below are measured for the classic 8-point dialog font, which is narrower
  // than the usual Linux sans: a slightly condensed 11-pixel face takes the same room.
  QFont windowFont = font();
  windowFont.setPixelSize(11);
  windowFont.setStretch(88);
  setFont(windowFont);

  MainImageList = MakeMainImageList();
  setWindowIcon(MakeApplicationIcon());

  ToolBar1 = new QToolBar(this);
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setFixedHeight(29);
  ToolBar1->setIconSize(QSize(16, 16));
  ToolBar1->toggleViewAction()->setVisible(false);
  addToolBar(Qt::TopToolBarArea, ToolBar1);
  setContextMenuPolicy(Qt::NoContextMenu);
  ToolButton1 = ToolBar1->addSeparator();
  ConnectTB = new TImageToolButton(&MainImageList, ToolBar1);
  ConnectTB->SetImageIndex(0);
  ToolBar1->addWidget(ConnectTB);

  MainStatusBar = new QStatusBar(this);
  MainStatusBar->setFixedHeight(23);
  MainStatusBar->setSizeGripEnabled(true);
  const int panelWidths[3] = {100, 100, 50};
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(MainStatusBar);
    // At least the layout's width, wider where the text needs it; the bar keeps the order.
    StatusPanels[i]->setMinimumWidth(panelWidths[i]);
    StatusPanels[i]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    StatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    MainStatusBar->addWidget(StatusPanels[i]);
  }
  setStatusBar(MainStatusBar);

  MainPageControl = new QTabWidget(this);
  setCentralWidget(MainPageControl);

  BuildMenu();
  BuildLogicAnalyserTab();
  BuildSpiTab();
  MainPageControl->setCurrentIndex(0);

  RefreschTimer = new QTimer(this);
  RefreschTimer->setInterval(10);
  MainTimer = new QTimer(this);
  MainTimer->setInterval(500);
  SPIResendTimer = new QTimer(this);
  SPIResendTimer->setInterval(1);

  // Client area 1033 x 647 below the menu.
  move(198, 123);
  resize(1033, 647 + menuBar()->sizeHint().height());
}

void TMainForm::BuildMenu() {
  QMenuBar* bar = menuBar();
  File1 = bar->addMenu("File");
  Open1 = File1->addAction("Open...");
  Save1 = File1->addAction("Save...");
  N1 = File1->addSeparator();
  Exit1 = File1->addAction("Exit");
  for (QAction* hidden : {Open1, Save1, N1}) hidden->setVisible(false);

  Settings1 = bar->addMenu("Settings");
  Commport1 = Settings1->addAction("Comm port...");
  LogicAnalizatorMI = Settings1->addAction("Logic Analizator");
  SPICommunicatorMI = Settings1->addAction("SPI Communicator");

  About1 = bar->addMenu("Help");
  About2 = About1->addAction("About");
}

void TMainForm::BuildLogicAnalyserTab() {
  LogicAnalyserTabSheet = new QWidget;
  MainPageControl->addTab(LogicAnalyserTabSheet, "Logic Analyzer");
  auto* sheet = new QVBoxLayout(LogicAnalyserTabSheet);
  sheet->setContentsMargins(0, 0, 0, 0);
  sheet->setSpacing(0);

  CapturePanel = new TPanel(LogicAnalyserTabSheet);
  auto* capture = new QVBoxLayout(CapturePanel);
  capture->setContentsMargins(1, 1, 1, 1);
  capture->setSpacing(0);
  // The ruler takes its height from the panel: the bitmap below it is that much lower.
  CaptureRuler = new TCaptureRuler(CapturePanel);
  capture->addWidget(CaptureRuler);
  ScreenImage = new TScreenImage(CapturePanel);
  ScreenImage->setMinimumSize(1, 1);
  AnalyzeScrollBar = new QScrollBar(Qt::Horizontal, CapturePanel);
  AnalyzeScrollBar->setFixedHeight(16);
  AnalyzeScrollBar->setRange(0, 80);
  AnalyzeScrollBar->setSingleStep(1);
  auto* thumbStyle = new TScrollThumbStyle;
  thumbStyle->setParent(AnalyzeScrollBar);  // QWidget::setStyle leaves the style to its owner
  AnalyzeScrollBar->setStyle(thumbStyle);
  capture->addWidget(ScreenImage, 1);
  capture->addWidget(AnalyzeScrollBar);
  // The readout in one line under the view, taking its height from the panel too.
  CaptureReadoutBar = new QLabel(CapturePanel);
  CaptureReadoutBar->setObjectName("CaptureReadoutBar");
  CaptureReadoutBar->setAccessibleName("Readout");
  CaptureReadoutBar->setFixedHeight(CaptureReadoutBar->fontMetrics().height() + 4);
  CaptureReadoutBar->setContentsMargins(4, 0, 4, 0);
  CaptureReadoutBar->setTextFormat(Qt::PlainText);
  // The history's control at the readout's right end: in the ruler's row it would narrow
  // the ruler or the bitmap, and so the picture.
  // The readout's text is cut to the bar's width, which must then not hold the row open.
  CaptureReadoutBar->setMinimumWidth(1);
  CaptureHistoryControl = new THistoryControl(CapturePanel);
  CaptureHistoryControl->setFixedHeight(CaptureReadoutBar->height());
  auto* readoutRow = new QHBoxLayout;
  readoutRow->setContentsMargins(0, 0, 0, 0);
  readoutRow->setSpacing(0);
  readoutRow->addWidget(CaptureReadoutBar, 1);
  readoutRow->addWidget(CaptureHistoryControl);
  capture->addLayout(readoutRow);
  sheet->addWidget(CapturePanel, 1);

  ControlPanel = new TPanel(LogicAnalyserTabSheet);
  ControlPanel->setFixedHeight(155);
  BuildControlPanel();
  // The status log gives way before it reaches TIME/DIV (a gap as wide as the one between
  // the label and its edit), down to a width that still shows a log; then the panel scrolls.
  constexpr int LogGap = 8, NarrowestLog = 120;
  ControlPanel->RightAlignedWidth = 384;
  ControlPanel->RightAlignedLeftLimit = ControlsRight(ControlPanel, StatusMemo) + LogGap;
  sheet->addWidget(Scrolling(ControlPanel, ControlPanel->RightAlignedLeftLimit + NarrowestLog + ControlPanel->frameWidth()));
}

void TMainForm::BuildControlPanel() {
  QWidget* panel = ControlPanel;
  LogicAnalyzerCB = NewCheckBox("Logic Analyzer active", true, panel, 10, 16, 127, 17);
  Label1 = NewLabel("Channels:", panel, 10, 52);
  ChannelsEdit = NewEdit("4", panel, 69, 50, 32, 21);
  ChannelsUpDown = Place(NewUpDown(ControlRules::ChannelsRange, 4, panel), 101, 50, 15, 21);
  ChannelsUpDown->SetAssociate(ChannelsEdit);

  ZoomOutSB = Place(new QToolButton(panel), 11, 84, 23, 22);
  ZoomOutSB->setIcon(MakeZoomIcon(false));
  ZoomOutSB->setAutoRaise(true);
  ZoomInSB = Place(new QToolButton(panel), 38, 84, 23, 22);
  ZoomInSB->setIcon(MakeZoomIcon(true));
  ZoomInSB->setAutoRaise(true);

  GroupBox1 = Place(new QGroupBox("Trigger: ", panel), 141, 12, 135, 133);
  Label2 = NewLabel("Channel:", GroupBox1, 7, 20);
  TriggerChannelEdit = NewEdit("1", GroupBox1, 73, 16, 40, 21);
  TriggerChannelUD = Place(NewUpDown(ControlRules::TriggerChannelRange, 1, GroupBox1), 113, 16, 15, 21);
  TriggerChannelUD->SetAssociate(TriggerChannelEdit);
  RisingEdgeRB = Place(new QRadioButton("Rising edge", GroupBox1), 7, 43, 86, 17);
  FallingEdgeRB = Place(new QRadioButton("Falling edge", GroupBox1), 7, 64, 84, 17);
  NoTriggerringRB = Place(new QRadioButton("No Triggering", GroupBox1), 7, 85, 86, 17);
  NoTriggerringRB->setChecked(true);
  new TRadioKeys({RisingEdgeRB, FallingEdgeRB, NoTriggerringRB}, GroupBox1);
  Button1 = NewButton("Set", GroupBox1, 98, 46, 31, 50);
  RepeatCB = NewCheckBox("Repeat triggering", false, GroupBox1, 7, 107, 109, 17);

  GroupBox2 = Place(new QGroupBox("Sampling: ", panel), 283, 12, 268, 105);
  Label3 = NewLabel("Sample Time:", GroupBox2, 9, 18);
  SampleTimeEdit = NewEdit("SampleTimeEdit", GroupBox2, 78, 16, 78, 21);
  SampleTimeEdit->setReadOnly(true);
  STimeUD = Place(NewUpDown(ControlRules::SampleTimeRange, 5, GroupBox2), 156, 15, 13, 22);
  SetTimerButton = NewButton("Set Timer", GroupBox2, 184, 17, 74, 20);
  SampleTimeTrkB = Place(new QSlider(Qt::Horizontal, GroupBox2), 2, 37, 263, 39);
  SampleTimeTrkB->setRange(ControlRules::SampleTimeRange.Min, ControlRules::SampleTimeRange.Max);
  SampleTimeTrkB->setValue(10);
  SampleTimeTrkB->setPageStep(10);
  SampleTimeTrkB->setSingleStep(1);
  // Manual ticks: only the two ends are marked.
  SampleTimeTrkB->setTickPosition(QSlider::TicksAbove);
  SampleTimeTrkB->setTickInterval(2010 - 5);
  Label4 = NewLabel("Samples:", GroupBox2, 11, 77);
  SampleBufferEdit = NewEdit("100", GroupBox2, 78, 72, 82, 21);
  SampleBufferUD = Place(NewUpDown(ControlRules::SampleCountRange, 100, GroupBox2), 160, 72, 15, 21);
  SampleBufferUD->SetAssociate(SampleBufferEdit);
  SetBufferButton = NewButton("Set Samples", GroupBox2, 184, 72, 74, 21);
  Button2 = NewButton("Set All", panel, 283, 122, 267, 22);

  Label5 = NewLabel("TIME / DIV", panel, 566, 20);
  TimeDivEdit = NewEdit("0.000000000", panel, 558, 42, 71, 21);
  TimeDivEdit->setReadOnly(true);
  TimeDivEdit->setFocusPolicy(Qt::ClickFocus);
  TimeDivEdit->setToolTip("Time/Div");

  StatusMemo = new QPlainTextEdit(panel);
  StatusMemo->resize(384, 153);
  // A log of hours of continuous sending would fill the memory: the oldest lines go.
  StatusMemo->setMaximumBlockCount(StatusLogBlocks);
  // A log is not edited back; an undo history would only grow with it.
  StatusMemo->setUndoRedoEnabled(false);
  StatusMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // A log soon outgrows the memo; a scroll bar that is always there spares a relayout.
  StatusMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  StatusMemo->setPlainText("StatusMemo");
  ControlPanel->RightAligned = StatusMemo;
}

void TMainForm::BuildSpiTab() {
  SPILoggerTabSheet = new QWidget;
  MainPageControl->addTab(SPILoggerTabSheet, "SPI Logger");
  auto* sheet = new QVBoxLayout(SPILoggerTabSheet);
  sheet->setContentsMargins(0, 0, 0, 0);
  sheet->setSpacing(0);

  SPIControlPanel = new TPanel(SPILoggerTabSheet);
  SPIControlPanel->setFixedHeight(145);

  QWidget* panel = SPIControlPanel;
  SPICommunicatorCB = NewCheckBox("SPI Communicator active", false, panel, 10, 8, 147, 17);
  SPIModeRG = Place(new TRadioGroup("Peripheral Mode", {"Master", "Slave"}, panel), 10, 33, 93, 63);
  SPIClkPolRG = Place(new TRadioGroup("Clock Polarity", {"Active Low", "Active High"}, panel), 109, 33, 91, 62);
  SPIClkPhRG = Place(new TRadioGroup("Clock Phase", {"First Edge", "Second Edge"}, panel), 207, 33, 103, 61);
  SPIBitModeRG = Place(new TRadioGroup("Bit Mode", {"MSB First", "LSB First"}, panel), 316, 33, 117, 61);
  for (TRadioGroup* group : {SPIModeRG, SPIClkPolRG, SPIClkPhRG, SPIBitModeRG}) group->SetItemIndex(0);
  Label8 = NewLabel("Clock Rate", panel, 451, 44);
  Label9 = NewLabel("SysClk / ", panel, 451, 74);
  SPIClkRateCB = Place(new QComboBox(panel), 500, 71, 65, 21);
  for (const char* item : ControlRules::ClockRateItems) SPIClkRateCB->addItem(item);
  SPIClkRateCB->setCurrentIndex(-1);
  Label10 = NewLabel("Bytes Count", panel, 579, 44);
  SPIBytesCountEdit = NewEdit("1", panel, 579, 71, 57, 21);
  SPIBytesCountUpDown = Place(NewUpDown(ControlRules::SpiByteCountRange, 1, panel), 636, 71, 15, 21);
  SPIBytesCountUpDown->SetAssociate(SPIBytesCountEdit);
  SPISetButton = NewButton("Set SPI Parameters", panel, 664, 39, 176, 21);
  SPITransferContinuouslyCB = NewCheckBox("Continuously send", false, panel, 664, 73, 113, 17);
  SPITransferButton = NewButton("Tranfer", panel, 10, 101, 84, 21);
  SPIRXAsHexCB = NewCheckBox("RX as Hex", false, panel, 117, 103, 84, 17);
  ShowReceivedDataCB = NewCheckBox("Show received data", true, panel, 200, 103, 123, 17);
  SPIClearTXButton = NewButton("Clear TX", panel, 765, 99, 75, 18);
  SPIClearRXButton = NewButton("Clear RX", panel, 765, 122, 75, 18);

  SPIBytesCountUpDown->setFocusPolicy(Qt::TabFocus);
  SetTabOrder({SPICommunicatorCB, SPIClkPolRG, SPIClkPhRG, SPIClkRateCB, SPIBytesCountEdit, SPIBytesCountUpDown,
               SPIModeRG, SPITransferButton, SPISetButton, SPIClearTXButton, SPIClearRXButton, SPIRXAsHexCB,
               SPITransferContinuouslyCB, SPIBitModeRG, ShowReceivedDataCB});

  // The controls keep on the right the margin they keep on the left.
  sheet->addWidget(Scrolling(SPIControlPanel, ControlsRight(SPIControlPanel) + SPICommunicatorCB->x()));

  Splitter1 = new QSplitter(Qt::Vertical, SPILoggerTabSheet);
  Splitter1->setHandleWidth(3);
  Splitter1->setChildrenCollapsible(false);
  sheet->addWidget(Splitter1, 1);

  Panel2 = new QWidget;
  auto* middle = new QVBoxLayout(Panel2);
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  Label7 = new QLabel("Data to Transfer", Panel2);
  Label7->setFixedHeight(13);
  SPITransferMemo = new QPlainTextEdit(Panel2);
  SPITransferMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SPITransferMemo->setPlainText("SPI Logger Text");
  middle->addWidget(Label7);
  middle->addWidget(SPITransferMemo, 1);

  Panel1 = new QWidget;
  auto* bottom = new QVBoxLayout(Panel1);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  Label6 = new QLabel("Received Data", Panel1);
  Label6->setFixedHeight(16);
  SPIReceiveMemo = new TSpiReceiveMemo(Panel1);
  bottom->addWidget(Label6);
  bottom->addWidget(SPIReceiveMemo, 1);

  Splitter1->addWidget(Panel2);
  Splitter1->addWidget(Panel1);
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  // Panel1 keeps its 231 pixels when the window grows; the middle takes the rest.
  Splitter1->setSizes({567 - 145 - 3 - 231, 231});
}
