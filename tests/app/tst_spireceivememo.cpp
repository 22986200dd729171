// The received-data memo against the plain rule "the text becomes the text followed by the
// formatted byte", and against one QPlainTextEdit holding that text as it is: same
// characters, same lines on the screen, whatever the memo does inside.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "analysis/SpiText.h"
#include "app/SpiReceiveMemo.h"

namespace {

using Format = TSpiReceiveMemo::Format;

// 'h' for a frame shown in hex, 'c' in characters.
Format formatOf(QChar mode) { return mode == QLatin1Char('h') ? Format::Hex : Format::Characters; }

// Serves as the yardstick for the memo, so it stays a plain loop that knows nothing of blocks or
// splits. Hex adds three characters for each byte, a blank and two digits; characters adds one,
// with 0 as a dot. Thus "A" followed by byte 42 becomes "A 42" in hex and "AB" in characters. CR
// and LF stay in the text as they are.
QString byRule(const QString& text, const QByteArray& bytes, Format format) {
  QString result = text;
  for (char c : bytes) {
    // Where char is signed, FF would otherwise reach the format as -1 and print as FFFFFFFF.
    const auto b = static_cast<unsigned char>(c);
    if (format == Format::Hex)
      result = result + QString::asprintf(" %02X", b);
    else
      result = result + QChar(char16_t(b == 0 ? '.' : b));
  }
  return result;
}

// Takes the direct way into the memo, shown when the call returns. Tests of the held-back way call
// QueueBytes themselves.
void append(TSpiReceiveMemo& memo, const QByteArray& bytes, Format format) {
  memo.AppendBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                   std::size_t(bytes.size()), format);
}

// Gives the same bytes for the same size and seed, so a failure can be repeated. Printable bytes
// run from 20 to 7E, with seed 0 starting 20, 27, 2E, and so hold no 0, CR or LF. The others step
// by 31, an odd number, and so meet every value once in 256 bytes; the tests show those in hex,
// where a CR or LF is only digits.
QByteArray frame(int size, int seed, bool printable) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i)
    bytes[i] = printable ? char(0x20 + (i * 7 + seed) % 95) : char((i * 31 + seed) & 0xFF);
  return bytes;
}

// The lines as drawn: the text of every laid-out line, block after block.
QStringList shownLines(QPlainTextEdit& edit) {
  QStringList lines;
  for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
    // The plain text layout lays a block out when it is first needed. Asking for its rectangle
    // forces that; without it, blocks outside the view could have no lines yet.
    edit.document()->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      lines << block.text().mid(line.textStart(), line.textLength());
    }
  }
  return lines;
}

// One plain paragraph per line of `text`, in a twin of the memo's size and font.
QStringList referenceLines(const TSpiReceiveMemo& memo, const QString& text) {
  // Wrapping depends on font and width, so both are taken from the memo and the text is set last.
  // CR LF starts a new paragraph here, but so does a lone LF, which the memo draws as a picture
  // within the line; use this only for texts whose line ends are all CR LF.
  QPlainTextEdit reference;
  // With the bar always there, the width left for text does not depend on how much text there is.
  reference.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  reference.setFont(memo.font());
  reference.resize(memo.size());
  reference.show();
  reference.setPlainText(text);
  return shownLines(reference);
}

// A block's length counts its paragraph separator, hence the 1 taken off.
int longestBlock(const QPlainTextEdit& edit) {
  int longest = 0;
  for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
    longest = std::max(longest, block.length() - 1);
  return longest;
}

// Where a document position of the memo falls in its logical text.
int logicalOffset(const TSpiReceiveMemo& memo, int position) {
  // A block with user state 1 ends in a split made for display, which takes one document position
  // but no character of the text; any other end stands for CR LF. With "abc" split softly before
  // "de", the "d" is at document position 4 and at offset 3 in the text.
  const QTextBlock target = memo.document()->findBlock(position);
  int offset = position - target.position();
  for (QTextBlock block = memo.document()->begin(); block != target; block = block.next()) {
    offset += block.length() - 1;
    if (block.userState() != 1) offset += 2;  // CR LF
  }
  return offset;
}

