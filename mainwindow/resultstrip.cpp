/*
 * Turns the outcome of a finished test into three texts and two buttons. showOutcome() stores the
 * full texts and the paths, and showTexts() fits them to the labels, again after each resize. A
 * report goes from openReport() to a worker thread, which reads the record and writes the page,
 * and back to reportWritten() on the GUI thread, which opens it if it still belongs to the test
 * shown. The writing flag, used only on the GUI thread, keeps this to one page at a time.
 */
#include "resultstrip.h"
#include "ui_resultstrip.h"
#include "windowtexts.h"

#include "report/reportfile.h"
#include "report/reportinput.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStyle>
#include <QThread>

ResultStrip::ResultStrip(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ResultStrip)
    , opener([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
  ui->setupUi(this);
  connect(ui->btnOpenReport, &QToolButton::clicked, this, &ResultStrip::openReport);
  connect(ui->btnShowFile, &QToolButton::clicked, this, &ResultStrip::showFile);
  hide();
}

ResultStrip::~ResultStrip() {
  delete ui;
}

void ResultStrip::setUrlOpener(UrlOpener replacement) {
  opener = std::move(replacement);
}

// Qt does not apply a style sheet's property selectors again when a property changes; taking the
// style off and putting it back makes the new value show.
void ResultStrip::setFlag(QWidget* widget, const char* name, bool on) {
  widget->setProperty(name, on);
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

void ResultStrip::showOutcome(const TestOutcome& outcome) {
  const bool pass = allFullRate(outcome.receivers);
  verdict = verdictHeadline(outcome.receivers);
  ui->lblVerdict->setToolTip(verdictLine(outcome.receivers) + " (" + toleranceLine(outcome.test.tolerance) +
                             ")");
  setFlag(ui->lblVerdict, "short", !pass);
  setFlag(ui->widResultFrame, "short", !pass);

  recordPath = outcome.recordPath;
  // Without a record the folder of the rows file is used, so SHOW FILE can work while OPEN REPORT,
  // which needs the record itself, stays disabled.
  const QString kept = !outcome.recordPath.isEmpty() ? outcome.recordPath : outcome.rowsPath;
  folderPath = kept.isEmpty() ? QString() : QFileInfo(kept).absolutePath();
  // How it ended, and what the source itself left out: not the machine's.
  ended = (QStringList{testEndLine(outcome.test)} + sourceLines(outcome.receivers)).join("; ");
  // An empty end line still gets its separator from join(): "", "a", "b" give "; a; b", which
  // becomes "a; b" and then "A; b".
  if (ended.startsWith("; "))
    ended.remove(0, 2);
  if (!ended.isEmpty())
    ended[0] = ended.at(0).toUpper();
  if (outcome.written())
    recordLine = WindowTexts::resultRecord().arg(QDir::toNativeSeparators(outcome.recordPath));
  else
    recordLine = WindowTexts::resultNoRecord().arg(outcome.error);
  setFlag(ui->lblRecord, "failed", !outcome.written());
  ui->lblRecord->setToolTip(recordLine);
  ui->btnOpenReport->setText(WindowTexts::openReport());
  ui->btnOpenReport->setEnabled(!outcome.recordPath.isEmpty());
  ui->btnShowFile->setEnabled(!folderPath.isEmpty());
  show();
  // Called after show() because it measures the labels, and called directly because showing at an
  // unchanged size need not bring a resize.
  showTexts();
}

void ResultStrip::clear() {
  recordPath.clear();
  folderPath.clear();
  // From the first test on its room stays: the charts do not move, and are
  // not drawn anew at another size, when the answer comes.
  QSizePolicy policy = sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  setSizePolicy(policy);
  hide();
}

void ResultStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  showTexts();
}

// Shortens only what the labels hold; the members keep the full texts, so a wider strip can show
// more again. A label without width yet gets the whole text.
void ResultStrip::showTexts() {
  // The verdict wraps; the rest is shortened to the room there is (the end
  // of a long path is what tells records apart).
  const auto fit = [](QLabel* label, const QString& text, Qt::TextElideMode mode) {
    const int room = label->width();
    label->setText(room > 0 ? label->fontMetrics().elidedText(text, mode, room) : text);
  };
  ui->lblVerdict->setText(verdict);
  fit(ui->lblEnded, ended, Qt::ElideRight);
  fit(ui->lblRecord, recordLine, Qt::ElideMiddle);
}

void ResultStrip::openReport() {
  if (recordPath.isEmpty() || writing)
    return;
  writing = true;
  ui->btnOpenReport->setEnabled(false);
  ui->btnOpenReport->setText(WindowTexts::writingReport());
  // A long test's record takes a while to read: not on the GUI thread.
  const QString record = recordPath;
  const QString page = reportPathFor(record);
  // The strip may be destroyed while the thread runs. The result is therefore posted to the
  // application object, and self is tested only there, on the GUI thread, where widgets are
  // destroyed.
  QPointer<ResultStrip> self(this);
  QThread* thread = QThread::create([self, record, page] {
    const ReportInput input = readReportInput(record);
    const QString error = !input.ok() ? input.error : writeReportPage(input, page, true).error;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, page, error] {
          if (self)
            self->reportWritten(page, error);
        },
        Qt::QueuedConnection);
  });
  // The thread has no parent, so it outlives the strip if need be and deletes itself when done.
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
}

void ResultStrip::reportWritten(const QString& page, const QString& error) {
  writing = false;
  ui->btnOpenReport->setText(WindowTexts::openReport());
  ui->btnOpenReport->setEnabled(!recordPath.isEmpty());
  if (!error.isEmpty()) {
    recordLine = WindowTexts::reportNotWritten().arg(error);
    setFlag(ui->lblRecord, "failed", true);
    showTexts();
    return;
  }
  if (reportPathFor(recordPath) != page) // another test ended meanwhile
    return;
  opener(QUrl::fromLocalFile(page));
  emit reportOpened(page);
}

void ResultStrip::showFile() {
  if (!folderPath.isEmpty())
    opener(QUrl::fromLocalFile(folderPath));
}
