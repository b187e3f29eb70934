// The backend choice end to end: loader_probe runs in a process of its own per
// case (the backend is chosen once per process) with runtimes placed in
// temporary folders: our libtavo_ndi.so under an installed runtime's name,
// loader_partial_ndi, which lacks most calls, and loader_older_ndi, which
// lacks only the calls an older runtime may not have.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each test makes a temporary folder, copies libraries into it with install, starts the probe on
// it and judges the returned exit code and texts. Data rows describe the installed files and the
// expected output, with "@" replaced by the folder's real path at run time. The folder is deleted
// with its QTemporaryDir object, so that object must outlive the probe process. Since each probe
// is a new process, no case sees the backend chosen by another.
struct ProbeRun {
  int exitCode = -1;
  QString out;
  QString err;
};

class LoaderTest : public QObject {
  Q_OBJECT

private slots:
  // Qt Test pairs the slots by name: choice runs once for each row that choice_data adds.
  void choice_data();
  void choice();
  void unavailableCallsFailCleanly();
  void roundtripThroughInstalledRuntime_data();
  void roundtripThroughInstalledRuntime();

private:
  // Places each "folder/name=full|partial" of `files` below the temp folder.
  void install(const QTemporaryDir& dir, const QStringList& files);
  ProbeRun probe(const QTemporaryDir& dir, const QString& mode, const QString& setting, int waitMs = 30000);
};

// An entry such as "v5/libndi.so.5=full" becomes a copy of the full library at v5/libndi.so.5. A
// failing QVERIFY leaves only this function, not the test that called it.
void LoaderTest::install(const QTemporaryDir& dir, const QStringList& files) {
  for (const QString& file : files) {
    const QStringList parts = file.split('=');
    QVERIFY(parts.size() == 2);
    const QString target = dir.filePath(parts[0]);
    // QFile::copy does not create missing folders.
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    // Any word other than "full" or "older" selects the partial library, so a misspelt kind goes
    // unnoticed here.
    const QString library = parts[1] == "full"    ? TAVO_NDI_LIBRARY
                            : parts[1] == "older" ? LOADER_OLDER_LIBRARY
                                                  : LOADER_PARTIAL_LIBRARY;
    // QFile::copy does not overwrite, so naming the same target twice in a row fails the test.
    QVERIFY2(QFile::copy(library, target), qPrintable(target));
  }
}

