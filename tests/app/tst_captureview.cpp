// The capture view on top of the renderer: the hover readout, the context menu and its keys,
// the time base each capture gets, and the picture, which without markers is the renderer's
// alone.
#include "tests/app/CaptureViewSupport.h"

class CaptureViewTest final : public QObject {
  Q_OBJECT

 private slots:
  void readout_data();
  void readout();
  void markerReadout();
  void hoverShowsTheReadoutOverLanesOnly();
  void timeBaseFromTheLastPacketWritten_data();
  void timeBaseFromTheLastPacketWritten();
  void pictureWithoutMarkersIsTheRenderersAlone();
  void markersChangeOnlyTheirOwnPixels();
  void contextMenuAndCopyPicture();
  void viewTakesTheFocusByClickOnly();
  void saveAndOpenKeysWhileTheTabIsShown();
};

void CaptureViewTest::readout_data() {
  QTest::addColumn<QByteArray>("levels");  // channel 1, one character a sample
  QTest::addColumn<uint64_t>("periodFs");
  QTest::addColumn<int>("code");
  QTest::addColumn<bool>("assumed");
  QTest::addColumn<int>("sample");
  QTest::addColumn<QStringList>("expected");
  const QString tenUs = "Sample time: 9.9375 us (10 us)";
  QTest::newRow("clock, high") << QByteArray("01010101") << TenMicroFs << 10 << false << 3
                               << QStringList{"Channel 1, sample 3", "Time: 29.8125 us (30 us)", "Level: high",
                                              "Width: 1 sample, 9.9375 us (10 us)",
                                              "Period: 2 samples, 19.875 us (20 us)", "Duty: 50 %",
                                              "Frequency: 50.31447 kHz (50 kHz)", tenUs};
  QTest::newRow("clock of 3 high, 1 low") << QByteArray("0111011101") << TenMicroFs << 10 << false << 5
                                          << QStringList{"Channel 1, sample 5", "Time: 49.6875 us (50 us)",
                                                         "Level: high", "Width: 3 samples, 29.8125 us (30 us)",
                                                         "Period: 4 samples, 39.75 us (40 us)", "Duty: 75 %",
                                                         "Frequency: 25.15723 kHz (25 kHz)", tenUs};
  QTest::newRow("single pulse") << QByteArray("00111000") << TenMicroFs << 10 << false << 3
                                << QStringList{"Channel 1, sample 3", "Time: 29.8125 us (30 us)", "Level: high",
                                               "Width: 3 samples, 29.8125 us (30 us)",
                                               "Period: edges outside the capture",
                                               "Duty: edges outside the capture",
                                               "Frequency: edges outside the capture", tenUs};
  QTest::newRow("pulse at the start") << QByteArray("11000") << TenMicroFs << 10 << false << 0
                                      << QStringList{"Channel 1, sample 0", "Time: 0 s (0 s)", "Level: high",
                                                     "Width: starts before the capture",
                                                     "Period: edges outside the capture",
                                                     "Duty: edges outside the capture",
                                                     "Frequency: edges outside the capture", tenUs};
  QTest::newRow("pulse at the end") << QByteArray("00011") << TenMicroFs << 10 << false << 4
                                    << QStringList{"Channel 1, sample 4", "Time: 39.75 us (40 us)", "Level: high",
                                                   "Width: lasts past the capture",
                                                   "Period: edges outside the capture",
                                                   "Duty: edges outside the capture",
                                                   "Frequency: edges outside the capture", tenUs};
  QTest::newRow("all low, assumed") << QByteArray("0000") << TenMicroFs << 10 << true << 1
                                    << QStringList{"Channel 1, sample 1", "Time: 9.9375 us (10 us)", "Level: low",
                                                   "Width: no edge in the capture",
                                                   "Period: edges outside the capture",
                                                   "Duty: edges outside the capture",
                                                   "Frequency: edges outside the capture",
                                                   "Sample time: 9.9375 us (10 us, assumed)"};
  QTest::newRow("one sample") << QByteArray("1") << TenMicroFs << 10 << false << 0
                              << QStringList{"Channel 1, sample 0", "Time: 0 s (0 s)", "Level: high",
                                             "Width: no edge in the capture", "Period: edges outside the capture",
                                             "Duty: edges outside the capture",
                                             "Frequency: edges outside the capture", tenUs};
  QTest::newRow("no time base: samples only")
      << QByteArray("01010101") << uint64_t(0) << 2005 << false << 3
      << QStringList{"Channel 1, sample 3", "Level: high", "Width: 1 sample", "Period: 2 samples", "Duty: 50 %",
                     "Sample time: no time base (5 s)"};
  // 0 ms asks for 65536 ticks; its nominal time is 0, so only the real one shows.
  QTest::newRow("code 1000") << QByteArray("0110") << uint64_t(65536ull * 62500000) << 1000 << false << 1
                             << QStringList{"Channel 1, sample 1", "Time: 4.096 ms", "Level: high",
                                            "Width: 2 samples, 8.192 ms", "Period: edges outside the capture",
                                            "Duty: edges outside the capture",
                                            "Frequency: edges outside the capture",
                                            "Sample time: 4.096 ms (0 ms)"};
}

