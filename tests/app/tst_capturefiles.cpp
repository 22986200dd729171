// Saving and opening captures from the capture view: VCD, CSV and PNG written through a
// temporary file beside the target, a VCD opened in place of the capture on screen, and
// every failure shown in a box that leaves the capture, the controls and any old file alone.
// Real files in a temporary folder.
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/CaptureFiles.h"
#include "app/CaptureMarkers.h"
#include "app/CaptureRuler.h"
#include "app/CaptureView.h"
#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CaptureTestSupport.h"

namespace {

// Drives the real window's capture view through saving and opening, and compares what the
// analyser, the view and the controls hold afterwards. A typical test loads a capture, saves it or
// writes a file by hand, puts something else on screen and opens the file. Screen takes a snapshot
// before a failing open and compares it with one taken after; ForeignVcd and WriteSession make
// files as other programs write them. BoxWatcher and the file dialog helpers have to be in place
// before the call that opens a box or dialog. Slots ending in _data supply the rows for the test
// of the same name, which runs once for each row.
TCaptureView& View(TestWindow& w) { return *w->CaptureView; }

// A file that cannot be opened reads as empty, so a comparison with known, non-empty bytes fails
// for a missing file too.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held; a short write counts as failure.
bool Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A session as another program writes it: the named entries, nothing of ours.
bool WriteSession(const QString& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  // ZIP_TRUNCATE drops the entries of an archive already at that path.
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return false;
  for (const auto& e : entries) {
    // The last 0 leaves the buffer in the caller's hands: libzip reads it when the archive is
    // closed, so the strings in entries must live until then.
    zip_source_t* source = zip_source_buffer(zip, e.second.data(), e.second.size(), 0);
    if (zip_file_add(zip, e.first.c_str(), source, 0) < 0) {
      // Lets the archive go without writing it.
      zip_discard(zip);
      return false;
    }
  }
  // The file is written here and not while entries are added, so this is where a write error
  // shows.
  return zip_close(zip) == 0;
}

// Settings text that starts a window with the given sample time code.
QString Ini(int timerCode) { return QString("[AnalyzerSettings]\nTimer=%1\n").arg(timerCode); }

// Everything of the capture on screen that a failed open must leave as it was.
struct Screen {
  // Read from the analyser, while the period, marker and picture come from the view, so a change
  // that reached just one of them is noticed.
  std::vector<uint16_t> Samples;
  uint8_t State = 0;
  QString SamplesText, ChannelsText;
  uint64_t PeriodFs = 0;
  int MarkerA = -1;
  QImage Picture;

