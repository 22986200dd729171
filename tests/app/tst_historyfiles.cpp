// What works on the capture shown when it is an older one (the readout, markers, decoders,
// "Save capture..."), and "Save history...": every kept capture, one file each, read back
// through the format table's readers from a temporary folder.
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "app/CaptureFiles.h"
#include "app/CaptureMarkers.h"
#include "app/DecoderDialog.h"
#include "app/DecoderOverlay.h"
#include "app/HistoryFiles.h"
#include "decoders/SpiDecoder.h"
#include "tests/app/CaptureTestSupport.h"
#include "tests/app/HistorySupport.h"

namespace {

// The capture a file holds, as the window would open it; a CSV, which the window only
// writes, by its columns: index, time, then one 0/1 per channel from 1.
analysis::CaptureRecord ReadBack(const QString& path) {
  if (path.endsWith(".csv")) {
    QFile file(path);
    analysis::CaptureRecord out;
    // A file that cannot be opened gives an empty record, so the caller's comparison of samples
    // fails there.
    if (!file.open(QIODevice::ReadOnly)) return out;
    const QList<QByteArray> rows = file.readAll().split('\n');
    for (int r = 1; r < rows.size(); ++r) {
      const QList<QByteArray> cells = rows[r].trimmed().split(',');
      // When the text ends in a newline, split leaves an empty last piece; it is passed over here,
      // as is any row without a channel column.
      if (cells.size() < 3) continue;
      uint8_t sample = 0;
      // Column 2 is channel 1 and goes to bit 0, so the cells 1,0,1 after the time give 1 + 4 = 5.
      // The row has to be trimmed first: a carriage return left on the last cell would make it
      // differ from "1" and clear that channel.
      for (int c = 2; c < cells.size(); ++c) sample |= uint8_t((cells[c] == "1") << (c - 2));
      out.Samples.push_back(sample);
      // Row 0 is the header, so row r holds sample r - 1. Each row overwrites the period, and the
      // last one stands, where rounding in the printed time weighs least: 0.00002 s in row 3 gives
      // 0.00002 / 2 * 1e15 = 10000000000 fs. The max keeps the first sample from dividing by zero,
      // and 0.5 rounds to the nearest femtosecond.
      out.Time.PeriodFs = uint64_t(cells[1].toDouble() / std::max(1, r - 1) * 1e15 + 0.5);
    }
    return out;
  }
  // The format is dereferenced unchecked, so the path must have an extension that the table can
  // open. A failed read gives an empty record, as in the CSV branch.
  const analysis::CaptureReadResult read = OpenFormatFor(path)->Read(QFile::encodeName(path).toStdString(), nullptr, {});
  return read.Ok ? read.Capture : analysis::CaptureRecord{};
}

TCaptureMarkers& Markers(TestWindow& w) { return w->CaptureView->Markers(); }

QString Log(TestWindow& w) { return w->StatusMemo->toPlainText(); }

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot it is named after. The class has no fields: a test makes whatever window and folder
// it needs, so none depends on another having run.
class HistoryFilesTest final : public QObject {
  Q_OBJECT

 private slots:
  void numberedNames_data();
  void numberedNames();
  void theReadoutMarkersAndDecodersReadTheCaptureShown();
  void saveCaptureSavesTheOneShown();
  void saveHistoryWritesEveryKeptCaptureInOrder_data();
  void saveHistoryWritesEveryKeptCaptureInOrder();
  void saveHistoryRefusalsChangeNothing();
  void theWriterStopsWhenAskedAndAtTheFirstFailure();
};

void HistoryFilesTest::numberedNames_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<int>("k");
  QTest::addColumn<int>("count");
  QTest::addColumn<QString>("numbered");
  QTest::newRow("extension") << "/tmp/run.vcd" << 7 << 100 << "/tmp/run-007.vcd";
  QTest::newRow("last of 1000") << "run.csv" << 1000 << 1000 << "run-1000.csv";
  // The width follows the count and not the number itself: at least three digits, and four once
  // there are 1000 files. Names of one save therefore sort in the order of their captures.
  QTest::newRow("first of 1000") << "run.csv" << 1 << 1000 << "run-0001.csv";
  // Only the last dot starts the extension; the number goes in front of it.
  QTest::newRow("two dots") << "a/run.2.sr" << 2 << 3 << "a/run.2-002.sr";
  QTest::newRow("none") << "/tmp/run" << 3 << 3 << "/tmp/run-003";
  // A dot counts only within the file name, and not as its first character, as the next row shows.
  // Otherwise the number would land inside the folder's name or before ".run".
  QTest::newRow("dot in the folder") << "/tmp/x.d/run" << 1 << 2 << "/tmp/x.d/run-001";
  QTest::newRow("hidden name") << "/tmp/.run" << 1 << 2 << "/tmp/.run-001";
}

