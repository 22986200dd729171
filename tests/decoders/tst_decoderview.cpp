// The decoders in the real main window: the context menu, the dialogs, the rows drawn, the
// readout, copying and saving, the INI section, and a capture from the simulator.
#include <iterator>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include "app/CaptureView.h"
#include "app/DecoderDialog.h"
#include "app/DecoderOverlay.h"
#include "app/MainUnit.h"
#include "analysis/CaptureFormats.h"
#include "capture/Analyserunit.h"
#include "decoders/DecodedCsv.h"
#include "decoders/I2cDecoder.h"
#include "decoders/DecodersSection.h"
#include "decoders/SpiDecoder.h"
#include "decoders/UartDecoder.h"
#include "forms/RadioGroup.h"
#include "forms/UpDown.h"
#include "platform/IniFile.h"
#include "platform/RecordingCanvas.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CaptureTestSupport.h"
#include "tests/decoders/MenuEntry.h"
#include "tools/devsim/Signal.h"

using decoders::DecoderConfig;
using decoders::ItemKind;

namespace {

// The simulator's known signal, as a capture from sample 0 shows it.
std::vector<uint8_t> Known(int count) { return devsim::SignalGenerator(1, devsim::SignalKind::Known).Capture(0, count); }

// Every text the decoders draw when the whole capture is laid out on a canvas wide enough
// for it, two pixels a sample, with the bands the window lays out.
std::vector<std::string> DrawnTexts(TestWindow& w, int channels) {
  RecordingCanvas canvas(2 * 3000 + 2 * 6 + 4 + 10, 600);
  TAnalyser wide;
  wide.SetImage(&canvas);
  wide.SetBandRule(w->Decoders->BandRule());
  wide.SetChannelCount(channels);
  wide.SetSamplesToShow(3000);
  std::vector<uint8_t> samples;
  for (int i = 0; i < Analyser->GetSampleCount(); ++i) samples.push_back(uint8_t(Analyser->GetSample(i)));
  wide.LoadSamples(samples.data(), uint16_t(samples.size()));
  wide.DrawFrame();
  canvas.Clear();
  w->Decoders->Paint(canvas, wide);
  std::vector<std::string> texts;
  for (const CanvasCall& c : canvas.Calls)
    if (c.What == CanvasCall::TextOut) texts.push_back(c.Text);
  return texts;
}

std::vector<uint32_t> DataValues(const decoders::DecodeResult& r) {
  std::vector<uint32_t> values;
  for (const auto& i : r.Items)
    if (i.Kind == ItemKind::Data) values.push_back(i.Value);
  return values;
}

// The documented bytes of the known signal that lie wholly inside `count` samples.
std::vector<uint32_t> KnownSpi(int count) {
  using L = devsim::SignalLayout;
  std::vector<uint32_t> bytes;
  for (int k = 0; k * L::SpiPeriod + L::SpiSelectHigh <= count; ++k) bytes.push_back(devsim::KnownSpiBytes[k % 8]);
  return bytes;
}
std::string KnownUart(int count) {
  using L = devsim::SignalLayout;
  const std::string text = devsim::KnownUartText;
  std::string out;
  for (int k = 0; k * L::UartPeriod + L::UartStart + 10 * L::UartBitLength <= count; ++k) out += text[size_t(k) % text.size()];
  return out;
}

// "spi:Clock=3:Mosi=4:...": a decoder as wavebrook-cli decode's -P takes it.
std::string Argument(const DecoderConfig& c) {
  std::string text = c.Protocol->Id;
  for (size_t k = 0; k < c.Protocol->Settings.size(); ++k) {
    const decoders::Setting& s = c.Protocol->Settings[k];
    text += std::string(k == 0 ? ":" : ",") + s.Key + "=" + std::to_string(s.IsChannel() ? c.Values[k] + 1 : c.Values[k]);
  }
  return text;
}

// A single-line decoder with these values, in its descriptor's order.
DecoderConfig Single(const char* id, std::vector<int> values) {
  DecoderConfig c = decoders::DefaultConfig(*decoders::FindProtocol(id));
  c.Values = std::move(values);
  return c;
}

}  // namespace

class DecoderViewTest final : public QObject {
  Q_OBJECT