// For tests that look at lines or the view: the memo needs a real viewport width before wrapping
// means anything, so the constructor waits until the window is exposed.
struct ShownMemo {
  TSpiReceiveMemo memo;
  ShownMemo(int width = 420, int height = 200) {
    memo.resize(width, height);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
  }
};

}  // namespace

class SpiReceiveMemoTest final : public QObject {
  Q_OBJECT

 private slots:
  void appendFollowsTheRule_data();
  void appendFollowsTheRule();
  void crLfStartsALineAcrossFrames();
  void controlCharactersShowAsPictures();
  void sameTextAsTheCommandLine_data();
  void sameTextAsTheCommandLine();
  void countZeroMovesTheCaretOnly();
  void burstAppendedSliceBySlice();
  void clearEmptiesTheMemo();
  void caretAndViewFollowTheEnd();
  void wrapsLikeOneParagraph_data();
  void wrapsLikeOneParagraph();
  void neverShownMemoWrapsOnceShown();
  void userEditsKeepTextAndWrap_data();
  void userEditsKeepTextAndWrap();
  void copyJoinsTheSplits();
  void oldestBlocksGoPastTheLimit_data();
  void oldestBlocksGoPastTheLimit();
  void queuedPastTheLimitGoesUnshown();
};

// The modes column has one letter for each frame, so "hc" shows the first in hex and the second in
// characters. Many rows cut a CR LF between frames or change the mode there, because the memo must
// remember across calls whether its text ends in a CR that an LF may still join.
void SpiReceiveMemoTest::appendFollowsTheRule_data() {
  QTest::addColumn<QByteArrayList>("frames");
  QTest::addColumn<QString>("modes");
  QTest::addColumn<QString>("expected");

  QByteArray high;
  QString highText;
  for (int b = 0x80; b <= 0xFF; ++b) {
    high += char(b);
    highText += QChar(char16_t(b));
  }

  QTest::newRow("hex, then a second frame") << QByteArrayList{"AB", "\xFF"} << "hh"
                                            << " 41 42 FF";
  // The length is given because a literal with a 0 in it would otherwise end there.
  QTest::newRow("hex has no line breaks") << QByteArrayList{QByteArray("A\r\0", 3)} << "h"
                                          << " 41 0D 00";
  QTest::newRow("characters, 0 as a dot") << QByteArrayList{QByteArray("H\0i", 3)} << "c"
                                          << "H.i";
  QTest::newRow("a lone 0") << QByteArrayList{QByteArray(1, '\0')} << "c"
                            << ".";
  QTest::newRow("0x80..0xFF as Latin-1") << QByteArrayList{high} << "c" << highText;
  QTest::newRow("CR LF in one frame") << QByteArrayList{"A\r\nB"} << "c"
                                      << "A\r\nB";
  QTest::newRow("CR and LF in two frames") << QByteArrayList{"A\r", "\nB"} << "cc"
                                           << "A\r\nB";
  QTest::newRow("lone CR") << QByteArrayList{"A\r", "x"} << "cc"
                           << "A\rx";
  QTest::newRow("lone LF") << QByteArrayList{"A\nB"} << "c"
                           << "A\nB";
  QTest::newRow("CR CR LF") << QByteArrayList{"\r\r\n"} << "c"
                            << "\r\r\n";
  // The first frame completes one pair and leaves a CR open; the second closes it, giving two line
  // ends.
  QTest::newRow("CR LF CR, then LF") << QByteArrayList{"\r\n\r", "\n"} << "cc"
                                     << "\r\n\r\n";
  QTest::newRow("hex, then characters") << QByteArrayList{"A", "A"} << "hc"
                                        << " 41A";
  // The hex digits "0D" are ordinary text, so the LF that follows finds no CR to pair with.
  QTest::newRow("hex 0D is no CR for a following LF") << QByteArrayList{"\r", "\n"} << "hc"
                                                      << " 0D\n";
  QTest::newRow("CR in characters, LF in hex") << QByteArrayList{"\r", "\n"} << "ch"
                                               << "\r 0A";
  QTest::newRow("count 0") << QByteArrayList{"", "A", ""} << "hch"
                           << "A";
}

