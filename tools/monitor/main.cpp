// tavo-monitor: receives NDI sources around the clock, serves their figures to
// Prometheus and keeps rotated records (docs/monitor.md).
#include "cli/stopsignals.h"
#include "monitormetrics.h"
#include "monitoroptions.h"
#include "recordrotation.h"
#include "sourcemonitor.h"
#include "sysinfo/cpuinfo.h"
#include "sysinfo/loadtrack.h"
#include "tavo_ndi_ext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <cstdio>
#include <prometheus/exposer.h>

namespace {

void say(const QString& line) {
  std::fprintf(stderr, "tavo-monitor: %s\n", line.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const MonitorOptionsResult parsed = parseMonitorOptions(app.arguments().mid(1));
  if (!parsed.ok()) {
    std::fprintf(stderr, "tavo-monitor: %s\n\n%s", parsed.error.toLocal8Bit().constData(),
                 monitorUsage().toLocal8Bit().constData());
    // Status 2 means bad arguments, with the usage on stderr. Help that was asked for goes to
    // stdout with 0, and a run that cannot start gives 1.
    return 2;
  }
  const MonitorOptions& options = parsed.options;
  if (options.help) {
    std::fputs(monitorUsage().toLocal8Bit().constData(), stdout);
    return 0;
  }
  std::setvbuf(stderr, nullptr, _IOLBF, 0);

  // mkpath() also succeeds for a folder that is already there, so the write check is needed as
  // well.
  if (!options.recordDir.isEmpty() &&
      (!QDir().mkpath(options.recordDir) || !QFileInfo(options.recordDir).isWritable())) {
    say("cannot write records in " + QDir::toNativeSeparators(options.recordDir));
    return 1;
  }

  const QString runtime = QString::fromUtf8(tavo_ndi_backend_report());
  say("runtime " + runtime);
  auto metrics = std::make_shared<MonitorMetrics>();
  const QString listen = options.listenHost + ":" + QString::number(options.listenPort);
  std::unique_ptr<prometheus::Exposer> exposer;
  // The constructor binds the port and throws when it cannot.
  try {
    exposer = std::make_unique<prometheus::Exposer>(listen.toStdString());
  } catch (const std::exception&) {
    say("cannot listen on " + listen + " (the port is taken, or the address is not this machine's)");
    return 1;
  }
  exposer->RegisterCollectable(metrics);
  // Read back from the server: for port 0 the system picks the number.
  const std::vector<int> ports = exposer->GetListeningPorts();
  say(QString("serving http://%1:%2/metrics").arg(options.listenHost).arg(ports.empty() ? 0 : ports.front()));

  // The machine's load, from the sampler's thread straight into the figures.
  QThread loadThread;
  // It has no parent, since an object with one cannot be moved to another thread; it is deleted by
  // hand at the end.
  auto* load = new LoadTrack;
  load->moveToThread(&loadThread);
  QObject::connect(&loadThread, &QThread::started, load, &LoadTrack::start);
  // Direct: the first thread waits for it below, without an event loop.
  QObject::connect(load, &LoadTrack::terminate, &loadThread, &QThread::quit, Qt::DirectConnection);
  bool firstLoad = true; // a rate needs two samples: the first CPU figure is no figure
  QObject::connect(
      load, &LoadTrack::gpuCpuLoad, load,
      [&metrics, &firstLoad](int cpu, int gpu) {
        if (!firstLoad)
          metrics->setLoad(cpu, gpu);
        firstLoad = false;
      },
      Qt::DirectConnection);
  // Set before the thread starts, so this write cannot race with the sampler.
  load->running = true;
  loadThread.start(QThread::InheritPriority);

  QThread recordThread;
  std::unique_ptr<RecordRotation> records;
  if (!options.recordDir.isEmpty()) {
    TestFacts machine;
    machine.runtime = runtime;
    machine.host = QSysInfo::machineHostName();
    machine.kernel = QSysInfo::kernelType() + " " + QSysInfo::kernelVersion();
    machine.cpu = cpuBrand();
    records = std::make_unique<RecordRotation>(options.recordDir, options.rotateMs, machine);
    records->moveToThread(&recordThread);
    // Direct: the last records are written while the first thread waits for
    // them, just before its event loop ends, and their lines must not wait.
    QObject::connect(records.get(), &RecordRotation::message, &app, say, Qt::DirectConnection);
    recordThread.start(QThread::InheritPriority);
    // Blocks until start() has run in the record thread, before the monitor gets the pointer. This
    // needs that thread's event loop and would deadlock if called from that thread.
    QMetaObject::invokeMethod(records.get(), &RecordRotation::start, Qt::BlockingQueuedConnection);
  }

  int status = 0;
  {
    // The inner scope destroys the monitor before the metrics and records it was given.
    SourceMonitor monitor(options, *metrics, records.get());
    QObject::connect(&monitor, &SourceMonitor::message, &app, say);
    // Written by the stop handler and read by the stopped() handler. Both run in this thread, so
    // it needs no lock.
    qint64 stopAtMs = 0;
    // The last step of a stop: the records are finished with the time of the request, and only
    // then does the event loop end.
    QObject::connect(&monitor, &SourceMonitor::stopped, &app, [&] {
      if (records) {
        RecordRotation* r = records.get();
        QMetaObject::invokeMethod(
            r, [r, stopAtMs] { r->finish(stopAtMs); }, Qt::BlockingQueuedConnection);
      }
      app.quit();
    });
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &monitor, [&] {
      // Taken before monitor.stop(), because the stopped() handler needs it and may run during
      // that call. 2500000000 ns gives 2500 ms.
      stopAtMs = monitorNowNs() / 1000000;
      say("stopping");
      monitor.stop();
    });
    if (!monitor.start()) {
      say("the NDI runtime gave no finder: no source can be found");
      // No early return here: the threads are already running and must be ended below, since a
      // QThread must not be destroyed while it runs.
      status = 1;
    } else {
      app.exec();
    }
  }

  exposer.reset();
  load->stop();
  // Returns once terminate() has made the load thread quit. Only then can the sampler be deleted,
  // and the locals its handler refers to go out of scope.
  loadThread.wait();
  delete load;
  recordThread.quit();
  // Returns at once when no records were asked for. Otherwise the thread has ended before the
  // records are destroyed on return, ahead of the thread object declared before them.
  recordThread.wait();
  return status;
}