 private slots:
  void menuOffersTheDecodersUpToTheLimit();
  void dialogsOfferOnlyShownChannelsAndTheTabsMode();
  void dialogsShowAndGiveBackEverySetting();
  void dialogRefusesOneChannelForTwoRoles();
  void dialogSaysWhenTheSampleTimeDoesNotSuit();
  void decodersOnHiddenChannelsAreKeptButNotDrawn();
  void readoutNamesTheItemUnderThePointer();
  void copyAndSaveDecoded();
  void decodersComeBackAtTheNextStart();
  void knownSignalFromTheSimulator();
  void shellDecodeWritesTheSavedCsv();
};

void DecoderViewTest::menuOffersTheDecodersUpToTheLimit() {
  TestWindow w;
  QMenu menu;
  w->CaptureView->FillContextMenu(menu);
  for (const char* text : {"SPI...", "UART...", "I2C...", "Remove decoders", "Copy decoded", "Save decoded..."})
    QVERIFY2(Find(menu, text), text);
  QVERIFY(!Find(menu, "Remove decoders")->isEnabled());
  QVERIFY(!Find(menu, "Copy decoded")->isEnabled());
  // A stacked decoder has nothing to read before there is a decoder of its kind.
  QVERIFY(!Find(menu, "SPI flash...")->isEnabled());

  // Each entry opens its dialog; accepted, the decoder is there.
  w->Decoders->RunDialog = [](TDecoderDialog&) { return true; };
  const char* kinds[] = {"SPI...", "UART...", "I2C...", "SPI flash...", "UART...", "SPI...", "I2C...", "UART..."};
  static_assert(std::size(kinds) == MaxDecoders, "one entry per place");
  for (const char* kind : kinds) {
    QMenu m;
    w->CaptureView->FillContextMenu(m);
    QVERIFY(Find(m, "Add decoder")->isEnabled());
    QVERIFY2(Find(m, kind)->isEnabled(), kind);
    Find(m, kind)->trigger();
  }
  QCOMPARE(int(w->Decoders->Decoders().size()), MaxDecoders);
  QCOMPARE(w->Decoders->Decoders()[2].Protocol, &decoders::I2cProtocol);
  // The flash decoder reads the SPI decoder there was when it was added.
  QCOMPARE(w->Decoders->Decoders()[3].Protocol, decoders::FindProtocol("spiflash"));
  QVERIFY(w->Decoders->Decoders()[3].Below && *w->Decoders->Decoders()[3].Below == w->Decoders->Decoders()[0]);
  QMenu full;
  w->CaptureView->FillContextMenu(full);
  QVERIFY(!Find(full, "Add decoder")->isEnabled());
  Find(full, "SPI...")->trigger();  // even if reached: no more
  QCOMPARE(int(w->Decoders->Decoders().size()), MaxDecoders);
  // A dialog cancelled adds nothing; "Remove decoders" takes them all.
  QVERIFY(Find(full, "Remove decoders")->isEnabled());
  Find(full, "Remove decoders")->trigger();
  QVERIFY(w->Decoders->Decoders().empty());
  w->Decoders->RunDialog = [](TDecoderDialog&) { return false; };
  w->Decoders->AddClick(decoders::UartProtocol);
  QVERIFY(w->Decoders->Decoders().empty());
}

