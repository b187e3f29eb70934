// A real tavo-source process for end-to-end tests: started with the given
// options, ready once discovery has shown every source it announces.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QtTest>

class SourceProcess {
public:
  ~SourceProcess() { stop(); }

  // Starts tavo-source and waits (generously) until it has printed count
  // announced names; false with the reason in error() otherwise.
  bool start(const QStringList& options, int count = 1) {
    process.setProgram(TAVO_SOURCE_PROGRAM);
    // Bounded, so that a source outlives a test that aborts by minutes, not for ever.
    process.setArguments(options.contains("--duration") ? options
                                                        : options + QStringList{"--duration", "900"});
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(30000)) {
      why = "tavo-source did not start";
      return false;
    }
    static const QRegularExpression announced("^announced: (.*) at (\\S+)$");
    QByteArray pending;
    QElapsedTimer clock;
    clock.start();
    while (fullNames.size() < count && clock.elapsed() < 60000) {
      if (process.state() != QProcess::Running) {
        why = "tavo-source ended: " + QString::fromUtf8(process.readAllStandardError());
        return false;
      }
      process.waitForReadyRead(500);
      pending += process.readAllStandardOutput();
      int end;
      while ((end = pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending.left(end));
        pending.remove(0, end + 1);
        const QRegularExpressionMatch match = announced.match(line);
        if (match.hasMatch()) {
          fullNames.append(match.captured(1));
          fullAddresses.append(match.captured(2));
        }
      }
    }
    if (fullNames.size() < count)
      why = "tavo-source announced " + QString::number(fullNames.size()) + " of " + QString::number(count);
    return fullNames.size() >= count;
  }

  // Ends the process the way a crash or pulled cable would: no goodbye.
  void kill() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(30000);
    }
  }

  void stop() {
    if (process.state() != QProcess::NotRunning) {
      process.terminate();
      if (!process.waitForFinished(30000))
        kill();
    }
  }

  qint64 pid() const { return process.processId(); }
  const QStringList& names() const { return fullNames; }
  // "HOST:PORT" of each name, as announced.
  const QStringList& addresses() const { return fullAddresses; }
  QString error() const { return why; }

private:
  QProcess process;
  QStringList fullNames;
  QStringList fullAddresses;
  QString why;
};
