// Runs KorvaneNDITavo to its end and keeps what it printed.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

// Starts the program under test as a child process, gathers both its output streams and its exit
// status, and supplies the banner and usage text tests compare with. A test fills env, calls
// start, may wait for some text to appear, then calls finish, which returns a TavoRun. The waits
// collect text in out and err, and finish adds the rest, so the result holds the whole output.
// Nothing clears that text, so one object serves one run.
struct TavoRun {
  QString out; // standard output (the progress dots)
  QString err; // standard error (the console lines)
  int exitCode = -1;
  bool ended = false;
  bool crashed = false; // ended by a signal
};

// The standard error text that printing these console lines gives.
inline QString consoleText(const QStringList& lines) {
  QString text;
  // An entry that itself ends in a newline therefore leaves a blank line: "a\n" becomes "a\n\n".
  for (const QString& line : lines)
    text += line + "\n";
  return text;
}

inline QStringList bannerLines() {
  return {"\n****************************************************", "**\tKorvane NDI TAVO Command Line\t\t**",
          "****************************************************\n"};
}

// Compared character for character with standard error, so a change to the program's usage text
// must be made here too.
inline QStringList usageLines() {
  return {"Usage :",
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
          "\t1 the test could not run, or its record or summary could not be written."};
}

class TavoProcess {
public:
  TavoProcess() {
    process.setProgram(TAVO_PROGRAM);
    // Tests count the dots on standard output exactly, so console lines must not mix with them.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    env = QProcessEnvironment::systemEnvironment();
  }

  QProcessEnvironment env;

  // Runs in a fresh folder of its own, where its crash folder goes.
  void start(const QStringList& arguments) {
    process.setArguments(arguments);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDirectory.path());
    process.start();
  }

  // Waits until standard error holds text (generously); what came so far.
  bool waitForError(const QString& text, int timeoutMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    // Earlier text counts too: if err already holds it, this returns without waiting.
    while (!err.contains(text) && clock.elapsed() < timeoutMs && process.state() != QProcess::NotRunning) {
      // This watches standard output, QProcess's default read channel, so the short slice bounds
      // how late new error text is noticed.
      process.waitForReadyRead(200);
      err += QString::fromUtf8(process.readAllStandardError());
    }
    // Picks up what arrived between the last read and the program's exit.
    err += QString::fromUtf8(process.readAllStandardError());
    return err.contains(text);
  }

  // Waits until standard output holds text (generously).
  bool waitForOutput(const QString& text, int timeoutMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    // Searches the joined text, so 200 dots match even when they come as 120 and then 80.
    while (!out.contains(text) && clock.elapsed() < timeoutMs && process.state() != QProcess::NotRunning) {
      process.waitForReadyRead(200);
      out += QString::fromUtf8(process.readAllStandardOutput());
    }
    out += QString::fromUtf8(process.readAllStandardOutput());
    return out.contains(text);
  }

  QString workingPath() const { return workingDirectory.path(); }
  qint64 pid() const { return process.processId(); }

  TavoRun finish(int timeoutMs = 180000) {
    TavoRun run;
    run.ended = process.waitForFinished(timeoutMs);
    if (!run.ended) {
      // A run killed here also counts as crashed, with exit code -1.
      process.kill();
      process.waitForFinished(30000);
    }
    // The waits have already taken their part out of the process's buffer.
    run.out = out + QString::fromUtf8(process.readAllStandardOutput());
    run.err = err + QString::fromUtf8(process.readAllStandardError());
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = run.crashed ? -1 : process.exitCode();
    // A crash report says more than any mismatch it causes.
    const QDir crashes(workingDirectory.path() + "/crashes");
    for (const QString& name : crashes.entryList(QDir::Files)) {
      QFile report(crashes.filePath(name));
      if (report.open(QIODevice::ReadOnly))
        qWarning("crash report %s:\n%s", qPrintable(name), report.readAll().constData());
    }
    return run;
  }

  static TavoRun run(const QStringList& arguments, const QProcessEnvironment& env) {
    TavoProcess tavo;
    tavo.env = env;
    tavo.start(arguments);
    return tavo.finish();
  }

private:
  // Deleted with this object, so read crash files while it lives. Declared before process, it is
  // destroyed after it.
  QTemporaryDir workingDirectory;
  QProcess process;
  QString out;
  QString err;
};
