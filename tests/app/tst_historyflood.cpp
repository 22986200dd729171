// A minute of captures every 10 ms into the window over a real pty, each numbered in its
// first two samples: the history keeps exactly the last ones in the order they came, loses
// none, and its byte count stays within its bound all along, while the user looks at an
// older one. Only counts are checked, never how long anything took.
#include <unistd.h>

#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/app/CaptureTestSupport.h"
#include "tests/app/HistorySupport.h"

namespace {

constexpr int Samples = 300;
constexpr auto Interval = std::chrono::milliseconds(10);
constexpr auto Flood = std::chrono::seconds(60);

std::vector<uint8_t> Numbered(int n) {
  std::vector<uint8_t> samples(Samples);
  for (int i = 0; i < Samples; ++i) samples[std::size_t(i)] = uint8_t(i * 7 + n);
  samples[0] = uint8_t(n & 0xFF);
  samples[1] = uint8_t(n >> 8);
  return samples;
}

int NumberOf(const analysis::CaptureRecord& capture) { return capture.Samples[0] | capture.Samples[1] << 8; }

}  // namespace

class HistoryFloodTest final : public QObject {
  Q_OBJECT

 private slots:
  void aMinuteOfCapturesEveryTenMilliseconds();
};

void HistoryFloodTest::aMinuteOfCapturesEveryTenMilliseconds() {
  PtyReader line;
  QVERIFY(line.Ok());
  TestWindow w(PortsSection(line.SlavePath()));
  Connect(w, line);
  const int depth = View(w).History().Depth();
  QCOMPARE(depth, 100);
  const std::size_t bound = std::size_t(depth) * (analysis::MaxSamples + sizeof(analysis::HistoryEntry));

  std::atomic<int> sent{0};
  std::atomic<bool> done{false}, failed{false};
  std::thread device([&] {
    const auto end = std::chrono::steady_clock::now() + Flood;
    auto next = std::chrono::steady_clock::now();
    for (int n = 1; std::chrono::steady_clock::now() < end; ++n) {
      const QByteArray frame = Frame(Numbered(n));
      if (::write(line.Fd(), frame.constData(), std::size_t(frame.size())) != frame.size()) {
        failed = true;
        break;
      }
      sent = n;
      next += Interval;
      std::this_thread::sleep_until(next);
    }
    done = true;
  });

  // Halfway the user steps back and stays there while the rest comes. The wait for the
  // last frames is generous: a busy machine delays them, it must not lose them.
  bool held = false, jumped = false;
  std::vector<uint8_t> heldSamples;
  std::size_t mostBytes = 0;
  const auto giveUp = std::chrono::steady_clock::now() + Flood + std::chrono::seconds(120);
  while ((!done || View(w).History().Added() < uint64_t(sent.load())) && std::chrono::steady_clock::now() < giveUp) {
    QTest::qWait(50);
    mostBytes = std::max(mostBytes, View(w).History().Bytes());
    if (!held && View(w).History().Size() == depth && sent > int(Flood / Interval) / 2) {
      View(w).StepHistory(-10);
      heldSamples = View(w).Capture().Samples;
      held = true;
    }
    if (held && View(w).Capture().Samples != heldSamples) jumped = true;
  }
  device.join();
  QVERIFY(!failed);
  QVERIFY(held);
  QVERIFY(!jumped);
  const int count = sent;
  QVERIFY2(count > depth, qPrintable(QString::number(count)));
  // None lost: every frame sent was kept, and the last `depth` are there in order.
  QCOMPARE(View(w).History().Added(), uint64_t(count));
  QCOMPARE(View(w).History().Size(), depth);
  for (int k = 0; k < depth; ++k) {
    const analysis::HistoryEntry& entry = View(w).History().At(k);
    QCOMPARE(NumberOf(entry.Capture), count - depth + 1 + k);
    QCOMPARE(entry.Capture.Samples, Numbered(count - depth + 1 + k));
    QCOMPARE(entry.Number, uint64_t(count - depth + 1 + k));
  }
  QVERIFY2(mostBytes <= bound, qPrintable(QString("%1 > %2").arg(mostBytes).arg(bound)));
  QVERIFY(View(w).History().Bytes() >= std::size_t(depth) * Samples);
  // Still on the one chosen, which has long dropped out; the unseen are all that came since.
  QCOMPARE(View(w).ShownState(), State::History);
  QVERIFY(!View(w).ShownHistoryIndex());
  View(w).ShowLive();
  QCOMPARE(View(w).Capture().Samples, Numbered(count));
}

QTEST_MAIN(HistoryFloodTest)
#include "tst_historyflood.moc"
