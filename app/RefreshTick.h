#pragma once
// Lets the refresh timer sleep while its handler would change nothing, and wakes it as
// soon as something gives it work. Work is looked for each time the event loop is about to
// wait and each time it wakes, so whatever a handler, a posted frame or a later feature
// changes is seen without telling the tick: a new kind of work needs only its own test in
// the predicate. Asleep, the timer is stopped; woken, it runs on its interval again, so
// what the handler shows comes at most one interval after the change, as it did when the
// timer never stopped.
#include <QObject>
#include <functional>

class QTimer;

class TRefreshTick final : public QObject {
 public:
  // hasWork: whether the timer's handler would change anything now.
  TRefreshTick(QTimer* timer, std::function<bool()> hasWork, QObject* parent);

  bool Asleep() const { return Sleeping; }

 private:
  void BeforeWait();
  void AfterWake();

  QTimer* Timer;
  std::function<bool()> HasWork;
  // Stopped by this object; a timer that someone else stopped stays stopped.
  bool Sleeping = false;
};
