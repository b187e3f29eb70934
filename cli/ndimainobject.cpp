#include "ndimainobject.h"

#include "consoleline.h"
#include "ndi/receivercontroller.h"
#include "ndi/recordfile.h"
#include "ndi/testminute.h"
#include "stopsignals.h"
#include "sysinfo/cpuinfo.h"
#include "tavo_ndi_ext.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

namespace {

const char* const UsageLines[] = {
    "Usage :",
    "-help",
    "\tShow command line usage.",
    "-findsources",
    "\tFind and list NDI sources.",
    "-test NDI_SOURCE_NAME [-time TIME] [-receivers RECEIVER_COUNT]",
    "\tStart testing during TIME[min(s)].\n",
    "\tDefault TIME value is 1.",
    "\tTIME is available as 1, 2, 3, 4, or 5.\n",
    "\tReceivers could be defined for multiple receivers.",
    "\tRECEIVER_COUNT is number of receivers.",
    "\tDefault RECEIVER_COUNT value is 1.",
    "\tRECEIVER_COUNT is available as 1, 2, 3, 4, 5, 6, 7 or 8.\n",
    "Examples:",
    "\tKorvaneNDITavo -findsources",
    "\tKorvaneNDITavo -test NDI_Camera -time 2 -receivers 2",
    "\tKorvaneNDITavo -test \"DESKTOP-123 (VLC)\" -time 2",
};

constexpr uint32_t SourceWaitMs = 2000;
// The dots go out a few times a second, not one write per frame.
constexpr qint64 DotFlushNs = 250000000LL;
constexpr qint64 DiscoveryLimitNs = 60000000000LL;
// Receivers end within a capture timeout (1 s) of a stop; the summary does
// not wait for one that hangs beyond this.
constexpr int ReceiversEndLimitMs = 5000;

} // namespace

NDIMainObject::NDIMainObject() {
  moveToThread(&ownThread);
  ownThread.start(QThread::InheritPriority);
  testTimer = new QTimer; // lives in the first thread
  testTimer->setSingleShot(true);
}

NDIMainObject::~NDIMainObject() {
  ownThread.quit();
  ownThread.wait();
  delete stopSignals;
  delete testTimer;
}

void NDIMainObject::printUsage() {
  for (const char* line : UsageLines)
    printConsoleLine(QString::fromUtf8(line));
}

bool NDIMainObject::waitForSources(const QByteArray& wanted) {
  printConsoleLine("Checking NDI sources...\n");
  // Never destroyed: the array it hands out stays valid for the process.
  NDIlib_find_instance_t finder = NDIlib_find_create_v2(nullptr);
  if (!finder)
    return false;
  sourceCount = 0;
  QElapsedTimer clock;
  clock.start();
  // A list that keeps changing (sources coming and going) delays no test
  // whose source is in it.
  bool found = false;
  while (!found && clock.nsecsElapsed() < DiscoveryLimitNs) {
    if (!NDIlib_find_wait_for_sources(finder, SourceWaitMs))
      break;
    sources = NDIlib_find_get_current_sources(finder, &sourceCount);
    if (!sources)
      sourceCount = 0;
    for (uint32_t i = 0; i < sourceCount && !wanted.isEmpty() && !found; ++i)
      found = sources[i].p_ndi_name && wanted == sources[i].p_ndi_name;
  }
  sourceNames.clear();
  for (uint32_t i = 0; i < sourceCount; ++i)
    sourceNames.append(QString::fromUtf8(sources[i].p_ndi_name ? sources[i].p_ndi_name : ""));
  return true;
}

void NDIMainObject::checkSources() {
  if (!waitForSources()) {
    printConsoleLine("Can not init NDI instance");
    return;
  }
  printSources(sources, static_cast<int>(sourceCount));
}

void NDIMainObject::printSources(const NDIlib_source_t* list, int count) {
  if (count <= 0 || !list) {
    printConsoleLine("Can not find NDI sources");
    return;
  }
  printConsoleLine(QString("NDI Sources : %1").arg(count));
  for (int i = 0; i < count; ++i)
    printConsoleLine(
        QString("[%1] %2").arg(i + 1).arg(QString::fromUtf8(list[i].p_ndi_name ? list[i].p_ndi_name : "")));
}

