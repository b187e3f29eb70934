// Set-up and teardown of the main window.
#include "ndiwindow.h"
#include "ui_ndiwindow.h"
#include "windowtexts.h"

#include "ndi/ndimetatypes.h"
#include "ndi/receivetest.h"
#include "ndi/sourcefinder.h"
#include "ndi/streamreceiver.h"
#include "tavo_ndi_ext.h"
#include "widgets/customheader.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

// Builds the form first, since everything after it reaches into ui, then lets initialize() fill
// the panels and start the finder, and last moves the finished panels into a scroll area.
NDIWindow::NDIWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::NDIWindow) {
  ui->setupUi(this);

  QPalette palette;
  // All three groups are set, so the ring keeps its colours when the window loses focus or is
  // disabled.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setBrush(group, QPalette::Window, QColor(32, 32, 32));
    palette.setBrush(group, QPalette::AlternateBase, QColor(32, 32, 32));
    palette.setBrush(group, QPalette::Highlight, QColor(21, 207, 187));
    palette.setBrush(group, QPalette::Base, QColor(23, 23, 23));
    palette.setBrush(group, QPalette::Shadow, QColor(23, 23, 23));
    palette.setBrush(group, QPalette::Text, QColor(21, 207, 187));
  }
  ui->progress_viewer->setPalette(palette);
  ui->progress_viewer->setOutlinePenWidth(0);
  ui->progress_viewer->setDecimalPlaces(0);
  // With this range the percentage equals the value: 40 shows as 40 percent.
  ui->progress_viewer->setRange(0, 100);
  ui->progress_viewer->setValue(0);
  ui->progress_viewer->setValueFormat(QStringLiteral("%p"));

  // The data rate chart of the receiver page is never shown.
  ui->dataflow->hide();

  ui->waiting_spinner->startAnimation();
  ui->waiting_spinner->setColor(QColor(21, 207, 187));
  ui->waiting_spinner->hide();

  // Null until an array is allocated, so the destructor's delete[] does nothing if none ever was.
  sourceChecks = nullptr;
  sourceInfos = nullptr;

  initialize();

  testTimer.setSingleShot(true);
  // A coarse timer may fire up to 5 % early: three seconds of a minute.
  testTimer.setTimerType(Qt::PreciseTimer);
  ui->widPreviewWrapper->hide();

  // On a screen smaller than the panels need (the frame then takes the
  // screen's size), they scroll; where they fit, nothing shows of this.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("centralScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // takeCentralWidget() hands the panels over without deleting them, and the scroll area becomes
  // their owner. Calling setCentralWidget(scroll) while they were still the central widget would
  // have the window delete them.
  scroll->setWidget(takeCentralWidget());
  scroll->viewport()->setAutoFillBackground(false);
  // Has to follow setWidget(), which turns background filling on for the widget it is given.
  scroll->widget()->setAutoFillBackground(false);
  setCentralWidget(scroll);
}

// Runs on the window's own thread and blocks it at each wait(), so no queued call is delivered
// meanwhile. Nothing waited for here may depend on this event loop.
NDIWindow::~NDIWindow() {
  destroying = true; // no search starts again
  stopAnalysisTools();
  // A thread object that has already been deleted leaves a null QPointer, which is skipped.
  for (const QPointer<QThread>& thread : analysisThreads)
    if (thread)
      thread->wait(); // within seconds: the tool was told to stop
  // Everything that calls into the runtime ends before NDIlib_destroy: running
  // receivers, the discovery, the probes, then the finder itself. Their quit()
  // would come queued through this thread's event loop: ask directly.
  delete receiveTest;
  // The finder exists only if the runtime could be initialized.
  if (finder)
    finder->requestStop();
  // quit() takes effect only when the finder's running slot has returned to the thread's event
  // loop, so the stop request comes first. If the thread was never started, wait() returns at
  // once.
  findThread.quit();
  findThread.wait();
  stopProbes();
  // Each thread must have ended before its receiver goes, as it may still be using it, and before
  // the QThread goes, as Qt aborts the program when a running one is destroyed.
  for (const Probe& probe : qAsConst(probes)) {
    probe.thread->quit();
    probe.thread->wait();
    delete probe.receiver;
    delete probe.thread;
  }
  probes.clear();
  // The finder belongs to findThread; deleting it from this thread is allowed only because that
  // thread has ended.
  delete finder;
  finder = nullptr;
  NDIlib_destroy();
  // Frees only the struct of pointers; the widgets are children of the window and go with the
  // QWidget base afterwards.
  delete ui;
  delete[] sourceChecks;
  delete[] sourceInfos;
}

