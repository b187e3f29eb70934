// tavo-report: the verdict, a table, the summary or an HTML page of a test
// record.
#include "reportfile.h"
#include "reportinput.h"
#include "reporttext.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <cstdio>

namespace {

// Returns the exit status for an error, so that main() can report and leave in one statement.
int fail(const QString& message) {
  std::fprintf(stderr, "tavo-report: %s\n", printableText(message).toLocal8Bit().constData());
  return 1;
}

// Writes the bytes by their length and without conversion, so the table stays UTF-8 whatever the
// locale, unlike the messages of fail().
void print(const QByteArray& text) {
  std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("tavo-report");
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Reports a Tavo test record: per receiver what was received, lost and dropped, and whether it kept "
      "the source's full rate.\nReads RECORD.json beside the record when it exists (the runtime's counters, "
      "the exact rate, how the test ended); without it, or when it cannot be read, those are unknown.\nExit "
      "status: 0 when every receiver kept full rate, 2 when one did not, 1 on an error.");
  parser.addHelpOption();
  parser.addPositionalArgument("RECORD.csv", "the test record");
  const QCommandLineOption json("json", "Print the summary as JSON instead of the table.");
  const QCommandLineOption output(QStringList{"o", "output"},
                                  "Write a self-contained HTML report to FILE (a new file, unless --force).",
                                  "FILE");
  const QCommandLineOption force("force", "Let -o replace an existing report.");
  const QCommandLineOption tolerance(
      "tolerance", "Judge with N frames per receiver allowed to go missing (default: the summary's, else 0).",
      "N");
  parser.addOption(json);
  parser.addOption(tolerance);
  parser.addOption(output);
  parser.addOption(force);
  // Ends the program itself on --help or an unknown option, so the code below sees only options
  // that parsed.
  parser.process(app);
  if (parser.positionalArguments().size() != 1)
    return fail("give one record (see --help)");

  // -1 means that no --tolerance was given and is passed to readReportInput() as such. The user
  // cannot enter it: "--tolerance 3" gives 3, while a negative number, "abc" or anything over
  // 1000000000 ends with the error.
  qint64 allowed = -1;
  if (parser.isSet(tolerance)) {
    bool ok = false;
    allowed = parser.value(tolerance).toLongLong(&ok);
    if (!ok || allowed < 0 || allowed > 1000000000)
      return fail("--tolerance takes a number of frames, 0 or more");
  }
  const ReportInput input = readReportInput(parser.positionalArguments().first(), allowed);
  if (!input.ok())
    return fail(input.error);
  // Unlike input.error this does not end the program. The note goes to stderr, so that with --json
  // it does not mix with the JSON on stdout.
  if (!input.summaryNote.isEmpty())
    std::fprintf(stderr, "tavo-report: %s; the summary is not used, the figures come from the record alone\n",
                 printableText(input.summaryNote).toLocal8Bit().constData());

  // The page comes before any printing: if it cannot be written, stdout stays empty and the status
  // is 1.
  if (parser.isSet(output)) {
    const QString path = parser.value(output);
    const FileWriteResult written = writeReportPage(input, path, parser.isSet(force));
    if (!written.ok())
      return fail("cannot write " + path + ": " + written.error +
                  (written.exists ? " (--force replaces it)" : ""));
  }
  // -o and --json together give both the page and the JSON; -o alone prints nothing here, and with
  // neither the table is printed.
  if (parser.isSet(json))
    print(printableJson(QJsonDocument(summaryJson(input.recordName, input.test, input.receivers)).toJson()));
  else if (!parser.isSet(output))
    print(reportTable(input.test, input.receivers).toUtf8());
  // The exit status says whether every receiver kept full rate.
  return allFullRate(input.receivers) ? 0 : 2;
}