void SpiReceiveMemoTest::appendFollowsTheRule() {
  QFETCH(QByteArrayList, frames);
  QFETCH(QString, modes);
  QFETCH(QString, expected);

  TSpiReceiveMemo memo;
  TSpiReceiveMemo queued;  // the same frames held back and appended in one go
  QString reference;
  for (int i = 0; i < frames.size(); ++i) {
    append(memo, frames[i], formatOf(modes[i]));
    queued.QueueBytes(reinterpret_cast<const std::uint8_t*>(frames[i].constData()),
                      std::size_t(frames[i].size()), formatOf(modes[i]));
    reference = byRule(reference, frames[i], formatOf(modes[i]));
    // Compared after every frame, so the state between a CR and its LF is checked as well as the
    // finished text.
    QCOMPARE(memo.LogicalText(), reference);
  }
  // Holds the yardstick itself against the text written out by hand, so memo and byRule cannot be
  // wrong in the same way unnoticed.
  QCOMPARE(reference, expected);
  QVERIFY(queued.HasPending());
  // An empty document counts one character, its final paragraph separator, so 1 means that nothing
  // queued has been shown yet. LogicalText then appends the queue before it answers, which is why
  // nothing is pending afterwards.
  QCOMPARE(queued.document()->characterCount(), 1);
  QCOMPARE(queued.LogicalText(), reference);
  QVERIFY(!queued.HasPending());
}

void SpiReceiveMemoTest::crLfStartsALineAcrossFrames() {
  ShownMemo shown;
  append(shown.memo, "one\r", Format::Characters);
  append(shown.memo, "\ntwo", Format::Characters);
  // Neither half of the pair may be left on screen as a control picture, although the CR came
  // without its LF at first.
  QCOMPARE(shownLines(shown.memo), (QStringList{"one", "two"}));
}

void SpiReceiveMemoTest::controlCharactersShowAsPictures() {
  TSpiReceiveMemo memo;
  append(memo,
         "\x01\t\r\x7F"
         "A\nB",
         Format::Characters);
  QCOMPARE(memo.document()->toPlainText(), QString::fromUtf8("\u2401\t\u240D\u2421A\u240AB"));
  QCOMPARE(memo.LogicalText(), QString::fromLatin1("\x01\t\r\x7F"
                                                   "A\nB"));
}

void SpiReceiveMemoTest::sameTextAsTheCommandLine_data() {
  QTest::addColumn<QList<QByteArray>>("answers");
  // One answer for each of the 256 values checks the state carried between answers; the same bytes
  // in one answer check the state within it.
  QList<QByteArray> every;
  QByteArray all;
  for (int b = 0; b < 256; ++b) {
    every << QByteArray(1, char(b));
    all += char(b);
  }
  QTest::newRow("each byte an answer") << every;
  QTest::newRow("all bytes in one answer") << QList<QByteArray>{all};
  QTest::newRow("CR LF in one answer") << QList<QByteArray>{"A\r\nB"};
  QTest::newRow("CR LF split across answers") << QList<QByteArray>{"A\r", "\nB"};
  QTest::newRow("CR LF alone, split") << QList<QByteArray>{"\r", "\n"};
  QTest::newRow("lone CR, then a letter") << QList<QByteArray>{"A\r", "B"};
  QTest::newRow("lone CR at the end") << QList<QByteArray>{"A", "\r"};
  QTest::newRow("lone LF") << QList<QByteArray>{"\n", "A\n"};
  QTest::newRow("CR CR LF") << QList<QByteArray>{"\r\r", "\n\r\n"};
  QTest::newRow("LF CR across answers") << QList<QByteArray>{"A\n", "\rB"};
  QTest::newRow("ends with a line end") << QList<QByteArray>{"A\r\n"};
}

