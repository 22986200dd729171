// Makes the README's picture: the real main window against the device simulator, after
// a click on the lamp and on "Set All", grabbed once the capture is drawn.
// Usage: wb_screenshot OUTPUT.png   (run it on a display, e.g. under xvfb-run)
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "tests/app/AppTestSupport.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wb_screenshot OUTPUT.png\n");
    return 2;
  }
  QApplication application(argc, argv);
  Devsim device;
  if (!device.Ok()) {
    std::fprintf(stderr, "wb_screenshot: wavebrook-devsim did not start\n");
    return 1;
  }
  TestWindow w(PortsSection(device.LinePath()));
  if (!QTest::qWaitForWindowExposed(w.Get())) {
    std::fprintf(stderr, "wb_screenshot: the window was not shown\n");
    return 1;
  }
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTest::qWait(600);  // the port-state timer shows "opened"
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QElapsedTimer clock;
  clock.start();
  while (!(Analyser->GetSampleCount() == 300 && !Analyser->GetNeedsRedraw()) && clock.elapsed() < 5000)
    QTest::qWait(20);
  if (Analyser->GetSampleCount() != 300) {
    std::fprintf(stderr, "wb_screenshot: no capture came from the simulator\n");
    return 1;
  }
  QTest::qWait(600);
  if (!w->grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "wb_screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("wb_screenshot: %s (%s, %s)\n", argv[1], qPrintable(w->StatusPanels[0]->text()),
              qPrintable(w->StatusPanels[1]->text()));
  return 0;
}