  static Screen Of(TestWindow& w) {
    Screen s;
    for (int i = 0; i < Analyser->GetSampleCount(); ++i) s.Samples.push_back(Analyser->GetSample(i));
    s.State = Analyser->GetCaptureState();
    s.SamplesText = w->SampleBufferEdit->text();
    s.ChannelsText = w->ChannelsEdit->text();
    s.PeriodFs = View(w).Capture().Time.PeriodFs;
    s.MarkerA = View(w).Markers().Index(TCaptureMarkers::A);
    s.Picture = View(w).Picture();
    return s;
  }
  // A field added to Screen has to be compared here as well, or a failed open could change it
  // unseen.
  bool operator==(const Screen& o) const {
    return Samples == o.Samples && State == o.State && SamplesText == o.SamplesText &&
           ChannelsText == o.ChannelsText && PeriodFs == o.PeriodFs && MarkerA == o.MarkerA && Picture == o.Picture;
  }
};

// A VCD of another program: `wires` one-bit wires, the first a clock, `steps` samples 250 ns apart.
QByteArray ForeignVcd(int wires, int steps) {
  // The unit is 1 ns and the stamps are multiples of 250, so a reader has to find the step from
  // the stamps.
  QByteArray text = "$date today $end\n$timescale 1 ns $end\n$scope module logic $end\n";
  // Identifiers count up from '!': ten wires use '!' to '*'. The bus below has '~', which is 93
  // places on, so the number of wires has to stay at 93 or less.
  for (int i = 0; i < wires; ++i) text += "$var wire 1 " + QByteArray(1, char('!' + i)) + " w" + QByteArray::number(i) + " $end\n";
  text += "$var wire 4 ~ bus $end\n$upscope $end\n$enddefinitions $end\n";
  for (int k = 0; k < steps; ++k) {
    // The first wire changes at each step, 0 at even and 1 at odd ones, so a sample's lowest bit
    // tells whether its index is even.
    text += "#" + QByteArray::number(k * 250) + "\n" + QByteArray::number(k & 1) + "!\n";
    // The last wire changes at every fourth step: 0 at step 0, 1 at step 4, 0 at step 8. The wires
    // between the two are declared but get no value.
    if (k % 4 == 0) text += QByteArray::number((k / 4) & 1) + QByteArray(1, char('!' + wires - 1)) + "\n";
  }
  // A closing stamp without a change gives the last sample its length: 120 steps end at #30000 and
  // are expected to open as 120 samples.
  return text + "#" + QByteArray::number(steps * 250) + "\n";
}

// A size limit for the files this process writes, lifted again when it goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past it fails with EFBIG instead
    // Kept so that the destructor can put back what was in force before.
    getrlimit(RLIMIT_FSIZE, &Old);
    rlimit limit = Old;
    // Just the soft limit is lowered. A process without privileges may raise it again up to the
    // hard limit, but could not undo a lowered hard limit.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit holds for the whole process, so the object should live no longer than the write it
  // is meant to stop.
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &Old); }

 private:
  rlimit Old{};
};

}  // namespace

class CaptureFilesTest final : public QObject {
  Q_OBJECT

 private slots:
  void saveTarget_data();
  void saveTarget();
  void saveThenOpenGivesTheSameCapture_data();
  void saveThenOpenGivesTheSameCapture();
  void savedFilesOfEachKind();
  void saveFailureShowsTheReasonAndKeepsTheOldFile_data();
  void saveFailureShowsTheReasonAndKeepsTheOldFile();
  void badFilesLeaveTheCaptureOnScreen_data();
  void badFilesLeaveTheCaptureOnScreen();
  void openedFileSetsTheControlsAndSaysWhatWasLeftOut();
  void saveAndOpenThroughTheirDialogs();
  void anOpenedFileOutlivesTheSettingsDialog();
  void sigrokSessionSavedAndOpened();
  void aCoarseVcdOpensAtItsStampsOrAtItsUnit();
};

void CaptureFilesTest::saveTarget_data() {
  // The rows rely on the order of the filters: 0 is VCD, 1 is CSV and 2 is PNG.
  // savedFilesOfEachKind counts on the same order.
  const QStringList filters = CaptureSaveFilters();
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("path");
  // The typed extension wins: the VCD filter is chosen, yet the name ends in .csv and the file
  // becomes a CSV.
  QTest::newRow("extension over filter") << "/t/a.csv" << filters[0] << QString("csv") << "/t/a.csv";
  QTest::newRow("extension in capitals") << "/t/a.PNG" << filters[1] << QString("png") << "/t/a.PNG";
  QTest::newRow("vcd by extension") << "/t/a.vcd" << filters[2] << QString("vcd") << "/t/a.vcd";
  QTest::newRow("no extension: the filter's") << "/t/a" << filters[1] << QString("csv") << "/t/a.csv";
  QTest::newRow("another extension: kept, filter's added")
      << "/t/a.txt" << filters[2] << QString("png") << "/t/a.txt.png";
  QTest::newRow("no filter: VCD") << "/t/a" << QString() << QString("vcd") << "/t/a.vcd";
}

void CaptureFilesTest::saveTarget() {
  QFETCH(QString, name);
  QFETCH(QString, filter);
  QFETCH(QString, format);
  QFETCH(QString, path);
  const TSaveTarget target = SaveTargetFor(name, filter);
  QCOMPARE(QString(target.Format->Name), format);
  QCOMPARE(target.Path, path);
}

