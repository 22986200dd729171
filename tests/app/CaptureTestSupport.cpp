/*
 * Feeds captures to a window, draws reference pictures apart from it and sends input to its
 * widgets. LoadCapture uses the form's own frame dispatch and refresh; MidSampleX and MidLaneY
 * then find pixels from the global Analyser's present layout, so ask them again after a zoom or
 * scroll. AnswerFileDialog must be called before the action that opens the dialog, since a modal
 * dialog holds its caller until it closes.
 */
#include "tests/app/CaptureTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <random>

#include "app/CaptureGeometry.h"
#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "forms/QtCanvas.h"
#include "tests/app/AppTestSupport.h"

void LoadCapture(TestWindow& w, const std::vector<uint8_t>& samples) {
  w->DispatchFrame(1, samples);
  w->RefreschTimerTimer();
}

std::vector<uint8_t> Ramp(int count) {
  std::vector<uint8_t> samples(static_cast<std::size_t>(count));
  // Bit n flips every 2^n samples, so channel 3 holds a level for four. The value wraps at 256:
  // sample 255 is 0xFF, sample 256 is 0.
  for (int i = 0; i < count; ++i) samples[std::size_t(i)] = uint8_t(i);
  return samples;
}

std::vector<uint8_t> RandomSamples(int count, unsigned seed) {
  // The standard fixes this generator's sequence, so a seed gives the same samples on every
  // platform.
  std::mt19937 random(seed);
  std::vector<uint8_t> samples(static_cast<std::size_t>(count));
  for (uint8_t& s : samples) s = uint8_t(random());
  return samples;
}

QImage RendererAlone(const std::vector<uint8_t>& samples, int channels, int samplesToShow, int scrollPos, QSize size) {
  QtCanvas canvas(size.width(), size.height());
  TAnalyser model;
  model.SetImage(&canvas);
  model.SetChannelCount(channels);
  model.SetSamplesToShow(samplesToShow);
  model.SetScrollPos(scrollPos);
  // The count is passed in 16 bits, so at most 65535 samples may be given.
  model.LoadSamples(samples.data(), uint16_t(samples.size()));
  model.DrawFrame();
  model.DrawTraces();
  return canvas.GetImage().copy();
}

QImage Bitmap(TestWindow& w) { return w->ScreenImage->Bitmap().GetImage().copy(); }

int MidSampleX(int index) { return SampleX(*Analyser, index) + Analyser->GetPixelsPerSample() / 2; }

int MidLaneY(int channel) {
  // Channels count from 1 and the layouts from 0, so channel 1 reads entry 0.
  const TRect& lane = Analyser->GetChannelLayouts()[channel - 1].Lane;
  return (lane.Top + lane.Bottom) / 2;
}

void AnswerFileDialog(QString* title, const QString& name, int waitMs) {
  // The timer also fires inside the dialog's own event loop. This function returns before that, so
  // timer and clock live on the heap, and the caller's title string must last until the dialog is
  // answered or waitMs has passed.
  auto* poll = new QTimer(qApp);
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(poll, &QTimer::timeout, [poll, clock, title, name, waitMs] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) {
      if (clock->elapsed() < waitMs) return;
    } else {
      *title = dialog->windowTitle();
      if (name.isEmpty()) {
        dialog->reject();
      } else {
        // Typed into the name field, as selectFile leaves a field that has the focus alone.
        dialog->selectFile(name);
        if (auto* edit = qobject_cast<QLineEdit*>(dialog->focusWidget())) edit->setText(name);
        // The call is virtual, so QFileDialog's own accept still runs.
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog makes it protected
      }
    }
    poll->stop();
    // Deleted later because this runs from the timer's own signal.
    poll->deleteLater();
    delete clock;
  });
  poll->start(20);
}

// Qt Test's input is delivered as the window system's: a press gives the focus, and a move
// carries the buttons still held.
void Press(QWidget* widget, QPoint pos, Qt::KeyboardModifiers modifiers) {
  QTest::mousePress(widget, Qt::LeftButton, modifiers, pos);
}

void MoveHeld(QWidget* widget, QPoint pos) { QTest::mouseMove(widget, pos); }

void Release(QWidget* widget, QPoint pos) { QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, pos); }

// Qt Test moves the cursor for a move without buttons, which sends nothing when the cursor is
// there already; a hover is sent as an event of its own.
void Hover(QWidget* widget, QPoint pos) {
  // sendEvent delivers directly, so the widget has handled the move by the time this returns.
  QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void Click(QWidget* widget, QPoint pos, Qt::KeyboardModifiers modifiers) {
  Press(widget, pos, modifiers);
  Release(widget, pos);
}

void Wheel(QWidget* widget, QPoint angleDelta, Qt::KeyboardModifiers modifiers, QPoint at) {
  // QPoint(0, 0) counts as null, so it too means the centre.
  const QPoint pos = at.isNull() ? widget->rect().center() : at;
  // Angle deltas are in eighths of a degree; a usual wheel notch is 120.
  QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), angleDelta, Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}
