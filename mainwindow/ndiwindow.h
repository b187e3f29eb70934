#pragma once

#include "livefigures.h"
#include "ndi/recordsummary.h"
#include "ndi/sourcefinder.h"
#include "preview/previewthread.h"
#include "sourceinfo.h"
#include "sourcesnapshot.h"
#include "sysinfo/networkadapterinfo.h"
#include "tavo_ndi.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <cstdint>
#include <memory>

#include <atomic>
#include <memory>

namespace Ui {
class NDIWindow;
}
class CustomHeader;
class QCheckBox;
class QLayout;
class ReceiveTest;
class StreamReceiver;

// The program's working window: source lists, test controls, live charts and
// the machine's facts, in one form. Its slots live in files by concern:
// ndiwindow.cpp (set-up and teardown), ndiwindow_modes.cpp (tabs, modes,
// controls), ndiwindow_layout.cpp (resizing), ndiwindow_panels.cpp (what
// the receiver page shows of a test), ndiwindow_sources.cpp, ndiwindow_run.cpp,
// ndiwindow_results.cpp, ndiwindow_datafile.cpp, ndiwindow_analysis.cpp, ndiwindow_system.cpp.
class NDIWindow : public QMainWindow {
  Q_OBJECT

public:
  enum windowStatus { ready = 0, running = 1, stoping = 2, stopeed = 3 };
  Q_ENUM(windowStatus)

  // Which controls a run locks; see applyRunState().
  enum class RunState { Idle, SingleTest, MultipleTest, Analysis };

  explicit NDIWindow(QWidget* parent = nullptr);
  ~NDIWindow() override;

  // Sets btn_test and the enabled state of the controls a run locks.
  void applyRunState(RunState state);
  // The object names of the controls locked in `state`.
  static QStringList controlsLockedIn(RunState state);

  // Below this height the window takes its compact arrangement (smaller
  // gaps, shorter charts), so that a laptop screen shows all of it.
  static int compactBelowHeight();
  // The status table's column widths for its width: No, name, the two values.
  static QVector<int> statusColumnWidths(int tableWidth);

  // The name shown for an NDI FourCC video format; empty when unknown.
  static QString videoFormatName(int fourcc);
  // The format with the wire codec (a tavo_ndi_video_codec_e): "UYVY · SpeedHQ".
  static QString videoFormatText(int fourcc, int codec);

signals:
  void closeWindow();
  void frameRender(int testIndex, int time, double val);
  void pingRender(int testIndex, int time, double val);
  void dataRateRender(int testIndex, int time, double val);
  void videoSizeRender(int testIndex, int time, double min_val, double max_val, double avg_val);
  void fpsSetMetaInfo(int maxX, int maxY, int sourceCount);
  void dataRateSetMetaInfo(int maxX, int maxY, int sourceCount);
  void pingSetMetaInfo(int maxX, int maxY, int sourceCount);
  void setGraphLabel(int index, QString label);

public slots:
  void click_btn_dev();
  void click_btn_network();
  void click_btn_system();
  void refreshSource();
  void getNDISource(const NDIlib_source_t* sources, int no_sources);
  void findThreadFinished();
  void startStopTest();
  void startBenchmark();
  void sourceTestFinished(int index);
  void sourceFrameReceived(double fps, int time, int format, double defaultFPS, int width, int height,
                           int dataRate, int ping, int sourceIndex, int indexNum);
  void TimeUpdated();
  void requestClose();
  // Ctrl-C or SIGTERM: a running test ends as interrupted (its record and
  // summary written), then the window closes as by its close button.
  void interrupt();
  void trackFinished();
  void importData();
  void exportData();
  void gotVideoDataRate(QTime time, double rate);
  void gotVideoSize(QTime time, double min_value, double max_value, double avg_value);
  void finishAnalysis();

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void initialize();
  void initPanels();
  void connectSignals();
  void switchTab(int tab);
  void switchMode(int mode);
  void expandDetails();
  void collapseDetails();
  bool isAnalysisToolInstalled();
  // Resizing (ndiwindow_layout.cpp).
  void setStatusColumnWidths();
  void applyCompactLayout(bool compact);
  // Emits closeWindow once closing was asked for and everything has ended.
  void closeIfDone();
  // A receive test (or an analysis) runs: a delivery must wait.
  bool runInProgress() const;

