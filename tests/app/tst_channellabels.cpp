// Channels' names and colours in the window: the "Channels" section read at start (bad
// entries said in the status log), labels over the renderer's digits and traces in their
// colours, renaming through the dialog (the section written, the picture redrawn), and the
// names in the readout, the decoder dialogs and, while a file is shown, the file's own.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>

#include "analysis/ChannelNames.h"
#include "app/ChannelLabels.h"
#include "app/DecoderDialog.h"
#include "app/DecoderOverlay.h"
#include "app/RenameChannel.h"
#include "tests/app/CaptureViewSupport.h"

namespace {

QColor Palette(const char* name) {
  return QColor::fromRgb(analysis::ChannelPalette[analysis::ChannelColourIndex(name)].Rgb);
}
const QColor Yellow(0xFF, 0xFF, 0x00);
const QColor Aqua(0x00, 0xFF, 0xFF);

TChannelLabels& Labels(TestWindow& w) { return *View(w).ChannelLabels(); }

QByteArray ChannelsIni(const QByteArray& entries) { return "[Channels]\n" + entries; }

// The rows of lane `channel`'s slot, outline and the rows around it included.
bool InSlot(int y, int channel) {
  const TRect& r = Analyser->GetChannelLayouts()[channel - 1].Lane;
  return y >= r.Top - 2 && y <= r.Bottom + 2;
}

// The rows of a box that hold a pixel of the colour: the ink's height.
int InkRows(const QImage& image, QRect box, QColor colour) {
  int rows = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    bool ink = false;
    for (int x = box.left(); x <= box.right() && !ink; ++x) ink = image.pixelColor(x, y) == colour;
    rows += ink;
  }
  return rows;
}

// The box lane `channel`'s label stands in, as the view draws it for this text.
QRect BoxOf(TestWindow& w, int channel, const QString& text) {
  QFont font = w->font();
  font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics metrics(font);
  QtCanvas canvas(1, 1);
  const std::string digit = std::to_string(channel);
  const ChannelLayout& lane = Analyser->GetChannelLayouts()[channel - 1];
  return ChannelLabelBox(lane, QRect(lane.LabelPos.X, lane.LabelPos.Y, canvas.TextWidth(digit), canvas.TextHeight(digit)),
                         metrics.horizontalAdvance(text), metrics.height());
}

// Runs the next rename dialog: checks what it starts from, sets the fields and accepts.
void AnswerRename(TestWindow& w, int channel, TChannelLook start, QString name, int colour, bool* asked) {
  Labels(w).RunDialog = [=](TRenameChannelDialog& dialog) {
    *asked = true;
    if (dialog.Channel() != channel || !(dialog.Look() == start)) return false;
    dialog.NameEdit->setText(name);
    dialog.ColourBox->setCurrentIndex(dialog.ColourBox->findData(colour));
    dialog.accept();
    return dialog.result() == QDialog::Accepted;
  };
}

QAction* RenameEntry(QMenu& menu) {
  for (QAction* a : menu.actions())
    if (a->text() == "Rename channel...") return a;
  return nullptr;
}

}  // namespace

class ChannelLabelsTest final : public QObject {
  Q_OBJECT

 private slots:
  void labelBox_data();
  void labelBox();
  void namedAndColouredLanes();
  void renameThroughTheMenuAndTheLabel();
  void dialogSaysWhyANameIsRefused_data();
  void dialogSaysWhyANameIsRefused();
  void badEntriesGoToTheStatusLog();
  void readoutAndDecoderDialogNameTheChannel();
  void aFileShowsItsOwnNamesUntilTheDeviceIsAsked();
};

