// The window's remembered state: the fitting rule on its own, the "Window" section of a
// real INI file in a temporary folder, and the main window restoring and saving it
// (on a 1920 x 1080 offscreen screen, set by ctest).
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <sys/wait.h>
#include <unistd.h>

#include "app/MainUnit.h"
#include "app/WindowState.h"
#include "capture/Analyserunit.h"
#include "platform/IniFile.h"
#include "tests/app/AppTestSupport.h"

// Tests window state from the inside out: FitFrame on bare rectangles, then ReadWindowState and
// WriteWindowState on small files, then whole windows started from given settings and state texts.
// The window tests follow one path: start, wait until exposed, change or measure, close, and read
// the saved text while the TestWindow still exists. File contents are mostly compared byte for
// byte, so key order and line endings count as behaviour. The declaration here lets a list of
// rectangles serve as a test data column.
Q_DECLARE_METATYPE(QVector<QRect>)

namespace {

// The classic frame: outer 1041 x 693 at 198, 123.
const QPoint ClassicPosition(198, 123);

// A file that cannot be opened reads as empty. It is opened without text translation, so CR LF
// line endings reach the comparisons unchanged.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held. The data is flushed when the QFile goes out of scope, so the
// code under test can read it straight after the call.
void WriteAll(const QString& path, const QByteArray& text) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(text);
}

}  // namespace

// What Qt says of painting on nothing, gathered while a window starts.
QStringList PainterWarnings;
// The handler that was installed before. It has to be set before messages reach the function
// below, which calls it for each one.
QtMessageHandler PassOn = nullptr;
// Filters on the text alone, whatever the message type, and passes everything on, so the gathered
// warnings still show up in the test's output.
void GatherPainterWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains("QPainter")) PainterWarnings << text;
  PassOn(type, context, text);
}

// The capture view's geometry as the window shows it.
struct CaptureGeometry {
  QSize Bitmap, Image;
  int PixelsPerSample = 0;
  QString TimeDiv;
  // Runs the refresh directly instead of waiting for a timer, so the values are those after a
  // refresh. Pixels per sample come from the global Analyser, not through w, so take the reading
  // while w is the window in use.
  static CaptureGeometry Of(TestWindow& w) {
    w->RefreschTimerTimer();
    return {w->ScreenImage->Bitmap().GetImage().size(), w->ScreenImage->size(), Analyser->GetPixelsPerSample(),
            w->TimeDivEdit->text()};
  }
  // Gives a single yes or no over all four values; where it matters which one differs, the test
  // compares them one by one.
  bool operator==(const CaptureGeometry& o) const {
    return Bitmap == o.Bitmap && Image == o.Image && PixelsPerSample == o.PixelsPerSample && TimeDiv == o.TimeDiv;
  }
};

class WindowStateTest final : public QObject {
  Q_OBJECT

 private slots:
  void fitFrame_data();
  void fitFrame();
  void sectionRoundTrip();
  void sectionWithBadValues_data();
  void sectionWithBadValues();
  void writingLeavesOtherSectionsAlone();
  void restoredAtStart_data();
  void restoredAtStart();
  void stateFileOverAnOldSection();
  void closingRemembersTheWindow();
  void closingMaximizedRemembersTheNormalSize();
  void withoutPlacingOnlyTheSizeIsRestored();
  void staleSaveFilesGoAtStart();
  void captureGeometryWhicheverTabIsShown();
};

