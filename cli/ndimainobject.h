#pragma once

#include "tavo_ndi.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <cstdint>

class ReceiveTest;
class StopSignals;

// The window-less front end: usage text, source listing and the receive test.
//
// It moves itself into a thread of its own at construction; printUsage,
// checkSources and startTest are called by main in the first thread before
// the event loop runs, everything else runs in the object's thread, where
// the test (ReceiveTest) lives too.
class NDIMainObject : public QObject {
  Q_OBJECT

public:
  NDIMainObject();
  ~NDIMainObject() override;

  void printUsage();
  // Lists the sources; false when no finder could be created.
  bool checkSources();
  void printSources(const NDIlib_source_t* sources, int count);
  // Validates the arguments, finds the source and starts the test; false
  // after printing why not.
  bool startTest(QString sourceName, int minutes, int receiverCount);

  // What the process ends with once quitApplication came: 0 the test ran and
  // every receiver kept full rate, 2 it ran and some receiver fell short, 1
  // it could not run or its record or summary could not be written.
  int exitStatus() const { return status; }

signals:
  // The test is over; main ends the process with exitStatus().
  void quitApplication();

private:
  // Waits until the source list has not changed for 2 s (60 s at most), or
  // until it holds the source named `wanted`; false when no finder could be
  // created.
  bool waitForSources(const QByteArray& wanted = QByteArray());
  void onSample(int width, int height);
  void onSourceFinished(int index);
  void onFinished();

  const NDIlib_source_t* sources = nullptr;
  uint32_t sourceCount = 0;
  QStringList sourceNames; // the names of sources, decoded once
  QThread ownThread;
  ReceiveTest* test = nullptr;        // in ownThread, once a test runs
  StopSignals* stopSignals = nullptr; // in ownThread, once a test runs
  QElapsedTimer dotClock;             // since the dots were last flushed
  int status = 1;
};
