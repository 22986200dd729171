// A picture of the slow buses live: the real main window against the simulator's
// --signal ir at 50 us after "Set All", 3000 samples, an IR NEC decoder on channel 8 and an
// IR RC-5 decoder on channel 7, their rows in the lower half of the lanes.
// Usage: wb_bus_screenshot OUTPUT.png   (run it on a display, e.g. under xvfb-run)
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QCheckBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <cstdio>

#include "app/DecoderDialog.h"
#include "app/DecoderOverlay.h"
#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "forms/UpDown.h"
#include "tests/app/AppTestSupport.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wb_bus_screenshot OUTPUT.png\n");
    return 2;
  }
  QApplication application(argc, argv);
  Devsim device({"--signal", "ir"});
  if (!device.Ok()) {
    std::fprintf(stderr, "wb_bus_screenshot: wavebrook-devsim did not start\n");
    return 1;
  }
  TestWindow w(PortsSection(device.LinePath()));
  if (!QTest::qWaitForWindowExposed(w.Get())) {
    std::fprintf(stderr, "wb_bus_screenshot: the window was not shown\n");
    return 1;
  }
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTest::qWait(600);
  w->ChannelsUpDown->SetPosition(8);
  w->SampleBufferUD->SetPosition(3000);
  w->SampleTimeTrkB->setValue(50);
  w->RepeatCB->setChecked(false);  // one capture, so the picture holds still
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QElapsedTimer clock;
  clock.start();
  while (Analyser->GetSampleCount() != 3000 && clock.elapsed() < 30000) QTest::qWait(20);
  if (Analyser->GetSampleCount() != 3000) {
    std::fprintf(stderr, "wb_bus_screenshot: no capture came from the simulator\n");
    return 1;
  }
  Analyser->SetSamplesToShow(3000);
  w->AnalyzeScrollBar->setValue(0);
  for (const char* name : {"ir_nec", "ir_rc5"})
    w->Decoders->Add(TDecoderDialog::Defaults(*decoders::FindProtocol(name), 8, 0, 0));
  QTest::qWait(600);
  if (!w->grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "wb_bus_screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("wb_bus_screenshot: %s (%zu decoders)\n", argv[1], w->Decoders->Decoders().size());
  return 0;
}