void DecoderViewTest::dialogsOfferOnlyShownChannelsAndTheTabsMode() {
  TestWindow w;
  w->ChannelsUpDown->SetPosition(5);
  w->SPIClkPolRG->SetItemIndex(1);
  w->SPIClkPhRG->SetItemIndex(0);
  DecoderConfig seen;
  QStringList offered;  // the first channel box's items
  w->Decoders->RunDialog = [&](TDecoderDialog& d) {
    seen = d.Config();
    offered.clear();
    QComboBox* box = d.Box("Miso") ? d.Box("Miso") : d.Box("Scl");
    for (int i = 0; box && i < box->count(); ++i) offered << box->itemText(i);
    return true;
  };
  w->Decoders->AddClick(decoders::SpiProtocol);
  QCOMPARE(offered, QStringList({"none", "1", "2", "3", "4", "5"}));
  const decoders::SpiSettings spi = decoders::SpiSettingsOf(seen);
  QCOMPARE(spi.Cpol, 1);
  QCOMPARE(spi.Cpha, 0);
  QCOMPARE(spi.Clk, 2);
  QCOMPARE(spi.Mosi, 3);
  QCOMPARE(spi.Cs, 4);
  QCOMPARE(spi.Miso, -1);
  w->Decoders->AddClick(decoders::UartProtocol);
  const decoders::UartSettings uart = decoders::UartSettingsOf(seen);
  QCOMPARE(uart.Rx, 4);  // channel 6 is not shown: the last one is offered
  QCOMPARE(uart.Baud, 0u);
  QCOMPARE(uart.DataBits, 8);
  // Sixteen channels shown: still only the eight that carry data.
  w->ChannelsUpDown->SetPosition(16);
  w->Decoders->AddClick(decoders::I2cProtocol);
  QCOMPARE(offered, QStringList({"1", "2", "3", "4", "5", "6", "7", "8"}));
  QCOMPARE(decoders::I2cSettingsOf(seen).Scl, 6);
  QCOMPARE(decoders::I2cSettingsOf(seen).Sda, 7);
  // Changing one: the dialog starts from its settings and the change is kept.
  w->Decoders->RunDialog = [&](TDecoderDialog& d) {
    d.Box("LsbFirst")->setCurrentIndex(1);
    d.Box("Phase")->setCurrentIndex(1);
    return true;
  };
  w->Decoders->ChangeClick(0);
  const decoders::SpiSettings changed = decoders::SpiSettingsOf(w->Decoders->Decoders()[0]);
  QVERIFY(changed.LsbFirst);
  QCOMPARE(changed.Cpha, 1);
  QCOMPARE(changed.Cpol, 1);
}

// Each protocol's dialog, built from its descriptor: its title and labels in order, and a
// config that differs from the defaults everywhere comes back as it went in.
void DecoderViewTest::dialogsShowAndGiveBackEverySetting() {
  decoders::UartSettings found{2, 0, 6, decoders::UartParity::Odd, 2, true};
  struct Case {
    decoders::DecoderConfig Config;
    const char* Title;
    QStringList Labels;  // the form's labels, then the check boxes' texts
  };
  const Case cases[] = {
      {decoders::ConfigOf(decoders::SpiSettings{1, 0, 2, 5, true, 1, 1, true}), "SPI decoder",
       {"CLK", "MOSI", "MISO", "CS", "CS active", "CPOL", "CPHA", "Bit order"}},
      {decoders::ConfigOf(decoders::UartSettings{2, 115200, 7, decoders::UartParity::Even, 2, true}), "UART decoder",
       {"RX", "Baud rate", "Data bits", "Parity", "Stop bits", "Find the baud rate from the pulse widths",
        "Inverted (idle low)"}},
      {decoders::ConfigOf(found), "UART decoder",
       {"RX", "Baud rate", "Data bits", "Parity", "Stop bits", "Find the baud rate from the pulse widths",
        "Inverted (idle low)"}},
      {decoders::ConfigOf(decoders::I2cSettings{3, 4}), "I2C decoder", {"SCL", "SDA"}},
      {Single("onewire", {1}), "1-Wire decoder", {"1-Wire"}},
      {Single("ir_nec", {2, 1}), "IR NEC decoder", {"IR", "Active high (an inverted receiver)"}},
      {Single("ir_rc5", {3, 1, 1}), "IR RC-5 decoder", {"IR", "Commands", "Active high (an inverted receiver)"}},
      {Single("am230x", {4}), "AM230x/DHT22 decoder", {"Data"}},
      {Single("pwm", {5, 1}), "PWM decoder", {"PWM", "Active low (the pulse is the low part)"}},
  };
  for (const Case& c : cases) {
    TDecoderDialog dialog(c.Config, 8);
    QCOMPARE(dialog.windowTitle(), QString(c.Title));
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>())
      if (label->buddy()) labels << label->text();
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) labels << box->text();
    QCOMPARE(labels, c.Labels);
    QVERIFY(dialog.Config() == c.Config);
  }
  // The baud rate's box: checked, the number waits at 9600 and is not taken; unchecked, it is.
  TDecoderDialog dialog(decoders::ConfigOf(found), 8);
  QVERIFY(dialog.Auto("Baud")->isChecked());
  QVERIFY(!dialog.Number("Baud")->isEnabled());
  QCOMPARE(dialog.Number("Baud")->value(), 9600);
  QCOMPARE(dialog.Number("Baud")->maximum(), 10'000'000);
  dialog.Auto("Baud")->setChecked(false);
  QVERIFY(dialog.Number("Baud")->isEnabled());
  QCOMPARE(decoders::UartSettingsOf(dialog.Config()).Baud, 9600u);
}