void HistoryFilesTest::numberedNames() {
  QFETCH(QString, path);
  QFETCH(int, k);
  QFETCH(int, count);
  QFETCH(QString, numbered);
  QCOMPARE(QString::fromStdString(NumberedPath(path.toStdString(), k, count)), numbered);
}

void HistoryFilesTest::theReadoutMarkersAndDecodersReadTheCaptureShown() {
  TestWindow w;
  w->ChannelsUpDown->SetPosition(8);
  QVERIFY(w->Decoders->Add(TDecoderDialog::Defaults(decoders::SpiProtocol, 8, 0, 0)));
  std::vector<QString> decoded;
  for (unsigned seed = 1; seed <= 3; ++seed) {
    LoadCapture(w, RandomSamples(300, seed));
    decoded.push_back(QString::fromStdString(w->Decoders->DecodedText()));
  }
  // If the first and last captures decoded alike, the comparisons below would pass even with the
  // decoders reading the wrong one.
  QVERIFY(decoded[0] != decoded[2]);
  const QPoint at(MidSampleX(5), MidLaneY(1));
  // Bit 0 is channel 1, the lane the point lies in, and 5 is the sample under it.
  const auto level = [](const std::vector<uint8_t>& s) { return QString(s[5] & 1 ? "Level: high" : "Level: low"); };
  // 299 is the last index of a 300-sample capture, so the marker fits all three loaded so far but
  // not the shorter one loaded later.
  Markers(w).Place(TCaptureMarkers::A, 299);

  // Index 0 is the oldest kept capture, the one made from seed 1.
  View(w).ShowHistory(0);
  QCOMPARE(QString::fromStdString(w->Decoders->DecodedText()), decoded[0]);
  QVERIFY(View(w).ReadoutAt(at).contains(level(RandomSamples(300, 1))));
  // The marker stays where the capture shown has that sample.
  QCOMPARE(Markers(w).Index(TCaptureMarkers::A), 299);

  LoadCapture(w, Nth(1));  // 291 samples, kept behind the one shown
  QCOMPARE(QString::fromStdString(w->Decoders->DecodedText()), decoded[0]);
  View(w).ShowLive();
  QVERIFY(View(w).ReadoutAt(at).contains(level(Nth(1))));
  QCOMPARE(Markers(w).Index(TCaptureMarkers::A), -1);  // past its end
}

void HistoryFilesTest::saveCaptureSavesTheOneShown() {
  QTemporaryDir dir;
  TestWindow w;
  for (int n = 1; n <= 3; ++n) LoadCapture(w, Nth(n));
  // History indexes start at 0 and Nth's numbers at 1, so index 1 is Nth(2), neither the oldest
  // nor the live capture.
  View(w).ShowHistory(1);
  QVERIFY(View(w).SaveCapture(dir.filePath("shown.vcd")));
  QCOMPARE(ReadBack(dir.filePath("shown.vcd")).Samples, Nth(2));
}

void HistoryFilesTest::saveHistoryWritesEveryKeptCaptureInOrder_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QString>("first");
  QTest::newRow("VCD") << "run.vcd" << QString() << "run-001.vcd";
  // The name has no extension here, so the filter alone has to decide the format and the ending.
  // value(0) gives an empty string, not an out-of-range access, if no filter mentions csv.
  QTest::newRow("CSV by its filter") << "run" << CaptureSaveFilters().filter("csv").value(0) << "run-001.csv";
  QTest::newRow("sigrok session") << "run.sr" << QString() << "run-001.sr";
}

void HistoryFilesTest::saveHistoryWritesEveryKeptCaptureInOrder() {
  QFETCH(QString, name);
  QFETCH(QString, filter);
  QFETCH(QString, first);
  QTemporaryDir dir;
  // Six captures into a depth of four: 1 and 2 drop out, which leaves 3, 4, 5 and 6 at indexes 0
  // to 3.
  TestWindow w("[History]\nDepth=4\n");
  w->ChannelsUpDown->SetPosition(8);
  for (int n = 1; n <= 6; ++n) LoadCapture(w, Nth(n));
  View(w).ShowHistory(1);
  QVERIFY(View(w).SaveHistory(dir.filePath(name), filter));

  // The four kept, oldest first: captures 3 to 6.
  const QString extension = first.mid(first.lastIndexOf('.'));
  // Sorting by name gives capture order because the numbers are zero-padded. The whole folder is
  // listed, so a stray extra file fails the comparison too.
  const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
  QStringList expected;
  for (int k = 1; k <= 4; ++k) expected << QString("run-00%1%2").arg(k).arg(extension);
  QCOMPARE(files, expected);
  for (int k = 0; k < 4; ++k) {
    const analysis::CaptureRecord back = ReadBack(dir.filePath(files[k]));
    // File k, counted from 0, holds capture k + 3: run-001 is capture 3 and run-004 is capture 6.
    QCOMPARE(back.Samples, Nth(k + 3));
    // With the time base it was armed with: the stored 10 us, through the device's timer.
    QCOMPARE(back.Time.PeriodFs, View(w).History().At(k).Capture.Time.PeriodFs);
  }
  QVERIFY2(Log(w).contains(QString("History: 4 captures saved as %1 to run-004%2 in %3")
                               .arg(first, extension, QDir::toNativeSeparators(dir.path()))),
           qPrintable(Log(w)));
  // What is shown stays.
  QCOMPARE(View(w).ShownHistoryIndex(), std::optional<int>(1));
  // Index 1 of captures 3 to 6 is capture 4, as it was before the save.
  QCOMPARE(View(w).Capture().Samples, Nth(4));
}

