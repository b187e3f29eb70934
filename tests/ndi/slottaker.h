// A stranger holding a source's connection slots, for end-to-end tests: the
// slot_taker program (tests/runtime), started and waited for.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

class SlotTaker {
public:
  ~SlotTaker() {
    process.kill();
    process.waitForFinished(30000);
  }

  // Takes `count` slots of the sender at url with hellos for metadata only,
  // which nothing ever waits for (so the sender has no cause to drop them),
  // and waits (generously) until the sender has accepted all of them.
  bool hold(const QString& url, int count) {
    process.start(TAVO_SLOT_TAKER, {url, QString::number(count), "quiet"});
    const QByteArray done = "accepted " + QByteArray::number(count) + "\n";
    QElapsedTimer clock;
    clock.start();
    while (!said.contains(done) && clock.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
      process.waitForReadyRead(500);
      said += process.readAllStandardOutput();
    }
    return said.contains(done);
  }
  // What it printed so far.
  const QByteArray& output() const { return said; }

private:
  QProcess process;
  QByteArray said;
};
