#pragma once

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <vector>

class QLabel;
class QMimeData;

// The "Received Data" memo of the SPI tab.
//
// Its text grows by appending at the end, for hours. A single growing paragraph is laid out
// again as a whole on every append, so a long line (hex mode is one line) is split into
// several blocks at the places where the memo wraps it anyway; the blocks read and wrap as
// the one line would. A block remembers in its user state whether the line goes on in the
// next block (soft end) or ends there (hard end, a CR LF). The splits follow the width: a
// resize re-splits the long lines, and so does an edit of the user inside one.
//
// It keeps the last CharacterLimit() characters or so: past that, the oldest whole blocks
// go. How much went is told in a line above the text, never in it.
class TSpiReceiveMemo final : public QPlainTextEdit {
  Q_OBJECT

 public:
  enum class Format { Hex, Characters };

  explicit TSpiReceiveMemo(QWidget* parent = nullptr);
  ~TSpiReceiveMemo() override;

  // As analysis/SpiText shows them: hex " %02X" per byte; characters one a byte, CR LF
  // as a line break (also when the CR came with the previous append). Then the caret
  // goes to the end and the end into view, also for count 0.
  void AppendBytes(const std::uint8_t* bytes, std::size_t count, Format format);

  // The same append, held back: a burst of frames then costs the window one edit of the
  // document and one move of the caret per slice, not one per frame.
  void QueueBytes(const std::uint8_t* bytes, std::size_t count, Format format);
  // Appends what is queued: all of it, or (for a timer) as much as one slice of time takes,
  // the rest at the next call, so that a large burst never holds the window long.
  void FlushPending();
  void FlushSlice();
  bool HasPending() const { return PendingCaret; }

  // Also drops what is queued.
  void ClearText();

  // The text as the memo holds it: line breaks as CR LF, every character as it came.
  // What is queued is appended first.
  QString LogicalText();

  static constexpr int KeptChars = 4'000'000;
  int CharacterLimit() const { return Limit; }
  void SetCharacterLimit(int chars) { Limit = chars; }
  // Characters of the text (as LogicalText counts them) dropped since the last clear.
  qint64 DroppedChars() const { return Dropped; }
  QString DroppedNotice() const;

  // After a change of width, long lines are wrapped anew in slices between events.
  bool RewrapPending() const { return FlowTimer.isActive(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  static constexpr int HardEnd = 0;
  static constexpr int SoftEnd = 1;
  // A block longer than this is split at its last visual line.
  static constexpr int SplitChars = 2048;
  static constexpr qint64 SliceMs = 20;
  static constexpr std::size_t RunBytes = 64 * 1024;

  static bool EndsSoft(const QTextBlock& block);
  void EnsureLayout(const QTextBlock& block) const;

  static qint64 CharsOf(std::size_t bytes, Format format);  // in the text, CR LF as two
  static qint64 LogicalLength(const QTextBlock& block);
  void ClearDocument();
  void DropOldestBlocks();
  void DropPendingBeyondLimit();
  void ShowDropped();
  void PlaceDroppedLabel();

  void AppendPiece(const std::uint8_t* bytes, std::size_t count, Format format);
  void CaretToEnd();

  void InsertHardBreak(QTextCursor& end);
  QTextBlock SplitBlock(const QTextBlock& block, int offset);
  QTextBlock MergeWithNext(const QTextBlock& block);
  void SplitTail();
  struct Step {
    QTextBlock Next;  // begins a visual line
    bool LineEnded;
  };
  Step ReflowStep(QTextBlock block, const QTextCursor* settledAfter);
  void StartWidthPass();
  void ContinueWidthPass();
  void FixUpUserEdits();

  void ContentsChange(int position, int charsRemoved, int charsAdded);

  void Flush(qint64 sliceMs);

  struct Run {
    Format Mode;
    std::vector<std::uint8_t> Bytes;
    std::size_t Done = 0;  // already appended
  };
  std::deque<Run> Pending;
  qint64 PendingChars = 0;
  bool PendingCaret = false;  // a frame came (perhaps with no bytes): the caret goes to the end

  int Limit = KeptChars;
  qint64 Dropped = 0;
  QLabel* DroppedLabel = nullptr;

  bool OwnEdit = false;
  struct UserEdit {
    QTextCursor start;
    QTextCursor end;
  };
  std::vector<UserEdit> Edits;  // not yet wrapped anew
  QTimer FixUpTimer;
  QTextCursor FlowAt;  // where the pass after a change of width goes on
  QTimer FlowTimer;
};