// The memo and wavebrook-cli's spi output are one text: in characters, the memo's lines
// are the output's; in hex, each output line is an answer's text without its leading blank.
void SpiReceiveMemoTest::sameTextAsTheCommandLine() {
  QFETCH(QList<QByteArray>, answers);
  for (const Format format : {Format::Characters, Format::Hex}) {
    TSpiReceiveMemo memo;
    analysis::SpiTerminalText cli(format == Format::Characters);
    std::string printed;
    for (const QByteArray& answer : answers) {
      append(memo, answer, format);
      printed += cli.Answer(reinterpret_cast<const std::uint8_t*>(answer.constData()), std::size_t(answer.size()));
    }
    // Ends the output, which may still need a last line end, so it has to come after all the
    // answers.
    printed += cli.End();
    // The memo's characters as they stand (toPlainText would make U+00A0 a blank), a line
    // end after each of its lines.
    QString shown = memo.document()->toRawText().replace(QChar(0x2029), QLatin1Char('\n'));
    // A separator stands only between blocks, so the last line needs its end added, except where
    // an empty last block has supplied it, as with "A\r\n". A soft split would also count as a
    // line end here, so the answers must stay short: 256 bytes in hex are 768 characters.
    if (!shown.isEmpty() && !shown.endsWith(QLatin1Char('\n'))) shown += QLatin1Char('\n');
    if (format == Format::Characters) {
      QCOMPARE(QString::fromStdString(printed), shown);
    } else {
      // Puts back the leading blank the output leaves out and joins its lines, since hex in the
      // memo has no breaks: "41 0D" and "0A 42" become " 41 0D 0A 42".
      QString joined;
      for (const QString& line : QString::fromStdString(printed).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        joined += QLatin1Char(' ') + line;
      QCOMPARE(joined + QLatin1Char('\n'), shown);
      // Joining has hidden how many lines there were, so one line for each answer is checked
      // separately.
      QCOMPARE(QString::fromStdString(printed).count(QLatin1Char('\n')), answers.size());
    }
  }
}

void SpiReceiveMemoTest::countZeroMovesTheCaretOnly() {
  TSpiReceiveMemo memo;
  append(memo, "AB", Format::Hex);
  QTextCursor start = memo.textCursor();
  // Moves the caret off the end, so that the empty append has something to bring back. A null
  // pointer is allowed with a size of 0.
  start.setPosition(1);
  memo.setTextCursor(start);

  memo.AppendBytes(nullptr, 0, Format::Hex);

  QCOMPARE(memo.LogicalText(), QString(" 41 42"));
  QVERIFY(memo.textCursor().atEnd());
  QVERIFY(!memo.textCursor().hasSelection());
}

void SpiReceiveMemoTest::burstAppendedSliceBySlice() {
  ShownMemo shown;
  TSpiReceiveMemo& memo = shown.memo;
  QString reference;
  for (int i = 0; i < 200; ++i) {
    QByteArray bytes = frame(1500, i, i % 2 == 0);
    // Every fifth frame gets a CR LF, but only those with an even index are shown in characters
    // and break the line; in the odd ones it reads 0D 0A.
    if (i % 5 == 0) bytes.replace(i % 97, 2, "\r\n");
    const Format format = i % 2 ? Format::Hex : Format::Characters;
    memo.QueueBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), format);
    // Formats each frame from an empty string and adds it on. The rule treats each byte by itself,
    // so the result is the same without copying the whole growing text every time.
    reference += byRule(QString(), bytes, format);
  }
  // The memo grows slice by slice, the caret and the view at its end after each one.
  int slices = 0;
  // The count starts at 1, that of an empty document. Each slice has to add text, so the loop must
  // make progress, and the limit on slices ends it if the queue never empties. Moving the caret to
  // the start beforehand makes every slice prove that it brings caret and view back.
  for (int before = 1; memo.HasPending(); ++slices) {
    memo.moveCursor(QTextCursor::Start);
    memo.FlushSlice();
    QVERIFY(memo.document()->characterCount() > before);
    before = memo.document()->characterCount();
    QVERIFY(memo.textCursor().atEnd());
    QVERIFY(memo.viewport()->rect().contains(memo.cursorRect()));
    QVERIFY(slices < 100000);
  }
  QVERIFY(slices >= 1);
  QCOMPARE(memo.LogicalText(), reference);
  QCOMPARE(shownLines(memo), referenceLines(memo, reference));
  // Line ends in characters come only every tenth frame, about 30000 characters apart, so blocks
  // below 4196 characters can only come from the memo's own splits.
  QVERIFY2(longestBlock(memo) < 2 * 2048 + 100, qPrintable(QString::number(longestBlock(memo))));
}

