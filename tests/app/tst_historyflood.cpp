// A minute of the simulator repeating every 10 ms, its edges jittering, into the window
// over real pseudo-terminals. The test stands on the line between them and keeps every
// capture frame the simulator sent: the history must hold the last of exactly those, in
// order, lose none, and keep its byte count within its bound all along, while the user
// looks at an older one. Only counts and contents are checked, never how long anything took.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "tests/app/CaptureTestSupport.h"
#include "tests/app/HistorySupport.h"

namespace {

constexpr auto Flood = std::chrono::seconds(60);

// Passes the bytes both ways between the window's line and the simulator's, and keeps the
// payload of every capture frame going to the window.
class LineTap {
 public:
  LineTap(int windowSide, const QString& devicePath) : Window(windowSide) {
    Device = ::open(QFile::encodeName(devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (Device < 0) return;
    termios raw{};
    ::tcgetattr(Device, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(Device, TCSANOW, &raw);
    Relay = std::thread([this] { Run(); });
  }
  ~LineTap() {
    Stop = true;
    if (Relay.joinable()) Relay.join();
    if (Device >= 0) ::close(Device);
  }
  bool Ok() const { return Device >= 0; }
  std::vector<std::vector<uint8_t>> Captures() {
    std::lock_guard<std::mutex> lock(Mutex);
    return Seen;
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> lock(Mutex);
    return Seen.size();
  }

 private:
  static bool Pass(int from, int to, std::vector<uint8_t>* copy) {
    uint8_t buffer[4096];
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n <= 0) return false;
    for (ssize_t put = 0; put < n;) {
      const ssize_t w = ::write(to, buffer + put, std::size_t(n - put));
      if (w > 0) put += w;
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (copy) copy->insert(copy->end(), buffer, buffer + n);
    return true;
  }
  // Frames: AA EF AA 55, kind, length (little-endian), payload.
  void TakeFrames() {
    static const uint8_t start[4] = {0xAA, 0xEF, 0xAA, 0x55};
    std::size_t at = 0;
    while (Stream.size() - at >= 7) {
      if (!std::equal(start, start + 4, Stream.begin() + long(at))) {
        ++at;
        continue;
      }
      const std::size_t length = Stream[at + 5] | Stream[at + 6] << 8;
      if (Stream.size() - at < 7 + length) break;
      if (Stream[at + 4] == 1) {
        std::lock_guard<std::mutex> lock(Mutex);
        Seen.emplace_back(Stream.begin() + long(at + 7), Stream.begin() + long(at + 7 + length));
      }
      at += 7 + length;
    }
    Stream.erase(Stream.begin(), Stream.begin() + long(at));
  }
  void Run() {
    while (!Stop) {
      pollfd fds[2] = {{Window, POLLIN, 0}, {Device, POLLIN, 0}};
      if (::poll(fds, 2, 20) <= 0) continue;
      if (fds[0].revents & POLLIN) Pass(Window, Device, nullptr);
      if ((fds[1].revents & POLLIN) && Pass(Device, Window, &Stream)) TakeFrames();
    }
  }

  int Window;
  int Device = -1;
  std::atomic<bool> Stop{false};
  std::vector<uint8_t> Stream;
  std::mutex Mutex;
  std::vector<std::vector<uint8_t>> Seen;
  std::thread Relay;
};

}  // namespace

class HistoryFloodTest final : public QObject {
  Q_OBJECT

 private slots:
  void aMinuteOfTheSimulatorEveryTenMilliseconds();
};

void HistoryFloodTest::aMinuteOfTheSimulatorEveryTenMilliseconds() {
  Devsim device({"--repeat-interval", "10", "--jitter", "2"});
  QVERIFY2(device.Ok(), "wavebrook-devsim did not start");
  PtyReader line;
  QVERIFY(line.Ok());
  LineTap tap(line.Fd(), device.LinePath());
  QVERIFY(tap.Ok());
  TestWindow w(PortsSection(line.SlavePath()));
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTRY_COMPARE(w->StatusPanels[0]->text(), QString("Com port 1 opened"));
  const int depth = View(w).History().Depth();
  QCOMPARE(depth, 100);
  const std::size_t bound = std::size_t(depth) * (analysis::MaxSamples + sizeof(analysis::HistoryEntry));
  QTest::mouseClick(w->Button2, Qt::LeftButton);

  // Halfway the user steps back and stays there while the rest comes.
  bool held = false, jumped = false;
  std::vector<uint8_t> heldSamples;
  std::size_t mostBytes = 0;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < Flood) {
    QTest::qWait(50);
    mostBytes = std::max(mostBytes, View(w).History().Bytes());
    if (!held && View(w).History().Size() == depth && std::chrono::steady_clock::now() - start > Flood / 2) {
      View(w).StepHistory(-10);
      heldSamples = View(w).Capture().Samples;
      held = true;
    }
    if (held && View(w).Capture().Samples != heldSamples) jumped = true;
  }
  // The flood ends as the user would end it; then every frame on the line must arrive.
  View(w).StopRepeatAction->trigger();
  std::size_t relayed = 0;
  for (int quiet = 0, waited = 0; quiet < 20 && waited < 2400; ++waited) {  // a second quiet, two minutes at most
    QTest::qWait(50);
    const std::size_t now = tap.Count();
    quiet = now == relayed && View(w).History().Added() == now ? quiet + 1 : 0;
    relayed = now;
    mostBytes = std::max(mostBytes, View(w).History().Bytes());
  }
  const std::vector<std::vector<uint8_t>> sent = tap.Captures();
  QVERIFY(held);
  QVERIFY(!jumped);
  QVERIFY2(int(sent.size()) > 10 * depth, qPrintable(QString::number(sent.size())));
  qInfo("%zu captures from the simulator", sent.size());

  // None lost: each frame the simulator sent was kept, and the last `depth` are those, in order.
  QCOMPARE(View(w).History().Added(), uint64_t(sent.size()));
  QCOMPARE(View(w).History().Size(), depth);
  std::set<std::vector<uint8_t>> different;
  for (int k = 0; k < depth; ++k) {
    const analysis::HistoryEntry& entry = View(w).History().At(k);
    const std::vector<uint8_t>& frame = sent[sent.size() - std::size_t(depth) + std::size_t(k)];
    QCOMPARE(entry.Capture.Samples, frame);
    QCOMPARE(entry.Number, uint64_t(sent.size()) - uint64_t(depth) + uint64_t(k) + 1);
    different.insert(frame);
  }
  // The jitter makes captures differ, so the order above says something.
  QVERIFY2(different.size() > 10, qPrintable(QString::number(different.size())));
  QVERIFY2(mostBytes <= bound, qPrintable(QString("%1 > %2").arg(mostBytes).arg(bound)));
  QVERIFY(View(w).History().Bytes() >= std::size_t(depth) * 300);
  // Still on the one chosen, which has long dropped out.
  QCOMPARE(View(w).ShownState(), State::History);
  QVERIFY(!View(w).ShownHistoryIndex());
  QCOMPARE(View(w).Capture().Samples, heldSamples);
  View(w).ShowLive();
  QCOMPARE(View(w).Capture().Samples, sent.back());
}

QTEST_MAIN(HistoryFloodTest)
#include "tst_historyflood.moc"
