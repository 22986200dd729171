#pragma once

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <cstdint>
#include <vector>

class QMimeData;

// The "Received Data" memo of the SPI tab.
//
// Its text grows by appending at the end, for hours. A single growing paragraph is laid out
// again as a whole on every append, so a long line (hex mode is one line) is split into
// several blocks at the places where the memo wraps it anyway; the blocks read and wrap as
// the one line would. A block remembers in its user state whether the line goes on in the
// next block (soft end) or ends there (hard end, a CR LF). The splits follow the width: a
// resize re-splits the long lines, and so does an edit of the user inside one.
class SpiReceiveMemo final : public QPlainTextEdit
{
    Q_OBJECT

public:
    enum class Format { Hex, Characters };

    explicit SpiReceiveMemo(QWidget *parent = nullptr);

    // Hex: " %02X" per byte. Characters: each byte as its Latin-1 character, 0 as ".",
    // CR LF as a line break (also when the CR came with the previous append). Then the
    // caret goes to the end and the end into view, also for count 0.
    void appendBytes(const std::uint8_t *bytes, std::size_t count, Format format);

    void clearText();

    // The text as the memo holds it: line breaks as CR LF, every character as it came.
    QString logicalText() const;

    // After a change of width, long lines are wrapped anew in slices between events.
    bool rewrapPending() const { return flowTimer_.isActive(); }

    // Lone control characters have no glyph; they are shown as their control pictures.
    static QChar displayChar(std::uint8_t byte);
    static QChar logicalChar(QChar shown);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    static constexpr int HardEnd = 0;
    static constexpr int SoftEnd = 1;
    // A block longer than this is split at its last visual line.
    static constexpr int SplitChars = 2048;
    static constexpr qint64 SliceMs = 20;

    static bool endsSoft(const QTextBlock &block);
    void ensureLayout(const QTextBlock &block) const;

    void insertHardBreak(QTextCursor &end);
    QTextBlock splitBlock(const QTextBlock &block, int offset);
    QTextBlock mergeWithNext(const QTextBlock &block);
    void splitTail();
    struct Step {
        QTextBlock next;  // begins a visual line
        bool lineEnded;
    };
    Step reflowStep(QTextBlock block, const QTextCursor *settledAfter);
    void startWidthPass();
    void continueWidthPass();
    void fixUpUserEdits();

    void onContentsChange(int position, int charsRemoved, int charsAdded);

    bool ownEdit_ = false;
    struct Edit {
        QTextCursor start;
        QTextCursor end;
    };
    std::vector<Edit> edits_;  // not yet wrapped anew
    QTimer fixUpTimer_;
    QTextCursor flowAt_;  // where the pass after a change of width goes on
    QTimer flowTimer_;
};