// A property over random captures: whatever the length, channels and sample time, the file
// gives back the shown channels' samples and the period.
void CaptureFilesTest::saveThenOpenGivesTheSameCapture_data() {
  QTest::addColumn<int>("seed");
  // The test below has the same list and takes entry seed - 1 from it, so the two must be changed
  // together, along with the 11 in the loop.
  const int codes[] = {5, 10, 100, 999, 1000, 1005, 1263, 1999, 2001, 2004, 2007};
  for (int seed = 1; seed <= 11; ++seed) QTest::newRow(qPrintable(QString("code %1").arg(codes[seed - 1]))) << seed;
}

void CaptureFilesTest::saveThenOpenGivesTheSameCapture() {
  QFETCH(int, seed);
  const int codes[] = {5, 10, 100, 999, 1000, 1005, 1263, 1999, 2001, 2004, 2007};
  // Seeded with the row's number, so a failing row fails again with the same capture.
  std::mt19937 random{unsigned(seed)};
  // The first two rows pin the shortest and the longest capture, 1 and 3000 samples; the others
  // draw a length from 1 to 3000.
  const int count = seed == 1 ? 1 : seed == 2 ? 3000 : int(random() % 3000) + 1;
  const int channels = int(random() % 8) + 1;
  const std::vector<uint8_t> samples = RandomSamples(count, unsigned(seed));
  QTemporaryDir dir;
  TestWindow w(Ini(codes[seed - 1]).toLatin1());
  w->ChannelsUpDown->SetPosition(channels);
  LoadCapture(w, samples);
  // Taken now, as the next capture loaded replaces the view's time base.
  const analysis::TimeBase time = View(w).Capture().Time;
  QCOMPARE(time.SampleTimeCode, codes[seed - 1]);
  const QString path = dir.filePath("capture.vcd");
  QVERIFY(View(w).SaveCapture(path));

  // Something else on screen, then the file.
  w->ChannelsUpDown->SetPosition(16);
  LoadCapture(w, Ramp(77));
  // Set by hand between saving and opening, so that an open which touched the device's state would
  // show in the check further down.
  Analyser->SetCaptureState(CaptureArmed);
  QVERIFY(View(w).OpenCapture(path));
  QCOMPARE(Analyser->GetSampleCount(), count);
  // The samples are random in all eight bits, but the file holds the shown channels alone. With 3
  // channels the mask is 7, so 0xFD is expected back as 5.
  const uint8_t mask = uint8_t((1u << channels) - 1);
  for (int i = 0; i < count; ++i) QCOMPARE(Analyser->GetSample(i), uint16_t(samples[std::size_t(i)] & mask));
  QCOMPARE(View(w).Capture().Count(), count);
  QCOMPARE(View(w).Capture().Time.PeriodFs, time.PeriodFs);
  QCOMPARE(View(w).Capture().Time.SampleTimeCode, time.SampleTimeCode);
  QCOMPARE(w->ChannelsUpDown->Position(), channels);
  QCOMPARE(w->SampleBufferUD->Position(), count);
  QCOMPARE(w->SampleBufferEdit->text(), QString::number(count));
  QCOMPARE(Analyser->GetCaptureState(), CaptureArmed);  // the device's state is not the file's
  // The scroll range follows the Samples control at the next layout pass.
  w->RefreschTimerTimer();
  QCOMPARE(w->AnalyzeScrollBar->maximum(), std::max(0, count - Analyser->GetSamplesToShow() + 1));
  // No temporary file is left beside it.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"capture.vcd"});
}

