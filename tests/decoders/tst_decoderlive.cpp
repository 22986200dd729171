// The simulator's slow buses decoded in the real main window: each signal captured over a pty
// at the sample time it is written for, its decoder added through the menu and its dialog,
// the boxes in the lane's band where the items are, the readout naming one, "Save decoded..."
// and the "Decoders" section read again by a window started afresh.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include "app/CaptureGeometry.h"
#include "app/CaptureView.h"
#include "app/DecoderDialog.h"
#include "app/DecoderOverlay.h"
#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "decoders/AnnotationRows.h"
#include "decoders/DecodedCsv.h"
#include "forms/UpDown.h"
#include "platform/IniFile.h"
#include "protocol/SampleTime.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CaptureTestSupport.h"
#include "tests/decoders/MenuEntry.h"

using decoders::DecodedItem;
using decoders::DecoderConfig;
using decoders::ItemKind;

namespace {

constexpr int Samples = 3000;

QRgb Rgb(TColor bgr) { return qRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

bool SameItems(const std::vector<DecodedItem>& a, const std::vector<DecodedItem>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].Start != b[k].Start || a[k].End != b[k].End || a[k].Kind != b[k].Kind || a[k].Value != b[k].Value ||
        a[k].Text != b[k].Text)
      return false;
  return true;
}

double Armed(int code) {
  const auto timer = ComputeTimerSetting(code);
  return timer ? double(TimerPeriodFs(timer->Reload, timer->PrescalerCode)) * 1e-15 : 0;
}

// The first item of the kind that neither end of the capture cuts.
const DecodedItem* Inner(const std::vector<DecodedItem>& items, ItemKind kind) {
  for (size_t k = 1; k + 1 < items.size(); ++k)
    if (items[k].Kind == kind && items[k].Start > 0 && items[k].End < Samples - 1) return &items[k];
  return nullptr;
}

}  // namespace

class DecoderLiveTest final : public QObject {
  Q_OBJECT

 private slots:
  void eachSlowBusFromTheSimulator_data();
  void eachSlowBusFromTheSimulator();
};

void DecoderLiveTest::eachSlowBusFromTheSimulator_data() {
  QTest::addColumn<QString>("signal");
  QTest::addColumn<int>("sampleTime");  // the track bar's code: microseconds here
  QTest::addColumn<QString>("menuEntry");
  QTest::addColumn<int>("channel");      // where the simulator puts it, 1..8
  QTest::addColumn<int>("shows");         // an ItemKind every capture of it holds
  QTest::addColumn<QString>("row");       // the row's name in the readout and the CSV
  QTest::addColumn<QByteArray>("section");

  QTest::newRow("1-Wire") << "onewire" << 5 << "1-Wire..." << 8 << int(ItemKind::RomCommand)
                          << "1: 1-Wire" << QByteArray("Decoder1Kind=1-Wire\nDecoder1Line=8\n");
  QTest::newRow("IR NEC") << "ir" << 50 << "IR NEC..." << 8 << int(ItemKind::Command) << "1: IR NEC"
                          << QByteArray("Decoder1Kind=IR NEC\nDecoder1Line=8\nDecoder1ActiveHigh=0\n");
  QTest::newRow("IR RC-5") << "ir" << 50 << "IR RC-5..." << 7 << int(ItemKind::Command)
                           << "1: IR RC-5"
                           << QByteArray("Decoder1Kind=IR RC-5\nDecoder1Line=7\nDecoder1ActiveHigh=0\nDecoder1Extended=0\n");
  QTest::newRow("AM230x") << "dht" << 5 << "AM230x/DHT22..." << 8 << int(ItemKind::Humidity)
                          << "1: AM230x/DHT22 Data" << QByteArray("Decoder1Kind=AM230x/DHT22\nDecoder1Line=8\n");
  QTest::newRow("PWM") << "pwm" << 10 << "PWM..." << 7 << int(ItemKind::Period) << "1: PWM"
                       << QByteArray("Decoder1Kind=PWM\nDecoder1Line=7\nDecoder1ActiveLow=0\n");
}