void ChannelLabelsTest::labelBox_data() {
  QTest::addColumn<QList<int>>("lane");  // Left, Top, Right, Bottom
  QTest::addColumn<QRect>("part");       // the digit's place and extent
  QTest::addColumn<QSize>("text");
  QTest::addColumn<QRect>("expected");
  // The worked example's first lane: 1007 pixels wide, the digit 6 x 13 at (3, 43).
  const QList<int> wide{14, 2, 1021, 96};
  const QRect digit(3, 43, 6, 13);
  QTest::newRow("short name") << wide << digit << QSize(30, 17) << QRect(0, 41, 34, 17);
  QTest::newRow("narrower than the digit") << wide << digit << QSize(3, 17) << QRect(0, 41, 10, 17);
  QTest::newRow("cut at a quarter of the lane") << wide << digit << QSize(400, 17) << QRect(0, 41, 14 + 1007 / 4, 17);
  // Kept inside the outline: a digit near the lane's top or bottom moves the box in.
  QTest::newRow("near the top") << QList<int>{14, 2, 1021, 30} << QRect(3, 3, 6, 13) << QSize(30, 17)
                                << QRect(0, 3, 34, 17);
  QTest::newRow("near the bottom") << QList<int>{14, 2, 1021, 30} << QRect(3, 20, 6, 13) << QSize(30, 17)
                                   << QRect(0, 13, 34, 17);
  // A lane lower than the text: centred on the digit, the painter clips it to the lane.
  QTest::newRow("low lane") << QList<int>{14, 2, 1021, 12} << QRect(3, 1, 6, 13) << QSize(30, 17)
                            << QRect(0, -1, 34, 17);
  // A lane of no width: the label area still, the digit covered.
  QTest::newRow("no width") << QList<int>{14, 2, 8, 96} << digit << QSize(30, 17) << QRect(0, 41, 14, 17);
}

void ChannelLabelsTest::labelBox() {
  QFETCH(QList<int>, lane);
  QFETCH(QRect, part);
  QFETCH(QSize, text);
  QFETCH(QRect, expected);
  ChannelLayout layout;
  layout.Lane = {lane[0], lane[1], lane[2], lane[3]};
  QCOMPARE(ChannelLabelBox(layout, part, text.width(), text.height()), expected);
}

void ChannelLabelsTest::namedAndColouredLanes() {
  TestWindow w(ChannelsIni("Channel1Colour=sky\nChannel3Name=SCK\nChannel3Colour=pink\nChannel4Name=CS\n"));
  RampInView(w);
  const QImage shown = Bitmap(w);
  const std::vector<uint8_t> ramp = Ramp(300);
  const QImage alone = RendererAlone(ramp, Analyser->GetChannelCount(), Analyser->GetSamplesToShow(), Analyser->GetScrollPos(), shown.size());
  const QRect box3 = BoxOf(w, 3, "SCK"), box4 = BoxOf(w, 4, "CS"), box1 = BoxOf(w, 1, "1");

  // Each label in its channel's colour (aqua where it has none), over the renderer's digit,
  // in the window's font.
  QVERIFY(InkRows(shown, box3, Palette("pink")) >= QFontMetrics(w->font()).capHeight() - 1);
  QVERIFY(InkRows(shown, box4, Aqua) >= QFontMetrics(w->font()).capHeight() - 1);
  QVERIFY(InkRows(shown, box1, Palette("sky")) > 0);
  QCOMPARE(InkRows(shown, box3, Aqua), 0);
  QCOMPARE(InkRows(shown, box1, Aqua), 0);
  // "SCK" is wider than the digit it covers.
  QVERIFY(box3.width() > Analyser->GetChannelLayouts()[2].Lane.Left);

  // Elsewhere the renderer's picture, a coloured trace's yellow in its colour.
  int recoloured = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      if (box1.contains(x, y) || box3.contains(x, y) || box4.contains(x, y)) continue;
      QColor expected = alone.pixelColor(x, y);
      if (expected == Yellow && InSlot(y, 1)) expected = Palette("sky");
      if (expected == Yellow && InSlot(y, 3)) expected = Palette("pink");
      recoloured += expected != alone.pixelColor(x, y);
      if (shown.pixelColor(x, y) != expected)
        QFAIL(qPrintable(QString("pixel %1,%2: %3, not %4").arg(x).arg(y).arg(shown.pixelColor(x, y).name(), expected.name())));
    }
  QVERIFY(recoloured > 100);

  // The exported picture holds them: the ruler above, the bitmap as shown below.
  const QImage picture = View(w).Picture();
  QCOMPARE(picture.copy(0, w->CaptureRuler->height(), shown.width(), shown.height()), shown);
}