  // Source list (ndiwindow_sources.cpp).
  void showSourceInfo(int index);
  void rebuildStatusTable();
  void setAllSourcesChecked(bool checked);
  void onSourceInfo(int index, double fps, int format, int width, int height, int codec);
  void showProbedDetails(int index);
  void showSources(const std::shared_ptr<const SourceSnapshot>& delivered);
  void applyHeldSources();
  void showSourceLabels(int index);
  void showNoSourceHint(bool show);
  void startSearch(SourceFinder::Kind kind);
  void searchThreadEnded();
  void startProbe(int index);
  void probeFinished(QThread* thread);
  void stopProbes();
  // Test run control (ndiwindow_run.cpp).
  struct TestedSource {
    int sourceIndex;
    int receivers;
    int graphBase;
  };
  void startSingleTest(int minutes);
  void startMultipleTest(int minutes);
  // Starts receiveTest on these sources; false after telling why not.
  bool startReceiveTest(const QString& mode, int minutes, const QVector<TestedSource>& tested);
  void clearStatusValues();
  void measuringEnded(TestEnd reason);
  void receiveTestFinished();
  void showMessage(const QString& title, const QString& text);
  // A box with the choice of going on (button) or not (its close button).
  bool confirm(const QString& title, const QString& text, const QString& button);
  // What the receiver page shows of a test (ndiwindow_panels.cpp).
  void showTestStarted(const QString& title, const QByteArray& testTag);
  void showChartsTitle();
  void takeLiveSample(int sourceIndex, int indexNum, double fps, int ping, bool frame);
  void showLiveFigures();
  // The status table's row of a source under test (by its index); -1: none.
  int statusRowOf(int sourceIndex) const;
  // Live results (ndiwindow_results.cpp).
  // A receiver's standing so far: its legend buttons and status row in the
  // error colour once it has fallen short.
  void showStanding(int sourceIndex, int indexNum, bool fallenShort, const QString& why);
  void markStatusRow(int row, bool fallenShort, const QString& why);
  void previewSourceChanged(int index);
  void resetPreviewChoice();
  // Analysis (ndiwindow_analysis.cpp).
  void startAnalysisRun();
  void startAnalysis();
  void firstAnalysisSample(const QTime& time);
  void stopAnalysis();
  void endAnalysis(const QString& why);
  void stopAnalysisTools();
  bool analysisToolsEnded() const;
  // Machine facts (ndiwindow_system.cpp).
  void showMachineFacts();
  void showBuildVersion();
  void loadNetworkAdapters();
  void showNetworkAdapter(int index);
  void updateUptime();

  Ui::NDIWindow* ui;
  SourceFinder* finder = nullptr;
  ReceiveTest* receiveTest = nullptr; // a SINGLE or MULTIPLE test, from START until it finished
  QThread findThread;
  const NDIlib_source_t* sources = nullptr;
  CustomHeader* sourceHeader = nullptr;
  QCheckBox** sourceChecks = nullptr;
  SourceInfo* sourceInfos = nullptr;
  QTimer testTimer; // the analysis run's; a receive test has its own
  QTimer progressTimer;
  QTimer uptimeTimer;
  QElapsedTimer testClock;
  QTime analysisStart;
  // The analysis run: its number (samples of an older run's tool, which runs
  // on for a while, are ignored), whether it still measures, why its tool
  // failed, the stop flag of its tool and the threads of every tool still
  // running (they end before the window closes).
  int analysisRun = 0;
  bool analysisRunning = false;
  QString analysisError;
  std::shared_ptr<std::atomic<bool>> analysisStop;
  QList<QPointer<QThread>> analysisThreads;
  QTimer analysisWatchdog;
  // The run the controls are set for, the title of the test whose lines the
  // receiver charts show (empty: none yet) and the figures over them.
  RunState runState = RunState::Idle;
  QString chartsTitle;
  // The data-file tag of the test whose lines the receiver charts show
  // (SINGLETEST or MULTITEST); empty before the first test or import.
  QByteArray chartsTestTag;
  LiveFigures liveFigures;
  PreviewThread preview; // paces vidGlPreview's repaints during a test
  QList<NetworkAdapterInfo> networkAdapters;

  // An info probe and the delivery its source pointers point into.
  struct Probe {
    QThread* thread;
    StreamReceiver* receiver;
    std::shared_ptr<const SourceSnapshot> delivery;
  };
  QList<Probe> probes;
  // The delivery the lists show (sources points into it), and one that came
  // during a run and waits for its end.
  std::shared_ptr<const SourceSnapshot> shownSources;
  std::shared_ptr<const SourceSnapshot> heldSources;
  std::uint64_t deliveries = 0;
  // The search in findThread, and whether the user asked for a full one
  // while a following one ran.
  SourceFinder::Kind runningSearch = SourceFinder::Kind::Full;
  bool fullSearchWanted = false;
  int sourceCount = 0; // entries of sourceChecks and sourceInfos

  // The arrangement shown, and the form's own gaps and bounds it replaces.
  bool compactShown = false;
  QHash<QLayout*, QPair<int, QMargins>> normalGaps;
  QHash<QWidget*, QPair<QSize, QSize>> normalBounds;
  int normalStatusRowHeight = -1;

  // The close sequence: requestClose sets closing; closeIfDone ends it.
  bool closing = false;
  bool destroying = false;
  bool closeSent = false;
  bool samplerEnded = false;
  int messagesShown = 0; // message boxes open (closing waits for them)
};
