#pragma once

#include "ndi/summarycollector.h"
#include "tavo_ndi.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <cstdint>

class QTimer;
class ReceiverController;
class StopSignals;

// The window-less front end: usage text, source listing and the receive test.
//
// It moves itself into a thread of its own at construction; printUsage,
// checkSources and startTest are called by main in the first thread before
// the event loop runs, everything else runs in the object's thread. The
// controllers of a test live in that thread too, so stopping them and
// handling their ends never race.
class NDIMainObject : public QObject {
  Q_OBJECT

public:
  NDIMainObject();
  ~NDIMainObject() override;

  void printUsage();
  void checkSources();
  void printSources(const NDIlib_source_t* sources, int count);
  // Validates the arguments, finds the source and starts the test; false
  // after printing why not.
  bool startTest(QString sourceName, int minutes, int receiverCount);

signals:
  // The test is over; main ends the process.
  void quitApplication();

public slots:
  void sourceTestFinished(int index);
  void sourceFrameReceived(double fps, int time, int format, double defaultFPS, int width, int height,
                           int dataRate, int ping, int sourceIndex, int indexNum);
  void stopTest();

private:
  // Waits until the source list has not changed for 2 s (60 s at most), or
  // until it holds the source named `wanted`; false when no finder could be
  // created.
  bool waitForSources(const QByteArray& wanted = QByteArray());
  // Writes the rows collected so far as the record and prints the result;
  // only the first call of a test does anything.
  void writeRecordOnce();
  // Once every receiver has reported its final counters: the summary beside
  // the record, then the end of the process.
  void finishTest();

  QList<ReceiverController*> controllers;
  const NDIlib_source_t* sources = nullptr;
  uint32_t sourceCount = 0;
  QStringList sourceNames; // the names of sources, decoded once
  QTimer* testTimer = nullptr;
  QThread ownThread;
  QStringList recordLines;
  bool recordWritten = false;
  QString recordPath;    // the record written, for its summary
  bool stopped = false;  // stopTest ran: the receivers are ending
  bool finished = false; // finishTest ran
  SummaryCollector summary;
  StopSignals* stopSignals = nullptr; // in ownThread, once a test runs
  QElapsedTimer dotClock;             // since the dots were last flushed
};
