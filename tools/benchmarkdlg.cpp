/*
 * Runs the benchmark program as a child process and shows its figures, moving through a start, a
 * running and a result view. start() switches the view and, after a delay, startBenchmark()
 * launches the tool. The tool's end, a failed start, the time limit and a missing program all lead
 * to showResult(), which returns early once the result view is visible.
 */
#include "benchmarkdlg.h"
#include "ui_benchmarkdlg.h"

#include "analysistool.h"
#include "benchmarkoutput.h"
#include "toolstexts.h"

#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString barStyle = QStringLiteral("QProgressBar { background-color: #202020; color: #ffffff; border: "
                                        "2px outset #74c8ff; border-radius: 7px; "
                                        "font-weight: 500; font-size: 14px; font-family: \"Kumbh Sans\"; } "
                                        "QProgressBar::chunk { background-color: %1; }");
const QString accent = QStringLiteral("#15cfbb");

// A stream count as shown: truncated toward zero, within int.
int shownStreams(double streams) {
  // Converting NaN or a value outside int's range is undefined, and clamp() lets NaN through, so
  // it is caught here. A count of 38.7 shows as 38.
  if (!std::isfinite(streams))
    return 0;
  return int(std::trunc(
      std::clamp(streams, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()))));
}

} // namespace

BenchmarkDlg::BenchmarkDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::BenchmarkDlg)
    , toolTimeout(new QTimer(this)) {
  ui->setupUi(this);
  setWindowFlags(Qt::FramelessWindowHint);
  ui->waiting_spinner->startAnimation();
  ui->waiting_spinner->setColor(QColor(21, 207, 187));
  ui->progWrapper->hide();
  ui->widBenchmarkInfo->hide();
  ui->startWrapper->show();

  connect(ui->btnClose, &QToolButton::released, this, &QDialog::reject);
  connect(ui->btn_test, &QToolButton::clicked, this, &BenchmarkDlg::start);

  // The tool runs while the dialog stays responsive; its end, or the time
  // limit, shows the result.
  tool.setProcessChannelMode(QProcess::MergedChannels);
  toolTimeout->setSingleShot(true);
  toolTimeout->setInterval(kToolTimeoutMs);
  connect(&tool, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
          &BenchmarkDlg::showResult);
  // finished() is not emitted for a program that never started, so that error needs its own way to
  // the result. A crash also emits finished() and is left to it.
  connect(&tool, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart)
      showResult();
  });
  connect(toolTimeout, &QTimer::timeout, this, &BenchmarkDlg::showResult);
}

BenchmarkDlg::~BenchmarkDlg() {
  // Ending the tool emits finished(), which would run showResult() on a dialog that is being
  // destroyed.
  tool.disconnect(this);
  if (tool.state() != QProcess::NotRunning) {
    tool.kill();
    tool.waitForFinished(3000);
  }
  delete ui;
}

void BenchmarkDlg::setToolTimeout(int ms) {
  toolTimeout->setInterval(ms);
}

void BenchmarkDlg::start() {
  ui->progWrapper->show();
  ui->startWrapper->hide();
  // With the dialog as context, the call is dropped if the dialog goes first.
  QTimer::singleShot(kStartDelayMs, this, &BenchmarkDlg::startBenchmark);
}

void BenchmarkDlg::startBenchmark() {
  const QString program = benchmarkToolPath();
  toolTimeout->start();
  if (program.isEmpty()) { // nothing to run: the result view shows zeros
    showResult();
    return;
  }
  tool.start(program, QStringList(), QIODevice::ReadOnly);
}

void BenchmarkDlg::showResult() {
  if (ui->widBenchmarkInfo->isVisible())
    return;
  toolTimeout->stop();
  // Read before the tool is ended, so partial output counts. A tool that never ran gives no bytes,
  // and so zeros.
  const BenchmarkFigures figures = parseBenchmarkOutput(tool.readAll());
  if (tool.state() != QProcess::NotRunning) { // over time: whatever it printed counts
    // Otherwise the wait below would emit finished() and enter showResult() again while the result
    // view is still hidden.
    tool.disconnect(this);
    tool.kill();
    tool.waitForFinished(3000);
  }
  setCpuCores(figures.cores);
  setFPSValue(shownStreams(figures.streams));
  ui->progWrapper->hide();
  ui->widBenchmarkInfo->show();
}

void BenchmarkDlg::styleBar(QProgressBar* bar, const QString& chunkColour) {
  bar->setStyleSheet(barStyle.arg(chunkColour));
  bar->style()->unpolish(bar);
  bar->style()->polish(bar);
}

void BenchmarkDlg::setCpuCores(int value) {
  styleBar(ui->perCPU, accent);
  // A bar that cannot show its value would read 0: the range grows to it.
  ui->perCPU->setMaximum(qMax(kCoresBarRange, value));
  ui->perCPU->setValue(value);
  ui->lblCoresValue->setText(ToolsTexts::cores(value));
}

void BenchmarkDlg::setFPSValue(int value) {
  styleBar(ui->perFPS, streamBarColour(value));
  // The maximum comes first because setValue() ignores a value outside the range. For 140 streams
  // it becomes 140; for 38 it stays 100.
  ui->perFPS->setMaximum(qMax(kStreamsBarRange, value));
  ui->perFPS->setValue(value);
  ui->lblFPSValue->setText(ToolsTexts::streams(value));
}