void CaptureFilesTest::savedFilesOfEachKind() {
  QTemporaryDir dir;
  TestWindow w;
  w->ChannelsUpDown->SetPosition(3);
  LoadCapture(w, Ramp(40));
  // Sets a marker at sample 5, so that the PNG has something to show beyond the traces.
  Click(w->ScreenImage, QPoint(MidSampleX(5), MidLaneY(1)));
  const QStringList filters = CaptureSaveFilters();
  // The three names have no extension; the files read below exist because the filter's extension
  // was added.
  QVERIFY(View(w).SaveCapture(dir.filePath("a"), filters[0]));
  QVERIFY(View(w).SaveCapture(dir.filePath("b"), filters[1]));
  QVERIFY(View(w).SaveCapture(dir.filePath("c"), filters[2]));

  const QByteArray vcd = ReadAll(dir.filePath("a.vcd"));
  QVERIFY(vcd.contains("$enddefinitions"));
  QCOMPARE(vcd.count("$var "), 3);
  const QList<QByteArray> csv = ReadAll(dir.filePath("b.csv")).trimmed().split('\n');
  QCOMPARE(csv.size(), 41);  // a header line and a line a sample
  QCOMPARE(csv[6].split(',').size(), 2 + 3);
  QCOMPARE(csv[6].split(',').mid(2), (QList<QByteArray>{"1", "0", "1"}));  // sample 5 is 101
  // The PNG is the picture on screen, the marker included.
  QImage png(dir.filePath("c.png"));
  QVERIFY(!png.isNull());
  // The PNG reader chooses its own pixel format, so the image is brought to RGB32 before the two
  // are compared.
  QCOMPARE(png.convertToFormat(QImage::Format_RGB32), View(w).Picture());
  QCOMPARE(png.size(), w->ScreenImage->size() + QSize(0, w->CaptureRuler->height()));
  // The status log says where each went, the added extension included.
  const QStringList log = w->StatusMemo->toPlainText().split('\n');
  for (const char* name : {"a.vcd", "b.csv", "c.png"})
    QVERIFY2(log.contains("Capture saved to " + QDir::toNativeSeparators(dir.filePath(name))), qPrintable(log.join('|')));
}

void CaptureFilesTest::saveFailureShowsTheReasonAndKeepsTheOldFile_data() {
  QTest::addColumn<QString>("where");
  QTest::addColumn<QString>("reason");
  // The reasons are built with strerror, as the system words them, so the rows do not depend on
  // the language.
  QTest::newRow("no such folder") << "missing/x.vcd" << QString::fromLocal8Bit(strerror(ENOENT));
  QTest::newRow("a folder of that name") << "folder.vcd" << QString::fromLocal8Bit(strerror(EISDIR));
  // This file name is also what switches on the size limit in the test; a renamed row would save
  // without trouble.
  QTest::newRow("disk refuses the size") << "old.vcd" << QString::fromLocal8Bit(strerror(EFBIG));
  QTest::newRow("read-only folder") << "locked/old.vcd" << QString::fromLocal8Bit(strerror(EACCES));
}

void CaptureFilesTest::saveFailureShowsTheReasonAndKeepsTheOldFile() {
  QFETCH(QString, where);
  QFETCH(QString, reason);
  QTemporaryDir dir;
  // Both folders and both old files are made for each row, so the listing at the end is the same
  // whichever failure is tried.
  QVERIFY(QDir(dir.path()).mkdir("folder.vcd"));
  QVERIFY(QDir(dir.path()).mkdir("locked"));
  const QByteArray old = "an old file, kept";
  QVERIFY(Write(dir.filePath("old.vcd"), old));
  QVERIFY(Write(dir.filePath("locked/old.vcd"), old));
  const bool locked = where.startsWith("locked");
  if (locked) {
    if (geteuid() == 0) QSKIP("root writes into a read-only folder");
    // Without the write permission no file can be created in the folder, so the temporary file
    // beside the target already fails.
    QVERIFY(QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner));
  }
  TestWindow w;
  LoadCapture(w, RandomSamples(3000, 3));
  BoxWatcher boxes;
  // Starts as true, so the check below passes only if SaveCapture itself answered false.
  bool saved = true;
  {
    // Small enough for no VCD of 3000 samples; lifted before the box's text is looked at.
    std::unique_ptr<FileSizeLimit> limit;
    if (where == "old.vcd") limit = std::make_unique<FileSizeLimit>(1000);
    saved = View(w).SaveCapture(dir.filePath(where));
  }
  // Given back before the first check that can leave the test, since the temporary folder could
  // not be cleared out otherwise.
  if (locked) QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QVERIFY(!saved);
  QCOMPARE(boxes.Boxes.size(), 1);
  QCOMPARE(boxes.Boxes[0].Caption, QString("Save capture"));
  QCOMPARE(boxes.Boxes[0].Icon, QMessageBox::Critical);
  QVERIFY2(boxes.Boxes[0].Text.contains(reason), qPrintable(boxes.Boxes[0].Text));
  QVERIFY(boxes.Boxes[0].Text.contains(QDir::toNativeSeparators(dir.filePath(where))));
  QVERIFY(!w->StatusMemo->toPlainText().contains("Capture saved"));
  // The old bytes have to survive whole, which also rules out a target that was truncated before
  // the write failed.
  QCOMPARE(ReadAll(dir.filePath("old.vcd")), old);
  QCOMPARE(ReadAll(dir.filePath("locked/old.vcd")), old);
  QVERIFY(QFileInfo(dir.filePath("folder.vcd")).isDir());
  // Nothing half-written is left behind.
  QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           (QStringList{"folder.vcd", "locked", "old.vcd"}));
}

