#pragma once
// What the stacked decoders' pictures share: the real main window, 900 pixels high, against the
// simulator with the given signal, one capture of the given length after "Set All", a decoder and one stacked
// on it, the window saved as a PNG file.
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

inline int StackedPicture(int argc, char** argv, const char* name, const char* signal, int samples,
                          const decoders::DecoderConfig& base, decoders::DecoderConfig stacked) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", name);
    return 2;
  }
  QApplication application(argc, argv);
  Devsim device({"--signal", signal});
  if (!device.Ok()) {
    std::fprintf(stderr, "%s: wavebrook-devsim did not start\n", name);
    return 1;
  }
  TestWindow w(PortsSection(device.LinePath()));
  if (!QTest::qWaitForWindowExposed(w.Get())) {
    std::fprintf(stderr, "%s: the window was not shown\n", name);
    return 1;
  }
  // Taller than the window opens, so the lane holding both rows has room for their texts
  // under its trace with eight channels shown.
  w->resize(w->width(), 900);
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTest::qWait(600);
  w->ChannelsUpDown->SetPosition(8);
  w->SampleBufferUD->SetPosition(samples);
  w->RepeatCB->setChecked(false);  // one capture, so the picture holds still
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QElapsedTimer clock;
  clock.start();
  while (Analyser->GetSampleCount() != samples && clock.elapsed() < 30000) QTest::qWait(20);
  if (Analyser->GetSampleCount() != samples) {
    std::fprintf(stderr, "%s: no capture came from the simulator\n", name);
    return 1;
  }
  Analyser->SetSamplesToShow(samples);
  w->AnalyzeScrollBar->setValue(0);
  stacked.Below = std::make_shared<const decoders::DecoderConfig>(base);
  if (!w->Decoders->Add(base) || !w->Decoders->Add(stacked)) {
    std::fprintf(stderr, "%s: the decoders were not added\n", name);
    return 1;
  }
  QTest::qWait(600);
  if (!w->grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "%s: cannot write %s\n", name, argv[1]);
    return 1;
  }
  std::printf("%s: %s (%zu decoders)\n", name, argv[1], w->Decoders->Decoders().size());
  return 0;
}
