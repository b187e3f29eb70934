#pragma once

#include "monitoroptions.h"
#include "tavo_ndi.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <memory>
#include <vector>

class MonitorMetrics;
class QTimer;
class RecordBuffer;
class RecordRotation;
class ReceiverRun;
class SourceStats;

// Which sources the monitor receives and with which receiver: it looks at
// discovery's list once a second, gives each wanted source it lists a
// receiver, and when a receiver ends (the source went away) marks the source
// down, keeps it, and tries again while discovery lists it. Lives in the
// monitor's first thread.
class SourceMonitor : public QObject {
  Q_OBJECT

public:
  static constexpr int DiscoveryIntervalMs = 1000;
  static constexpr int RetryMs = 2000; // after a receiver ended, before the next

  // records may be null (no records kept).
  SourceMonitor(const MonitorOptions& options, MonitorMetrics& metrics, RecordRotation* records);
  ~SourceMonitor() override;

  // False when the runtime gave no finder.
  bool start();
  // Ends every receiver; stopped() follows once all have ended.
  void stop();

signals:
  void stopped();
  // A line for the log: a source received, or down.
  void message(const QString& line);

private:
  struct Source {
    QString name;
    QByteArray url; // where discovery last listed it
    bool listed = false;
    bool receiving = false; // its current run has had a frame
    QString lastReason;     // why its last run ended, as last told
    SourceStats* stats = nullptr;
    RecordBuffer* record = nullptr;
    std::unique_ptr<ReceiverRun> run;
    qint64 retryAtMs = 0;
  };

  Source& add(const QString& name);
  void discover();
  void startRun(Source& source);
  void onRunEnded(Source& source);
  void checkStopped();

  const MonitorOptions options;
  MonitorMetrics& metrics;
  RecordRotation* const records;
  NDIlib_find_instance_t finder = nullptr;
  QTimer* timer = nullptr;
  bool stopping = false;
  bool stopReported = false;
  std::vector<std::unique_ptr<Source>> sources;
  QHash<QString, Source*> byName;
  std::vector<std::unique_ptr<ReceiverRun>> ended; // deleted on the next round, outside their own signal
};