void ChannelLabelsTest::renameThroughTheMenuAndTheLabel() {
  TestWindow w;
  RampInView(w);
  const QImage before = Bitmap(w);
  QCOMPARE(before, RendererAlone(Ramp(300), Analyser->GetChannelCount(), Analyser->GetSamplesToShow(), 0, before.size()));

  // Outside any lane the entry is there but names no channel.
  QMenu outside;
  View(w).FillContextMenu(outside, QPoint(-1, -1));
  QVERIFY(RenameEntry(outside) && !RenameEntry(outside)->isEnabled());

  bool asked = false;
  AnswerRename(w, 3, TChannelLook{}, "SCK", analysis::ChannelColourIndex("green"), &asked);
  QMenu menu;
  View(w).FillContextMenu(menu, QPoint(MidSampleX(20), MidLaneY(3)));
  QVERIFY(RenameEntry(menu) && RenameEntry(menu)->isEnabled());
  RenameEntry(menu)->trigger();
  QVERIFY(asked);
  // Written through the INI file at once, read back as it was set.
  QVERIFY(w.IniText().contains("[Channels]"));
  std::vector<std::string> problems;
  const TChannelLooks stored = ReadChannels(w.IniPath().toStdString(), problems);
  QCOMPARE(stored[2].Name, std::string("SCK"));
  QCOMPARE(stored[2].Colour, analysis::ChannelColourIndex("green"));
  QVERIFY(problems.empty());
  // The capture shown takes the name (saving writes it); the picture is redrawn.
  QCOMPARE(View(w).Capture().NameOf(3), std::string("SCK"));
  QVERIFY(Analyser->GetNeedsRedraw());
  w->RefreschTimerTimer();
  QVERIFY(InkRows(Bitmap(w), BoxOf(w, 3, "SCK"), Palette("green")) > 0);
  QVERIFY(ColumnHas(Bitmap(w), MidSampleX(20), Palette("green")));
  // The device's next capture carries it too, and a file saved names it.
  LoadCapture(w, Ramp(300));
  QCOMPARE(View(w).Capture().NameOf(3), std::string("SCK"));
  QTemporaryDir dir;
  QVERIFY(View(w).SaveCapture(dir.filePath("named.vcd")));
  QFile saved(dir.filePath("named.vcd"));
  QVERIFY(saved.open(QIODevice::ReadOnly));
  const QByteArray vcd = saved.readAll();
  QVERIFY2(vcd.contains(" SCK $end"), vcd.left(600).constData());

  // A double-click on the label opens the same dialog; no name and no colour give back the
  // renderer's picture, and the section holds nothing of the channel.
  asked = false;
  TChannelLook named{"SCK", analysis::ChannelColourIndex("green")};
  AnswerRename(w, 3, named, "", -1, &asked);
  const QPoint label(BoxOf(w, 3, "SCK").center());
  QTest::mouseDClick(w->ScreenImage, Qt::LeftButton, Qt::NoModifier, label);
  QVERIFY(asked);
  QVERIFY(!Markers(w).Any());  // a press on a label places no marker
  QVERIFY(!w.IniText().contains("Channel3"));
  w->RefreschTimerTimer();
  QCOMPARE(Bitmap(w), before);
}

