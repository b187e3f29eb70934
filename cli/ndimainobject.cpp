/*
 * Runs the command line actions: lists NDI sources, or runs a timed receive test and reports its
 * verdict. startTest checks its parameters, looks for the source, then builds the test inside
 * ownThread, where the handlers connected with this object as context run. Dots go to stdout
 * during the test and messages through printConsoleLine. onFinished prints the results, sets
 * status and asks the application to quit.
 */
#include "ndimainobject.h"

#include "consoleline.h"
#include "ndi/receivetest.h"
#include "ndi/testminute.h"
#include "stopsignals.h"
#include "sysinfo/cpuinfo.h"
#include "tavo_ndi_ext.h"

#include <QElapsedTimer>
#include <cstdio>

namespace {

// The ranges given here are those startTest checks, and the exit codes those onFinished sets;
// change them together.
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
    "\tKorvaneNDITavo -test \"DESKTOP-123 (VLC)\" -time 2\n",
    "Exit status:",
    "\t0 the test ran and every receiver kept full rate (and for -help, -findsources),",
    "\t2 the test ran and a receiver fell short (frames late or lost, no frames, its source gone),",
    "\t1 the test could not run, or its record or summary could not be written.",
};

// Discovery ends once the list has stayed unchanged this long.
constexpr uint32_t SourceWaitMs = 2000;
// The dots go out a few times a second, not one write per frame.
constexpr qint64 DotFlushNs = 250000000LL;
// The limit is tested before each wait, so the last wait can run past it, to about 62 seconds.
constexpr qint64 DiscoveryLimitNs = 60000000000LL;

} // namespace

NDIMainObject::NDIMainObject() {
  // Gives this object the new thread's affinity, so that its queued calls and handlers run there
  // and not in the creating thread.
  moveToThread(&ownThread);
  ownThread.start(QThread::InheritPriority);
}

NDIMainObject::~NDIMainObject() {
  // The thread must have ended before the deletes, or a handler could still be using test.
  // stopSignals goes first because its handler calls into test.
  ownThread.quit();
  ownThread.wait();
  delete stopSignals;
  delete test;
}

void NDIMainObject::printUsage() {
  for (const char* line : UsageLines)
    printConsoleLine(QString::fromUtf8(line));
}

// Returns false only when no finder could be created; an empty list still gives true. With a name
// in wanted, the search stops as soon as that source appears; with none, it runs until the list
// settles or the time limit is reached.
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
    // Names are compared as UTF-8 bytes, and the whole name must match.
    for (uint32_t i = 0; i < sourceCount && !wanted.isEmpty() && !found; ++i)
      found = sources[i].p_ndi_name && wanted == sources[i].p_ndi_name;
  }
  sourceNames.clear();
  // A source without a name still gets an entry, so that an index into sourceNames is also valid
  // in sources; startTest depends on this.
  for (uint32_t i = 0; i < sourceCount; ++i)
    sourceNames.append(QString::fromUtf8(sources[i].p_ndi_name ? sources[i].p_ndi_name : ""));
  return true;
}

