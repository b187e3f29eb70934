#pragma once

#include <QObject>

class QSocketNotifier;

// Turns Ctrl-C (SIGINT) and SIGTERM into the Qt signal stopRequested, emitted
// in the thread the object lives in, once: later signals are ignored, so a
// test that is ending ends once. The handler itself only writes a byte to a
// pipe. One object per process; create it in the thread that should hear it.
class StopSignals : public QObject {
  Q_OBJECT

public:
  StopSignals();
  ~StopSignals() override;

signals:
  void stopRequested();

private:
  void readSignal();

  QSocketNotifier* notifier = nullptr;
  bool requested = false;
};