void ChannelLabelsTest::dialogSaysWhyANameIsRefused_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("reason");  // empty: taken
  QTest::newRow("plain") << "SCK" << "";
  QTest::newRow("every sign allowed") << "a_b-c+d.e/f9" << "";
  QTest::newRow("spaces at the ends") << "  MOSI " << "";
  QTest::newRow("none") << "" << "";
  QTest::newRow("sixteen") << "ABCDEFGHIJKLMNOP" << "";
  QTest::newRow("seventeen") << "ABCDEFGHIJKLMNOPQ" << "17 characters: a name is up to 16 letters, digits and _ - + . /";
  QTest::newRow("a space") << "S CK" << "a space is not allowed";
  QTest::newRow("a sign") << "a#b" << "\"#\" is not allowed";
  QTest::newRow("not ASCII") << QString::fromUtf8("Pr\xC3\xBC" "f") << "not plain ASCII";
}

void ChannelLabelsTest::dialogSaysWhyANameIsRefused() {
  QFETCH(QString, typed);
  QFETCH(QString, reason);
  TRenameChannelDialog dialog(2, TChannelLook{});
  dialog.NameEdit->setText(typed);
  QCOMPARE(dialog.Buttons->button(QDialogButtonBox::Ok)->isEnabled(), reason.isEmpty());
  QCOMPARE(dialog.Reason->isVisibleTo(&dialog), !reason.isEmpty());
  if (!reason.isEmpty()) QVERIFY2(dialog.Reason->text().contains(reason), qPrintable(dialog.Reason->text()));
  dialog.accept();
  QCOMPARE(dialog.result() == QDialog::Accepted, reason.isEmpty());
  if (reason.isEmpty()) QCOMPARE(dialog.Look().Name, typed.trimmed().toStdString());
}

void ChannelLabelsTest::badEntriesGoToTheStatusLog() {
  TestWindow w(ChannelsIni("Channel2Name=bad name!\nChannel4Colour=purple\nChannel5Name=OK\nChannel5Colour=teal\n"));
  QVERIFY(w->isVisible());
  const QString log = w->StatusMemo->toPlainText();
  QVERIFY2(log.contains("Channels: Channel2Name \"bad name!\" ignored"), qPrintable(log));
  QVERIFY2(log.contains("Channels: Channel4Colour \"purple\" ignored: no such colour"), qPrintable(log));
  QCOMPARE(Labels(w).Looks()[1], TChannelLook{});
  QCOMPARE(Labels(w).Looks()[4], (TChannelLook{"OK", analysis::ChannelColourIndex("teal")}));
  QCOMPARE(Analyser->GetTraceColour(5), TColor(0x80C000));  // teal, as the canvas has it
  QCOMPARE(Analyser->GetTraceColour(4), clYellow);
}

void ChannelLabelsTest::readoutAndDecoderDialogNameTheChannel() {
  TestWindow w(ChannelsIni("Channel3Name=SCK\n"));
  RampInView(w);
  QCOMPARE(View(w).Capture().NameOf(3), std::string("SCK"));
  const QString readout = View(w).ReadoutAt(QPoint(MidSampleX(7), MidLaneY(3)));
  QVERIFY2(readout.startsWith("Channel 3 (SCK), sample 7\n"), qPrintable(readout));
  QVERIFY(View(w).ReadoutAt(QPoint(MidSampleX(7), MidLaneY(2))).startsWith("Channel 2, sample 7\n"));
  Hover(w->ScreenImage, QPoint(MidSampleX(7), MidLaneY(3)));
  QVERIFY2(w->CaptureReadoutBar->text().startsWith("Channel 3 (SCK), sample 7"), qPrintable(w->CaptureReadoutBar->text()));
  // The markers' edge counts name it too.
  const std::vector<std::string> marks = MarkerReadout(View(w).Capture(), 0, 8, 4);
  QCOMPARE(QString::fromStdString(marks.back()), QString("Edges A to B: 1: 8, 2: 4, 3 (SCK): 2, 4: 1"));

  QStringList offered;
  QString clock;
  w->Decoders->RunDialog = [&](TDecoderDialog& dialog) {
    for (int i = 0; i < dialog.Box("Clock")->count(); ++i) offered << dialog.Box("Clock")->itemText(i);
    clock = dialog.Box("Clock")->currentText();
    return false;
  };
  w->Decoders->AddClick(*decoders::FindProtocol("spi"));
  QCOMPARE(offered, (QStringList{"1", "2", "3 (SCK)", "4", "5", "6", "7", "8"}));
  QCOMPARE(clock, QString("3 (SCK)"));  // the simulator's wiring
}