// The clash is named under the fields and OK stays off until it is mended; accepting anyway
// keeps the dialog open.
void DecoderViewTest::dialogSaysWhenTheSampleTimeDoesNotSuit() {
  const decoders::DecoderConfig nec = decoders::DefaultConfig(*decoders::FindProtocol("ir_nec"));
  {
    TDecoderDialog at10(nec, 8, nullptr, 10e-6);
    QLabel* says = at10.findChild<QLabel*>("SampleTime");
    QVERIFY(says);
    QCOMPARE(says->text(), QString("At 10 us a sample, a whole frame does not fit in 3000 samples: it needs 22.5 us or more."));
  }
  // A sample time that suits it, none known, and a protocol with no limits: no word.
  QVERIFY(!TDecoderDialog(nec, 8, nullptr, 25e-6).findChild<QLabel*>("SampleTime"));
  QVERIFY(!TDecoderDialog(nec, 8, nullptr, 0).findChild<QLabel*>("SampleTime"));
  QVERIFY(!TDecoderDialog(decoders::ConfigOf(decoders::I2cSettings{6, 7}), 8, nullptr, 2e-3).findChild<QLabel*>("SampleTime"));
}

void DecoderViewTest::dialogRefusesOneChannelForTwoRoles() {
  TDecoderDialog dialog(decoders::ConfigOf(decoders::I2cSettings{6, 7}), 8);
  QPushButton* ok = dialog.Buttons->button(QDialogButtonBox::Ok);
  QLabel* clash = dialog.findChild<QLabel*>("Clash");
  QVERIFY(clash);
  QVERIFY(ok->isEnabled());
  QVERIFY(clash->isHidden());
  dialog.Box("Sda")->setCurrentIndex(dialog.Box("Sda")->findData(6));
  QVERIFY(!ok->isEnabled());
  QVERIFY(!clash->isHidden());
  QCOMPARE(clash->text(), QString("SCL and SDA are both channel 7"));
  dialog.accept();
  QCOMPARE(dialog.result(), int(QDialog::Rejected));
  dialog.Box("Scl")->setCurrentIndex(dialog.Box("Scl")->findData(0));
  QVERIFY(ok->isEnabled());
  QVERIFY(clash->isHidden());
  dialog.accept();
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  // A dialog that starts with a clash says so at once.
  TDecoderDialog same(decoders::ConfigOf(decoders::SpiSettings{2, 2, -1, 4, false, 0, 0, false}), 8);
  QVERIFY(!same.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
  QCOMPARE(same.findChild<QLabel*>("Clash")->text(), QString("CLK and MOSI are both channel 3"));
}

void DecoderViewTest::decodersOnHiddenChannelsAreKeptButNotDrawn() {
  TestWindow w;
  w->ChannelsUpDown->SetPosition(6);
  LoadCapture(w, Known(600));
  const QImage without = Bitmap(w);
  DecoderConfig uart = TDecoderDialog::Defaults(decoders::UartProtocol, 6, 0, 0);
  QVERIFY(w->Decoders->Add(uart));
  w.Tick();
  QVERIFY(Bitmap(w) != without);
  // Channel 6 hidden: its row goes, the decoder stays.
  w->ChannelsUpDown->SetPosition(5);
  w.Tick();
  const QImage hidden = Bitmap(w);
  QCOMPARE(int(w->Decoders->Decoders().size()), 1);
  // SPI reads channels 3 to 5: with 4 shown it draws nothing either, not even its data row.
  QVERIFY(w->Decoders->Add(TDecoderDialog::Defaults(decoders::SpiProtocol, 6, 0, 0)));
  w->ChannelsUpDown->SetPosition(4);
  w.Tick();
  const QImage four = Bitmap(w);
  QCOMPARE(int(w->Decoders->Decoders().size()), 2);
  w->Decoders->RemoveAll();
  w.Tick();
  QCOMPARE(Bitmap(w), four);
  w->ChannelsUpDown->SetPosition(5);
  w.Tick();
  QCOMPARE(Bitmap(w), hidden);
  w->ChannelsUpDown->SetPosition(6);
  w.Tick();
  QCOMPARE(Bitmap(w), without);
}

void DecoderViewTest::readoutNamesTheItemUnderThePointer() {
  TestWindow w;
  w->ChannelsUpDown->SetPosition(6);
  LoadCapture(w, Known(600));
  QVERIFY(w->Decoders->Add(TDecoderDialog::Defaults(decoders::SpiProtocol, 6, 0, 0)));
  w.Tick();
  const auto outputs = w->Decoders->Outputs();
  const decoders::DecodedItem first = outputs[0].Result.Items.at(0);
  Analyser->SetSamplesToShow(200);
  w.Tick();
  const int at = int(first.Start + first.End) / 2;
  const QString readout = w->CaptureView->ReadoutAt(QPoint(MidSampleX(at), MidLaneY(4)));
  QVERIFY2(readout.contains("1: SPI MOSI: 9F (Data, samples"), qPrintable(readout));
  // Not on another channel's lane, nor between the words.
  QVERIFY(!w->CaptureView->ReadoutAt(QPoint(MidSampleX(at), MidLaneY(2))).contains("SPI"));
  QVERIFY(!w->CaptureView->ReadoutAt(QPoint(MidSampleX(100), MidLaneY(4))).contains("SPI"));
}

void DecoderViewTest::copyAndSaveDecoded() {
  TestWindow w;
  w->ChannelsUpDown->SetPosition(6);
  LoadCapture(w, Known(600));
  QVERIFY(w->Decoders->Add(TDecoderDialog::Defaults(decoders::SpiProtocol, 6, 0, 0)));
  QVERIFY(w->Decoders->Add(TDecoderDialog::Defaults(decoders::UartProtocol, 6, 0, 0)));
  QMenu menu;
  w->CaptureView->FillContextMenu(menu);
  Find(menu, "Copy decoded")->trigger();
  const QString copied = QApplication::clipboard()->text();
  QVERIFY(copied.startsWith("decoder,start time,end time,kind,value,bits\n1: SPI MOSI,"));
  QVERIFY(copied.contains("\n2: UART RX,"));
  QCOMPARE(copied.toStdString(), w->Decoders->DecodedText());

  QTemporaryDir dir;
  const std::string path = dir.filePath("decoded.csv").toStdString();
  QVERIFY(w->Decoders->SaveDecoded(path));
  QFile file(QString::fromStdString(path));
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll().toStdString(), w->Decoders->DecodedText());
  // A folder that is not there: a box says so, nothing is written.
  BoxWatcher boxes;
  QVERIFY(!w->Decoders->SaveDecoded(dir.filePath("missing/decoded.csv").toStdString()));
  QTRY_COMPARE(boxes.Boxes.size(), 1);
  QCOMPARE(boxes.Boxes[0].Caption, QString("Save decoded"));
  QVERIFY(!boxes.Boxes[0].Detail.isEmpty());
}