void WindowStateTest::fitFrame_data() {
  QTest::addColumn<QRect>("frame");
  QTest::addColumn<QVector<QRect>>("areas");
  QTest::addColumn<QRect>("fitted");
  // Two screens side by side: the second begins at x 1366, just where the first ends.
  const QRect wide(0, 0, 1366, 768);
  const QRect second(1366, 0, 1920, 1080);
  QTest::newRow("inside stays") << QRect(198, 123, 1041, 693) << QVector<QRect>{QRect(0, 0, 1920, 1080)}
                                << QRect(198, 123, 1041, 693);
  // The bottom edge would be at 123 + 693 = 816, which is 48 past 768, so the top goes from 123 to
  // 75. The left edge already fits and is kept.
  QTest::newRow("past the bottom moves up") << QRect(198, 123, 1041, 693) << QVector<QRect>{wide}
                                            << QRect(198, 75, 1041, 693);
  // Both dimensions exceed the area, so the size is cut to 800 x 600, which leaves the area's own
  // corner as the only place.
  QTest::newRow("larger than the area is held to it")
      << QRect(198, 123, 1041, 693) << QVector<QRect>{QRect(0, 0, 800, 600)} << QRect(0, 0, 800, 600);
  // An area need not start at 0: the top is pushed down to 32, while the left edge stays at 10.
  QTest::newRow("area below a top panel") << QRect(10, 0, 500, 400) << QVector<QRect>{QRect(0, 32, 800, 568)}
                                          << QRect(10, 32, 500, 400);
  // Nothing of the frame touches the area, so the position is given up for the fallback, but the
  // size is kept.
  QTest::newRow("off every screen goes to the fallback")
      << QRect(5000, 4000, 900, 600) << QVector<QRect>{QRect(0, 0, 1920, 1080)} << QRect(198, 123, 900, 600);
  // The right edge is at -950 + 900 = -50, so no part is on the screen. That means the fallback,
  // not a pull to the nearest edge.
  QTest::newRow("left of the screen") << QRect(-950, 100, 900, 600) << QVector<QRect>{QRect(0, 0, 1920, 1080)}
                                      << QRect(198, 123, 900, 600);
  // The frame would reach 2700 by 1500, which is 780 and 420 too far: 1800 becomes 1020 and 900
  // becomes 480.
  QTest::newRow("partly off is pulled in") << QRect(1800, 900, 900, 600)
                                           << QVector<QRect>{QRect(0, 0, 1920, 1080)} << QRect(1020, 480, 900, 600);
  QTest::newRow("on the second screen stays") << QRect(1500, 100, 900, 600) << QVector<QRect>{wide, second}
                                              << QRect(1500, 100, 900, 600);
  // From x 1000 to 1900 the frame has 366 pixels on the first screen and 534 on the second, so it
  // moves right until it lies wholly on the second.
  QTest::newRow("across two goes to the one it covers most")
      << QRect(1000, 100, 900, 600) << QVector<QRect>{wide, second} << QRect(1366, 100, 900, 600);
  // At 198, 123 the frame would miss this area as well, so it ends up at the area's own corner;
  // 900 x 600 fits there uncut.
  QTest::newRow("fallback off every screen too: the first")
      << QRect(5000, 4000, 900, 600) << QVector<QRect>{QRect(2000, 2000, 1000, 700)}
      << QRect(2000, 2000, 900, 600);
  // Without areas there is nothing to fit to, and not even the fallback position is applied.
  QTest::newRow("no screens: as it was") << QRect(5000, 4000, 900, 600) << QVector<QRect>{}
                                         << QRect(5000, 4000, 900, 600);
}

void WindowStateTest::fitFrame() {
  QFETCH(QRect, frame);
  QFETCH(QVector<QRect>, areas);
  QFETCH(QRect, fitted);
  QCOMPARE(FitFrame(frame, areas, ClassicPosition), fitted);
}