void ChannelLabelsTest::aFileShowsItsOwnNamesUntilTheDeviceIsAsked() {
  QTemporaryDir dir;
  QFile file(dir.filePath("wires.vcd"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  QByteArray vcd = "$timescale 1 us $end\n$scope module logic $end\n$var wire 1 ! MISO $end\n"
                   "$var wire 1 \" CS $end\n$upscope $end\n$enddefinitions $end\n#0\n1\"\n";
  for (int k = 0; k < 50; ++k) vcd += "#" + QByteArray::number(k * 10) + "\n" + QByteArray::number(k & 1) + "!\n";
  vcd += "#500\n";
  file.write(vcd);
  file.close();
  Devsim device;
  QVERIFY2(device.Ok(), "wavebrook-devsim did not start");
  TestWindow w(PortsSection(device.LinePath()) + ChannelsIni("Channel1Name=CLK\nChannel2Colour=salmon\n"));
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTRY_COMPARE(w->StatusPanels[0]->text(), QString("Com port 1 opened"));
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(View(w).Source() == TCaptureView::TSource::Device, 5000);
  QCOMPARE(View(w).Capture().NameOf(1), std::string("CLK"));

  QVERIFY(View(w).OpenCapture(file.fileName()));
  w->RefreschTimerTimer();
  QCOMPARE(View(w).Capture().NameOf(1), std::string("MISO"));
  QCOMPARE(View(w).Capture().NameOf(2), std::string("CS"));
  QVERIFY(View(w).ReadoutAt(QPoint(MidSampleX(3), MidLaneY(1))).startsWith("Channel 1 (MISO), sample 3"));
  // The file's names drawn, in the window's colours: CS in salmon, MISO in aqua.
  QVERIFY(InkRows(Bitmap(w), BoxOf(w, 1, "MISO"), Aqua) > 0);
  QVERIFY(InkRows(Bitmap(w), BoxOf(w, 2, "CS"), Palette("salmon")) > 0);

  // A rename meanwhile names the file's channel on screen and the window's in the section.
  bool asked = false;
  AnswerRename(w, 2, TChannelLook{"CS", analysis::ChannelColourIndex("salmon")}, "SEL", analysis::ChannelColourIndex("salmon"),
               &asked);
  Labels(w).RenameClick(2);
  QVERIFY(asked);
  QCOMPARE(View(w).Capture().NameOf(2), std::string("SEL"));
  QCOMPARE(View(w).Capture().NameOf(1), std::string("MISO"));
  QVERIFY(w.IniText().contains("Channel2Name=SEL"));

  // A send button: the device's capture comes back with the window's names.
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(View(w).Source() == TCaptureView::TSource::Device, 5000);
  QCOMPARE(View(w).Capture().NameOf(1), std::string("CLK"));
  QCOMPARE(View(w).Capture().NameOf(2), std::string("SEL"));
  // The store's own writing of the file, at the send button, keeps the section.
  QVERIFY(w.IniText().contains("Channel2Name=SEL"));
  w->RefreschTimerTimer();
  QVERIFY(InkRows(Bitmap(w), BoxOf(w, 1, "CLK"), Aqua) > 0);
}

QTEST_MAIN(ChannelLabelsTest)
#include "tst_channellabels.moc"
