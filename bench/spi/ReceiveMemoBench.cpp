// Appending one 1500-byte SPI answer to the received-data memo, with 10 kB and with 1 MB of
// text already in it, in hex and in character mode. The memo is shown at a fixed size, and
// every append is followed by the paint it causes. A plain QPlainTextEdit that keeps the hex
// text in one paragraph is measured beside it, to show what the memo avoids; and the cost of
// a resize, which is where the memo does its linear work.
//
//   QT_QPA_PLATFORM=offscreen bench/spi/wb_spi_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextBlock>
#include <chrono>
#include <cstdint>
#include <vector>

#include "app/SpiReceiveMemo.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int AnswerBytes = 1500;

// Hex: a device answering in arbitrary bytes. Characters: printable text without a line
// break, the worst case for the memo (one line that only the wrap breaks).
std::vector<std::uint8_t> answer(int seed, bool printable) {
  std::vector<std::uint8_t> bytes(AnswerBytes);
  for (int i = 0; i < AnswerBytes; ++i)
    bytes[i] = std::uint8_t(printable ? 0x20 + (i * 7 + seed) % 95 : (i * 31 + seed) & 0xFF);
  return bytes;
}

struct Shown {
  explicit Shown(QPlainTextEdit& edit) {
    edit.resize(800, 230);
    edit.show();
    QCoreApplication::processEvents();
  }
};

void fill(TSpiReceiveMemo& memo, int chars, TSpiReceiveMemo::Format format, bool printable) {
  memo.ClearText();
  for (int seed = 0; memo.document()->characterCount() < chars; ++seed) {
    const auto bytes = answer(seed, printable);
    memo.AppendBytes(bytes.data(), bytes.size(), format);
  }
  QCoreApplication::processEvents();
}

// Time only the append and its paint; put the memo back near its starting size in between,
// so that the measured state stays the one named.
void appendAnswer(benchmark::State& state, TSpiReceiveMemo::Format format) {
  const int prefill = int(state.range(0));
  const bool printable = format == TSpiReceiveMemo::Format::Characters;
  TSpiReceiveMemo memo;
  Shown shown(memo);
  fill(memo, prefill, format, printable);
  const auto bytes = answer(7, printable);
  const int allowed = prefill + prefill / 10 + 5000;
  for (auto _ : state) {
    if (memo.document()->characterCount() > allowed) fill(memo, prefill, format, printable);
    const auto start = std::chrono::steady_clock::now();
    memo.AppendBytes(bytes.data(), bytes.size(), format);
    QCoreApplication::processEvents();
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  state.counters["memo_chars"] = double(memo.document()->characterCount());
  state.counters["blocks"] = double(memo.document()->blockCount());
}

void BM_AppendHex(benchmark::State& state) { appendAnswer(state, TSpiReceiveMemo::Format::Hex); }
void BM_AppendCharacters(benchmark::State& state) {
  appendAnswer(state, TSpiReceiveMemo::Format::Characters);
}

// The text rule applied naively: one paragraph that Qt lays out whole on every append.
void BM_OneParagraphHex(benchmark::State& state) {
  const int prefill = int(state.range(0));
  QPlainTextEdit edit;
  Shown shown(edit);
  QString chunk;
  for (std::uint8_t b : answer(7, false)) chunk += QString::asprintf(" %02X", b);
  auto refill = [&] {
    edit.clear();
    QString text;
    while (text.size() < prefill) text += chunk;
    edit.setPlainText(text);
    QCoreApplication::processEvents();
  };
  refill();
  const int allowed = prefill + prefill / 10 + 5000;
  for (auto _ : state) {
    if (edit.document()->characterCount() > allowed) refill();
    const auto start = std::chrono::steady_clock::now();
    QTextCursor end(edit.document());
    end.movePosition(QTextCursor::End);
    end.insertText(chunk);
    edit.setTextCursor(end);
    edit.ensureCursorVisible();
    QCoreApplication::processEvents();
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}

// A resize puts every split of a long line where the new width wraps it. That is linear,
// so it is done in slices between events: "stall" is the longest the window waits for one
// step, "rewrap_ms" the time until the whole text wraps at the new width.
void BM_ResizeHex(benchmark::State& state) {
  TSpiReceiveMemo memo;
  Shown shown(memo);
  fill(memo, int(state.range(0)), TSpiReceiveMemo::Format::Hex, false);
  bool wide = false;
  double stall = 0;
  double total = 0;
  for (auto _ : state) {
    wide = !wide;
    auto step = std::chrono::steady_clock::now();
    const auto start = step;
    memo.resize(wide ? 900 : 800, 230);
    for (;;) {
      QCoreApplication::processEvents();
      const auto now = std::chrono::steady_clock::now();
      stall = std::max(stall, std::chrono::duration<double, std::milli>(now - step).count());
      step = now;
      if (!memo.RewrapPending()) break;
    }
    const double seconds = std::chrono::duration<double>(step - start).count();
    total += seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["stall_ms"] = stall;
  state.counters["rewrap_ms"] = 1000 * total / double(state.iterations());
}

constexpr int TenKilobytes = 10 * 1000;
constexpr int OneMegabyte = 1000 * 1000;
// Just short of what the memo keeps: from the first append on, every append drops blocks.
constexpr int Full = TSpiReceiveMemo::KeptChars - 5000;

BENCHMARK(BM_AppendHex)
    ->Arg(TenKilobytes)
    ->Arg(OneMegabyte)
    ->Arg(Full)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK(BM_AppendCharacters)
    ->Arg(TenKilobytes)
    ->Arg(OneMegabyte)
    ->Arg(Full)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK(BM_ResizeHex)
    ->Arg(TenKilobytes)
    ->Arg(OneMegabyte)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneParagraphHex)
    ->Arg(TenKilobytes)
    ->Arg(OneMegabyte)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks<QApplication>(argc, argv); }