void WindowStateTest::sectionRoundTrip() {
  QTemporaryDir dir;
  const std::string path = dir.filePath("wavebrook.INI").toStdString();
  WindowState state;
  state.Position = QPoint(-20, 35);  // a second screen left of the first
  state.Size = QSize(900, 640);
  state.Maximized = true;
  state.ActiveTab = 1;
  QVERIFY(WriteWindowState(path, state));
  const WindowState back = ReadWindowState(path);
  QCOMPARE(back.Position, state.Position);
  QCOMPARE(back.Size, state.Size);
  QCOMPARE(back.Maximized, true);
  QCOMPARE(back.ActiveTab, 1);
  // Pins the exact form of a newly written file: the order of the keys, plain LF endings and 1 for
  // true.
  QCOMPARE(ReadAll(dir.filePath("wavebrook.INI")),
           QByteArray("[Window]\nLeft=-20\nTop=35\nWidth=900\nHeight=640\nMaximized=1\nActiveTab=1\n"));

  // Without a position (a window system that places windows itself) the stored one stays.
  state.Position.reset();
  state.Maximized = false;
  QVERIFY(WriteWindowState(path, state));
  // The second write had no position, so it must leave Left and Top in the file rather than clear
  // them, while Maximized does change.
  QCOMPARE(ReadWindowState(path).Position, std::optional<QPoint>(QPoint(-20, 35)));
  QCOMPARE(ReadWindowState(path).Maximized, false);
}

void WindowStateTest::sectionWithBadValues_data() {
  QTest::addColumn<QByteArray>("section");
  QTest::addColumn<bool>("hasPosition");
  QTest::addColumn<bool>("hasSize");
  QTest::addColumn<bool>("maximized");
  QTest::addColumn<int>("tab");
  // The test puts the section header in front of each text, so this row is a section that exists
  // but holds no keys.
  QTest::newRow("none") << QByteArray() << false << false << false << 0;
  // A position needs both of its keys; Left alone counts as none.
  QTest::newRow("only Left") << QByteArray("Left=5\n") << false << false << false << 0;
  // A value must be a number as a whole: 9a is not read as 9. Top and Height are good here, but
  // each loses its partner and so is dropped with it.
  QTest::newRow("not numbers") << QByteArray("Left=x\nTop=1\nWidth=9a\nHeight=5\nMaximized=yes\nActiveTab=?\n")
                               << false << false << false << 0;
  // A width of zero makes the whole size unusable, though the height is fine.
  QTest::newRow("zero size") << QByteArray("Width=0\nHeight=500\n") << false << false << false << 0;
  QTest::newRow("negative tab") << QByteArray("ActiveTab=-3\n") << false << false << false << 0;
  QTest::newRow("maximized only by 1") << QByteArray("Maximized=2\n") << false << false << false << 0;
  // Keys are found whatever their case, as left and TOP show.
  QTest::newRow("whole") << QByteArray("left=1\nTOP=2\nWidth=3\nHeight=4\nMaximized=1\nActiveTab=1\n") << true
                         << true << true << 1;
}

void WindowStateTest::sectionWithBadValues() {
  QFETCH(QByteArray, section);
  QFETCH(bool, hasPosition);
  QFETCH(bool, hasSize);
  QFETCH(bool, maximized);
  QFETCH(int, tab);
  QTemporaryDir dir;
  const QString path = dir.filePath("wavebrook.INI");
  WriteAll(path, "[Window]\n" + section);
  const WindowState state = ReadWindowState(path.toStdString());
  QCOMPARE(state.Position.has_value(), hasPosition);
  QCOMPARE(state.Size.has_value(), hasSize);
  QCOMPARE(state.Maximized, maximized);
  QCOMPARE(state.ActiveTab, tab);
}

void WindowStateTest::writingLeavesOtherSectionsAlone() {
  QTemporaryDir dir;
  const QString path = dir.filePath("wavebrook.INI");
  // The section starts with one known key, one foreign key and another section behind it, all with
  // CR LF endings, so that replacing, keeping and inserting are tested in one write.
  const QByteArray before =
      "; kept\r\n[CommSettings]\r\nComPortNum=2\r\n[Window]\r\nWidth=1\r\nOwnKey=stays\r\n[Ports]\r\nCOM1=/dev/x\r\n";
  WriteAll(path, before);
  WindowState state;
  state.Position = QPoint(10, 20);
  state.Size = QSize(800, 500);
  QVERIFY(WriteWindowState(path.toStdString(), state));
  // Width is replaced where it stood. The keys that were missing go in at the end of the section,
  // after OwnKey and before the next header, with the file's CR LF endings.
  QCOMPARE(ReadAll(path), QByteArray("; kept\r\n[CommSettings]\r\nComPortNum=2\r\n[Window]\r\nWidth=800\r\n"
                                     "OwnKey=stays\r\nLeft=10\r\nTop=20\r\nHeight=500\r\nMaximized=0\r\n"
                                     "ActiveTab=0\r\n[Ports]\r\nCOM1=/dev/x\r\n"));
}