void CaptureFilesTest::badFilesLeaveTheCaptureOnScreen_data() {
  QTest::addColumn<QByteArray>("contents");
  QTest::addColumn<QString>("said");  // in the box, after the file's name
  const QByteArray header = "$timescale 1 us $end\n$var wire 1 ! a $end\n$enddefinitions $end\n";
  QTest::newRow("not a VCD") << QByteArray("hello world\n") << "line 1:";
  QTest::newRow("empty") << QByteArray() << "line 1:";
  // The one variable is 8 bits wide. That no one-bit wire exists is known once the header ends,
  // hence the line of $enddefinitions, the fifth.
  QTest::newRow("multi-bit vectors only")
      << QByteArray("$timescale 1 us $end\n$scope module top $end\n$var wire 8 ! data $end\n$upscope $end\n"
                    "$enddefinitions $end\n#0\nb1 !\n#1\nb10 !\n")
      << "line 5:";
  QTest::newRow("time goes back") << header + "#0\n0!\n#10\n1!\n#5\n0!\n" << "line 8:";
  // The text stops inside the third line's $var, before its $end.
  QTest::newRow("truncated header") << QByteArray("$timescale 1 us $end\n$var wire 1 ! a $end\n$var wire 1 \" b")
                                    << "line 3:";
  // The literal is split because the E would otherwise be read as another digit of the hex escape.
  // The length is given as 7, the number of bytes in it.
  QByteArray noise("\x7f" "ELF\x02\x01\x01", 7);
  std::mt19937 random(11);
  for (int i = 0; i < 4096; ++i) noise += char(random());
  QTest::newRow("binary noise") << noise << "line 1:";
  // These contents are a sign to the test not to write the file at all.
  QTest::newRow("no such file") << QByteArray("(not written)") << QString::fromLocal8Bit(strerror(ENOENT));
}

void CaptureFilesTest::badFilesLeaveTheCaptureOnScreen() {
  QFETCH(QByteArray, contents);
  QFETCH(QString, said);
  QTemporaryDir dir;
  const QString path = dir.filePath("bad.vcd");
  if (contents != "(not written)") QVERIFY(Write(path, contents));
  TestWindow w;
  w->ChannelsUpDown->SetPosition(5);
  // The Samples control is set to the capture's own length, so the snapshot holds a control and a
  // model that agree.
  w->SampleBufferUD->SetPosition(250);
  LoadCapture(w, RandomSamples(250, 8));
  Click(w->ScreenImage, QPoint(MidSampleX(12), MidLaneY(1)));
  // Taken after the marker is set, so the marker's index and its drawing are part of what has to
  // stay.
  const Screen before = Screen::Of(w);
  BoxWatcher boxes;
  QVERIFY(!View(w).OpenCapture(path));
  QCOMPARE(boxes.Boxes.size(), 1);
  QCOMPARE(boxes.Boxes[0].Caption, QString("Open capture"));
  QCOMPARE(boxes.Boxes[0].Icon, QMessageBox::Critical);
  const QString text = boxes.Boxes[0].Text;
  QVERIFY2(text.startsWith(QDir::toNativeSeparators(path)), qPrintable(text));
  QVERIFY2(text.contains(said), qPrintable(text));
  // Asks for a fresh drawing, so that the picture compared is made from the present state and does
  // not merely repeat an earlier one.
  Analyser->SetNeedsRedraw(true);
  QVERIFY(Screen::Of(w) == before);
  // A successful open logs lines that begin with these words, so a failed one must not leave any.
  QVERIFY(!w->StatusMemo->toPlainText().contains("Capture file"));
}