// `setting` is TAVO_NDI_RUNTIME ("-": unset); "@" stands for the temp folder.
ProbeRun LoaderTest::probe(const QTemporaryDir& dir, const QString& mode, const QString& setting,
                           int waitMs) {
  // The rest of the environment is passed on, but a TAVO_NDI_RUNTIME set by whoever runs the tests
  // must not reach the "-" cases.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("TAVO_NDI_RUNTIME");
  // The copy is needed because replace changes the string in place. "@/none.so" becomes the path
  // of none.so inside the temporary folder.
  if (setting != "-")
    env.insert("TAVO_NDI_RUNTIME", QString(setting).replace('@', dir.path()));
  // Both are set even if the case creates neither folder; this hides any values the machine itself
  // has for them.
  env.insert("NDI_RUNTIME_DIR_V6", dir.filePath("v6"));
  env.insert("NDI_RUNTIME_DIR_V5", dir.filePath("v5"));
  const QString searchPath = env.value("LD_LIBRARY_PATH");
  // The temporary folder comes first, ahead of the inherited entries. The colon is added only when
  // there are such entries, because the dynamic linker reads an empty entry as the current
  // directory.
  env.insert("LD_LIBRARY_PATH", dir.filePath("path") + (searchPath.isEmpty() ? "" : ":" + searchPath));
  env.insert("TAVO_NDI_CODEC", "raw"); // pixels arrive exactly as sent

  QProcess process;
  process.setProcessEnvironment(env);
  process.start(LOADER_PROBE, {mode});
  ProbeRun run;
  // False on a timeout and also when the probe could not be started. After the kill the second
  // wait collects the process, and exitCode keeps its -1.
  if (!process.waitForFinished(waitMs)) {
    process.kill();
    process.waitForFinished();
  } else if (process.exitStatus() == QProcess::NormalExit) {
    // Set only after a normal exit, so a crash also leaves -1, which none of the probe's own
    // results (0, 1, 2) can be mistaken for.
    run.exitCode = process.exitCode();
  }
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

// Values are streamed in the order of the columns, and the column names must match the QFETCH
// names in choice. Report and message are regular expressions, hence the escaped dots, brackets
// and dollar signs.
void LoaderTest::choice_data() {
  QTest::addColumn<QString>("setting");
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QString>("report");  // a pattern; "@" is the temp folder
  QTest::addColumn<QString>("message"); // a pattern stderr must match; empty: no message
  QTest::addColumn<bool>("initialize");

  const QString builtin = "^builtin ";
  QTest::newRow("default, nothing installed") << "-" << QStringList{} << builtin << "" << true;
  QTest::newRow("default finds the V5 folder")
      << "-" << QStringList{"v5/libndi.so.5=full"} << "^system @/v5/libndi\\.so\\.5 \\(Tavo .+\\)$"
      << "" << true;
  // The names are crossed on purpose: v6 holds libndi.so.5 and v5 holds libndi.so.6. A search that
  // put the name before the folder would pick the v5 file and fail here.
  QTest::newRow("V6 folder before V5 folder")
      << "auto" << QStringList{"v6/libndi.so.5=full", "v5/libndi.so.6=full"}
      << "^system @/v6/libndi\\.so\\.5 "
      << "" << true;
  // Both names are in one folder, so only the order of names decides.
  QTest::newRow("libndi.so.6 before libndi.so.5")
      << "auto" << QStringList{"v5/libndi.so.5=full", "v5/libndi.so.6=full"}
      << "^system @/v5/libndi\\.so\\.6 "
      << "" << true;
  QTest::newRow("search path") << "auto" << QStringList{"path/libndi.so.6=full"}
                               << "^system @/path/libndi\\.so\\.6 "
                               << "" << true;
  // The search path holds the higher-numbered name and still loses to the folder.
  QTest::newRow("folders before search path")
      << "auto" << QStringList{"path/libndi.so.6=full", "v5/libndi.so.5=full"}
      << "^system @/v5/libndi\\.so\\.5 "
      << "" << true;
  // The partial library does have initialize, destroy, version and find_create_v2, so the list
  // starts with find_destroy. A dot does not match a line break, so the whole list has to be on
  // one line.
  QTest::newRow("lacking calls: refused, next one used")
      << "auto" << QStringList{"v6/libndi.so.6=partial", "v5/libndi.so.5=full"}
      << "^system @/v5/libndi\\.so\\.5 "
      << "not using the NDI runtime @/v6/libndi\\.so\\.6: it lacks NDIlib_find_destroy, "
         "NDIlib_find_wait_for_sources, .*NDIlib_send_get_no_connections\\n"
      << true;
  QTest::newRow("lacking calls: auto falls back to builtin")
      << "auto" << QStringList{"v5/libndi.so.5=partial"} << builtin << "it lacks NDIlib_find_destroy" << true;
  // The empty message also requires that the installed runtime is passed over without a word on
  // stderr.
  QTest::newRow("builtin ignores an installed runtime")
      << "builtin" << QStringList{"v5/libndi.so.5=full"} << builtin << "" << true;
  QTest::newRow("system, nothing installed") << "system" << QStringList{}
                                             << "^system \\(no NDI runtime found: looked for "
                                                "libndi\\.so\\.6, libndi\\.so\\.5 in \\$NDI_RUNTIME_DIR_V6, "
                                                "\\$NDI_RUNTIME_DIR_V5 and the library search path\\)$"
                                             << "no NDI runtime found" << false;
  // Two messages are expected on stderr in this order. (.|\n)* is used between them because a
  // plain dot would stop at the end of the line.
  QTest::newRow("system, only a library lacking calls")
      << "system" << QStringList{"v5/libndi.so.5=partial"}
      << "^system \\(no NDI runtime found: not using @/v5/libndi\\.so\\.5: it lacks NDIlib_find_destroy, .*; "
         "looked for libndi\\.so\\.6, libndi\\.so\\.5 in .*\\)$"
      << "it lacks NDIlib_find_destroy(.|\\n)*no NDI runtime found" << false;
  QTest::newRow("system finds the V6 folder")
      << "system" << QStringList{"v6/libndi.so.6=full"} << "^system @/v6/libndi\\.so\\.6 "
      << "" << true;
  // A path given outright need not have a runtime's usual file name, and it wins over the usable
  // runtime in v5.
  QTest::newRow("path") << "@/lib/anyname.so" << QStringList{"lib/anyname.so=full", "v5/libndi.so.5=full"}
                        << "^system @/lib/anyname\\.so \\(Tavo .+\\)$"
                        << "" << true;
  // The usable library in v5 must not be taken instead: an explicit path that fails leaves no
  // runtime, and initialize is false.
  QTest::newRow("path lacking calls")
      << "@/lib/anyname.so" << QStringList{"lib/anyname.so=partial", "v5/libndi.so.5=full"}
      << "^system \\(@/lib/anyname\\.so not usable: not using @/lib/anyname\\.so: it lacks "
         "NDIlib_find_destroy, .*\\)$"
      << "it lacks NDIlib_find_destroy(.|\\n)*cannot use the NDI runtime \"@/lib/anyname\\.so\"" << false;
  QTest::newRow("path to nothing") << "@/none.so" << QStringList{"v5/libndi.so.5=full"}
                                   << "^system \\(@/none\\.so not usable: no such file\\)$"
                                   << "cannot use the NDI runtime \"@/none\\.so\"" << false;
}

void LoaderTest::choice() {
  QFETCH(QString, setting);
  QFETCH(QStringList, files);
  QFETCH(QString, report);
  QFETCH(QString, message);
  QFETCH(bool, initialize);

  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  install(dir, files);
  // A failure inside install returns only from install; without this the probe would run on a
  // half-filled folder.
  if (QTest::currentTestFailed())
    return;
  const ProbeRun run = probe(dir, "report", setting);
  QCOMPARE(run.exitCode, 0);

  // The temporary path is put into a pattern, so characters in it that mean something in a regular
  // expression must be taken literally.
  const QString folder = QRegularExpression::escape(dir.path());
  // Multiline makes ^ and $ match at each line. If there is no report line, the captured text is
  // empty and the check below fails.
  const QRegularExpression reportLine("^report: (.*)$", QRegularExpression::MultilineOption);
  const QString reported = reportLine.match(run.out).captured(1);
  QVERIFY2(QRegularExpression(QString(report).replace('@', folder)).match(reported).hasMatch(),
           qPrintable("report: " + reported));
  QVERIFY2(run.out.contains(initialize ? "initialize: true" : "initialize: false"), qPrintable(run.out));
  // An empty message is strict: any output on stderr fails the case.
  if (message.isEmpty())
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
  else
    QVERIFY2(QRegularExpression(QString(message).replace('@', folder)).match(run.err).hasMatch(),
             qPrintable(run.err));
}

void LoaderTest::unavailableCallsFailCleanly() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const ProbeRun run = probe(dir, "unavailable", "system");
  // The probe names its failed checks on stdout, so both texts go into the failure message.
  QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
}