void WindowStateTest::restoredAtStart_data() {
  QTest::addColumn<QByteArray>("section");
  QTest::addColumn<QPoint>("position");  // of the frame; the classic one where none is usable
  QTest::addColumn<QSize>("size");       // empty: the classic one
  QTest::addColumn<int>("tab");
  QTest::newRow("nothing remembered") << QByteArray() << ClassicPosition << QSize() << 0;
  QTest::newRow("remembered") << QByteArray("Left=100\nTop=50\nWidth=900\nHeight=600\nActiveTab=1\n")
                              << QPoint(100, 50) << QSize(900, 600) << 1;
  // Only the position is given up; the remembered size still applies.
  QTest::newRow("off every screen") << QByteArray("Left=5000\nTop=-4000\nWidth=900\nHeight=600\n")
                                    << ClassicPosition << QSize(900, 600) << 0;
  QTest::newRow("only a size") << QByteArray("Width=700\nHeight=500\n") << ClassicPosition << QSize(700, 500) << 0;
  // A tab index past the last page falls back to the first page. The reader rejects negative
  // numbers, but how many tabs there are is a matter for the window.
  QTest::newRow("a tab it has not") << QByteArray("ActiveTab=7\n") << ClassicPosition << QSize() << 0;
}

void WindowStateTest::restoredAtStart() {
  QFETCH(QByteArray, section);
  QFETCH(QPoint, position);
  QFETCH(QSize, size);
  QFETCH(int, tab);
  // From the state file, or, while there is none, from a settings file of an earlier release.
  for (const bool inStateFile : {true, false}) {
    const QByteArray settings = "[AnalyzerSettings]\nChannelsToShow=6\n";
    // Each row runs twice with the same expectations; only the text that carries the section
    // differs.
    TestWindow w(inStateFile ? settings : settings + "[Window]\n" + section,
                 inStateFile ? "[Window]\n" + section : QByteArray());
    QVERIFY(QTest::qWaitForWindowExposed(w.Get()));
    QCOMPARE(w->pos(), position);
    // A default QSize counts as empty, which is how a row asks for the classic size. The menu
    // bar's height is taken from the window because it depends on style and font.
    QCOMPARE(w->size(), size.isEmpty() ? QSize(1033, 647 + w->menuBar()->sizeHint().height()) : size);
    QCOMPARE(w->MainPageControl->currentIndex(), tab);
    // No row sets Maximized, so the window must come up in its normal state.
    QVERIFY(!w->isMaximized());
  }
}

// Once there is a state file, an old "Window" section in the settings file is neither read
// nor touched; nor is it when the state file is first written.
void WindowStateTest::stateFileOverAnOldSection() {
  const QByteArray settings = "[AnalyzerSettings]\r\nChannelsToShow=6\r\n[Window]\r\nLeft=300\r\nTop=200\r\n";
  {
    // No state text is given, so the position has to come from the old section, which the next
    // comparison confirms.
    TestWindow w(settings);
    QVERIFY(QTest::qWaitForWindowExposed(w.Get()));
    QCOMPARE(w->pos(), QPoint(300, 200));
    w->move(150, 100);
    // Lets the move take effect before closing, since the saved position is expected to be the new
    // one.
    QApplication::processEvents();
    QVERIFY(w->close());
    // The old section must still say 300, 200 after the save, down to its CR LF endings.
    QCOMPARE(w.IniText(), settings);
    QCOMPARE(ReadWindowState(w.StatePath().toStdString()).Position, std::optional<QPoint>(QPoint(150, 100)));
  }
  // The two texts disagree on purpose: 300, 200 in the settings and 150, 100 in the state, so the
  // position shows which one was read.
  TestWindow w(settings, "[Window]\nLeft=150\nTop=100\n");
  QVERIFY(QTest::qWaitForWindowExposed(w.Get()));
  QCOMPARE(w->pos(), QPoint(150, 100));
}

