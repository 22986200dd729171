// The received-data memo: appending, the splits of long lines, and keeping them where the
// lines wrap through resizes and the user's edits.
#include "app/SpiReceiveMemo.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QResizeEvent>
#include <algorithm>

#include "analysis/SpiText.h"

namespace {

// A block Qt creates during an edit of the user has no state yet.
constexpr int NoState = -1;

}  // namespace

TSpiReceiveMemo::TSpiReceiveMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);  // also keeps the wrap width steady
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Received data is no edit of the user's: it must not pile up in an undo history.
  document()->setUndoRedoEnabled(false);
  document()->firstBlock().setUserState(HardEnd);

  FixUpTimer.setSingleShot(true);
  FixUpTimer.setInterval(0);
  connect(&FixUpTimer, &QTimer::timeout, this, &TSpiReceiveMemo::FixUpUserEdits);
  FlowTimer.setSingleShot(true);
  FlowTimer.setInterval(0);
  connect(&FlowTimer, &QTimer::timeout, this, &TSpiReceiveMemo::ContinueWidthPass);
  connect(document(), &QTextDocument::contentsChange, this, &TSpiReceiveMemo::ContentsChange);

  // Above the text, in a margin of its own while it is shown: no part of the text.
  DroppedLabel = new QLabel(this);
  DroppedLabel->setObjectName("SPIReceiveDroppedLabel");
  DroppedLabel->setIndent(4);
  DroppedLabel->hide();
}

// The document outlives this part of the object: its last signals must find no slot here.
TSpiReceiveMemo::~TSpiReceiveMemo() { disconnect(document(), nullptr, this, nullptr); }

bool TSpiReceiveMemo::EndsSoft(const QTextBlock& block) {
  return block.userState() == SoftEnd && block.next().isValid();
}

void TSpiReceiveMemo::EnsureLayout(const QTextBlock& block) const {
  // The plain-text layout lays a block out on demand when asked for its rectangle.
  document()->documentLayout()->blockBoundingRect(block);
}

void TSpiReceiveMemo::AppendBytes(const std::uint8_t* bytes, std::size_t count, Format format) {
  QueueBytes(bytes, count, format);
  FlushPending();
}

void TSpiReceiveMemo::QueueBytes(const std::uint8_t* bytes, std::size_t count, Format format) {
  PendingCaret = true;
  if (count == 0) return;
  // Runs of a bounded size, so that what is dropped unshown goes in whole runs.
  if (Pending.empty() || Pending.back().Mode != format || Pending.back().Bytes.size() >= RunBytes)
    Pending.push_back({format, {}});
  Pending.back().Bytes.insert(Pending.back().Bytes.end(), bytes, bytes + count);
  PendingChars += CharsOf(count, format);
  if (PendingChars > Limit) DropPendingBeyondLimit();
}

// More is queued than the memo keeps: all that it shows now and the oldest queued runs would
// be dropped as soon as they were appended, so they go unshown.
void TSpiReceiveMemo::DropPendingBeyondLimit() {
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
    Dropped += LogicalLength(block);
  ClearDocument();
  while (PendingChars > Limit && Pending.size() > 1) {
    const Run& run = Pending.front();
    const qint64 chars = CharsOf(run.Bytes.size() - run.Done, run.Mode);
    Dropped += chars;
    PendingChars -= chars;
    Pending.pop_front();
  }
  ShowDropped();
}

void TSpiReceiveMemo::FlushPending() { Flush(-1); }

void TSpiReceiveMemo::FlushSlice() { Flush(SliceMs); }

void TSpiReceiveMemo::Flush(qint64 sliceMs) {
  if (!PendingCaret) return;
  QElapsedTimer clock;
  clock.start();
  while (!Pending.empty() && (sliceMs < 0 || clock.elapsed() < sliceMs)) {
    Run& run = Pending.front();
    // Pieces of about SplitChars keep every block the append leaves short.
    const std::size_t piece = run.Mode == Format::Hex ? SplitChars / 3 : SplitChars;
    const std::size_t n = std::min(piece, run.Bytes.size() - run.Done);
    AppendPiece(run.Bytes.data() + run.Done, n, run.Mode);
    run.Done += n;
    PendingChars -= CharsOf(n, run.Mode);
    if (run.Done == run.Bytes.size()) Pending.pop_front();
    if (document()->characterCount() > Limit) DropOldestBlocks();
  }
  PendingCaret = !Pending.empty();
  CaretToEnd();
  ShowDropped();
}