void HistoryFilesTest::saveHistoryRefusalsChangeNothing() {
  QTemporaryDir dir;
  TestWindow w;
  QMenu menu;
  View(w).FillContextMenu(menu);
  QVERIFY(menu.actions().contains(View(w).SaveHistoryAction));
  QVERIFY(!View(w).SaveHistoryAction->isEnabled());  // nothing kept
  QVERIFY(!View(w).SaveHistory(dir.filePath("none.vcd")));
  for (int n = 1; n <= 3; ++n) LoadCapture(w, Nth(n));
  View(w).FillContextMenu(menu);
  QVERIFY(View(w).SaveHistoryAction->isEnabled());

  // Boxes are counted from here on, after the refusal with nothing kept, so the indexes below
  // start with the picture format.
  BoxWatcher boxes;
  // The picture is of the capture shown only.
  QVERIFY(!View(w).SaveHistory(dir.filePath("run.png")));
  QTRY_COMPARE(boxes.Boxes.size(), 1);
  QCOMPARE(boxes.Boxes[0].Caption, QString("Save history"));
  QVERIFY2(boxes.Boxes[0].Text.contains("choose a capture file format"), qPrintable(boxes.Boxes[0].Text));
  // The refusal comes before anything is written, so not even a first numbered picture is left
  // behind.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());

  // A folder that is not there: the first file fails, and the box says why.
  const QString missing = dir.filePath("gone/run.vcd");
  QVERIFY(!View(w).SaveHistory(missing));
  QTRY_COMPARE(boxes.Boxes.size(), 2);
  QCOMPARE(boxes.Boxes[1].Icon, QMessageBox::Critical);
  QVERIFY2(boxes.Boxes[1].Text.startsWith("Capture 1 of 3 was not saved to " +
                                          QDir::toNativeSeparators(dir.filePath("gone/run-001.vcd"))),
           qPrintable(boxes.Boxes[1].Text));
  QVERIFY(Log(w).contains("History: no captures saved"));
  QCOMPARE(View(w).History().Size(), 3);

  // Through the dialog, as a user saves.
  QString title;
  // The answer has to be set up before the action is triggered, because the trigger is what opens
  // the dialog.
  AnswerFileDialog(&title, dir.filePath("asked.vcd"));
  View(w).SaveHistoryAction->trigger();
  QCOMPARE(title, QString("Save history"));
  // The third name exists only if the path from the dialog was numbered and the save ran through
  // to the last of the three captures.
  QVERIFY(QFile::exists(dir.filePath("asked-003.vcd")));
}

void HistoryFilesTest::theWriterStopsWhenAskedAndAtTheFirstFailure() {
  QTemporaryDir dir;
  std::vector<analysis::CaptureRecord> captures(3);
  for (int k = 0; k < 3; ++k) captures[std::size_t(k)].Samples = Nth(k + 1);
  const analysis::CaptureFormat& vcd = *analysis::FormatOfPath("x.vcd", analysis::InWindow);
  // Cancellation is already requested when the first run starts, so it must stop before its first
  // file.
  std::atomic<bool> cancel{true};
  std::atomic<int> done{0};
  const std::string path = QFile::encodeName(dir.filePath("run.vcd")).toStdString();
  THistorySave asked = WriteHistory(captures, 8, vcd, path, cancel, done);
  QVERIFY(asked.Cancelled);
  QCOMPARE(asked.Written, 0);
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());

  // The second name is a folder: the first file is written, the rest not.
  QVERIFY(QDir(dir.path()).mkdir("run-002.vcd"));
  // The flag is shared by both runs; left set, it would cancel the second before it reached the
  // failure.
  cancel = false;
  const THistorySave failed = WriteHistory(captures, 8, vcd, path, cancel, done);
  QVERIFY(!failed.Cancelled);
  QCOMPARE(failed.Written, 1);
  // The progress count agrees with Written: the file that failed is not counted.
  QCOMPARE(done.load(), 1);
  QVERIFY(!failed.Error.empty());
  // The third name was free, so its absence shows that the writer stopped at the failure and did
  // not skip over it.
  QVERIFY(!QFile::exists(dir.filePath("run-003.vcd")));
  QCOMPARE(ReadBack(dir.filePath("run-001.vcd")).Samples, Nth(1));
}

// The class is declared in this .cpp, so the moc code included below is needed for its Q_OBJECT
// parts to link.
QTEST_MAIN(HistoryFilesTest)
#include "tst_historyfiles.moc"