void DecoderViewTest::decodersComeBackAtTheNextStart() {
  QByteArray ini;
  std::vector<DecoderConfig> kept;
  {
    TestWindow w;
    QVERIFY(w->Decoders->Add(TDecoderDialog::Defaults(decoders::I2cProtocol, 8, 0, 0)));
    decoders::UartSettings uart = decoders::UartSettingsOf(TDecoderDialog::Defaults(decoders::UartProtocol, 8, 0, 0));
    uart.Baud = 115200;
    uart.Parity = decoders::UartParity::Odd;
    QVERIFY(w->Decoders->Add(decoders::ConfigOf(uart)));
    kept = w->Decoders->Decoders();
    ini = w.IniText();
    QCOMPARE(IniFile(w.IniPath().toStdString()).ReadInteger("Decoders", "Count", -1), 2);
  }
  TestWindow again(ini);
  QVERIFY(again->Decoders->Decoders() == kept);
  // Saving the store's settings leaves the section alone.
  QTest::mouseClick(again->Button2, Qt::LeftButton);
  QCOMPARE(IniFile(again.IniPath().toStdString()).ReadInteger("Decoders", "Decoder2Baud", -1), 115200);
}

void DecoderViewTest::knownSignalFromTheSimulator() {
  Devsim device({"--signal", "known"});
  QVERIFY2(device.Ok(), "wavebrook-devsim did not start");
  TestWindow w(PortsSection(device.LinePath()));
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(w->StatusPanels[0]->text(), QString("Com port 1 opened"), 5000);
  w->ChannelsUpDown->SetPosition(6);
  w->SampleBufferUD->SetPosition(3000);
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(Analyser->GetSampleCount(), 3000, 10000);

  w->Decoders->RunDialog = [](TDecoderDialog&) { return true; };  // the dialogs' defaults
  QMenu menu;
  w->CaptureView->FillContextMenu(menu);
  Find(menu, "SPI...")->trigger();
  Find(menu, "UART...")->trigger();
  w.Tick();

  const auto outputs = w->Decoders->Outputs();
  QCOMPARE(int(outputs.size()), 2);
  QCOMPARE(DataValues(outputs[0].Result), KnownSpi(3000));
  std::string text;
  for (uint32_t v : DataValues(outputs[1].Result)) text += char(v);
  QCOMPARE(text, KnownUart(3000));
  QVERIFY2(outputs[1].Result.Note.find("found from the pulses") != std::string::npos, outputs[1].Result.Note.c_str());

  // What is drawn: every SPI byte in hex, every UART byte with its character where printable.
  std::vector<std::string> expected;
  for (uint32_t b : KnownSpi(3000)) expected.push_back(decoders::Hex(b));
  for (char c : KnownUart(3000))
    expected.push_back(decoders::Hex(uint8_t(c)) + (c >= 0x20 && c < 0x7F ? std::string(" '") + c + "'" : ""));
  std::vector<std::string> drawn = DrawnTexts(w, 6);
  std::sort(drawn.begin(), drawn.end());
  std::sort(expected.begin(), expected.end());
  QCOMPARE(drawn, expected);
}

