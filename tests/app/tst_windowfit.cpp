// The main window on the screen it is given (ctest runs this program once per screen:
// QT_QPA_PLATFORM=offscreen:configfile=... with QT_SCALE_FACTOR for 2x): it opens within
// the available area, and every control is whole, or reachable by scrolling, and covered
// by no other control.
#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <utility>

#include "app/MainUnit.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Opens a real main window for each test and measures it with rectangle arithmetic. ControlsOfTab
// pairs each widget with its name, so that a failure can say which one is wrong.
// nothingCoversAControl first picks the tab and the size and lets pending events run; then it
// hands each listed widget to Unreachable, which climbs through the parents, and compares the
// widgets two by two in window coordinates. Related and ClassicOverlap excuse the pairs that may
// share pixels.
struct Named {
  const char* Name;
  QWidget* Widget;
};

// Any tab other than 0 gets the second list. ConnectTB stands in both, so it is checked against
// the controls of either page. The lists are kept by hand: a control missing here is not tested.
QVector<Named> ControlsOfTab(TMainForm* f, int tab) {
  if (tab == 0)
    return {{"LogicAnalyzerCB", f->LogicAnalyzerCB},   {"Label1", f->Label1},
            {"ChannelsEdit", f->ChannelsEdit},         {"ChannelsUpDown", f->ChannelsUpDown},
            {"ZoomOutSB", f->ZoomOutSB},               {"ZoomInSB", f->ZoomInSB},
            {"GroupBox1", f->GroupBox1},               {"Label2", f->Label2},
            {"TriggerChannelEdit", f->TriggerChannelEdit}, {"TriggerChannelUD", f->TriggerChannelUD},
            {"RisingEdgeRB", f->RisingEdgeRB},         {"FallingEdgeRB", f->FallingEdgeRB},
            {"NoTriggerringRB", f->NoTriggerringRB},   {"Button1", f->Button1},
            {"RepeatCB", f->RepeatCB},                 {"GroupBox2", f->GroupBox2},
            {"Label3", f->Label3},                     {"SampleTimeEdit", f->SampleTimeEdit},
            {"STimeUD", f->STimeUD},                   {"SetTimerButton", f->SetTimerButton},
            {"SampleTimeTrkB", f->SampleTimeTrkB},     {"Label4", f->Label4},
            {"SampleBufferEdit", f->SampleBufferEdit}, {"SampleBufferUD", f->SampleBufferUD},
            {"SetBufferButton", f->SetBufferButton},   {"Button2", f->Button2},
            {"Label5", f->Label5},                     {"TimeDivEdit", f->TimeDivEdit},
            {"StatusMemo", f->StatusMemo},             {"ScreenImage", f->ScreenImage},
            {"AnalyzeScrollBar", f->AnalyzeScrollBar}, {"ConnectTB", f->ConnectTB}};
  return {{"SPICommunicatorCB", f->SPICommunicatorCB},
          {"SPIModeRG", f->SPIModeRG},
          {"SPIClkPolRG", f->SPIClkPolRG},
          {"SPIClkPhRG", f->SPIClkPhRG},
          {"SPIBitModeRG", f->SPIBitModeRG},
          {"Label8", f->Label8},
          {"Label9", f->Label9},
          {"SPIClkRateCB", f->SPIClkRateCB},
          {"Label10", f->Label10},
          {"SPIBytesCountEdit", f->SPIBytesCountEdit},
          {"SPIBytesCountUpDown", f->SPIBytesCountUpDown},
          {"SPISetButton", f->SPISetButton},
          {"SPITransferContinuouslyCB", f->SPITransferContinuouslyCB},
          {"SPITransferButton", f->SPITransferButton},
          {"SPIRXAsHexCB", f->SPIRXAsHexCB},
          {"ShowReceivedDataCB", f->ShowReceivedDataCB},
          {"SPIClearTXButton", f->SPIClearTXButton},
          {"SPIClearRXButton", f->SPIClearRXButton},
          {"Label7", f->Label7},
          {"SPITransferMemo", f->SPITransferMemo},
          {"Label6", f->Label6},
          {"SPIReceiveMemo", f->SPIReceiveMemo},
          {"ConnectTB", f->ConnectTB}};
}

// Two overlaps are the classic places' own, each over a strip where the lower control
// draws nothing: the Samples row lies over the bottom 4 pixels of the track bar, below its
// groove, and "Show received data" over the last pixel of the short "RX as Hex" box.
bool ClassicOverlap(const TMainForm* f, const QWidget* a, const QWidget* b) {
  // Both orders are tried below because the caller's order follows the control list, not which
  // widget lies on top. Just these pairs are excused; the track bar over some other control still
  // fails.
  const std::pair<const QWidget*, const QWidget*> pairs[] = {
      {f->SampleTimeTrkB, f->SampleBufferEdit},
      {f->SampleTimeTrkB, f->SampleBufferUD},
      {f->SampleTimeTrkB, f->SetBufferButton},
      {f->SPIRXAsHexCB, f->ShowReceivedDataCB}};
  for (const auto& [lower, upper] : pairs)
    if ((a == lower && b == upper) || (a == upper && b == lower)) return true;
  return false;
}

// A group box and a label inside it share pixels by nature, so such pairs must be left out of the
// overlap check.
bool Related(const QWidget* a, const QWidget* b) { return a->isAncestorOf(b) || b->isAncestorOf(a); }