void WindowStateTest::closingRemembersTheWindow() {
  QTemporaryDir dir;
  const QString path = dir.filePath("wavebrook.INI");
  const QString statePath = dir.filePath("state.INI");
  WriteAll(path, "[AnalyzerSettings]\nChannelsToShow=6\n");
  QRect frame;
  {
    TestWindow w(ReadAll(path));
    QVERIFY(QTest::qWaitForWindowExposed(w.Get()));
    w->move(300, 200);
    w->resize(850, 610);
    // Changes the tab through the menu action, as a user would; the saved ActiveTab of 1 below
    // shows that it took effect.
    w->SPICommunicatorMI->trigger();
    QApplication::processEvents();
    // Taken before closing, as the measure for the second window later on.
    frame = w->frameGeometry();
    QVERIFY(w->close());
    QCOMPARE(w.IniText(), ReadAll(path));
    // Copies the state out while w still exists, because both the reader below and the second
    // window need it after the block.
    WriteAll(statePath, w.StateText());
  }
  const WindowState state = ReadWindowState(statePath.toStdString());
  QCOMPARE(state.Position, std::optional<QPoint>(QPoint(300, 200)));
  QCOMPARE(state.Size, std::optional<QSize>(QSize(850, 610)));
  QCOMPARE(state.ActiveTab, 1);
  // One state file for the user: another settings file opens the window there too.
  TestWindow again("[AnalyzerSettings]\nChannelsToShow=2\n", ReadAll(statePath));
  QVERIFY(QTest::qWaitForWindowExposed(again.Get()));
  QCOMPARE(again->frameGeometry(), frame);
  QCOMPARE(again->MainPageControl->currentIndex(), 1);
}

void WindowStateTest::closingMaximizedRemembersTheNormalSize() {
  QTemporaryDir dir;
  const QString path = dir.filePath("state.INI");
  {
    TestWindow w({}, "[Window]\nLeft=120\nTop=80\nWidth=900\nHeight=600\nMaximized=1\n");
    QVERIFY(QTest::qWaitForWindowExposed(w.Get()));
    // Polls instead of checking once, because a window can become maximized some time after it is
    // first exposed.
    QTRY_VERIFY(w->isMaximized());
    QVERIFY(w->close());
    WriteAll(path, w.StateText());
  }
  const WindowState state = ReadWindowState(path.toStdString());
  QVERIFY(state.Maximized);
  // The window filled the screen when it closed, so 900 x 600 can only be the size it would return
  // to when no longer maximized.
  QCOMPARE(state.Size, std::optional<QSize>(QSize(900, 600)));
  QCOMPARE(state.Position, std::optional<QPoint>(QPoint(120, 80)));
}

void WindowStateTest::withoutPlacingOnlyTheSizeIsRestored() {
  // As on Wayland: the window system chooses the place; the size is still held to the screen.
  QWidget window;
  // A known starting place: if the call moved the window after all, its position would no longer
  // be 40, 30.
  window.move(40, 30);
  WindowState state;
  state.Position = QPoint(500, 400);
  state.Size = QSize(5000, 700);
  // What the frame adds to the client area in width and height. On a screen 1920 wide the 5000 is
  // held to 1920 - 8 = 1912, while 700 + 27 = 727 fits and the height stays.
  const QSize extra(8, 27);
  PlaceWindow(&window, state, QSize(1033, 666), ClassicPosition, extra, false);
  QCOMPARE(window.pos(), QPoint(40, 30));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QCOMPARE(window.size(), QSize(area.width() - extra.width(), 700));
}