qint64 TSpiReceiveMemo::CharsOf(std::size_t bytes, Format format) {
  return qint64(bytes) * (format == Format::Hex ? 3 : 1);
}

qint64 TSpiReceiveMemo::LogicalLength(const QTextBlock& block) {
  return block.length() - 1 + (EndsSoft(block) || !block.next().isValid() ? 0 : 2);
}

// Whole blocks from the start, never the last one, which the next append goes on. Each
// drop costs the layout a pass over what is shown, so a little more goes at a time, and
// the next drop comes only some appends later.
void TSpiReceiveMemo::DropOldestBlocks() {
  const int excess = document()->characterCount() - (Limit - Limit / 64);
  int removed = 0;
  qint64 logical = 0;
  QTextBlock keep = document()->begin();
  while (removed < excess && keep.next().isValid()) {
    removed += keep.length();
    logical += LogicalLength(keep);
    keep = keep.next();
  }
  if (removed == 0) return;
  OwnEdit = true;
  QTextCursor cursor(document());
  cursor.setPosition(keep.position(), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  OwnEdit = false;
  // Without undo, Qt keeps removed text in the document's buffer until undo is switched
  // off again, which compacts the buffer when enough of it is unused.
  document()->setUndoRedoEnabled(false);
  Dropped += logical;
}

QString TSpiReceiveMemo::DroppedNotice() const {
  return Dropped ? QStringLiteral("Earlier data dropped: %L1 characters").arg(Dropped) : QString();
}

void TSpiReceiveMemo::ShowDropped() {
  const bool shown = Dropped > 0;
  if (shown) DroppedLabel->setText(DroppedNotice());
  if (shown != DroppedLabel->isHidden()) return;
  DroppedLabel->setVisible(shown);
  setViewportMargins(0, shown ? DroppedLabel->sizeHint().height() : 0, 0, 0);
  PlaceDroppedLabel();
}

void TSpiReceiveMemo::PlaceDroppedLabel() {
  const QRect inside = contentsRect();
  DroppedLabel->setGeometry(inside.x(), inside.y(), viewport()->width(), DroppedLabel->sizeHint().height());
}

void TSpiReceiveMemo::AppendPiece(const std::uint8_t* bytes, std::size_t count, Format format) {
  if (FixUpTimer.isActive()) {
    FixUpTimer.stop();
    FixUpUserEdits();
  }
  OwnEdit = true;
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  if (format == Format::Hex) {
    end.insertText(QString::fromLatin1(analysis::SpiHexText(bytes, count)));
  } else {
    // The CR of a CR LF may have come with the previous frame.
    const QString tail = end.block().text();
    const analysis::SpiChars shown =
        analysis::SpiCharsText(bytes, count, !tail.isEmpty() && tail.back() == QChar(analysis::SpiCrPicture));
    if (shown.TakesBackCr) end.deletePreviousChar();
    const QString text = QString::fromUtf16(shown.Text.data(), qsizetype(shown.Text.size()));
    for (qsizetype from = 0;;) {
      const qsizetype nl = text.indexOf(QLatin1Char('\n'), from);
      end.insertText(text.mid(from, nl < 0 ? -1 : nl - from));
      if (nl < 0) break;
      InsertHardBreak(end);
      from = nl + 1;
    }
  }
  SplitTail();
  OwnEdit = false;
}

void TSpiReceiveMemo::CaretToEnd() {
  QTextCursor caret(document());
  caret.movePosition(QTextCursor::End);
  setTextCursor(caret);
  ensureCursorVisible();
}

void TSpiReceiveMemo::ClearText() {
  Pending.clear();
  PendingChars = 0;
  PendingCaret = false;
  Dropped = 0;
  ShowDropped();
  ClearDocument();
}

void TSpiReceiveMemo::ClearDocument() {
  OwnEdit = true;
  clear();
  document()->firstBlock().setUserState(HardEnd);
  Edits.clear();
  FixUpTimer.stop();
  FlowTimer.stop();
  OwnEdit = false;
}

QString TSpiReceiveMemo::LogicalText() {
  FlushPending();
  QString text;
  text.reserve(document()->characterCount());
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const QString shown = block.text();
    for (QChar c : shown) text += QChar(analysis::SpiLogicalChar(c.unicode()));
    if (block.next().isValid() && !EndsSoft(block)) text += QLatin1String("\r\n");
  }
  return text;
}

