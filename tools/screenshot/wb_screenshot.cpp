// Makes the README's pictures: the real main window against the device simulator, after
// a click on the lamp and on "Set All", grabbed once the capture is drawn; and, given a
// second name, the same capture with markers A and B placed by clicks and the readout of
// the pointer's place, its tool tip drawn into the picture where it stands on screen.
// Usage: wb_screenshot OUTPUT.png [MARKERS.png]   (run it on a display, e.g. under xvfb-run)
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <cstdio>

#include "app/CaptureGeometry.h"
#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "tests/app/AppTestSupport.h"
#include "tools/screenshot/PictureWithTip.h"

namespace {

// The window with markers on the clock of channel 2 and the readout over channel 1.
int MarkersPicture(TestWindow& w, const char* path) {
  QWidget* view = w->ScreenImage;
  const auto at = [](int sample, int channel) {
    const TRect& lane = Analyser->GetChannelLayouts()[channel - 1].Lane;
    return QPoint(SampleX(*Analyser, sample) + Analyser->GetPixelsPerSample() / 2, (lane.Top + lane.Bottom) / 2);
  };
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at(22, 2));
  QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, at(62, 2));
  QTest::qWait(100);
  QTest::mouseMove(view, at(45, 1));
  QTest::qWait(800);
  if (!SavePictureWithTip(w.Get(), path, "wb_screenshot")) return 1;
  std::printf("wb_screenshot: %s (%s)\n", path, qPrintable(QToolTip::text().section('\n', 0, 0)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: wb_screenshot OUTPUT.png [MARKERS.png]\n");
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
  while (!(Analyser->GetSampleCount() == 300 && !Analyser->GetNeedsRedraw()) && clock.elapsed() < 30000)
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
  if (argc == 3) return MarkersPicture(w, argv[2]);
  return 0;
}