void SpiReceiveMemoTest::clearEmptiesTheMemo() {
  ShownMemo shown;
  for (int i = 0; i < 20; ++i) append(shown.memo, frame(300, i, false), Format::Hex);
  // Leaves a CR open at the end, so that the clear has to forget it along with the text.
  append(shown.memo, "x\r", Format::Characters);
  shown.memo.ClearText();
  QCOMPARE(shown.memo.LogicalText(), QString());
  QCOMPARE(shown.memo.document()->blockCount(), 1);

  // A CR before the clear is gone with it: the LF after it is a lone LF.
  append(shown.memo, "\nA", Format::Characters);
  QCOMPARE(shown.memo.LogicalText(), QString("\nA"));
  // A lone LF is drawn within the line, so the document stays at one block; a remembered CR would
  // have made it two.
  QCOMPARE(shown.memo.document()->blockCount(), 1);
}

void SpiReceiveMemoTest::caretAndViewFollowTheEnd() {
  ShownMemo shown;
  TSpiReceiveMemo& memo = shown.memo;
  for (int i = 0; i < 50; ++i) {
    append(memo, frame(200, i, false), Format::Hex);
    append(memo, "line\r\n", Format::Characters);
  }
  // The user scrolled up and put the caret at the start; the next frame brings both back.
  QScrollBar* bar = memo.verticalScrollBar();
  QVERIFY(bar->maximum() > 100);
  bar->setValue(0);
  memo.moveCursor(QTextCursor::Start);
  // A cursor of its own finds the end without moving the caret. The check below makes sure the end
  // really is out of view, or the checks after the append would pass without any scrolling.
  QTextCursor end(memo.document());
  end.movePosition(QTextCursor::End);
  QVERIFY(!memo.viewport()->rect().contains(memo.cursorRect(end)));

  append(memo, "end", Format::Characters);
  QVERIFY(memo.textCursor().atEnd());
  QVERIFY(memo.viewport()->rect().contains(memo.cursorRect()));
  QVERIFY(bar->value() >= bar->maximum() - 1);  // Qt leaves room for one line below the end
}

// The rows vary what decides where a split falls: frames larger than a block or a single byte
// each, one endless line or many lines, and a change of mode within the line.
void SpiReceiveMemoTest::wrapsLikeOneParagraph_data() {
  QTest::addColumn<QString>("modes");
  QTest::addColumn<int>("frameSize");
  QTest::addColumn<bool>("printable");
  QTest::addColumn<bool>("lines");

  QTest::newRow("hex, large frames") << "h" << 1500 << false << false;
  QTest::newRow("hex, one byte at a time") << "h" << 1 << false << false;
  QTest::newRow("characters, one long line") << "c" << 1500 << true << false;
  QTest::newRow("characters, lines") << "c" << 700 << true << true;
  QTest::newRow("both, alternating") << "hc" << 333 << true << false;
}

void SpiReceiveMemoTest::wrapsLikeOneParagraph() {
  QFETCH(QString, modes);
  QFETCH(int, frameSize);
  QFETCH(bool, printable);
  QFETCH(bool, lines);

  ShownMemo shown;
  // Single bytes need many more frames to fill several blocks: 6000 of them are 18000 characters
  // in hex.
  const int frames = frameSize == 1 ? 6000 : 60;
  QString reference;
  for (int i = 0; i < frames; ++i) {
    QByteArray bytes = frame(frameSize, i, printable);
    if (lines) bytes.replace(i % 97, 2, "\r\n");
    const Format format = formatOf(modes[i % modes.size()]);
    append(shown.memo, bytes, format);
    reference = byRule(reference, bytes, format);
  }
  QCOMPARE(shown.memo.LogicalText(), reference);
  QCOMPARE(shownLines(shown.memo), referenceLines(shown.memo, reference));
  // The splits keep every block short, which is what keeps an append cheap.
  QVERIFY2(longestBlock(shown.memo) < 3 * frameSize + 4096,
           qPrintable(QString::number(longestBlock(shown.memo))));

  // Wider, narrower and much wider in turn, so the old splits fall in the wrong place each time.
  // The memo works through them in the event loop, hence the wait for RewrapPending; the text
  // itself must not change.
  for (const QSize size : {QSize(613, 200), QSize(260, 300), QSize(1500, 120)}) {
    shown.memo.resize(size);
    QTRY_VERIFY_WITH_TIMEOUT(!shown.memo.RewrapPending(), 20000);
    QCOMPARE(shownLines(shown.memo), referenceLines(shown.memo, reference));
    QCOMPARE(shown.memo.LogicalText(), reference);
  }
  // Frames that come while a resize is being worked off, and a second resize meanwhile.
  shown.memo.resize(420, 200);
  for (int i = 0; i < 5; ++i) {
    // Seeds from 1000 on keep these frames apart from the earlier ones, so a frame lost or put in
    // the wrong place shows in the comparison.
    const QByteArray bytes = frame(frameSize, 1000 + i, printable);
    append(shown.memo, bytes, formatOf(modes[0]));
    reference = byRule(reference, bytes, formatOf(modes[0]));
    // Lets part of the rewrapping run between two frames, so that appends and the second resize
    // meet it half done.
    QCoreApplication::processEvents();
    if (i == 2) shown.memo.resize(500, 200);
  }
  QTRY_VERIFY_WITH_TIMEOUT(!shown.memo.RewrapPending(), 20000);
  QCOMPARE(shownLines(shown.memo), referenceLines(shown.memo, reference));
  QCOMPARE(shown.memo.LogicalText(), reference);
  // Appending after the resizes goes on at the end, wrapped at the new width.
  append(shown.memo, "AB", Format::Hex);
  reference = byRule(reference, "AB", Format::Hex);
  QCOMPARE(shownLines(shown.memo), referenceLines(shown.memo, reference));
}

