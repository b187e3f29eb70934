#pragma once

#include <QString>
#include <QStringList>

// What tavo-monitor's command line asks for.
struct MonitorOptions {
  static constexpr qint64 DefaultRotateMs = 3600 * 1000;

  bool help = false;
  QStringList sources;              // --source NAME, repeatable: the full NDI names
  bool all = false;                 // --all: every source discovery lists
  QString listenHost = "127.0.0.1"; // --listen HOST:PORT
  int listenPort = 9777;
  QString recordDir; // --record-dir DIR; empty: no records
  qint64 rotateMs = DefaultRotateMs;
};

struct MonitorOptionsResult {
  MonitorOptions options;
  QString error; // a sentence saying what is wrong; empty when the line is good
  bool ok() const { return error.isEmpty(); }
};

// Parses the arguments after the program name.
MonitorOptionsResult parseMonitorOptions(const QStringList& arguments);
// "90s", "30m", "1h", "2h30m" or plain seconds ("45") in ms; -1 when the text
// is no duration from one second to 24 hours.
qint64 parseDuration(const QString& text);
// The usage text of --help.
QString monitorUsage();
