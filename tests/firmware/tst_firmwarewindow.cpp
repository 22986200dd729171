// The main window (offscreen) against the firmware on the emulated chip: the lamp, "Set All"
// and the capture drawn, each sample the pins at the cycle the firmware read them.
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <vector>

#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "tests/app/AppTestSupport.h"
#include "tools/devsim/Signal.h"

namespace {

// wavebrook-avrsim as a child: the line's path is its first line of output.
class EmulatedBoard {
 public:
  explicit EmulatedBoard(const QString& readsPath) {
    Process.setProgram(AVRSIM_PATH);
    Process.setArguments({"--reads", readsPath});
    Process.start();
    if (!Process.waitForStarted(5000)) return;
    QElapsedTimer clock;
    clock.start();
    while (!Process.canReadLine() && clock.elapsed() < 10000) Process.waitForReadyRead(100);
    Line = QString::fromLocal8Bit(Process.readLine()).trimmed();
  }
  ~EmulatedBoard() {
    Process.terminate();
    if (!Process.waitForFinished(5000)) Process.kill();
  }
  QString Line;

 private:
  QProcess Process;
};

}  // namespace

class FirmwareWindowTest final : public QObject {
  Q_OBJECT

 private slots:
  void setAllDrawsTheFirmwaresCapture();
};

void FirmwareWindowTest::setAllDrawsTheFirmwaresCapture() {
  QTemporaryDir dir;
  const QString reads = dir.filePath("reads.txt");
  EmulatedBoard board(reads);
  QVERIFY2(!board.Line.isEmpty(), "wavebrook-avrsim did not start");
  TestWindow w(PortsSection(board.Line));
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTRY_COMPARE(w->StatusPanels[0]->text(), QString("Com port 1 opened"));
  QCOMPARE(w->ConnectTB->ImageIndex(), 2);

  QTest::mouseClick(w->Button2, Qt::LeftButton);
  const int count = w->SampleBufferUD->Position();
  QTRY_COMPARE_WITH_TIMEOUT(Analyser->GetSampleCount(), count, 10000);
  QTRY_VERIFY(!Analyser->GetNeedsRedraw());
  QTRY_COMPARE(w->StatusPanels[1]->text(), QString("Triggered"));

  // The window's first settings: no trigger, 10 us (159 cycles a sample).
  std::vector<uint64_t> cycles;
  std::ifstream in(reads.toStdString());
  for (uint64_t c; in >> c;) cycles.push_back(c);
  QVERIFY(cycles.size() >= size_t(count));
  const devsim::SignalGenerator signal(1);
  const size_t first = cycles.size() - size_t(count);
  for (int k = 0; k < count; ++k) {
    const uint64_t at = cycles[first + size_t(k)];
    if (k) QCOMPARE(at - cycles[first + size_t(k) - 1], uint64_t(159));
    QCOMPARE(Analyser->GetSample(k), uint16_t(signal.SampleAt(at / 160)));
  }
  const QImage shown = w->ScreenImage->Bitmap().GetImage().copy();
  QCOMPARE(shown, HeldCaptureReference(w->ChannelsUpDown->Position(), Analyser->GetSamplesToShow(), shown.size()));
}

QTEST_MAIN(FirmwareWindowTest)
#include "tst_firmwarewindow.moc"
