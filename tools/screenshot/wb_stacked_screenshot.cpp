// A picture of a stacked decoder: the real main window against the simulator's --signal i2c
// after "Set All", an I2C decoder on channels 7 (SCL) and 8 (SDA) and a 24xx EEPROM decoder
// reading its items, whose row is drawn under the I2C row in channel 7's lane.
// Usage: wb_stacked_screenshot OUTPUT.png   (run it on a display, e.g. under xvfb-run)
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <memory>

#include "app/DecoderDialog.h"
#include "app/DecoderOverlay.h"
#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "forms/UpDown.h"
#include "tests/app/AppTestSupport.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wb_stacked_screenshot OUTPUT.png\n");
    return 2;
  }
  QApplication application(argc, argv);
  Devsim device({"--signal", "i2c"});
  if (!device.Ok()) {
    std::fprintf(stderr, "wb_stacked_screenshot: wavebrook-devsim did not start\n");
    return 1;
  }
  TestWindow w(PortsSection(device.LinePath()));
  if (!QTest::qWaitForWindowExposed(w.Get())) {
    std::fprintf(stderr, "wb_stacked_screenshot: the window was not shown\n");
    return 1;
  }
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTest::qWait(600);
  constexpr int Samples = 3 * 384;  // three of the simulator's writes, each byte wide enough to read
  w->ChannelsUpDown->SetPosition(8);
  w->SampleBufferUD->SetPosition(Samples);
  w->RepeatCB->setChecked(false);  // one capture, so the picture holds still
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QElapsedTimer clock;
  clock.start();
  while (Analyser->GetSampleCount() != Samples && clock.elapsed() < 30000) QTest::qWait(20);
  if (Analyser->GetSampleCount() != Samples) {
    std::fprintf(stderr, "wb_stacked_screenshot: no capture came from the simulator\n");
    return 1;
  }
  Analyser->SetSamplesToShow(Samples);
  w->AnalyzeScrollBar->setValue(0);
  const decoders::DecoderConfig i2c = TDecoderDialog::Defaults(*decoders::FindProtocol("i2c"), 8, 0, 0);
  decoders::DecoderConfig eeprom = TDecoderDialog::Defaults(*decoders::FindProtocol("eeprom24xx"), 8, 0, 0);
  eeprom.Below = std::make_shared<const decoders::DecoderConfig>(i2c);
  if (!w->Decoders->Add(i2c) || !w->Decoders->Add(eeprom)) {
    std::fprintf(stderr, "wb_stacked_screenshot: the decoders were not added\n");
    return 1;
  }
  QTest::qWait(600);
  if (!w->grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "wb_stacked_screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("wb_stacked_screenshot: %s (%zu decoders)\n", argv[1], w->Decoders->Decoders().size());
  return 0;
}