void CaptureFilesTest::openedFileSetsTheControlsAndSaysWhatWasLeftOut() {
  QTemporaryDir dir;
  const QString path = dir.filePath("other.vcd");
  // Over both limits at once: ten wires where 8 channels are kept, and 3500 steps where 3000
  // samples are.
  QVERIFY(Write(path, ForeignVcd(10, 3500)));
  TestWindow w;
  QVERIFY(View(w).OpenCapture(path));
  QCOMPARE(w->ChannelsUpDown->Position(), 8);
  QCOMPARE(Analyser->GetChannelCount(), 8);
  QCOMPARE(w->SampleBufferUD->Position(), 3000);
  QCOMPARE(Analyser->GetSampleCount(), 3000);
  // The greatest common step: 250 ns.
  QCOMPARE(View(w).Capture().Time.PeriodFs, uint64_t(250'000'000));
  // The first wire has landed on channel 0 and sample i is step i, up to the last one kept, where
  // 2999 gives 1.
  for (int i : {0, 1, 2, 3, 4, 2999}) QCOMPARE(Analyser->GetSample(i) & 1, i & 1);
  const QString log = w->StatusMemo->toPlainText();
  // Ten wires less eight leaves 2; the four-bit bus is not part of this number.
  QVERIFY2(log.contains("Capture file other.vcd: 2 more one-bit wires left out"), qPrintable(log));
  QVERIFY2(log.contains("Capture file other.vcd: cut at 3000 samples"), qPrintable(log));
  // Once a send button asks the device again, its next capture replaces the file, with the
  // device's time base.
  w->Button1Click();
  LoadCapture(w, Ramp(30));
  QCOMPARE(Analyser->GetSampleCount(), 30);
  // The period of a device capture is marked as assumed, and the file's 250 ns must not linger
  // with it.
  QVERIFY(View(w).Capture().Time.Assumed);
  QVERIFY(View(w).Capture().Time.PeriodFs != uint64_t(250'000'000));
}

void CaptureFilesTest::saveAndOpenThroughTheirDialogs() {
  QTemporaryDir dir;
  TestWindow w;
  w->ChannelsUpDown->SetPosition(2);
  LoadCapture(w, {1, 2, 3, 0, 1});
  QString title;
  // Arranged before the action is triggered, because trigger does not return until the dialog has
  // been closed.
  AnswerFileDialog(&title, dir.filePath("through the dialog.vcd"));
  View(w).SaveAction->trigger();
  QCOMPARE(title, QString("Save capture"));
  QVERIFY(QFile::exists(dir.filePath("through the dialog.vcd")));
  // Nine samples on screen, so the count of 5 further down can come from the file alone.
  LoadCapture(w, Ramp(9));
  AnswerFileDialog(&title, dir.filePath("through the dialog.vcd"));
  View(w).OpenAction->trigger();
  QCOMPARE(title, QString("Open capture"));
  QCOMPARE(Analyser->GetSampleCount(), 5);
  QCOMPARE(Analyser->GetSample(2), uint16_t(3));
}