// Prepares the panels before connecting most signals, then the finder if the runtime starts.
// Without the runtime the window still opens, with its source list and refresh button explaining
// the reason.
void NDIWindow::initialize() {
  initPanels();
  connectSignals();
  connect(&preview, &QThread::finished, this, &NDIWindow::closeIfDone);

  if (NDIlib_initialize()) {
    // Signals that cross threads copy their arguments through Qt's type registry, so this comes
    // before any search can report.
    registerNdiMetaTypes();
    // Created without a parent, because moveToThread() refuses an object that has one; the
    // destructor therefore deletes it.
    finder = new SourceFinder;
    // The box only reports the failure; the connections below are made all the same.
    if (!finder->hasFinder())
      QMessageBox::information(nullptr, WindowTexts::error(), WindowTexts::cannotCreateFinder(),
                               QMessageBox::Ok);
    // One search runs as a chain: findThread starts, start() runs in it, finished makes the thread
    // quit, and the thread's own finished signal calls searchThreadEnded(). Qt picks direct or
    // queued delivery when a signal is emitted, so connecting before moveToThread() still brings
    // the results to the window's thread.
    connect(finder, &SourceFinder::didFindNIDSources, this, &NDIWindow::getNDISource);
    connect(&findThread, &QThread::started, finder, &SourceFinder::start);
    connect(finder, &SourceFinder::finished, &findThread, &QThread::quit);
    connect(finder, &SourceFinder::finished, this, &NDIWindow::findThreadFinished);
    connect(&findThread, &QThread::finished, this, &NDIWindow::searchThreadEnded);
    finder->moveToThread(&findThread);
    // Comes after the connections and the move, so a search begun here cannot report to nobody or
    // run in the window's thread.
    refreshSource();
  } else {
    // Start-up has told why in a box; the window stays for the machine's
    // facts, the benchmark and data files, and its source list says why it
    // has no sources.
    const QString why = WindowTexts::noRuntime(QString::fromUtf8(tavo_ndi_backend_report()));
    ui->sourceList->setPlaceholderText(WindowTexts::noRuntimePlaceholder());
    // The casts give the braced list one element type; the two widget classes differ.
    for (QWidget* list : {static_cast<QWidget*>(ui->sourceList), static_cast<QWidget*>(ui->sourceTable)})
      list->setToolTip(why);
    // No finder is made in this branch, so the button leading to refreshSource() is switched off.
    ui->btn_refresh->setEnabled(false);
    ui->btn_refresh->setToolTip(why);
  }
  loadNetworkAdapters();
  showBuildVersion();
}

// Sets the starting state: first tab, mode 1 (the one singleOption selects), the charts' scales,
// the source and detail tables and the combo boxes.
void NDIWindow::initPanels() {
  switchTab(0);
  switchMode(1);
  showMachineFacts();

  ui->dataPlot->title = QStringLiteral("DATA RATE");
  ui->fpsPlot->title = QStringLiteral("FPS");
  ui->pingPlot->title = QStringLiteral("Frame Length");
  ui->analysis_latency_plot->title = QStringLiteral("LATENCY TEST");
  ui->analysis_data_plot->title = QStringLiteral("DATA RATE");
  ui->pingPlot->maxY = 10;
  ui->pingPlot->yTickCount = 3;
  ui->pingPlot->dropMarkSource = DropMarkSource::FrameLengths;
  // The frame length plot has its own scale above, and fpsPlot keeps the class defaults.
  for (CustomPlot* plot : {ui->dataPlot, ui->analysis_latency_plot, ui->analysis_data_plot}) {
    plot->maxY = 100;
    plot->yTickCount = 6;
  }
  // Runs once title, range and tick count are set; put further plot settings above this loop.
  for (CustomPlot* plot :
       {ui->fpsPlot, ui->dataPlot, ui->pingPlot, ui->analysis_latency_plot, ui->analysis_data_plot})
    plot->initPanel();

  sourceHeader = new CustomHeader(Qt::Horizontal, ui->sourceTable);
  sourceHeader->setBoxChecked(false);
  ui->sourceTable->setSelectionMode(QAbstractItemView::NoSelection);
  ui->sourceTable->setHorizontalHeader(sourceHeader);
  sourceHeader->setCascadingSectionResizes(false);
  sourceHeader->setDefaultSectionSize(30);
  sourceHeader->setMinimumSectionSize(30);
  sourceHeader->setStretchLastSection(true);
  sourceHeader->setSectionResizeMode(QHeaderView::Fixed);
  // Puts the header below the details button in stacking order, so the button stays visible and
  // clickable where they overlap.
  sourceHeader->stackUnder(ui->sourceTable->detailsButton());
  connect(sourceHeader, &CustomHeader::changed, this, &NDIWindow::setAllSourcesChecked);

  ui->horizontalWidget_collapse->hide();
  ui->btn_collapsing->hide();
  ui->multiInfoContainer->hide();
  connect(ui->btn_expanding, &QToolButton::clicked, this, &NDIWindow::expandDetails);
  connect(ui->btn_collapsing, &QToolButton::clicked, this, &NDIWindow::collapseDetails);

  ui->tblStatus->viewport()->installEventFilter(this); // its columns follow its width
  // The loop repeats the length of this array; change both together.
  const int detailWidths[] = {40, 500, 140, 60, 60, 60, 60};
  for (int column = 0; column < 7; ++column)
    ui->detailTable->setColumnWidth(column, detailWidths[column]);
  ui->detailTable->setExpandFlag(false);

  // A direct connection runs the slot before the emitting call returns.
  connect(ui->sourceTable, &QtCustomTableWidget::clickedDetails, this, &NDIWindow::expandDetails,
          Qt::DirectConnection);
  connect(ui->detailTable, &QtCustomTableWidget::clickedDetails, this, &NDIWindow::collapseDetails,
          Qt::DirectConnection);
  connect(ui->sourceList, qOverload<int>(&QComboBox::currentIndexChanged), this, &NDIWindow::showSourceInfo,
          Qt::DirectConnection);

  // Unset data is an invalid QVariant, which reads as the integer 0; -1 keeps this first entry
  // apart from index 0.
  if (ui->cmbPreviewSources->count() > 0)
    ui->cmbPreviewSources->setItemData(0, -1, Qt::UserRole);
  connect(ui->cmbPreviewSources, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &NDIWindow::previewSourceChanged, Qt::DirectConnection);
  // Connected before initialize() calls loadNetworkAdapters(), so index changes made there already
  // reach the slot.
  connect(ui->cmbNetworkAdapters, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &NDIWindow::showNetworkAdapter, Qt::DirectConnection);

  ui->widSystemUptime->hide();
  connect(&uptimeTimer, &QTimer::timeout, this, &NDIWindow::updateUptime);
  uptimeTimer.start(100);
}