void TSpiReceiveMemo::InsertHardBreak(QTextCursor& end) {
  end.insertBlock();
  end.block().setUserState(HardEnd);
  end.block().previous().setUserState(HardEnd);
}

// Splits `block` before `offset`; the first part goes on softly into the second, which ends
// as the block did. Returns the second part.
QTextBlock TSpiReceiveMemo::SplitBlock(const QTextBlock& block, int offset) {
  const int state = block.userState() == SoftEnd ? SoftEnd : HardEnd;
  const int position = block.position();
  QTextCursor cursor(document());
  cursor.setPosition(position + offset);
  cursor.insertBlock();
  QTextBlock first = document()->findBlock(position);
  first.setUserState(SoftEnd);
  QTextBlock second = first.next();
  second.setUserState(state);
  return second;
}

// Joins `block` and its successor; the result ends as the successor did.
QTextBlock TSpiReceiveMemo::MergeWithNext(const QTextBlock& block) {
  const QTextBlock next = block.next();
  const int state = next.userState() == SoftEnd ? SoftEnd : HardEnd;
  const int position = block.position();
  QTextCursor cursor(document());
  cursor.setPosition(position + block.length() - 1);
  cursor.deleteChar();
  QTextBlock merged = document()->findBlock(position);
  merged.setUserState(state);
  return merged;
}

void TSpiReceiveMemo::SplitTail() {
  for (;;) {
    const QTextBlock tail = document()->lastBlock();
    if (tail.length() - 1 <= SplitChars) return;
    EnsureLayout(tail);
    const QTextLayout* layout = tail.layout();
    const int lines = layout->lineCount();
    int offset = lines >= 2 ? layout->lineAt(lines - 1).textStart() : 0;
    if (lines < 2) {
      // Not laid out at a width yet (never shown): split after a blank; the first
      // resize puts the splits where the lines wrap.
      offset = tail.text().lastIndexOf(QLatin1Char(' '), SplitChars) + 1;
      if (offset <= 0) offset = SplitChars;
    }
    SplitBlock(tail, offset);
  }
}

// One step of putting the splits of a line back where it wraps: `block` begins a visual
// line; takes in what follows softly until the block is worth splitting, and splits it
// before its last visual line. With `settledAfter`, stops as soon as an old split behind
// that position begins a visual line again: from there on the line wraps as it did.
TSpiReceiveMemo::Step TSpiReceiveMemo::ReflowStep(QTextBlock block,
                                                  const QTextCursor* settledAfter) {
  std::vector<int> joins;
  while (EndsSoft(block) && block.length() - 1 < SplitChars) {
    joins.push_back(block.length() - 1);
    block = MergeWithNext(block);
  }
  const bool soft = EndsSoft(block);
  EnsureLayout(block);
  const QTextLayout* layout = block.layout();
  const int lines = layout->lineCount();
  if (settledAfter) {
    for (int i = 1; i < lines; ++i) {
      const int start = layout->lineAt(i).textStart();
      if (std::find(joins.begin(), joins.end(), start) != joins.end() &&
          block.position() + start > settledAfter->position()) {
        SplitBlock(block, start);
        return {QTextBlock(), true};
      }
    }
  }
  if (lines >= 2 && (soft || block.length() - 1 > SplitChars)) {
    const QTextBlock rest = SplitBlock(block, layout->lineAt(lines - 1).textStart());
    return soft ? Step{rest, false} : Step{rest.next(), true};
  }
  return {block.next(), !soft};
}

void TSpiReceiveMemo::StartWidthPass() {
  FlowAt = QTextCursor(document());
  FlowTimer.stop();
  ContinueWidthPass();
}

// A line of megabytes takes a while to wrap again: do it in slices, so that the window
// stays responsive; appends and edits in between are fine.
void TSpiReceiveMemo::ContinueWidthPass() {
  QElapsedTimer clock;
  clock.start();
  OwnEdit = true;
  QTextBlock block = document()->findBlock(FlowAt.position());
  while (block.isValid()) {
    if (clock.elapsed() >= SliceMs) {
      FlowAt.setPosition(block.position());
      FlowTimer.start();
      break;
    }
    // A block between two hard ends is Qt's to wrap; only split lines need us.
    block = EndsSoft(block) ? ReflowStep(block, nullptr).Next : block.next();
  }
  OwnEdit = false;
}

