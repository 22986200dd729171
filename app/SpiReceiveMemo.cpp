#include "app/SpiReceiveMemo.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr char16_t ControlPictures = 0x2400;  // U+2401..U+241F stand for 0x01..0x1F
constexpr char16_t DeletePicture = 0x2421;
constexpr char16_t CrPicture = ControlPictures + 0x0D;

// A block Qt creates during an edit of the user has no state yet.
constexpr int NoState = -1;

}  // namespace

SpiReceiveMemo::SpiReceiveMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);  // also keeps the wrap width steady
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Received data is no edit of the user's: it must not pile up in an undo history.
    document()->setUndoRedoEnabled(false);
    document()->firstBlock().setUserState(HardEnd);

    fixUpTimer_.setSingleShot(true);
    fixUpTimer_.setInterval(0);
    connect(&fixUpTimer_, &QTimer::timeout, this, &SpiReceiveMemo::fixUpUserEdits);
    flowTimer_.setSingleShot(true);
    flowTimer_.setInterval(0);
    connect(&flowTimer_, &QTimer::timeout, this, &SpiReceiveMemo::continueWidthPass);
    connect(document(), &QTextDocument::contentsChange, this, &SpiReceiveMemo::onContentsChange);
}

QChar SpiReceiveMemo::displayChar(std::uint8_t byte)
{
    if (byte == 0)
        return QLatin1Char('.');
    if (byte == '\t')
        return QLatin1Char('\t');
    if (byte < 0x20)
        return QChar(char16_t(ControlPictures + byte));
    if (byte == 0x7F)
        return QChar(DeletePicture);
    return QChar(char16_t(byte));  // Latin-1 is the first page of Unicode
}

QChar SpiReceiveMemo::logicalChar(QChar shown)
{
    const char16_t u = shown.unicode();
    if (u > ControlPictures && u < ControlPictures + 0x20)
        return QChar(char16_t(u - ControlPictures));
    if (u == DeletePicture)
        return QChar(char16_t(0x7F));
    return shown;
}

bool SpiReceiveMemo::endsSoft(const QTextBlock &block)
{
    return block.userState() == SoftEnd && block.next().isValid();
}

void SpiReceiveMemo::ensureLayout(const QTextBlock &block) const
{
    // The plain-text layout lays a block out on demand when asked for its rectangle.
    document()->documentLayout()->blockBoundingRect(block);
}

void SpiReceiveMemo::appendBytes(const std::uint8_t *bytes, std::size_t count, Format format)
{
    if (fixUpTimer_.isActive()) {
        fixUpTimer_.stop();
        fixUpUserEdits();
    }
    ownEdit_ = true;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    QString run;
    if (format == Format::Hex) {
        static const char digits[] = "0123456789ABCDEF";
        run.reserve(int(count) * 3);
        for (std::size_t i = 0; i < count; ++i) {
            run += QLatin1Char(' ');
            run += QLatin1Char(digits[bytes[i] >> 4]);
            run += QLatin1Char(digits[bytes[i] & 0x0F]);
        }
    } else {
        run.reserve(int(count));
        for (std::size_t i = 0; i < count; ++i) {
            if (bytes[i] == '\n') {
                // The CR of a CR LF may have come with the previous frame.
                const QTextBlock tail = end.block();
                const bool crInRun = !run.isEmpty() && run.back() == QChar(CrPicture);
                const bool crInMemo = run.isEmpty() && !tail.text().isEmpty()
                                      && tail.text().back() == QChar(CrPicture);
                if (crInRun || crInMemo) {
                    if (crInRun)
                        run.chop(1);
                    else
                        end.deletePreviousChar();
                    end.insertText(run);
                    run.clear();
                    insertHardBreak(end);
                    continue;
                }
            }
            run += displayChar(bytes[i]);
        }
    }
    end.insertText(run);
    splitTail();
    ownEdit_ = false;

    QTextCursor caret(document());
    caret.movePosition(QTextCursor::End);
    setTextCursor(caret);
    ensureCursorVisible();
}

void SpiReceiveMemo::clearText()
{
    ownEdit_ = true;
    clear();
    document()->firstBlock().setUserState(HardEnd);
    edits_.clear();
    fixUpTimer_.stop();
    flowTimer_.stop();
    ownEdit_ = false;
}

QString SpiReceiveMemo::logicalText() const
{
    QString text;
    text.reserve(document()->characterCount());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString shown = block.text();
        for (QChar c : shown)
            text += logicalChar(c);
        if (block.next().isValid() && !endsSoft(block))
            text += QLatin1String("\r\n");
    }
    return text;
}

void SpiReceiveMemo::insertHardBreak(QTextCursor &end)
{
    end.insertBlock();
    end.block().setUserState(HardEnd);
    end.block().previous().setUserState(HardEnd);
}

