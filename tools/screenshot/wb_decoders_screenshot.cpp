// Makes the README's picture of the decoders: the real main window against the simulator's
// known signal after "Set All", with an SPI decoder on channels 3 to 5 and a UART decoder on
// channel 6, their rows drawn in the lower half of the lanes, and those channels named and
// coloured from the settings file's "Channels" section (1 and 2 keep the digit and yellow).
// Usage: wb_decoders_screenshot OUTPUT.png   (run it on a display, e.g. under xvfb-run)
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QCheckBox>
#include <QPushButton>
#include <QScrollBar>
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
    std::fprintf(stderr, "usage: wb_decoders_screenshot OUTPUT.png\n");
    return 2;
  }
  QApplication application(argc, argv);
  Devsim device({"--signal", "known"});
  if (!device.Ok()) {
    std::fprintf(stderr, "wb_decoders_screenshot: wavebrook-devsim did not start\n");
    return 1;
  }
  TestWindow w(PortsSection(device.LinePath()) +
               "[Channels]\nChannel3Name=SCK\nChannel3Colour=sky\nChannel4Name=MOSI\nChannel4Colour=green\n"
               "Channel5Name=CS\nChannel5Colour=pink\nChannel6Name=TX\nChannel6Colour=lavender\n");
  if (!QTest::qWaitForWindowExposed(w.Get())) {
    std::fprintf(stderr, "wb_decoders_screenshot: the window was not shown\n");
    return 1;
  }
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTest::qWait(600);
  w->ChannelsUpDown->SetPosition(6);
  w->SampleBufferUD->SetPosition(400);
  w->RepeatCB->setChecked(false);  // one capture, so the picture holds still
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QElapsedTimer clock;
  clock.start();
  while (Analyser->GetSampleCount() != 400 && clock.elapsed() < 30000) QTest::qWait(20);
  if (Analyser->GetSampleCount() != 400) {
    std::fprintf(stderr, "wb_decoders_screenshot: no capture came from the simulator\n");
    return 1;
  }
  Analyser->SetSamplesToShow(330);
  w->AnalyzeScrollBar->setValue(0);
  for (const char* name : {"SPI", "UART"})
    w->Decoders->Add(TDecoderDialog::Defaults(*decoders::FindProtocol(name), 6, 0, 0));
  QTest::qWait(600);
  if (!w->grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "wb_decoders_screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("wb_decoders_screenshot: %s (%zu decoders)\n", argv[1], w->Decoders->Decoders().size());
  return 0;
}