void CaptureFilesTest::anOpenedFileOutlivesTheSettingsDialog() {
  QTemporaryDir dir;
  const QString path = dir.filePath("kept.vcd");
  QVERIFY(Write(path, ForeignVcd(3, 120)));
  TestWindow w;
  QVERIFY(View(w).OpenCapture(path));
  // Runs the layout pass before the click, as the position of sample 7 on screen depends on the
  // layout for the new capture.
  w->RefreschTimerTimer();
  Click(w->ScreenImage, QPoint(MidSampleX(7), MidLaneY(1)));
  QCOMPARE(View(w).Markers().Index(TCaptureMarkers::A), 7);
  // What closing the settings dialog runs: the file's capture is no start-up pattern.
  w->FormActivate();
  // Count, period and marker are looked at separately, as putting another capture on screen could
  // disturb any of them.
  QCOMPARE(Analyser->GetSampleCount(), 120);
  QCOMPARE(View(w).Capture().Count(), 120);
  QCOMPARE(View(w).Capture().Time.PeriodFs, uint64_t(250'000'000));
  QCOMPARE(View(w).Markers().Index(TCaptureMarkers::A), 7);
}

// The session format comes from the table: offered by its filter, added as its extension,
// opened by it.
void CaptureFilesTest::sigrokSessionSavedAndOpened() {
  QTemporaryDir dir;
  TestWindow w(Ini(10).toLatin1());
  w->ChannelsUpDown->SetPosition(5);
  const std::vector<uint8_t> samples = RandomSamples(700, 3);
  LoadCapture(w, samples);
  const analysis::TimeBase time = View(w).Capture().Time;
  // Looked up by its text and not its position, so this test does not depend on the order of the
  // filters.
  const QString filter = "sigrok session (*.sr)";
  QVERIFY(CaptureSaveFilters().contains(filter));
  QVERIFY(CaptureOpenFilters().contains(filter));
  // The name has no extension; the open below finds session.sr because the filter added it.
  QVERIFY(View(w).SaveCapture(dir.filePath("session"), filter));
  LoadCapture(w, Ramp(77));
  QVERIFY(View(w).OpenCapture(dir.filePath("session.sr")));
  QCOMPARE(View(w).Capture().Count(), 700);
  // Five channels are shown, so the low five bits are kept: 0xFF would come back as 0x1F.
  for (int i = 0; i < 700; ++i) QCOMPARE(View(w).Capture().Samples[std::size_t(i)], uint8_t(samples[std::size_t(i)] & 0x1F));
  QCOMPARE(View(w).Capture().Time.PeriodFs, time.PeriodFs);
  QCOMPARE(w->ChannelsUpDown->Position(), 5);
  QVERIFY(!w->StatusMemo->toPlainText().contains("analog"));

  // Another program's session with analog channels beside the logic ones: those are told.
  for (const auto& [analog, said] : {std::pair<int, QString>{1, "1 analog channel left out"},
                                     std::pair<int, QString>{3, "3 analog channels left out"}}) {
    const QString other = dir.filePath(QString("analog%1.sr").arg(analog));
    // Two logic channels packed into one byte a sample, at 1 MHz. The analog channels are declared
    // by number and have no data in the archive.
    const std::string metadata = "[device 1]\ncapturefile=logic-1\ntotal probes=2\nsamplerate=1 MHz\ntotal analog=" +
                                 std::to_string(analog) + "\nunitsize=1\n";
    // The data entry's name is the capturefile value with a chunk number behind it. Forty bytes at
    // one byte a sample make the 40 samples expected below, each with the second channel high.
    QVERIFY(WriteSession(other, {{"version", "2"}, {"metadata", metadata}, {"logic-1-1", std::string(40, '\x02')}}));
    QVERIFY(View(w).OpenCapture(other));
    QCOMPARE(View(w).Capture().Count(), 40);
    // The log keeps the earlier round's lines, so the file name in the expected text makes sure
    // that this round's line is the one found.
    const QString log = w->StatusMemo->toPlainText();
    QVERIFY2(log.contains(QString("Capture file analog%1.sr: %2").arg(analog).arg(said)), qPrintable(log));
  }
}

