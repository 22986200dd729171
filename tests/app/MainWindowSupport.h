#pragma once
// What the main window's port-less tests share: the window's INI values and the renderer's own picture.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <climits>
#include "app/MainUnit.h"
#include "capture/Analyserunit.h"
#include "platform/IniFile.h"
#include "protocol/SampleTime.h"
#include "forms/QtCanvas.h"
#include "settings/Configunit.h"
#include "tests/app/AppTestSupport.h"

namespace {

inline int IniInt(const TestWindow& w, const char* section, const char* key) {
  return IniFile(w.IniPath().toStdString()).ReadInteger(section, key, -12345);
}

// The picture the renderer makes of a capture on its own, to compare the window's with.
inline QImage Reference(const uint8_t* samples, uint16_t count, int channels, int samplesToShow, QSize size) {
  QtCanvas canvas(size.width(), size.height());
  TAnalyser model;
  model.SetImage(&canvas);
  model.SetChannelCount(channels);
  model.SetSamplesToShow(samplesToShow);
  model.LoadSamples(samples, count);
  model.DrawFrame();
  model.DrawTraces();
  return canvas.GetImage().copy();
}

inline QImage Shown(TestWindow& w) { return w->ScreenImage->Bitmap().GetImage().copy(); }

}  // namespace