// Splits `block` before `offset`; the first part goes on softly into the second, which ends
// as the block did. Returns the second part.
QTextBlock SpiReceiveMemo::splitBlock(const QTextBlock &block, int offset)
{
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
QTextBlock SpiReceiveMemo::mergeWithNext(const QTextBlock &block)
{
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

void SpiReceiveMemo::splitTail()
{
    for (;;) {
        const QTextBlock tail = document()->lastBlock();
        if (tail.length() - 1 <= SplitChars)
            return;
        ensureLayout(tail);
        const QTextLayout *layout = tail.layout();
        const int lines = layout->lineCount();
        int offset = lines >= 2 ? layout->lineAt(lines - 1).textStart() : 0;
        if (lines < 2) {
            // Not laid out at a width yet (never shown): split after a blank; the first
            // resize puts the splits where the lines wrap.
            offset = tail.text().lastIndexOf(QLatin1Char(' '), SplitChars) + 1;
            if (offset <= 0)
                offset = SplitChars;
        }
        splitBlock(tail, offset);
    }
}

// One step of putting the splits of a line back where it wraps: `block` begins a visual
// line; takes in what follows softly until the block is worth splitting, and splits it
// before its last visual line. With `settledAfter`, stops as soon as an old split behind
// that position begins a visual line again: from there on the line wraps as it did.
SpiReceiveMemo::Step SpiReceiveMemo::reflowStep(QTextBlock block, const QTextCursor *settledAfter)
{
    std::vector<int> joins;
    while (endsSoft(block) && block.length() - 1 < SplitChars) {
        joins.push_back(block.length() - 1);
        block = mergeWithNext(block);
    }
    const bool soft = endsSoft(block);
    ensureLayout(block);
    const QTextLayout *layout = block.layout();
    const int lines = layout->lineCount();
    if (settledAfter) {
        for (int i = 1; i < lines; ++i) {
            const int start = layout->lineAt(i).textStart();
            if (std::find(joins.begin(), joins.end(), start) != joins.end()
                && block.position() + start > settledAfter->position()) {
                splitBlock(block, start);
                return {QTextBlock(), true};
            }
        }
    }
    if (lines >= 2 && (soft || block.length() - 1 > SplitChars)) {
        const QTextBlock rest = splitBlock(block, layout->lineAt(lines - 1).textStart());
        return soft ? Step{rest, false} : Step{rest.next(), true};
    }
    return {block.next(), !soft};
}

void SpiReceiveMemo::startWidthPass()
{
    flowAt_ = QTextCursor(document());
    flowTimer_.stop();
    continueWidthPass();
}

// A line of megabytes takes a while to wrap again: do it in slices, so that the window
// stays responsive; appends and edits in between are fine.
void SpiReceiveMemo::continueWidthPass()
{
    QElapsedTimer clock;
    clock.start();
    ownEdit_ = true;
    QTextBlock block = document()->findBlock(flowAt_.position());
    while (block.isValid()) {
        if (clock.elapsed() >= SliceMs) {
            flowAt_.setPosition(block.position());
            flowTimer_.start();
            break;
        }
        // A block between two hard ends is Qt's to wrap; only split lines need us.
        block = endsSoft(block) ? reflowStep(block, nullptr).next : block.next();
    }
    ownEdit_ = false;
}

void SpiReceiveMemo::onContentsChange(int position, int, int charsAdded)
{
    if (ownEdit_)
        return;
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
        if (block == last)
            break;
    }
    for (QTextBlock block = first; block.isValid() && block != last; block = block.next())
        block.setUserState(HardEnd);
    QTextBlock(last).setUserState(end);

    Edit edit{QTextCursor(document()), QTextCursor(document())};
    edit.start.setPosition(position);
    edit.end.setPosition(std::min(position + charsAdded, document()->characterCount() - 1));
    edits_.push_back(edit);
    fixUpTimer_.start();  // the document must not be edited from inside its own signal
}

void SpiReceiveMemo::fixUpUserEdits()
{
    std::vector<Edit> edits;
    edits.swap(edits_);
    std::sort(edits.begin(), edits.end(),
              [](const Edit &a, const Edit &b) { return a.start.position() < b.start.position(); });
    ownEdit_ = true;
    for (const Edit &edit : edits) {
        QTextBlock block = document()->findBlock(edit.start.position());
        // An edit can let the start of its block move up onto the previous line.
        if (block.previous().isValid() && endsSoft(block.previous()))
            block = block.previous();
        for (Step step{block, false}; !step.lineEnded;)
            step = reflowStep(step.next, &edit.end);
        // The line the edit's last line break began wraps anew as well.
        block = document()->findBlock(edit.end.position());
        for (Step step{block, !endsSoft(block)}; !step.lineEnded;)
            step = reflowStep(step.next, &edit.end);
    }
    ownEdit_ = false;
}

void SpiReceiveMemo::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // Qt lays the text out again exactly when the width changes; so do the splits.
    if (event->size().width() != event->oldSize().width())
        startWidthPass();
}

void SpiReceiveMemo::keyPressEvent(QKeyEvent *event)
{
    // A soft split is no character: deleting across one deletes the character beyond it,
    // and the caret does not stop between the two halves of a line.
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        if (event->key() == Qt::Key_Backspace && cursor.atBlockStart()
            && cursor.block().previous().isValid() && endsSoft(cursor.block().previous())) {
            cursor.movePosition(QTextCursor::PreviousCharacter);
            setTextCursor(cursor);
        } else if (event->key() == Qt::Key_Delete && cursor.atBlockEnd()
                   && endsSoft(cursor.block())) {
            cursor.movePosition(QTextCursor::NextCharacter);
            setTextCursor(cursor);
        }
    }
    const int before = textCursor().position();
    QPlainTextEdit::keyPressEvent(event);
    cursor = textCursor();
    if (cursor.position() != before && cursor.atBlockEnd() && endsSoft(cursor.block())) {
        const auto mode = cursor.hasSelection() ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
        const QString text = cursor.block().text();
        // End stays on its line, before the blank the line wrapped at, as Qt does it.
        const bool back = event->key() == Qt::Key_End
                              ? !text.isEmpty() && text.back().isSpace()
                              : cursor.position() < before;
        cursor.movePosition(back ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter,
                            mode);
        setTextCursor(cursor);
    }
}

QMimeData *SpiReceiveMemo::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return QPlainTextEdit::createMimeDataFromSelection();
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    QString text;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = std::max(from, block.position()) - block.position();
        const int separator = block.position() + block.length() - 1;
        const int stop = std::min(to, separator) - block.position();
        text += block.text().mid(start, stop - start);
        if (separator < to && !endsSoft(block))
            text += QLatin1Char('\n');
    }
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}