void CaptureViewTest::readout() {
  QFETCH(QByteArray, levels);
  QFETCH(uint64_t, periodFs);
  QFETCH(int, code);
  QFETCH(bool, assumed);
  QFETCH(int, sample);
  QFETCH(QStringList, expected);
  std::vector<uint8_t> samples;
  // Channel 2 is the inverse, so a wrong bit would show.
  for (char c : levels) samples.push_back(c == '1' ? 0x01 : 0x02);
  QCOMPARE(Lines(ChannelReadout(Record(samples, periodFs, code, assumed), 1, sample)), expected);
}

void CaptureViewTest::markerReadout() {
  const analysis::CaptureRecord clock = Record({0, 1, 0, 1, 0, 1, 0, 1, 2, 2}, TenMicroFs, 10);
  QCOMPARE(Lines(MarkerReadout(clock, 1, 5, 2)),
           (QStringList{"A: sample 1, 9.9375 us (10 us)", "B: sample 5, 49.6875 us (50 us)",
                        "B - A: 4 samples, 39.75 us (40 us)", "1 / (B - A): 25.15723 kHz (25 kHz)",
                        "Edges A to B: 1: 4, 2: 0"}));
  // B before A: a negative time, the frequency of its length; channel 2 rises at 8.
  QCOMPARE(Lines(MarkerReadout(clock, 9, 6, 3)),
           (QStringList{"A: sample 9, 89.4375 us (90 us)", "B: sample 6, 59.625 us (60 us)",
                        "B - A: -3 samples, -29.8125 us (-30 us)", "1 / (B - A): 33.54298 kHz (33.33333 kHz)",
                        "Edges A to B: 1: 2, 2: 1, 3: 0"}));
  QCOMPARE(Lines(MarkerReadout(clock, -1, 4, 2)), QStringList{"B: sample 4, 39.75 us (40 us)"});
  QCOMPARE(Lines(MarkerReadout(Record({0, 1, 1}, 0, 2005), 0, 2, 1)),
           (QStringList{"A: sample 0", "B: sample 2", "B - A: 2 samples", "Edges A to B: 1: 1"}));
  QCOMPARE(Lines(MarkerReadout(clock, 3, 3, 1)),
           (QStringList{"A: sample 3, 29.8125 us (30 us)", "B: sample 3, 29.8125 us (30 us)",
                        "B - A: 0 samples, 0 s (0 s)", "Edges A to B: 1: 0"}));
}