void SpiReceiveMemoTest::neverShownMemoWrapsOnceShown() {
  TSpiReceiveMemo memo;
  QString reference;
  for (int i = 0; i < 30; ++i) {
    const QByteArray bytes = frame(1500, i, false);
    append(memo, bytes, Format::Hex);
    reference = byRule(reference, bytes, Format::Hex);
  }
  // Without a window there is no final width, yet the blocks must be kept short all the same: 30
  // frames make one line of 135000 characters.
  QVERIFY(longestBlock(memo) < 3 * 1500 + 4096);
  memo.resize(500, 200);
  memo.show();
  QVERIFY(QTest::qWaitForWindowExposed(&memo));
  // Showing the memo at its real width is what makes it wrap again, and that too is done in the
  // event loop.
  QTRY_VERIFY_WITH_TIMEOUT(!memo.RewrapPending(), 20000);
  QCOMPARE(memo.LogicalText(), reference);
  QCOMPARE(shownLines(memo), referenceLines(memo, reference));
}

// Each row edits at or across a soft split, where the document has a separator that the text does
// not. The user must not notice it: an edit there has to act on characters, as in one unbroken
// line.
void SpiReceiveMemoTest::userEditsKeepTextAndWrap_data() {
  QTest::addColumn<QString>("edit");
  QTest::newRow("typing in the middle of the line") << "type";
  QTest::newRow("Backspace at the start of a split") << "backspace";
  QTest::newRow("Delete at the end of a split") << "delete";
  QTest::newRow("Enter after a split") << "enter";
  QTest::newRow("Enter at a split") << "enter-at-split";
  QTest::newRow("a selection over a split, typed over") << "replace";
  QTest::newRow("a selection over a split, deleted") << "cut";
  QTest::newRow("everything, deleted") << "all";
}