QTEST_MAIN(DecoderViewTest)
// The same capture and decoders give the same CSV from the window's "Save decoded..." and
// from wavebrook-cli decode on the capture as the window saved it, in each format it reads.
void DecoderViewTest::shellDecodeWritesTheSavedCsv() {
  TestWindow w;
  w->ChannelsUpDown->SetPosition(6);
  LoadCapture(w, Known(3000));
  DecoderConfig spi = TDecoderDialog::Defaults(decoders::SpiProtocol, 6, 0, 0);
  spi.Values[size_t(decoders::SpiProtocol.SettingIndex("Miso"))] = 5;
  DecoderConfig flash = decoders::DefaultConfig(*decoders::FindProtocol("spiflash"));
  flash.Below = std::make_shared<const DecoderConfig>(spi);
  const DecoderConfig uart = TDecoderDialog::Defaults(decoders::UartProtocol, 6, 0, 0);
  for (const DecoderConfig& c : {spi, flash, uart}) QVERIFY(w->Decoders->Add(c));

  QTemporaryDir dir;
  // Six channels shown: one name each, every character the rule allows among them.
  const std::vector<std::string> names = {"SCK", "+5V", "CS_1/b", "x.y", "-RST", "ABCDEFGHIJKLMNOP"};
  const struct {
    const char* file;
    bool named;
  } cases[] = {{"capture.vcd", false}, {"capture.sr", false}, {"named.vcd", true}, {"named.sr", true}};
  for (const auto& c : cases) {
    if (c.named && w->CaptureView->Capture().Names != names) {
      analysis::CaptureRecord named = w->CaptureView->Capture();
      named.Names = names;
      w->CaptureView->LoadCapture(named, TCaptureView::TSource::File);
    }
    const std::string saved = dir.filePath("decoded.csv").toStdString();
    QVERIFY(w->Decoders->SaveDecoded(saved));
    QFile file(QString::fromStdString(saved));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    QVERIFY(csv.contains("\n2: SPI flash,"));
    const QString path = dir.filePath(c.file);
    QVERIFY(w->CaptureView->SaveCapture(path));
    // The file holds the names the window had.
    const analysis::CaptureFormat* format = analysis::FormatOfPath(path.toStdString(), analysis::InWindow);
    const analysis::CaptureReadResult back = format->Read(path.toStdString(), nullptr, {});
    QVERIFY2(back.Ok, back.Error.c_str());
    QCOMPARE(back.Capture.Names, c.named ? names : std::vector<std::string>(6, ""));
    QProcess cli;
    cli.start(WB_CLI_PATH, {"decode", path, "-P", QString::fromStdString(Argument(spi) + ",spiflash"), "-P",
                            QString::fromStdString(Argument(uart)), "--format", "csv"});
    QVERIFY(cli.waitForFinished(60000));
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    QCOMPARE(cli.readAllStandardOutput(), csv);
  }
}

#include "tst_decoderview.moc"
