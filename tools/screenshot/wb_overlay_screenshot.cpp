// Makes the README's picture of "Overlay history": the real main window against the simulator
// with channel 2 jittering (--jitter 1, so that the bands stand apart), triggered on its
// rising edge and repeating until some fifty captures are kept, then "Stop repeat"; the
// overlay checked, and the readout of an edge of channel 2 under the pointer, its tool tip
// drawn into the picture where it stands.
// Usage: wb_overlay_screenshot OUTPUT.png   (run it on a display, e.g. under xvfb-run)
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <cstdio>

#include "app/CaptureGeometry.h"
#include "app/CaptureView.h"
#include "app/HistoryOverlay.h"
#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "forms/UpDown.h"
#include "tests/app/AppTestSupport.h"
#include "tools/screenshot/PictureWithTip.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wb_overlay_screenshot OUTPUT.png\n");
    return 2;
  }
  QApplication application(argc, argv);
  Devsim device({"--jitter", "1", "--repeat-interval", "20"});
  if (!device.Ok()) {
    std::fprintf(stderr, "wb_overlay_screenshot: wavebrook-devsim did not start\n");
    return 1;
  }
  TestWindow w(PortsSection(device.LinePath()));
  if (!QTest::qWaitForWindowExposed(w.Get())) {
    std::fprintf(stderr, "wb_overlay_screenshot: the window was not shown\n");
    return 1;
  }
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTest::qWait(600);
  w->ChannelsUpDown->SetPosition(4);  // the clock, the jittering channel and the SPI-like burst
  w->TriggerChannelUD->SetPosition(2);
  w->RisingEdgeRB->setChecked(true);
  w->RepeatCB->setChecked(true);
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QElapsedTimer clock;
  clock.start();
  const TCaptureView& view = *w->CaptureView;
  while (view.History().Size() < 50 && clock.elapsed() < 60000) QTest::qWait(20);
  if (view.History().Size() < 50) {
    std::fprintf(stderr, "wb_overlay_screenshot: the simulator's captures did not come\n");
    return 1;
  }
  // The last capture after "Stop repeat" holds the picture still.
  w->StopRepeatClick();
  QTest::qWait(800);
  Analyser->SetSamplesToShow(120);
  w->AnalyzeScrollBar->setValue(0);
  w->HistoryOverlay->SetOn(true);
  QTest::qWait(300);

  // The first falling edge of channel 2 in the capture shown, left enough for the tip to fit.
  const analysis::CaptureRecord& shown = view.Capture();
  int edge = -1;
  for (int i = 2; i < shown.Count() && edge < 0; ++i)
    if (!shown.Level(2, i) && shown.Level(2, i - 1)) edge = i;
  if (edge < 0) {
    std::fprintf(stderr, "wb_overlay_screenshot: channel 2 has no falling edge\n");
    return 1;
  }
  const TRect& lane = Analyser->GetChannelLayouts()[1].Lane;
  QTest::mouseMove(w->ScreenImage, QPoint(SampleX(*Analyser, edge), (lane.Top + lane.Bottom) / 2));
  QTest::qWait(800);
  if (!SavePictureWithTip(w.Get(), argv[1], "wb_overlay_screenshot")) return 1;
  std::printf("wb_overlay_screenshot: %s (%zu captures overlaid)\n", argv[1], w->HistoryOverlay->Overlaid().size());
  return 0;
}