void SpiReceiveMemoTest::userEditsKeepTextAndWrap() {
  QFETCH(QString, edit);

  ShownMemo shown;
  TSpiReceiveMemo& memo = shown.memo;
  QString reference;
  for (int i = 0; i < 12; ++i) {
    const QByteArray bytes = frame(1500, i, false);
    append(memo, bytes, Format::Hex);
    reference = byRule(reference, bytes, Format::Hex);
  }
  append(memo, "\r\nnext line", Format::Characters);
  reference = byRule(reference, "\r\nnext line", Format::Characters);

  // The first split of the long line, and the logical offset it stands at.
  QTextBlock soft = memo.document()->begin();
  while (soft.userState() != 1) soft = soft.next();
  // The document position of the first character after the split. Only the one soft block lies
  // before it, so the offset in the text is 1 less than this position.
  const int split = soft.next().position();
  const int at = logicalOffset(memo, split);
  // The edits reach up to 5 positions back from the split, which needs that much text in front of
  // it.
  QVERIFY(at > 10);

  QTextCursor cursor = memo.textCursor();
  memo.setFocus();
  if (edit == "type") {
    cursor.setPosition(split + 40);
    memo.setTextCursor(cursor);
    QTest::keyClicks(&memo, "ZZ");
    reference.insert(logicalOffset(memo, split + 40), "ZZ");
  } else if (edit == "backspace") {
    // A plain editor would only join the two blocks here. The memo has to take away the character
    // before the split, at offset at - 1, since the split is not part of the text.
    cursor.setPosition(split);
    memo.setTextCursor(cursor);
    QTest::keyClick(&memo, Qt::Key_Backspace);
    reference.remove(at - 1, 1);
  } else if (edit == "delete") {
    // The end of the soft block, the same place in the text as the split; Delete has to remove the
    // first character after it.
    cursor.setPosition(split - 1);
    memo.setTextCursor(cursor);
    QTest::keyClick(&memo, Qt::Key_Delete);
    reference.remove(at, 1);
  } else if (edit == "enter") {
    cursor.setPosition(split + 4);
    memo.setTextCursor(cursor);
    QTest::keyClick(&memo, Qt::Key_Return);
    reference.insert(at + 4, "\r\n");
  } else if (edit == "enter-at-split") {
    // The split is replaced by a line end the user asked for, so CR LF now belongs to the text at
    // that offset.
    cursor.setPosition(split);
    memo.setTextCursor(cursor);
    QTest::keyClick(&memo, Qt::Key_Return);
    reference.insert(at, "\r\n");
  } else if (edit == "replace" || edit == "cut") {
    // Ten document positions, but nine characters, because the separator of the split is one of
    // them. The offsets are worked out before the key is pressed, while the split is still there.
    cursor.setPosition(split - 5);
    cursor.setPosition(split + 5, QTextCursor::KeepAnchor);
    memo.setTextCursor(cursor);
    const int from = logicalOffset(memo, split - 5);
    const int to = logicalOffset(memo, split + 5);
    if (edit == "replace") {
      QTest::keyClicks(&memo, "Q");
      reference.replace(from, to - from, "Q");
    } else {
      QTest::keyClick(&memo, Qt::Key_Delete);
      reference.remove(from, to - from);
    }
  } else if (edit == "all") {
    memo.selectAll();
    QTest::keyClick(&memo, Qt::Key_Delete);
    reference.clear();
  }
  // Lets the memo finish anything it has put off to the event loop before its lines are compared.
  QCoreApplication::processEvents();

  QCOMPARE(memo.LogicalText(), reference);
  QCOMPARE(shownLines(memo), referenceLines(memo, reference));

  // A CR LF split over two frames still joins after the edit, and the end still wraps.
  append(memo, "\r", Format::Characters);
  append(memo, "\nAB", Format::Characters);
  reference += "\r\nAB";
  QCOMPARE(memo.LogicalText(), reference);
  QCOMPARE(shownLines(memo), referenceLines(memo, reference));
}

void SpiReceiveMemoTest::copyJoinsTheSplits() {
  ShownMemo shown;
  QString reference;
  for (int i = 0; i < 4; ++i) {
    const QByteArray bytes = frame(1500, i, false);
    append(shown.memo, bytes, Format::Hex);
    reference = byRule(reference, bytes, Format::Hex);
  }
  append(shown.memo, "\r\nend", Format::Characters);
  reference = byRule(reference, "\r\nend", Format::Characters);
  // The text has one real line end and so two blocks; more than three shows that there are splits
  // for the copy to join.
  QVERIFY(shown.memo.document()->blockCount() > 3);

  shown.memo.selectAll();
  shown.memo.copy();
  // Real line ends arrive on the clipboard as a single LF, and soft splits leave nothing behind.
  QCOMPARE(QGuiApplication::clipboard()->text(), QString(reference).replace("\r\n", "\n"));
}

void SpiReceiveMemoTest::oldestBlocksGoPastTheLimit_data() {
  QTest::addColumn<QString>("modes");
  QTest::addColumn<bool>("printable");
  QTest::addColumn<bool>("lines");

  QTest::newRow("hex: one line of soft-ended blocks") << "h" << false << false;
  QTest::newRow("characters, lines") << "c" << true << true;
  QTest::newRow("both, alternating") << "hc" << true << true;
}