void CaptureViewTest::hoverShowsTheReadoutOverLanesOnly() {
  TestWindow w;
  w->ChannelsUpDown->SetPosition(3);
  RampInView(w);
  QWidget* view = w->ScreenImage;
  const QPoint over(MidSampleX(7), MidLaneY(2));
  Hover(view, over);
  QVERIFY(QToolTip::isVisible());
  const std::vector<std::string> expected = ChannelReadout(View(w).Capture(), 2, 7);
  QCOMPARE(QToolTip::text(), Lines(expected).join('\n'));
  QCOMPARE(View(w).ReadoutAt(over), QToolTip::text());

  // With a marker, its lines follow the channel's; the edges cover the shown channels.
  Click(view, QPoint(MidSampleX(2), MidLaneY(1)));
  Click(view, QPoint(MidSampleX(6), MidLaneY(1)), Qt::ShiftModifier);
  Hover(view, over);
  QStringList lines = Lines(expected) + Lines(MarkerReadout(View(w).Capture(), 2, 6, 3));
  QCOMPARE(QToolTip::text(), lines.join('\n'));
  QVERIFY(QToolTip::text().endsWith("Edges A to B: 1: 4, 2: 2, 3: 1"));

  // Between lanes, left of the traces and past the capture's last sample: no readout.
  const ChannelLayout* lanes = Analyser->GetChannelLayouts();
  for (QPoint off : {QPoint(MidSampleX(7), lanes[0].Lane.Bottom + 2), QPoint(lanes[0].Lane.Left, MidLaneY(1))}) {
    Hover(view, off);
    QTRY_VERIFY(!QToolTip::isVisible());
    QVERIFY(View(w).ReadoutAt(off).isEmpty());
  }
  Hover(view, over);
  QVERIFY(QToolTip::isVisible());
  // The wheel brings another sample under the pointer, and the readout follows.
  Wheel(view, QPoint(0, -120), Qt::NoModifier, over);
  QCOMPARE(QToolTip::text().section('\n', 0, 0), QString("Channel 2, sample 10"));
  LoadCapture(w, Ramp(5));
  Hover(view, over);
  QTRY_VERIFY(!QToolTip::isVisible());
}

void CaptureViewTest::timeBaseFromTheLastPacketWritten_data() {
  QTest::addColumn<bool>("portOpen");
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("sampleTime");
  QTest::newRow("written: the packet's period") << true << 10 << "Sample time: 9.9375 us (10 us)";
  QTest::newRow("written, no prescaler fits") << true << 2006 << "Sample time: no time base (6 s)";
  QTest::newRow("port closed: the stored code, assumed") << false << 10 << "Sample time: 9.9375 us (10 us, assumed)";
}

void CaptureViewTest::timeBaseFromTheLastPacketWritten() {
  QFETCH(bool, portOpen);
  QFETCH(int, code);
  QFETCH(QString, sampleTime);
  PtyReader pty;
  QVERIFY(pty.Ok());
  TestWindow w(PortsSection(pty.SlavePath()) + "[AnalyzerSettings]\nTimer=500\n");
  // Before any packet: the stored code, assumed.
  QCOMPARE(QString::fromStdString(analysis::TimeBaseText(View(w).Capture().Time)), QString("500 us (500 us, assumed)"));
  if (portOpen) {
    QTest::mouseClick(w->ConnectTB, Qt::LeftButton);
    QVERIFY(Communication->IsPortOpen());
  }
  w->SampleTimeTrkB->setValue(code);
  QTest::mouseClick(w->Button2, Qt::LeftButton);
  QCOMPARE(pty.Read(11, portOpen ? 5000 : 200).size(), portOpen ? 11 : 0);
  // A trigger packet afterwards leaves the time base alone.
  w->SampleTimeTrkB->setValue(20);
  QTest::mouseClick(w->Button1, Qt::LeftButton);
  // A capture comes in after the packets' outcomes, which the writer posts.
  if (portOpen) QTRY_COMPARE(w->StatusMemo->toPlainText().count("11 bytes writed"), 2);
  LoadCapture(w, {0, 1, 1, 0});
  QWidget* view = w->ScreenImage;
  Hover(view, QPoint(MidSampleX(1), MidLaneY(1)));
  QVERIFY(QToolTip::isVisible());
  const QStringList lines = QToolTip::text().split('\n');
  // The Set button stored 20 us; a capture with nothing written takes that, still assumed.
  QCOMPARE(lines.last(), portOpen ? sampleTime : QString("Sample time: 19.9375 us (20 us, assumed)"));
}

