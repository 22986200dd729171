#pragma once
// What the capture view's tests share: captures loaded as the device sends them, the
// renderer's picture drawn alone, and pointer input sent to the view as a user makes it.
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

class QWidget;
class TestWindow;

// The samples as a capture frame from the device, then one redraw.
void LoadCapture(TestWindow& w, const std::vector<uint8_t>& samples);
// Channel 1 a clock of one sample per level, channel 2 of two, and so on.
std::vector<uint8_t> Ramp(int count);
std::vector<uint8_t> RandomSamples(int count, unsigned seed);

// The picture the renderer alone makes of these samples and view values.
QImage RendererAlone(const std::vector<uint8_t>& samples, int channels, int samplesToShow, int scrollPos, QSize size);
// The window's bitmap as it is now.
QImage Bitmap(TestWindow& w);

// x in the middle of sample `index`'s run, and y in the middle of a channel's lane.
int MidSampleX(int index);
int MidLaneY(int channel);

// Answers the next file dialog that opens within waitMs: picks the name and accepts, or,
// without a name, cancels. Its title goes to *title.
void AnswerFileDialog(QString* title, const QString& name = {}, int waitMs = 5000);

// Pointer input as a user makes it.
void Press(QWidget* widget, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void MoveHeld(QWidget* widget, QPoint pos);
void Release(QWidget* widget, QPoint pos);
void Hover(QWidget* widget, QPoint pos);
void Click(QWidget* widget, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Over the middle of the widget unless told where.
void Wheel(QWidget* widget, QPoint angleDelta, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPoint at = {});