void LoaderTest::roundtripThroughInstalledRuntime_data() {
  QTest::addColumn<QString>("library");
  QTest::addColumn<QString>("counters");
  // [1-9] at the start demands at least one counted video frame; the drops may be 0.
  QTest::newRow("with counters") << "full"
                                 << "performance: video [1-9][0-9]*, dropped [0-9]+\n"
                                    "drops by cause: lost before [0-9]+, dropped inside [0-9]+\n";
  // A runtime without the counters is used all the same; they are unknown.
  QTest::newRow("without counters") << "older"
                                    << "performance: unknown\ndrops by cause: unknown\n";
}

void LoaderTest::roundtripThroughInstalledRuntime() {
  QFETCH(QString, library);
  QFETCH(QString, counters);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  install(dir, {"v5/libndi.so.5=" + library});
  // The probe may spend 30 seconds finding the source and 30 more receiving, longer than the
  // default limit.
  const ProbeRun run = probe(dir, "roundtrip", "-", 120000);
  QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
  // Exit code 0 alone would not show which backend did the work; this line shows it was the
  // installed file.
  QVERIFY2(run.out.contains("report: system " + dir.filePath("v5/libndi.so.5") + " ("), qPrintable(run.out));
  QVERIFY2(run.out.contains(QRegularExpression(counters)), qPrintable(run.out));
}

} // namespace

QTEST_GUILESS_MAIN(LoaderTest)
#include "loader_test.moc"