void DecoderLiveTest::eachSlowBusFromTheSimulator() {
  QFETCH(QString, signal);
  QFETCH(int, sampleTime);
  QFETCH(QString, menuEntry);
  QFETCH(int, channel);
  QFETCH(int, shows);
  QFETCH(QString, row);
  QFETCH(QByteArray, section);

  Devsim device({"--signal", signal});
  QVERIFY2(device.Ok(), "wavebrook-devsim did not start");
  QByteArray ini;
  std::vector<DecodedItem> items;
  std::vector<uint8_t> samples;
  DecoderConfig added;
  {
    TestWindow w(PortsSection(device.LinePath()));
    QVERIFY(QTest::qWaitForWindowExposed(w.Get()));
    w->resize(1033, 900);  // room for a row of text under each of 8 lanes
    QApplication::processEvents();
    QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w->StatusPanels[0]->text(), QString("Com port 1 opened"), 5000);
    w->ChannelsUpDown->SetPosition(8);
    w->SampleTimeTrkB->setValue(sampleTime);
    w->SampleBufferUD->SetPosition(Samples);
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Analyser->GetSampleCount(), Samples, 10000);
    // The period the device's timer makes of the code, as the decoders are handed it.
    const double period = w->CaptureView->Capture().Time.PeriodSeconds();
    QCOMPARE(period, Armed(sampleTime));

    // Through the menu and the dialog: the channel chosen as a user would, and the sample
    // time suits the protocol, so the dialog has no word on it.
    bool warned = true;
    QString title;
    w->Decoders->RunDialog = [&](TDecoderDialog& d) {
      title = d.windowTitle();
      warned = d.findChild<QLabel*>("SampleTime") != nullptr;
      QComboBox* line = d.Box("Line");
      if (!line) return false;
      line->setCurrentIndex(line->findData(channel - 1));
      d.accept();
      return d.result() == QDialog::Accepted;
    };
    QMenu menu;
    w->CaptureView->FillContextMenu(menu);
    QAction* entry = Find(menu, menuEntry);
    QVERIFY(entry);
    entry->trigger();
    QCOMPARE(title, menuEntry.chopped(3) + " decoder");
    QVERIFY(!warned);
    QCOMPARE(int(w->Decoders->Decoders().size()), 1);
    added = w->Decoders->Decoders()[0];

    const auto outputs = w->Decoders->Outputs();
    QCOMPARE(int(outputs.size()), 1);
    QVERIFY2(outputs[0].Result.Refused.empty(), outputs[0].Result.Refused.c_str());
    items = outputs[0].Result.Items;
    for (size_t k = 1; k + 1 < items.size(); ++k)
      QVERIFY2(!decoders::IsFault(items[k].Kind) || items[k].Start == 0 || items[k].End == Samples - 1,
               items[k].Text.c_str());
    const DecodedItem* one = Inner(items, ItemKind(shows));
    QVERIFY2(one, "no whole item of the kind");

    // 400 samples shown from a little before that item: its neighbours' boxes are in view.
    Analyser->SetSamplesToShow(400);
    w->UpdateScrollRange();
    w->AnalyzeScrollBar->setValue(int(std::max<int64_t>(0, one->Start - 50)));
    w.Tick();
    const QImage picture = Bitmap(w);
    const TRect band = Analyser->GetBand(channel - 1);
    QVERIFY(band.Bottom > band.Top);
    // The box's top line on the band's first row: there and only there where an item lies.
    const TRect& lane = Analyser->GetChannelLayouts()[channel - 1].Lane;
    const int left = lane.Left + 2, right = lane.Right - 1;
    std::vector<QRgb> want(size_t(right + 1), qRgb(0, 0, 0));
    int boxes = 0;
    for (const DecodedItem& i : items) {
      const int x0 = std::max(SampleX(*Analyser, int(i.Start)), left);
      const int x1 = std::min(SampleX(*Analyser, int(i.End) + 1) - 1, right);
      if (x1 < left || x0 > right) continue;
      ++boxes;
      for (int x = x0; x <= x1; ++x)
        want[size_t(x)] = Rgb(decoders::IsFault(i.Kind) ? AnnotationFaultColour : AnnotationColour);
    }
    QVERIFY(boxes >= 2);
    for (int x = left; x <= right; ++x)
      QVERIFY2((picture.pixel(x, band.Top) & 0xFFFFFF) == (want[size_t(x)] & 0xFFFFFF),
               qPrintable(QString("x %1 of %2..%3").arg(x).arg(left).arg(right)));

    // The readout over the item's box names it, in its row.
    const int at = int(one->Start + one->End) / 2;
    const QStringList readout = w->CaptureView->ReadoutAt(QPoint(MidSampleX(at), band.Top + 2)).split('\n');
    const QString named = QString("%1: %2 (%3, samples %4 to %5)")
                              .arg(row, QString::fromStdString(one->Text), QString::fromUtf8(decoders::KindName(one->Kind)))
                              .arg(one->Start)
                              .arg(one->End);
    QVERIFY2(readout.contains(named), qPrintable(readout.join(" | ") + " lacks " + named));

    // "Save decoded...": a line per item, in order, under the row's name.
    QTemporaryDir dir;
    const QString path = dir.filePath("decoded.csv");
    QString asked;
    AnswerFileDialog(&asked, path);
    QMenu again;
    w->CaptureView->FillContextMenu(again);
    Find(again, "Save decoded...")->trigger();
    QCOMPARE(asked, QString("Save decoded"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), int(items.size()) + 1);
    for (size_t k = 0; k < items.size(); ++k) {
      const QString start = QString::fromStdString(decoders::SecondsText(double(items[k].Start) * period));
      const QString want = QString("%1,%2,").arg(row, start);
      QVERIFY2(lines[int(k) + 1].startsWith(want), qPrintable(lines[int(k) + 1]));
      QVERIFY2(lines[int(k) + 1].contains(QString(",%1,").arg(QString::fromUtf8(decoders::KindName(items[k].Kind)))),
               qPrintable(lines[int(k) + 1]));
    }
    samples.assign(Analyser->GetSampleCount(), 0);
    for (int i = 0; i < Analyser->GetSampleCount(); ++i) samples[size_t(i)] = uint8_t(Analyser->GetSample(i));
    ini = w.IniText();
  }
  QVERIFY2(ini.contains("[Decoders]\nCount=1\n" + section), ini.constData());

  // A window started afresh on that file holds the same decoder, and on the same capture at
  // the stored sample time it finds the same items.
  TestWindow restarted(ini);
  QCOMPARE(int(restarted->Decoders->Decoders().size()), 1);
  QVERIFY(restarted->Decoders->Decoders()[0] == added);
  LoadCapture(restarted, samples);
  QCOMPARE(restarted->CaptureView->Capture().Time.PeriodSeconds(), Armed(sampleTime));
  const auto outputs = restarted->Decoders->Outputs();
  QCOMPARE(int(outputs.size()), 1);
  QVERIFY(SameItems(outputs[0].Result.Items, items));
}

QTEST_MAIN(DecoderLiveTest)
#include "tst_decoderlive.moc"