// Declared at 10 us, every change on a multiple of 50 us.
const char CoarseVcd[] =
    "$timescale 10 us $end\n$var wire 1 ! rx $end\n$enddefinitions $end\n"
    "#0\n1!\n#5\n0!\n#10\n1!\n#15\n0!\n#20\n1!\n";

void CaptureFilesTest::aCoarseVcdOpensAtItsStampsOrAtItsUnit() {
  QTemporaryDir dir;
  const QString path = dir.filePath("coarse.vcd");
  QVERIFY(Write(path, CoarseVcd));
  TestWindow w;
  QVERIFY(View(w).OpenCapture(path));
  // The stamps are multiples of 5 units of 10 us, so the period found is 50 us, which is
  // 50'000'000'000 fs.
  QCOMPARE(View(w).Capture().Time.PeriodFs, uint64_t(50'000'000'000));
  // One sample for each of the stamps 0, 5, 10, 15 and 20; here the last stamp carries a change
  // and so counts as a sample.
  QCOMPARE(View(w).Capture().Count(), 5);
  QString log = w->StatusMemo->toPlainText();
  QVERIFY2(log.contains("Capture file coarse.vcd: time unit 10 us, period 50 us"), qPrintable(log));

  analysis::ReadOptions atUnit;
  // Takes the unit in the header as the period instead of the common step of the stamps.
  atUnit.Period = analysis::PeriodRule::DeclaredUnit;
  QVERIFY(View(w).OpenCapture(path, atUnit));
  QCOMPARE(View(w).Capture().Time.PeriodFs, uint64_t(10'000'000'000));
  // One sample a unit, from stamp 0 up to and including stamp 20.
  QCOMPARE(View(w).Capture().Count(), 21);
  // The level changes every five samples, starting high: index 4 gives 0 + 1 = 1, index 5 gives 1
  // + 1 = 2 and so low, index 20 gives 5 and so high.
  for (int i : {0, 4, 5, 9, 10, 20}) QCOMPARE(Analyser->GetSample(i) & 1, (i / 5 + 1) & 1);
  log = w->StatusMemo->toPlainText();
  QVERIFY2(log.contains("Capture file coarse.vcd: time unit 10 us, period 10 us"), qPrintable(log));

  // Through the open dialog: its box, off until ticked.
  for (bool tick : {false, true}) {
    // Replaces the file's capture first, so that the period checked at the end of the round comes
    // from this round's open.
    LoadCapture(w, Ramp(9));
    bool seen = false;
    // The open action blocks in the dialog's own event loop, so the dialog is answered by a timer
    // that fires inside that loop.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // The dialog is not up yet; the next tick, 20 ms later, looks again.
      if (!dialog || !dialog->isVisible()) return;
      // Stopped before the dialog is accepted, so that no further tick answers it twice. The timer
      // is inside its own signal here, so it is deleted later.
      poll->stop();
      poll->deleteLater();
      auto* box = dialog->findChild<QCheckBox*>("PeriodAtUnitBox");
      // Read before the box is set, so seen tells how the dialog first came up: box present,
      // visible, not ticked and with this text.
      seen = box && box->isVisible() && !box->isChecked() &&
             box->text() == "Period at the file's declared time unit";
      if (box) box->setChecked(tick);
      dialog->selectFile(path);
      // The path is also put into the focused name field, so the choice does not hang on
      // selectFile alone.
      if (auto* edit = qobject_cast<QLineEdit*>(dialog->focusWidget())) edit->setText(path);
      // QFileDialog declares accept as protected, while it is public in QDialog. The call is
      // virtual, so the file dialog's own version still runs.
      static_cast<QDialog*>(dialog)->accept();
    });
    poll->start(20);
    View(w).OpenAction->trigger();
    // Also fails if the timer never found the dialog.
    QVERIFY(seen);
    QCOMPARE(View(w).Capture().Time.PeriodFs, tick ? uint64_t(10'000'000'000) : uint64_t(50'000'000'000));
  }
}

// Supplies main with an application object. The moc output is included below it because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(CaptureFilesTest)
#include "tst_capturefiles.moc"
