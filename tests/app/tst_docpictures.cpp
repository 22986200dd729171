// The README's pictures in docs/ against a fresh render by the one step that makes them
// (the build's wb_doc_pictures runs the same programs): the same size and the same lanes.
// Not pixel for pixel: the status log's thread id and the like differ from run to run.
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QVector>

namespace {

// Where the renderer's white lane outlines run against the black canvas: rows with such
// white over half the picture's width (a lane's top or bottom), columns with it over a
// quarter of its height (the lanes' sides). White beside white (a memo's background) is
// not an outline.
struct LaneEdges {
  QVector<int> Rows;
  QVector<int> Columns;
};

LaneEdges EdgesOf(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const auto at = [&image](int x, int y) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return QRgb(0);
    return image.pixel(x, y) & 0xFFFFFF;
  };
  constexpr QRgb White = 0xFFFFFF, Black = 0;
  LaneEdges edges;
  QVector<int> perColumn(image.width(), 0);
  for (int y = 0; y < image.height(); ++y) {
    int inRow = 0;
    for (int x = 0; x < image.width(); ++x) {
      if (at(x, y) != White) continue;
      if (at(x, y - 1) == Black || at(x, y + 1) == Black) ++inRow;
      if (at(x - 1, y) == Black || at(x + 1, y) == Black) ++perColumn[x];
    }
    if (inRow > image.width() / 2) edges.Rows << y;
  }
  for (int x = 0; x < image.width(); ++x)
    if (perColumn[x] > image.height() / 4) edges.Columns << x;
  return edges;
}

bool Render(const QString& program, const QStringList& outputs, QString& why) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" WB_SOURCE_DIR "/tests/app/screens/1920x1080.json");
  process.setProcessEnvironment(environment);
  process.start(program, outputs);
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    why = program + ": " + QString::fromLocal8Bit(process.readAllStandardError());
    return false;
  }
  return true;
}

}  // namespace

class DocPicturesTest final : public QObject {
  Q_OBJECT

 private slots:
  void picturesAreCurrent() {
    QTemporaryDir dir;
    QString why;
    QVERIFY2(Render(WB_SCREENSHOT, {dir.filePath("wavebrook.png"), dir.filePath("wavebrook-markers.png")}, why),
             qPrintable(why));
    QVERIFY2(Render(WB_DECODERS_SCREENSHOT, {dir.filePath("wavebrook-decoders.png")}, why), qPrintable(why));
    QVERIFY2(Render(WB_BUS_SCREENSHOT, {dir.filePath("wavebrook-ir.png")}, why), qPrintable(why));
    QVERIFY2(Render(WB_STACKED_SCREENSHOT, {dir.filePath("wavebrook-stacked.png")}, why), qPrintable(why));
    QVERIFY2(Render(WB_SPIFLASH_SCREENSHOT, {dir.filePath("wavebrook-spiflash.png")}, why), qPrintable(why));
    QVERIFY2(Render(WB_OVERLAY_SCREENSHOT, {dir.filePath("wavebrook-overlay.png")}, why), qPrintable(why));
    for (const char* name : {"wavebrook.png", "wavebrook-markers.png", "wavebrook-decoders.png", "wavebrook-ir.png",
                             "wavebrook-stacked.png", "wavebrook-spiflash.png", "wavebrook-overlay.png"}) {
      const QImage kept(QString(WB_SOURCE_DIR "/docs/") + name);
      const QImage fresh(dir.filePath(name));
      QVERIFY2(!kept.isNull() && !fresh.isNull(), name);
      QCOMPARE(kept.size(), fresh.size());
      const LaneEdges was = EdgesOf(kept), now = EdgesOf(fresh);
      QVERIFY2(!now.Rows.isEmpty() && !now.Columns.isEmpty(), name);
      // A stale picture fails here: run scripts/screenshot.
      QCOMPARE(was.Rows, now.Rows);
      QCOMPARE(was.Columns, now.Columns);
    }
  }
};

QTEST_GUILESS_MAIN(DocPicturesTest)
#include "tst_docpictures.moc"