// Window coordinates make controls with different parents comparable. Clipping plays no part: a
// control scrolled out of sight still counts with its full rectangle.
QRect InWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// Empty when the control can be seen whole, at once or by scrolling; else why not.
QString Unreachable(const QWidget* control) {
  // Throughout the climb r is kept in the coordinates of w; adding w's position turns it into the
  // parent's. A 30 pixel wide control at x 10 in a parent 35 wide would reach to 40 and be
  // reported as cut off.
  QRect r = control->rect();
  const QWidget* w = control;
  while (!w->isWindow()) {
    const QWidget* parent = w->parentWidget();
    r.translate(w->pos());
    // The content of a scroll area is a child of its viewport, and the viewport a child of the
    // area, hence the look at the grandparent. Here w is the content widget itself.
    if (auto* box = qobject_cast<const QScrollArea*>(parent ? parent->parentWidget() : nullptr);
        box && parent == box->viewport()) {
      // Inside the content: reachable when the box scrolls as far as the content reaches.
      const QWidget* content = box->widget();
      // With content 900 wide in a viewport of 840, 60 pixels are hidden, and the scroll bar's
      // maximum must be at least 60 to bring the last of them into view.
      const int hidden = content->width() - box->viewport()->width();
      if (hidden > 0 && box->horizontalScrollBar()->maximum() < hidden)
        return QString("the panel hides %1 px and does not scroll to them").arg(hidden);
      // Scrolling counts as a way to reach a control sideways only; content taller than the
      // viewport fails even if a vertical scroll bar could show it.
      if (content->height() > box->viewport()->height())
        return QString("the panel is %1 px too low").arg(content->height() - box->viewport()->height());
      // From here on the whole scroll area stands for the control: if the area is itself cut off
      // further up, so is what it shows.
      r = QRect(QPoint(0, 0), box->size());
      w = box;
      continue;
    }
    if (!parent->rect().contains(r))
      return QString("cut off by %1 (%2 in %3)")
          .arg(parent->metaObject()->className())
          .arg(QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()))
          .arg(QString("%1x%2").arg(parent->width()).arg(parent->height()));
    w = parent;
  }
  return {};
}

// Several rounds, because handling one event can post another: a layout request resizes children,
// whose own layouts then have work to do. Measuring earlier could read old positions.
void Settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

}  // namespace

class WindowFitTest final : public QObject {
  Q_OBJECT

 private slots:
  void opensWithinTheAvailableArea();
  void nothingCoversAControl_data();
  void nothingCoversAControl();
};

void WindowFitTest::opensWithinTheAvailableArea() {
  TestWindow w;
  QVERIFY(QTest::qWaitForWindowExposed(w.Get()));
  const QRect area = w->screen()->availableGeometry();
  qInfo("available %dx%d at %g x, window frame %d,%d %dx%d", area.width(), area.height(),
        w->screen()->devicePixelRatio(), w->frameGeometry().x(), w->frameGeometry().y(),
        w->frameGeometry().width(), w->frameGeometry().height());
  // The frame is compared, not the client area, so a title bar or border outside the available
  // area fails too.
  QVERIFY(area.contains(w->frameGeometry()));
  // The classic place and size (outer 1041 x 693 at 198, 123) wherever they fit.
  const QSize classicClient(1033, 647 + w->menuBar()->sizeHint().height());
  const QRect classic(198, 123, 1041, 693);
  // Size and place are judged apart. On 1366 x 768 the classic frame fits by size, but at y 123 it
  // would end at 816, so the size must be the classic one while the window may move up.
  if (classic.width() <= area.width() && classic.height() <= area.height()) QCOMPARE(w->size(), classicClient);
  if (area.contains(classic)) QCOMPARE(w->pos(), classic.topLeft());
}

void WindowFitTest::nothingCoversAControl_data() {
  QTest::addColumn<int>("tab");
  QTest::addColumn<bool>("smallest");  // made as small as the window lets itself be
  QTest::newRow("Logic Analyzer, as opened") << 0 << false;
  QTest::newRow("SPI Logger, as opened") << 1 << false;
  QTest::newRow("Logic Analyzer, smallest") << 0 << true;
  QTest::newRow("SPI Logger, smallest") << 1 << true;
}

void WindowFitTest::nothingCoversAControl() {
  QFETCH(int, tab);
  QFETCH(bool, smallest);
  TestWindow w;
  QVERIFY(QTest::qWaitForWindowExposed(w.Get()));
  // The tab comes first: controls on a page that is not current are not visible, and would fail
  // the first check below.
  w->MainPageControl->setCurrentIndex(tab);
  if (smallest) w->resize(w->minimumSizeHint());
  Settle();
  const QVector<Named> controls = ControlsOfTab(w.Get(), tab);
  for (const Named& c : controls) {
    QVERIFY2(c.Widget->isVisible(), c.Name);
    const QString why = Unreachable(c.Widget);
    QVERIFY2(why.isEmpty(), qPrintable(QString(c.Name) + ": " + why));
  }
  // Starting j after i compares each pair once and no control with itself; the 32 controls of the
  // first tab make 496 pairs.
  for (int i = 0; i < controls.size(); ++i)
    for (int j = i + 1; j < controls.size(); ++j) {
      const QWidget* a = controls[i].Widget;
      const QWidget* b = controls[j].Widget;
      if (Related(a, b) || ClassicOverlap(w.Get(), a, b)) continue;
      // Controls that merely touch pass: 10 pixels from x 0 and 10 pixels from x 10 have no pixel
      // in common.
      QVERIFY2(!InWindow(a).intersects(InWindow(b)),
               qPrintable(QString("%1 and %2 overlap").arg(controls[i].Name, controls[j].Name)));
    }
}

// Supplies main with an application object, which widgets need. The moc output is included after
// it because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(WindowFitTest)
#include "tst_windowfit.moc"