bool NDIMainObject::checkSources() {
  if (!waitForSources()) {
    printConsoleLine("Can not init NDI instance");
    return false;
  }
  printSources(sources, static_cast<int>(sourceCount));
  return true;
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

// Returns once the test is running or has failed to start; the result comes later through
// onFinished. It must not be called from ownThread, where the blocking call below would wait for
// itself.
bool NDIMainObject::startTest(QString sourceName, int minutes, int receiverCount) {
  // Also catches the 0 that the command line parser gives for a value that is not a number.
  if (minutes < 1 || minutes > 5) {
    printConsoleLine("Invalidated time parameter.");
    printUsage();
    return false;
  }
  if (receiverCount < 1 || receiverCount > 8) {
    printConsoleLine("Invalidated receivers parameter.");
    printUsage();
    return false;
  }
  waitForSources(sourceName.toUtf8()); // without a finder nothing is found below
  // The same index picks the name here and the NDI source for the plan below.
  const int index = sourceNames.indexOf(sourceName);
  if (index < 0) {
    printConsoleLine("Not found NDI source [" + sourceName + "]");
    printUsage();
    return false;
  }

  printConsoleLine("NDI Source : " + sourceName);
  printConsoleLine("Time : " + QString::number(minutes) + " min(s)");
  printConsoleLine("Number of Receiver : " + QString::number(receiverCount) + "\n");

  ReceiveTest::Plan plan;
  plan.mode = "command line";
  plan.lengthMs = minutes * qint64(testMinuteMs());
  plan.runtime = QString::fromUtf8(tavo_ndi_backend_report());
  plan.cpu = cpuBrand();
  ReceiveTest::Source source;
  source.source = sources[index];
  source.sourceIndex = index;
  source.name = sourceName;
  source.receivers = receiverCount;
  plan.sources = {source};
  // Room for the record: told, not refused (the user may free some meanwhile).
  const QString warning = ReceiveTest::spaceWarning(plan);
  if (!warning.isEmpty())
    printConsoleLine(warning);

  bool started = false;
  // The call blocks until the lambda has run, which keeps the captured locals valid and has
  // started set before it is read. Objects created inside belong to ownThread.
  QMetaObject::invokeMethod(
      this,
      [&] {
        test = new ReceiveTest;
        connect(test, &ReceiveTest::sourceFrameReceived, this,
                [this](double, int, int, double, int width, int height) { onSample(width, height); });
        connect(test, &ReceiveTest::sourceFinished, this, &NDIMainObject::onSourceFinished);
        // Only the loss of all sources is told at this point; the reason for any end is printed by
        // onFinished.
        connect(test, &ReceiveTest::measuringEnded, this, [this](TestEnd reason) {
          if (reason == TestEnd::SourcesGone)
            printConsoleLine("All Receivers have been closed.");
        });
        connect(test, &ReceiveTest::finished, this, &NDIMainObject::onFinished);
        // Started after the connections are made, so that no early signal is missed.
        started = test->start(plan);
        if (!started)
          return;
        // Ctrl-C and SIGTERM end the test as the user's stop: the rows so far
        // are kept and judged.
        stopSignals = new StopSignals;
        connect(stopSignals, &StopSignals::stopRequested, this, [this] { test->stop(TestEnd::Interrupted); });
        // onSample reads this clock to decide when to flush the dots.
        dotClock.start();
      },
      Qt::BlockingQueuedConnection);
  if (!started) {
    // A test that failed to start is kept, because its error text is read here; the destructor
    // deletes it.
    printConsoleLine(test->startError() + " The test did not start.");
    return false;
  }
  printConsoleLine("Start Testing...");
  return true;
}

void NDIMainObject::onSample(int width, int height) {
  // A sample without a picture size prints no dot.
  if (width == 0 && height == 0)
    return;
  std::fputc('.', stdout);
  // Checked only when a sample arrives, so the last dots may wait for the flush in
  // onSourceFinished or onFinished.
  if (dotClock.nsecsElapsed() >= DotFlushNs) {
    std::fflush(stdout);
    dotClock.restart();
  }
}

void NDIMainObject::onSourceFinished(int index) {
  // The receivers of a test that is still measuring ended on their own.
  if (test->measuring()) {
    // Dots and messages use different streams; flushing first keeps them in order on a shared
    // terminal.
    std::fflush(stdout);
    printConsoleLine("Receiver [" + QString::number(index) + "] has been closed.");
  }
}

void NDIMainObject::onFinished() {
  std::fflush(stdout); // the last dots before the end lines
  const TestOutcome& outcome = test->outcome();
  if (!outcome.recordPath.isEmpty()) {
    // The completion line is for a test that ran its full time; one ended otherwise still names
    // its record.
    if (outcome.test.end == TestEnd::Timer)
      printConsoleLine("\nCompleted to test!!!\n");
    printConsoleLine(
        QString("Created the recorded file(%1) for your testing!!!!!\n").arg(outcome.recordPath));
  } else {
    printConsoleLine("\nFinished to test. But not created the recorded file(csv) by some reason!!!\n");
  }
  if (!outcome.summaryPath.isEmpty())
    printConsoleLine("Summary: " + outcome.summaryPath);
  if (!outcome.written())
    printConsoleLine(outcome.error);
  if (!outcome.rowsPath.isEmpty())
    printConsoleLine("The rows measured so far are in " + outcome.rowsPath);
  printConsoleLine("Test end: " + testEndLine(outcome.test));
  const bool pass = allFullRate(outcome.receivers);
  printConsoleLine((pass ? "PASS" : "SHORT") + QStringLiteral(" \u2014 ") + verdictLine(outcome.receivers));
  // A failed write outranks the verdict: a test at full rate whose files were not written gives 1,
  // not 0.
  status = !outcome.written() ? 1 : pass ? 0 : 2;
  // Only asks the thread's event loop to end, so this handler still completes. status is set
  // before the signal so that a receiver can read it.
  ownThread.quit();
  emit quitApplication();
}
