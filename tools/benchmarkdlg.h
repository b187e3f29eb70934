#pragma once

#include <QDialog>
#include <QProcess>

namespace Ui {
class BenchmarkDlg;
}
class QProgressBar;
class QTimer;

// The BENCHMARK box: a start view, a running view while the benchmark tool
// runs (at most kToolTimeoutMs, then it is ended), and a result view with the
// CPU cores and the 1080p streams it reported.
class BenchmarkDlg : public QDialog {
  Q_OBJECT

public:
  static constexpr int kStartDelayMs = 2000;
  static constexpr int kToolTimeoutMs = 90000;
  // The bars' ranges, grown to a larger value.
  static constexpr int kCoresBarRange = 24;
  static constexpr int kStreamsBarRange = 100;

  explicit BenchmarkDlg(QWidget* parent = nullptr);
  ~BenchmarkDlg() override; // ends a tool that still runs

  // Another limit than kToolTimeoutMs for the tool's next run.
  void setToolTimeout(int ms);

private slots:
  void startBenchmark();
  void setCpuCores(int value);
  void setFPSValue(int value);

private:
  void start();
  void showResult();
  static void styleBar(QProgressBar* bar, const QString& chunkColour);

  Ui::BenchmarkDlg* ui;
  QProcess tool;
  QTimer* toolTimeout;
};
