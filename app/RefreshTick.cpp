/*
 * Stops and restarts a timer from two event dispatcher signals: aboutToBlock may put it to sleep
 * or wake it, awake only wakes it.
 */
#include "app/RefreshTick.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

TRefreshTick::TRefreshTick(QTimer* timer, std::function<bool()> hasWork, QObject* parent)
    : QObject(parent), Timer(timer), HasWork(std::move(hasWork)) {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
  connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { BeforeWait(); });
  // A loop that never waits (QTest::qWait, processEvents) only wakes.
  connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { AfterWake(); });
}

void TRefreshTick::BeforeWait() {
  if (Sleeping) {
    // Work may have come up since the loop last woke; without this check it would wait with the
    // timer stopped.
    AfterWake();
  } else if (Timer->isActive() && !HasWork()) {
    Timer->stop();
    Sleeping = true;
  }
}

void TRefreshTick::AfterWake() {
  if (!Sleeping || !HasWork()) return;
  Sleeping = false;
  Timer->start();
}