// To be called once: a second call would double the connections, and each point would be appended
// to its chart twice.
void NDIWindow::connectSignals() {
  // Slots of one signal run in the order they were connected, so TimeUpdated() is done before the
  // live figures are shown.
  connect(&progressTimer, &QTimer::timeout, this, &NDIWindow::TimeUpdated);
  connect(&progressTimer, &QTimer::timeout, this, &NDIWindow::showLiveFigures);
  connect(ui->btn_dev, &QToolButton::clicked, this, &NDIWindow::click_btn_dev);
  connect(ui->btn_network, &QToolButton::clicked, this, &NDIWindow::click_btn_network);
  connect(ui->btn_system, &QToolButton::clicked, this, &NDIWindow::click_btn_system);
  // clicked is emitted for a user's click and not by setChecked(), so code that merely checks a
  // mode button does not switch modes through here. Only this mode folds the details away first.
  connect(ui->singleOption, &QRadioButton::clicked, this, [this] {
    collapseDetails();
    switchMode(1);
  });
  connect(ui->multiOption, &QRadioButton::clicked, this, [this] { switchMode(2); });
  connect(ui->analysisOption, &QRadioButton::clicked, this, [this] { switchMode(3); });
  connect(ui->benchmarkOption, &QRadioButton::clicked, this, [this] { switchMode(4); });
  for (QToolButton* button : {ui->btn_import, ui->btn_import1})
    connect(button, &QToolButton::clicked, this, &NDIWindow::importData);
  for (QToolButton* button : {ui->btn_export, ui->btn_export1})
    connect(button, &QToolButton::clicked, this, &NDIWindow::exportData);
  connect(ui->btn_refresh, &QToolButton::clicked, this, &NDIWindow::refreshSource);
  connect(ui->btn_test, &QToolButton::clicked, this, &NDIWindow::startStopTest);
  connect(ui->loadTrack, &CpuGpuTrack::finished, this, &NDIWindow::trackFinished);
  connect(ui->btn_benchmark, &QToolButton::clicked, this, &NDIWindow::startBenchmark);

  // The window's signals feed the charts, so the code emitting them need not know which plots
  // listen. dataRateRender goes to two plots, one on the receiver page and one for the analysis.
  connect(this, &NDIWindow::frameRender, ui->fpsPlot, &CustomPlot::appendNewData);
  connect(this, &NDIWindow::dataRateRender, ui->dataPlot, &CustomPlot::appendNewData);
  connect(this, &NDIWindow::dataRateRender, ui->analysis_data_plot, &CustomPlot::appendNewData);
  connect(this, &NDIWindow::pingRender, ui->pingPlot, &CustomPlot::appendNewData);
  connect(this, &NDIWindow::videoSizeRender, ui->analysis_latency_plot, &CustomPlot::appendNewMultiData);
  connect(this, &NDIWindow::fpsSetMetaInfo, ui->fpsPlot, &CustomPlot::setMetaInfo);
  // The latency plot takes its set-up from the data rate signal too, although its points come
  // through videoSizeRender.
  for (CustomPlot* plot : {ui->dataPlot, ui->analysis_latency_plot, ui->analysis_data_plot})
    connect(this, &NDIWindow::dataRateSetMetaInfo, plot, &CustomPlot::setMetaInfo);
  connect(this, &NDIWindow::pingSetMetaInfo, ui->pingPlot, &CustomPlot::setMetaInfo);
  connect(this, &NDIWindow::setGraphLabel, ui->fpsPlot, &CustomPlot::setGraphLabel);
  connect(this, &NDIWindow::setGraphLabel, ui->pingPlot, &CustomPlot::setGraphLabel);
}