void CaptureViewTest::pictureWithoutMarkersIsTheRenderersAlone() {
  TestWindow w;
  const std::vector<uint8_t> samples = RandomSamples(300, 5);
  w->SampleBufferUD->SetPosition(300);
  w->ChannelsUpDown->SetPosition(6);
  LoadCapture(w, samples);
  w->AnalyzeScrollBar->setValue(37);
  QTest::mouseClick(w->ZoomInSB, Qt::LeftButton);
  w->RefreschTimerTimer();
  const auto alone = [&] {
    return RendererAlone(samples, 6, Analyser->GetSamplesToShow(), 37, Bitmap(w).size());
  };
  QCOMPARE(Bitmap(w), alone());
  // The picture is the ruler above what the view shows of the bitmap.
  const QImage picture = View(w).Picture();
  const int rulerHeight = w->CaptureRuler->height();
  QCOMPARE(picture.size(), w->ScreenImage->size() + QSize(0, rulerHeight));
  QCOMPARE(picture.copy(QRect(QPoint(0, rulerHeight), w->ScreenImage->size())),
           alone().copy(QRect(QPoint(), w->ScreenImage->size())));
  QCOMPARE(picture.copy(0, 0, picture.width(), rulerHeight), w->CaptureRuler->Picture());

  // The readout is a tool tip, not a part of the picture.
  Hover(w->ScreenImage, QPoint(MidSampleX(50), MidLaneY(2)));
  QVERIFY(QToolTip::isVisible());
  Analyser->SetNeedsRedraw(true);
  w->RefreschTimerTimer();
  QCOMPARE(Bitmap(w), alone());

  // Markers placed and cleared leave nothing behind.
  Click(w->ScreenImage, QPoint(MidSampleX(50), MidLaneY(2)));
  w->RefreschTimerTimer();
  QVERIFY(Bitmap(w) != alone());
  View(w).ClearMarkersClick();
  w->RefreschTimerTimer();
  QCOMPARE(Bitmap(w), alone());
  // Resizing draws at once, with the same result.
  w->resize(w->width() - 150, w->height() + 40);
  QApplication::sendPostedEvents();
  QCOMPARE(Bitmap(w), alone());
}

void CaptureViewTest::markersChangeOnlyTheirOwnPixels() {
  TestWindow w;
  const std::vector<uint8_t> samples = RandomSamples(300, 9);
  w->SampleBufferUD->SetPosition(300);
  LoadCapture(w, samples);
  Analyser->SetSamplesToShow(300);  // 3 pixels a sample: the two lines a column apart
  Analyser->SetNeedsRedraw(true);
  w->RefreschTimerTimer();
  QCOMPARE(Analyser->GetPixelsPerSample(), 3);
  Click(w->ScreenImage, QPoint(MidSampleX(20), MidLaneY(1)));
  Click(w->ScreenImage, QPoint(MidSampleX(21), MidLaneY(1)), Qt::ShiftModifier);
  w->RefreschTimerTimer();
  const QImage image = Bitmap(w);
  const QImage alone = RendererAlone(samples, 8, 300, 0, image.size());
  const QColor a = MarkerColour(TCaptureMarkers::A), b = MarkerColour(TCaptureMarkers::B);
  QVERIFY(Count(alone, a) == 0 && Count(alone, b) == 0);
  const int xa = SampleX(*Analyser, 20), xb = SampleX(*Analyser, 21);
  int changed = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) == alone.pixelColor(x, y)) continue;
      ++changed;
      const QColor c = image.pixelColor(x, y);
      // A changed pixel is a marker's line: the labels stand on the ruler, out of the traces.
      const bool line = (x == xa && c == a) || (x == xb && c == b);
      QVERIFY2(line, qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
    }
  }
  QVERIFY(changed > 0);
}

