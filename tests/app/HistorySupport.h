#pragma once
// What the history's tests share: numbered captures, put on a real pty as the device
// frames them, and what the window shows of them.
#include <unistd.h>

#include <QByteArray>
#include <QLabel>
#include <QTest>
#include <vector>

#include "app/CaptureView.h"
#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "tests/app/AppTestSupport.h"

namespace {

using State = TCaptureView::TShownState;

inline TCaptureView& View(TestWindow& w) { return *w->CaptureView; }

// Capture n: 290 + n samples, each sample n; no two alike.
inline std::vector<uint8_t> Nth(int n) { return std::vector<uint8_t>(std::size_t(290 + n), uint8_t(n)); }

// A capture frame as the device puts it on the line.
inline QByteArray Frame(const std::vector<uint8_t>& samples) {
  QByteArray out("\xAA\xEF\xAA\x55\x01", 5);
  out.append(char(samples.size() & 0xFF)).append(char(samples.size() >> 8));
  out.append(reinterpret_cast<const char*>(samples.data()), int(samples.size()));
  return out;
}

// The window on the test's pty, connected; what it wrote at connecting is read away.
inline void Connect(TestWindow& w, PtyReader& line) {
  QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
  QTRY_COMPARE(w->StatusPanels[0]->text(), QString("Com port 1 opened"));
  line.Drain();
}

// Sends capture n from the device's end and waits until the history holds `kept`.
inline bool Arrive(TestWindow& w, PtyReader& line, int n, int kept) {
  const QByteArray frame = Frame(Nth(n));
  if (::write(line.Fd(), frame.constData(), std::size_t(frame.size())) != frame.size()) return false;
  return QTest::qWaitFor([&] { return View(w).History().Size() == kept; }, 5000);
}

inline std::vector<uint8_t> ModelSamples() {
  std::vector<uint8_t> out;
  for (int i = 0; i < Analyser->GetSampleCount(); ++i) out.push_back(uint8_t(Analyser->GetSample(i)));
  return out;
}

inline QString SourcePanel(TestWindow& w) {
  return w->CaptureSourcePanel && w->CaptureSourcePanel->isVisible() ? w->CaptureSourcePanel->text() : QString();
}

}  // namespace