void TSpiReceiveMemo::ContentsChange(int position, int, int charsAdded) {
  if (OwnEdit) return;
  // The user typed, pasted or deleted. A line break Qt inserted leaves the block it split
  // with its old state and gives the new pieces none: the old end belongs to the last
  // piece, the others end hard. (A deletion keeps the state of the last block it
  // touched, which is the right end already.)
  const QTextBlock first = document()->findBlock(position);
  const QTextBlock last = document()->findBlock(position + charsAdded);
  int end = HardEnd;
  for (QTextBlock block = first; block.isValid(); block = block.next()) {
    if (block.userState() != NoState) {
      end = block.userState();
      break;
    }
    if (block == last) break;
  }
  for (QTextBlock block = first; block.isValid() && block != last; block = block.next())
    block.setUserState(HardEnd);
  QTextBlock(last).setUserState(end);

  UserEdit edit{QTextCursor(document()), QTextCursor(document())};
  edit.start.setPosition(position);
  edit.end.setPosition(std::min(position + charsAdded, document()->characterCount() - 1));
  Edits.push_back(edit);
  FixUpTimer.start();  // the document must not be edited from inside its own signal
}

void TSpiReceiveMemo::FixUpUserEdits() {
  std::vector<UserEdit> edits;
  edits.swap(Edits);
  std::sort(edits.begin(), edits.end(), [](const UserEdit& a, const UserEdit& b) {
    return a.start.position() < b.start.position();
  });
  OwnEdit = true;
  for (const UserEdit& edit : edits) {
    QTextBlock block = document()->findBlock(edit.start.position());
    // An edit can let the start of its block move up onto the previous line.
    if (block.previous().isValid() && EndsSoft(block.previous())) block = block.previous();
    for (Step step{block, false}; !step.LineEnded;) step = ReflowStep(step.Next, &edit.end);
    // The line the edit's last line break began wraps anew as well.
    block = document()->findBlock(edit.end.position());
    for (Step step{block, !EndsSoft(block)}; !step.LineEnded;)
      step = ReflowStep(step.Next, &edit.end);
  }
  OwnEdit = false;
}

void TSpiReceiveMemo::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  PlaceDroppedLabel();
  // Qt lays the text out again exactly when the width changes; so do the splits.
  if (event->size().width() != event->oldSize().width()) StartWidthPass();
}

void TSpiReceiveMemo::keyPressEvent(QKeyEvent* event) {
  // A soft split is no character: deleting across one deletes the character beyond it,
  // and the caret does not stop between the two halves of a line.
  FlushPending();  // the user's edit lands after what came before it
  QTextCursor cursor = textCursor();
  if (!cursor.hasSelection()) {
    if (event->key() == Qt::Key_Backspace && cursor.atBlockStart() &&
        cursor.block().previous().isValid() && EndsSoft(cursor.block().previous())) {
      cursor.movePosition(QTextCursor::PreviousCharacter);
      setTextCursor(cursor);
    } else if (event->key() == Qt::Key_Delete && cursor.atBlockEnd() && EndsSoft(cursor.block())) {
      cursor.movePosition(QTextCursor::NextCharacter);
      setTextCursor(cursor);
    }
  }
  const int before = textCursor().position();
  QPlainTextEdit::keyPressEvent(event);
  cursor = textCursor();
  if (cursor.position() != before && cursor.atBlockEnd() && EndsSoft(cursor.block())) {
    const auto mode = cursor.hasSelection() ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    const QString text = cursor.block().text();
    // End stays on its line, before the blank the line wrapped at, as Qt does it.
    const bool back = event->key() == Qt::Key_End ? !text.isEmpty() && text.back().isSpace()
                                                  : cursor.position() < before;
    cursor.movePosition(back ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter, mode);
    setTextCursor(cursor);
  }
}

QMimeData* TSpiReceiveMemo::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  if (!cursor.hasSelection()) return QPlainTextEdit::createMimeDataFromSelection();
  const int from = cursor.selectionStart();
  const int to = cursor.selectionEnd();
  QString text;
  for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
       block = block.next()) {
    const int start = std::max(from, block.position()) - block.position();
    const int separator = block.position() + block.length() - 1;
    const int stop = std::min(to, separator) - block.position();
    text += block.text().mid(start, stop - start);
    if (separator < to && !EndsSoft(block)) text += QLatin1Char('\n');
  }
  auto* data = new QMimeData;
  data->setText(text);
  return data;
}