// A save killed between naming its temporary file and the rename leaves that file; the
// window's start takes it away even when this run never saves. A live process's stays.
void WindowStateTest::staleSaveFilesGoAtStart() {
  QTemporaryDir dir;
  const QString path = dir.filePath("wavebrook.INI");
  WriteAll(path, "[AnalyzerSettings]\nChannelsToShow=6\n");
  // Yields a process id that belonged to a real process and is now free. The child leaves by
  // _exit, so it runs none of the test program's exit handlers, and waitpid reaps it; until then
  // the id would still exist as a zombie.
  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  ::waitpid(child, nullptr, 0);
  // The process id is part of the file name; that number is what sets the two files apart.
  const QString stale = dir.filePath(QString(".wavebrook.INI.%1.1.tmp").arg(child));
  const QString live = dir.filePath(QString(".wavebrook.INI.%1.1.tmp").arg(::getpid()));
  WriteAll(stale, "left");
  WriteAll(live, "in use");
  // Called directly, because the leftover files must lie beside the settings file before the
  // window is created.
  CreateForms(path.toStdString());
  // Looked up before DestroyForms, so the answer is about the start and not the shutdown. The
  // check itself waits until the forms are gone, since a failing QVERIFY returns at once and would
  // leave them behind.
  const bool staleThere = QFile::exists(stale);
  DestroyForms();
  QVERIFY(!staleThere);
  QVERIFY(QFile::exists(live));
  QCOMPARE(ReadAll(path), QByteArray("[AnalyzerSettings]\nChannelsToShow=6\n"));
}

void WindowStateTest::captureGeometryWhicheverTabIsShown() {
  const QByteArray settings = "[AnalyzerSettings]\nTimer=10\nSamplesToShow=100\n";
  CaptureGeometry shown;
  {
    TestWindow w(settings, "[Window]\nActiveTab=0\n");
    QVERIFY(QTest::qWaitForWindowExposed(w.Get()));
    shown = CaptureGeometry::Of(w);
  }
  // Two empty sizes would be equal as well, so the first window must have produced a real picture
  // before the comparisons mean anything.
  QVERIFY(!shown.Bitmap.isEmpty());
  QCOMPARE(shown.Bitmap, shown.Image);
  QVERIFY(shown.PixelsPerSample > 1);

  PainterWarnings.clear();
  // Installed before the second window is built, so that warnings from its construction and first
  // showing are caught too.
  PassOn = qInstallMessageHandler(GatherPainterWarnings);
  TestWindow w(settings, "[Window]\nActiveTab=1\n");
  QVERIFY(QTest::qWaitForWindowExposed(w.Get()));
  QCOMPARE(w->MainPageControl->currentIndex(), 1);
  const CaptureGeometry hidden = CaptureGeometry::Of(w);
  // The old handler goes back before the comparisons, because a failing one returns from the test
  // at once.
  qInstallMessageHandler(PassOn);
  QCOMPARE(hidden.Bitmap, shown.Bitmap);
  QCOMPARE(hidden.Image, shown.Image);
  QCOMPARE(hidden.PixelsPerSample, shown.PixelsPerSample);
  QCOMPARE(hidden.TimeDiv, shown.TimeDiv);
  QCOMPARE(PainterWarnings, QStringList());
  // Showing the tab changes nothing.
  w->MainPageControl->setCurrentIndex(0);
  // Gives the event loop time to deliver the resizes and repaints that showing the page sets off;
  // without it the geometry might be read before they arrive.
  QTest::qWait(20);
  QVERIFY(CaptureGeometry::Of(w) == shown);
}

QTEST_MAIN(WindowStateTest)
#include "tst_windowstate.moc"
