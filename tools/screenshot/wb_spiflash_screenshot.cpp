// A picture of the SPI flash decoder: the real main window against the simulator's
// --signal spiflash after "Set All", an SPI decoder on channels 3 to 5 with MISO on channel 7
// and an SPI flash decoder reading its items, whose row is drawn in channel 3's lane, the SPI decoder's first.
// Usage: wb_spiflash_screenshot OUTPUT.png   (run it on a display, e.g. under xvfb-run)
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
    std::fprintf(stderr, "usage: wb_spiflash_screenshot OUTPUT.png\n");
    return 2;
  }
  QApplication application(argc, argv);
  Devsim device({"--signal", "spiflash"});
  if (!device.Ok()) {
    std::fprintf(stderr, "wb_spiflash_screenshot: wavebrook-devsim did not start\n");
    return 1;
  }
  TestWindow w(PortsSection(device.LinePath()));
  if (!QTest::qWaitForWindowExposed(w.Get())) {
    std::fprintf(stderr, "wb_spiflash_screenshot: the window was not shown\n");
    return 1;
  }
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTest::qWait(600);
  constexpr int Samples = 1072;  // the simulator's whole conversation
  w->ChannelsUpDown->SetPosition(8);
  w->SampleBufferUD->SetPosition(Samples);
  w->RepeatCB->setChecked(false);  // one capture, so the picture holds still
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QElapsedTimer clock;
  clock.start();
  while (Analyser->GetSampleCount() != Samples && clock.elapsed() < 30000) QTest::qWait(20);
  if (Analyser->GetSampleCount() != Samples) {
    std::fprintf(stderr, "wb_spiflash_screenshot: no capture came from the simulator\n");
    return 1;
  }
  Analyser->SetSamplesToShow(Samples);
  w->AnalyzeScrollBar->setValue(0);
  const decoders::Descriptor& spiProtocol = *decoders::FindProtocol("spi");
  decoders::DecoderConfig spi = TDecoderDialog::Defaults(spiProtocol, 8, 0, 0);
  spi.Values.at(static_cast<size_t>(spiProtocol.SettingIndex("Miso"))) = 6;  // channel 7
  decoders::DecoderConfig flash = TDecoderDialog::Defaults(*decoders::FindProtocol("spiflash"), 8, 0, 0);
  flash.Below = std::make_shared<const decoders::DecoderConfig>(spi);
  if (!w->Decoders->Add(spi) || !w->Decoders->Add(flash)) {
    std::fprintf(stderr, "wb_spiflash_screenshot: the decoders were not added\n");
    return 1;
  }
  QTest::qWait(600);
  if (!w->grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "wb_spiflash_screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("wb_spiflash_screenshot: %s (%zu decoders)\n", argv[1], w->Decoders->Decoders().size());
  return 0;
}