void CaptureViewTest::contextMenuAndCopyPicture() {
  TestWindow w;
  RampInView(w);
  QMenu menu;
  View(w).FillContextMenu(menu);
  QStringList texts;
  for (QAction* a : menu.actions()) texts << a->text();
  // The view's own entries come first; the decoders' follow (tests/decoders).
  QCOMPARE(texts.mid(0, 4), (QStringList{"Save capture...", "Open capture...", "Copy picture", "Clear markers"}));
  QCOMPARE(View(w).SaveAction->shortcut(), QKeySequence("Ctrl+S"));
  QCOMPARE(View(w).OpenAction->shortcut(), QKeySequence("Ctrl+O"));
  QCOMPARE(View(w).ClearAction->shortcut(), QKeySequence(Qt::Key_Escape));
  // Saving and opening answer anywhere in the window while the view is shown; the others
  // only on the view.
  const QList<Qt::ShortcutContext> contexts{Qt::WindowShortcut, Qt::WindowShortcut, Qt::WidgetShortcut,
                                            Qt::WidgetShortcut};
  for (int i = 0; i < 4; ++i) QCOMPARE(menu.actions()[i]->shortcutContext(), contexts[i]);
  QVERIFY(!View(w).ClearAction->isEnabled());

  // A right click opens it over the view.
  QStringList shown;
  QTimer::singleShot(100, [&shown] {
    if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : popup->actions()) shown << a->text();
      popup->close();
    }
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), w->ScreenImage->mapToGlobal(QPoint(50, 50)));
  QApplication::sendEvent(w->ScreenImage, &event);
  QCOMPARE(shown, texts);

  // The picture on the clipboard holds the markers.
  Click(w->ScreenImage, QPoint(MidSampleX(10), MidLaneY(1)));
  View(w).CopyAction->trigger();
  const QImage copied = QApplication::clipboard()->image();
  QCOMPARE(copied.size(), w->ScreenImage->size() + QSize(0, w->CaptureRuler->height()));
  QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), View(w).Picture());
  QVERIFY(ColumnHas(copied, SampleX(*Analyser, 10), MarkerColour(TCaptureMarkers::A)));
}

void CaptureViewTest::viewTakesTheFocusByClickOnly() {
  TestWindow w;
  QVERIFY(QTest::qWaitForWindowActive(w.Get()));
  QWidget* view = w->ScreenImage;
  QCOMPARE(view->focusPolicy(), Qt::ClickFocus);
  // A full round of Tab never stops on the view.
  w->ChannelsEdit->setFocus();
  QWidget* first = QApplication::focusWidget();
  for (int i = 0; i < 80; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != view);
  }
  QVERIFY(first);
}

void CaptureViewTest::saveAndOpenKeysWhileTheTabIsShown() {
  TestWindow w;
  QVERIFY(QTest::qWaitForWindowActive(w.Get()));
  // The focus anywhere on the tab, or on the view itself; no click on the view first.
  for (QWidget* focus : {static_cast<QWidget*>(w->ChannelsEdit), static_cast<QWidget*>(w->Button2),
                         static_cast<QWidget*>(w->ScreenImage)}) {
    for (auto [key, expected] : {std::pair{Qt::Key_S, "Save capture"}, std::pair{Qt::Key_O, "Open capture"}}) {
      QString title;
      AnswerFileDialog(&title);
      // The offscreen platform does not make the window active again after a dialog.
      w->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(w.Get()));
      focus->setFocus();
      QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
      QCOMPARE(title, QString(expected));
    }
  }
  QVERIFY(!Markers(w).Any());
  // With the SPI tab shown the keys open nothing.
  w->MainPageControl->setCurrentIndex(1);
  w->SPITransferMemo->setFocus();
  QString title;
  AnswerFileDialog(&title, {}, 300);
  QTest::keyClick(w->SPITransferMemo, Qt::Key_S, Qt::ControlModifier);
  QTest::keyClick(w->SPITransferMemo, Qt::Key_O, Qt::ControlModifier);
  QTest::qWait(400);
  QVERIFY(title.isEmpty());
}

QTEST_MAIN(CaptureViewTest)
#include "tst_captureview.moc"