bool NDIMainObject::startTest(QString sourceName, int minutes, int receiverCount) {
  if (minutes < 1 || minutes > 5) {
    printConsoleLine("Invalidated time parameter.");
    return false;
  }
  if (receiverCount < 1 || receiverCount > 8) {
    printConsoleLine("Invalidated receivers parameter.");
    return false;
  }
  recordLines.clear();
  recordWritten = false;
  recordPath.clear();
  stopped = finished = false;
  waitForSources(sourceName.toUtf8()); // without a finder nothing is found below
  const int index = sourceNames.indexOf(sourceName);
  if (index < 0) {
    printConsoleLine("Not found NDI source [" + sourceName + "]");
    return false;
  }

  printConsoleLine("NDI Source : " + sourceName);
  printConsoleLine("Time : " + QString::number(minutes) + " min(s)");
  printConsoleLine("Number of Receiver : " + QString::number(receiverCount) + "\n");
  printConsoleLine("Start Testing...");

  controllers.clear();
  auto* controller = new ReceiverController;
  controller->moveToThread(&ownThread);
  controllers.append(controller);
  connect(controller, &ReceiverController::sourceFrameReceived, this, &NDIMainObject::sourceFrameReceived,
          Qt::QueuedConnection);
  connect(controller, &ReceiverController::sourceReceiverFinished, this, &NDIMainObject::sourceTestFinished,
          Qt::QueuedConnection);
  connect(
      controller, &ReceiverController::sourceCountersUpdated, this,
      [this](ReceiverCounters counters, int sourceIndex, int indexNum) {
        summary.onCounters(counters, sourceNames.value(sourceIndex), indexNum);
      },
      Qt::QueuedConnection);
  summary.start("command line", minutes * qint64(testMinuteMs()),
                QString::fromUtf8(tavo_ndi_backend_report()), cpuBrand());
  const NDIlib_source_t source = sources[index];
  QMetaObject::invokeMethod(
      controller,
      [=] {
        controller->createReceivers(source, index, receiverCount, 0);
        // Ctrl-C and SIGTERM end the test like its timer: the rows so far
        // are kept.
        if (!stopSignals) {
          stopSignals = new StopSignals;
          connect(stopSignals, &StopSignals::stopRequested, this, &NDIMainObject::stopTest);
        }
        dotClock.start();
      },
      Qt::BlockingQueuedConnection);

  if (testTimer->isActive())
    testTimer->stop();
  testTimer->start(minutes * testMinuteMs());
  disconnect(testTimer, &QTimer::timeout, this, &NDIMainObject::stopTest);
  connect(testTimer, &QTimer::timeout, this, &NDIMainObject::stopTest);
  return true;
}

void NDIMainObject::sourceFrameReceived(double fps, int time, int, double defaultFPS, int width, int height,
                                        int, int ping, int sourceIndex, int indexNum) {
  // Frames that arrive while the receivers of a finished test end are not
  // part of it.
  if ((width == 0 && height == 0) || recordWritten)
    return;
  std::fputc('.', stdout);
  if (dotClock.nsecsElapsed() >= DotFlushNs) {
    std::fflush(stdout);
    dotClock.restart();
  }
  recordLines.append(
      recordRow(sourceNames.value(sourceIndex), width, height, defaultFPS, time, indexNum, fps, ping));
}

void NDIMainObject::sourceTestFinished(int index) {
  for (int k = controllers.size() - 1; k >= 0; --k) {
    if (controllers.at(k)->getSourceIndex() == index) {
      controllers.takeAt(k)->deleteLater();
      break;
    }
  }
  if (stopped) { // the receivers of a stopped test ending: nothing more to say
    if (controllers.isEmpty())
      finishTest();
    return;
  }
  // Every receiver ended before the test time (the source went away): the
  // rows measured so far are kept all the same.
  if (controllers.isEmpty()) {
    summary.markStopped();
    writeRecordOnce();
  }
  printConsoleLine("Receiver [" + QString::number(index) + "] has been closed.");
  if (controllers.isEmpty()) {
    printConsoleLine("All Receivers have been closed.");
    finishTest();
  }
}

void NDIMainObject::stopTest() {
  if (recordWritten)
    return;
  summary.markStopped();
  stopped = true;
  // The timer belongs to the first thread; stop it there.
  QTimer* timer = testTimer;
  QMetaObject::invokeMethod(
      timer, [timer] { timer->stop(); }, Qt::QueuedConnection);
  for (ReceiverController* controller : qAsConst(controllers))
    controller->stopReceivers();
  writeRecordOnce();
  if (controllers.isEmpty())
    finishTest();
  else
    QTimer::singleShot(ReceiversEndLimitMs, this, &NDIMainObject::finishTest);
}

void NDIMainObject::finishTest() {
  if (finished)
    return;
  finished = true;
  QString error;
  if (!recordPath.isEmpty() && !writeSummaryBeside(recordPath, summary.test(), summary.receivers(), &error))
    printConsoleLine("The summary beside the record was not written: " + error);
  ownThread.quit();
  emit quitApplication();
}

void NDIMainObject::writeRecordOnce() {
  if (recordWritten)
    return;
  recordWritten = true;
  std::fflush(stdout); // the last dots before the end lines
  const RecordWriteResult record = writeRecord(recordHeader(), recordLines);
  recordPath = record.path;
  if (record.ok()) {
    printConsoleLine("\nCompleted to test!!!\n");
    printConsoleLine(QString("Created the recorded file(%1) for your testing!!!!!\n").arg(record.path));
  } else {
    printConsoleLine("\nFinished to test. But not created the recorded file(csv) by some reason!!!\n");
    printConsoleLine(record.error);
  }
}