void SpiReceiveMemoTest::oldestBlocksGoPastTheLimit() {
  QFETCH(QString, modes);
  QFETCH(bool, printable);
  QFETCH(bool, lines);

  ShownMemo shown;
  TSpiReceiveMemo& memo = shown.memo;
  QCOMPARE(memo.CharacterLimit(), 4000000);
  // A small limit keeps the test quick: the rows bring from 56000 to 168000 characters, well past
  // 30000 in each case.
  memo.SetCharacterLimit(30000);
  // Taken before anything is dropped, because the notice will take its room from the text area and
  // the clear must give it back.
  const QRect textArea = memo.viewport()->geometry();
  QString reference;
  for (int i = 0; i < 80; ++i) {
    QByteArray bytes = frame(700, i, printable);
    if (lines) bytes.replace(i % 97, 2, "\r\n");
    const Format format = formatOf(modes[i % modes.size()]);
    append(memo, bytes, format);
    reference += byRule(QString(), bytes, format);
    // The limit holds after every append and not only at the end. It is the document's count, soft
    // separators included, that is held below it.
    QVERIFY(memo.document()->characterCount() <= 30000);
  }
  // What is kept is the end of what came, from the start of a block on; the rest is
  // counted, outside the text.
  const QString kept = memo.LogicalText();
  QVERIFY(memo.DroppedChars() > 0);
  // DroppedChars counts characters of the text, CR LF as two and soft splits as none. Otherwise
  // the sum would not come to everything received, nor would it serve as the offset where the kept
  // text starts.
  QCOMPARE(memo.DroppedChars() + kept.size(), reference.size());
  QCOMPARE(kept, reference.mid(int(memo.DroppedChars())));
  // What is kept starts at the start of a block, so its first line wraps like the start of a
  // paragraph of its own.
  QCOMPARE(shownLines(memo), referenceLines(memo, kept));
  QCOMPARE(memo.DroppedNotice(), QString("Earlier data dropped: %L1 characters").arg(memo.DroppedChars()));
  auto* notice = memo.findChild<QLabel*>("SPIReceiveDroppedLabel");
  QVERIFY(notice && notice->isVisible());
  QCOMPARE(notice->text(), memo.DroppedNotice());
  // The notice stands beside the text and not over it, and the copy below must not contain it.
  QVERIFY(!notice->geometry().intersects(memo.viewport()->geometry()));
  memo.selectAll();
  memo.copy();
  QCOMPARE(QGuiApplication::clipboard()->text(), QString(kept).replace("\r\n", "\n"));

  // Clear starts again from nothing, the text where it was.
  memo.ClearText();
  QCOMPARE(memo.DroppedChars(), 0);
  QVERIFY(notice->isHidden());
  QCOMPARE(memo.viewport()->geometry(), textArea);
}

void SpiReceiveMemoTest::queuedPastTheLimitGoesUnshown() {
  TSpiReceiveMemo memo;
  memo.SetCharacterLimit(30000);
  QString reference;
  // 15000 characters are shown before the queue fills, so there is older text in the document that
  // has to go as well.
  for (int i = 0; i < 10; ++i) {
    const QByteArray bytes = frame(1500, i, true);
    append(memo, bytes, Format::Characters);
    reference += byRule(QString(), bytes, Format::Characters);
  }
  // More than the memo keeps comes at once: what it shows and the oldest of it go unshown.
  for (int i = 0; i < 100; ++i) {
    const QByteArray bytes = frame(1000, i, false);
    // 100 frames of 1000 bytes make 300000 characters in hex, ten times the limit, and nothing is
    // appended until LogicalText asks for it.
    memo.QueueBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), Format::Hex);
    reference += byRule(QString(), bytes, Format::Hex);
  }
  const QString kept = memo.LogicalText();
  // Dropping must not go too far either: at least half the limit is kept, which is the last five
  // frames or more. All of the 15000 characters shown first must be gone.
  QVERIFY(kept.size() >= 15000 && memo.document()->characterCount() <= 30000);
  // Text that was dropped from the queue without ever being shown counts as dropped too: of 315000
  // characters at least 285000.
  QCOMPARE(memo.DroppedChars() + kept.size(), reference.size());
  QCOMPARE(kept, reference.mid(int(memo.DroppedChars())));
}

QTEST_MAIN(SpiReceiveMemoTest)
#include "tst_spireceivememo.moc"
