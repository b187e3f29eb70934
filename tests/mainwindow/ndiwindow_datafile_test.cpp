// Export and import of the data file through the window's buttons, its
// dialogs answered as a person would.
#include "charts/customplot.h"
#include "charts/customsourcebutton.h"
#include "mainwindow/ndiwindow.h"
#include "widgets/custommessagebox.h"
#include "windowchildren.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <functional>

#include <sys/stat.h>

namespace {

// Answers the dialogs the window opens, in order, and notes what each showed.
class Dialogs : public QObject {
public:
  // For a box the two lines are its first and fourth text lines; for a file dialog they are the
  // window title and the name filters joined by ";". An unexpected dialog has its class name in
  // kind and both lines empty.
  struct Shown {
    QString kind; // "box" or "file"
    QString line1, line4;
  };
  // Grows for as long as the object lives, so in a test that presses several buttons the indexes
  // run on from one press to the next.
  QList<Shown> shown;

  // Answers for the boxes and file dialogs still to come: true/false (OK or
  // close) for a box, a path (empty: cancel) for a file dialog.
  void expectBox(bool ok) {
    // Captured by value: the answer runs later from the timer, when the parameters of this call
    // are gone.
    answers.append([=](QWidget* w) { return answerBox(w, ok); });
  }
  void expectFile(const QString& path) {
    answers.append([=](QWidget* w) { return answerFile(w, path); });
  }
  // An empty queue does not prove that nothing else opened, since a surplus dialog is merely noted
  // in shown. The tests therefore check the size of shown too.
  bool allAnswered() const { return answers.isEmpty(); }

  // A button press returns once its dialogs are closed, so the answers have to come from a timer
  // that fires in the dialogs' own event loop. Create this object and queue the answers before
  // pressing.
  Dialogs() {
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [this] { poll(); });
    timer.start();
  }

private:
  void poll() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible() || !qobject_cast<QDialog*>(top) || top->property("answered").toBool())
        continue;
      // Marks the dialog so that a later tick does not spend the next answer on it while it is
      // still visible.
      top->setProperty("answered", true);
      // The answer leaves the queue before it runs, so a dialog of the wrong kind uses it up. Such
      // a dialog, or one that comes when no answer is left, is noted and rejected; otherwise the
      // press would wait for it forever.
      if (answers.isEmpty() || !answers.takeFirst()(top)) {
        shown.append({QStringLiteral("unexpected %1").arg(top->metaObject()->className()), {}, {}});
        static_cast<QDialog*>(top)->reject();
      }
      // One dialog a tick: the answer may have deleted widgets that the rest of this list still
      // points to.
      return;
    }
  }
  // Returns false for another kind of dialog without touching it, which leaves the noting and
  // closing to poll().
  bool answerBox(QWidget* w, bool ok) {
    auto* box = qobject_cast<CustomMessageBox*>(w);
    if (!box)
      return false;
    shown.append({QStringLiteral("box"), box->findChild<QLabel*>("lblText")->text(),
                  box->findChild<QLabel*>("lblText1_1")->text()});
    if (ok)
      box->findChild<QToolButton*>("btnOk")->click();
    else
      QTest::keyClick(box, Qt::Key_Escape);
    return true;
  }
  bool answerFile(QWidget* w, const QString& path) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (!dialog)
      return false;
    // Noted before the answer, while the dialog is sure to exist.
    shown.append({QStringLiteral("file"), dialog->windowTitle(), dialog->nameFilters().join(';')});
    if (path.isEmpty()) {
      dialog->reject();
    } else {
      // Typed in full: the dialog's folder view fills in the background.
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
      // QFileDialog declares accept() protected while QDialog has it public. The cast makes the
      // call possible, and as the function is virtual the file dialog's own version still runs,
      // with its checks and its default suffix.
      static_cast<QDialog*>(dialog)->accept(); // as the Open or Save button does
    }
    return true;
  }

  QTimer timer;
  // Used from the front, so the order of the expect calls is the order in which the dialogs must
  // appear.
  QList<std::function<bool(QWidget*)>> answers;
};

// A file that cannot be opened gives a text no data file starts with, so a failed check shows the
// cause instead of looking like an empty file.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The file is closed when this returns, so its bytes are written out before the window reads it.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

} // namespace

class NDIWindowDataFileTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();

  void exportThenImportAMultipleTest();
  void importsTheExample();
  void analysisTestRoundTrip();
  void benchmarkExportIsEmpty();
  void cancelledPromptLoadsNothing();
  void brokenFilesTellTheUser_data();
  void brokenFilesTellTheUser();
  void onlyFilesAreRead_data();
  void onlyFilesAreRead();
  void failedExportTellsTheUser();

private:
  template <typename T = QWidget> T* w(const char* name) { return namedChild<T>(window, name); }
  CustomPlot* plot(const char* name) { return w<CustomPlot>(name); }
  void press(const char* button) { w<QToolButton>(button)->click(); }
  // Either import button can start revision mode, and both have to show it.
  bool revisionMarked() {
    return w("btn_import")->property("selected").toBool() && w("btn_import1")->property("selected").toBool();
  }

  // One window serves all the slots, so what a test leaves in it reaches the next one unless
  // init() resets it.
  NDIWindow* window = nullptr;
  QTemporaryDir dir;
};

void NDIWindowDataFileTest::initTestCase() {
  QVERIFY(dir.isValid());
  // An existing file stands in for the installed analysis tool.
  qputenv("TAVO_ANALYSIS_TOOL", QCoreApplication::applicationFilePath().toLocal8Bit());
  window = new NDIWindow;
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window));
}

void NDIWindowDataFileTest::cleanupTestCase() {
  delete window;
}

// Puts back what an import changes: the marks on the two buttons, the chosen mode and the contents
// of the charts.
void NDIWindowDataFileTest::init() {
  for (const char* name : {"btn_import", "btn_import1"})
    w(name)->setProperty("selected", false);
  w<QRadioButton>("singleOption")->click();
  // The arguments are the ends of the time and value axes and the number of sources; 0 sources
  // leaves the chart without a series.
  for (const char* name : {"fpsPlot", "pingPlot", "analysis_latency_plot", "analysis_data_plot"})
    plot(name)->setMetaInfo(60, 60, 0);
}

void NDIWindowDataFileTest::exportThenImportAMultipleTest() {
  w<QRadioButton>("multiOption")->click();
  CustomPlot* fps = plot("fpsPlot");
  CustomPlot* ping = plot("pingPlot");
  // Three sources, but source 1 gets no samples below, so the file must carry an empty series
  // between two filled ones.
  fps->setMetaInfo(120, 60, 3);
  ping->setMetaInfo(120, 10, 3);
  for (int k = 0; k < 50; ++k) {
    fps->appendNewData(0, 16 * k, 59.94 - k % 3);
    // Sevenths have endless decimals, which makes the rounding to six digits visible after the
    // import.
    fps->appendNewData(2, 17 * k + 5, 30 + k / 7.0);
    ping->appendNewData(0, 16 * k, 16.6833);
    ping->appendNewData(2, 17 * k + 5, 33.3667);
  }
  fps->appendNewData(0, 900, 61.5); // the axis grows to 70
  // A label is not part of the data file; after the import the buttons must be numbered 1 to 3
  // again.
  fps->setGraphLabel(1, QStringLiteral("7"));
  QCOMPARE(fps->maxY, 70.0);

  const QString path = dir.filePath("multi"); // the dialog adds .tvx
  Dialogs dialogs;
  dialogs.expectFile(path);
  press("btn_export1");
  QVERIFY(dialogs.allAnswered());
  QCOMPARE(dialogs.shown.size(), 1);
  QCOMPARE(dialogs.shown[0].line1, QStringLiteral("Export Data"));
  QCOMPARE(dialogs.shown[0].line4, QStringLiteral("Korvane NDI TAVO Data Files (*.tvx)"));
  const QByteArray text = readAll(path + ".tvx");
  // Axis ends 120 and 70, three series, and 51 rows in the first: the 50 of the loop and the one
  // at 900. The second row is 59.94 - 1 at 16 ms.
  QVERIFY2(text.startsWith("MULTITEST\nFPSCHART\n120 70\n3\n51\n0 59.94\n16 58.94\n"), text.left(80));

  // Something else on screen, then the file back.
  w<QRadioButton>("singleOption")->click();
  // Other axes and a single source, so the checks below can pass only if the file brought the old
  // values back.
  fps->setMetaInfo(60, 90, 1);
  ping->setMetaInfo(60, 10, 1);
  dialogs.expectBox(true);
  dialogs.expectFile(path + ".tvx");
  press("btn_import");
  QVERIFY(dialogs.allAnswered());
  // The export's file dialog is still entry 0; the prompt and the import dialog follow it.
  QCOMPARE(dialogs.shown.size(), 3);
  QCOMPARE(dialogs.shown[1].line1, QStringLiteral("YOU HAVE ACTIVATED THE REVISION MODE"));
  QCOMPARE(dialogs.shown[1].line4, QStringLiteral("Select a Tavo Report to visualize the graphs in Tavo."));
  QCOMPARE(dialogs.shown[2].line1, QStringLiteral("Import Data"));

  QVERIFY(revisionMarked());
  QVERIFY(w<QRadioButton>("multiOption")->isChecked());
  QCOMPARE(fps->maxX, 120.0);
  QCOMPARE(fps->maxY, 70.0);
  QCOMPARE(fps->sourceCount, 3);
  QCOMPARE(fps->valuePoints(0).size(), 51);
  QCOMPARE(fps->valuePoints(0).last(), QPointF(900, 61.5));
  QVERIFY(fps->valuePoints(1).isEmpty());
  QCOMPARE(fps->valuePoints(2).size(), 50);
  QCOMPARE(fps->valuePoints(2)[10].y(), 31.4286); // 30 + 10/7 to 6 digits
  // The axis began at 10 and had grown to hold 33.3667 before the export; the file keeps the grown
  // end.
  QCOMPARE(ping->maxY, 40.0);
  // The fourth sample of the loop: 17 * 3 + 5 = 56.
  QCOMPARE(ping->valuePoints(2)[3], QPointF(56, 33.3667));
  QStringList labels;
  for (CustomSourceButton* button : fps->sourceButtons)
    labels << button->label();
  QCOMPARE(labels, (QStringList{"1", "2", "3"}));
}

void NDIWindowDataFileTest::importsTheExample() {
  const QString path = dir.filePath("example.tvx");
  writeFile(path, "SINGLETEST\nFPSCHART\n60 90\n1\n2\n16 0\n33 59.94\nPINGCHART\n60 20\n1\n2\n16 0\n33 17\n");
  // Starts in another mode, so the SINGLETEST tag has to switch the window back.
  w<QRadioButton>("multiOption")->click();
  Dialogs dialogs;
  dialogs.expectBox(true);
  dialogs.expectFile(path);
  press("btn_import1");
  QVERIFY(dialogs.allAnswered());
  QCOMPARE(dialogs.shown.size(), 2); // no error
  QVERIFY(w<QRadioButton>("singleOption")->isChecked());
  QCOMPARE(plot("fpsPlot")->valuePoints(0), (QVector<QPointF>{{16, 0}, {33, 59.94}}));
  QCOMPARE(plot("pingPlot")->maxY, 20.0);
  QCOMPARE(plot("pingPlot")->valuePoints(0), (QVector<QPointF>{{16, 0}, {33, 17}}));

  // Saved again from another mode: still the SINGLE test the charts show.
  w<QRadioButton>("multiOption")->click();
  const QString again = dir.filePath("again.tvx");
  dialogs.expectFile(again);
  press("btn_export1");
  QVERIFY(dialogs.allAnswered());
  const QByteArray text = readAll(again);
  QVERIFY2(text.startsWith("SINGLETEST\nFPSCHART\n"), text.left(40));
}

void NDIWindowDataFileTest::analysisTestRoundTrip() {
  w<QRadioButton>("analysisOption")->click();
  CustomPlot* latency = plot("analysis_latency_plot");
  CustomPlot* rate = plot("analysis_data_plot");
  latency->setMetaInfo(70, 100, 1);
  rate->setMetaInfo(70, 100, 1);
  for (int s = 1; s <= 5; ++s) {
    // The values go in as minimum, maximum, average, but a file row holds time, average, maximum,
    // minimum. For s = 1 that is 3, 10, 6.5 here and "1000 6.5 10 3" in the file.
    latency->appendNewMultiData(0, 1000 * s, 2 + s, 9 + s, 5.5 + s);
    rate->appendNewData(0, 1000 * s, 120 + s);
  }
  const QString path = dir.filePath("analysis.tvx");
  Dialogs dialogs;
  dialogs.expectFile(path);
  press("btn_export");
  QVERIFY(readAll(path).startsWith("ANALYSISTEST\nLATENCYCHART\n70 100\n1\n5\n1000 6.5 10 3\n"));

  // Leaves the mode and empties both charts, so that the import has to restore all of it.
  w<QRadioButton>("singleOption")->click();
  latency->setMetaInfo(60, 100, 0);
  rate->setMetaInfo(60, 100, 0);
  dialogs.expectBox(true);
  dialogs.expectFile(path);
  press("btn_import");
  QVERIFY(dialogs.allAnswered());
  QCOMPARE(dialogs.shown.size(), 3);
  QVERIFY(w<QRadioButton>("analysisOption")->isChecked());
  QCOMPARE(latency->avgPoints(0).size(), 5);
  QCOMPARE(latency->avgPoints(0)[0], QPointF(1000, 6.5));
  QCOMPARE(latency->maxPoints(0)[0], QPointF(1000, 10));
  QCOMPARE(latency->minPoints(0)[0], QPointF(1000, 3));
  QCOMPARE(rate->valuePoints(0)[4], QPointF(5000, 125));
  QCOMPARE(rate->maxX, 70.0);
}

void NDIWindowDataFileTest::benchmarkExportIsEmpty() {
  plot("fpsPlot")->setMetaInfo(60, 90, 1);
  // One point in a chart, to show that neither the empty export nor its import touches what is
  // there.
  plot("fpsPlot")->appendNewData(0, 16, 59.94);
  w<QRadioButton>("benchmarkOption")->click();
  const QString path = dir.filePath("benchmark.tvx");
  Dialogs dialogs;
  dialogs.expectFile(path);
  press("btn_export");
  QVERIFY(QFileInfo::exists(path));
  // The file is created even though there is nothing to put in it.
  QCOMPARE(QFileInfo(path).size(), 0);
  // Importing it changes nothing but the revision marking.
  dialogs.expectBox(true);
  dialogs.expectFile(path);
  press("btn_import1");
  QVERIFY(dialogs.allAnswered());
  // One dialog for the export and two for the import: an empty file brings no error box.
  QCOMPARE(dialogs.shown.size(), 3);
  QVERIFY(revisionMarked());
  QVERIFY(w<QRadioButton>("benchmarkOption")->isChecked());
  QCOMPARE(plot("fpsPlot")->valuePoints(0).size(), 1);
}

void NDIWindowDataFileTest::cancelledPromptLoadsNothing() {
  const QString path = dir.filePath("cancel.tvx");
  writeFile(path, "MULTITEST\n");
  Dialogs dialogs;
  dialogs.expectBox(false); // closed
  press("btn_import");
  // Closing the prompt ends the import, so no file dialog may follow.
  QCOMPARE(dialogs.shown.size(), 1);
  dialogs.expectBox(true);
  dialogs.expectFile(QString()); // file dialog cancelled
  press("btn_import");
  QVERIFY(dialogs.allAnswered());
  QCOMPARE(dialogs.shown.size(), 3);
  // Agreeing to the prompt is not enough: the buttons stay unmarked as long as no file is chosen.
  QVERIFY(!revisionMarked());
  QVERIFY(w<QRadioButton>("singleOption")->isChecked());
}

void NDIWindowDataFileTest::brokenFilesTellTheUser_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("fpsPoints"); // -1: the chart keeps what it showed
  QTest::addColumn<QString>("message");
  // FPSCHART is used up as the test tag, which is why the message names "60", the word after it.
  QTest::newRow("begins with a block")
      << QByteArray("FPSCHART\n60 90\n1\n2\n16 0\n33 59.94\n") << -1
      << "The data file is damaged: \"60\" stands where a chart block should "
         "begin. Nothing was loaded.";
  // PINGCHART promises five rows and has one. The FPSCHART block before it is complete, so its two
  // points are shown.
  QTest::newRow("ends inside the second block")
      << QByteArray("SINGLETEST\nFPSCHART\n60 90\n1\n2\n16 0\n33 59.94\nPINGCHART\n60 20\n1\n5\n16 0\n") << 2
      << "The data file is damaged: the file ends inside the PINGCHART block. The charts read before it are "
         "shown.";
  QTest::newRow("too many series")
      << QByteArray("SINGLETEST\nFPSCHART\n60 90\n100\n") << -1
      << "The data file is damaged: the FPSCHART block names 100 series (at most "
         "64). Nothing was loaded.";
}

void NDIWindowDataFileTest::brokenFilesTellTheUser() {
  QFETCH(QByteArray, text);
  QFETCH(int, fpsPoints);
  QFETCH(QString, message);
  CustomPlot* fps = plot("fpsPlot");
  // Seven points beforehand make the outcomes distinct: 7 if the chart was left alone, 2 if the
  // file's block was loaded.
  fps->setMetaInfo(60, 90, 1);
  for (int k = 0; k < 7; ++k)
    fps->appendNewData(0, 16 * k, 59.94);
  // The row's name is part of the path, so each row writes its own file in the shared folder.
  const QString path = dir.filePath(QStringLiteral("broken-%1.tvx").arg(QTest::currentDataTag()));
  writeFile(path, text);
  Dialogs dialogs;
  dialogs.expectBox(true);
  dialogs.expectFile(path);
  // The third dialog is the error box, which comes after the file has been chosen.
  dialogs.expectBox(true);
  press("btn_import");
  QVERIFY(dialogs.allAnswered());
  QCOMPARE(dialogs.shown.size(), 3);
  QCOMPARE(dialogs.shown[2].line1, QStringLiteral("FAIL"));
  QCOMPARE(dialogs.shown[2].line4, message);
  QCOMPARE(fps->valuePoints(0).size(), fpsPoints < 0 ? 7 : fpsPoints);
}

void NDIWindowDataFileTest::onlyFilesAreRead_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("message"); // empty: loaded without a word
  QTest::addColumn<int>("fpsPoints");   // -1: the chart keeps what it showed
  // The message describes what the link leads to, so following a link must not get round the check
  // for a regular file.
  QTest::newRow("symlink to /dev/zero")
      << "zero"
      << "The data file could not be read: it is not a regular file (a character device)" << -1;
  QTest::newRow("FIFO") << "fifo"
                        << "The data file could not be read: it is not a regular file (a FIFO)" << -1;
  QTest::newRow("larger than 64 MiB") << "large"
                                      << "The data file could not be read: it holds more than 64 MiB" << -1;
  // Each block replaces the one before: what shows is the last.
  QTest::newRow("2.7 million one-point blocks") << "blocks" << QString() << 1;
}

// None of these may freeze the window: opening a FIFO waits for a writer,
// /dev/zero never ends, and a chart per block would take minutes.
void NDIWindowDataFileTest::onlyFilesAreRead() {
  QFETCH(QString, kind);
  QFETCH(QString, message);
  QFETCH(int, fpsPoints);
  CustomPlot* fps = plot("fpsPlot");
  fps->setMetaInfo(60, 90, 1);
  for (int k = 0; k < 7; ++k)
    fps->appendNewData(0, 16 * k, 59.94);
  const QString path = dir.filePath(QStringLiteral("%1.tvx").arg(kind));
  if (kind == "zero") {
    QVERIFY(QFile::link("/dev/zero", path));
  } else if (kind == "fifo") {
    // Nobody opens the writing end, so a plain blocking open for reading would never return.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  } else if (kind == "large") {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One byte over the limit. Resizing sets the length without this test having to write 64 MiB.
    QVERIFY(file.resize(64 * 1024 * 1024 + 1));
  } else {
    // 2.7 million blocks of 23 bytes are about 62.1 million bytes, below the limit of 67108864, so
    // the file is read in full. A longer block or a higher count could push it over and test the
    // size limit instead.
    writeFile(path, "SINGLETEST\n" + QByteArray("FPSCHART\n60 90\n1\n1\n0 1\n").repeated(2700000) +
                        "FPSCHART\n60 90\n1\n1\n500 30\n");
  }
  Dialogs dialogs;
  dialogs.expectBox(true);
  dialogs.expectFile(path);
  if (!message.isEmpty())
    dialogs.expectBox(true);
  press("btn_import");
  QVERIFY(dialogs.allAnswered());
  QCOMPARE(dialogs.shown.size(), message.isEmpty() ? 2 : 3);
  if (!message.isEmpty())
    QCOMPARE(dialogs.shown[2].line4, message);
  // A file that is refused must leave the buttons unmarked as well.
  QCOMPARE(revisionMarked(), message.isEmpty());
  QCOMPARE(fps->valuePoints(0).size(), fpsPoints < 0 ? 7 : fpsPoints);
  // The repeated blocks hold the point (0, 1) and the last one (500, 30), so this shows which
  // block won.
  if (fpsPoints > 0)
    QCOMPARE(fps->valuePoints(0).last(), QPointF(500, 30));
}

void NDIWindowDataFileTest::failedExportTellsTheUser() {
  // The folder does not exist, so the file cannot be created.
  const QString path = dir.filePath("no-such-folder/report.tvx");
  Dialogs dialogs;
  dialogs.expectFile(path);
  dialogs.expectBox(true);
  press("btn_export");
  QVERIFY(dialogs.allAnswered());
  QCOMPARE(dialogs.shown.size(), 2);
  QCOMPARE(dialogs.shown[1].line1, QStringLiteral("FAIL"));
  // Just the beginning is compared; the reason that follows it is left open.
  QVERIFY2(dialogs.shown[1].line4.startsWith(QStringLiteral("The data file could not be written: ")),
           qPrintable(dialogs.shown[1].line4));
  QVERIFY(!QFileInfo::exists(path));
}

// Runs with a full QApplication, which the window and its dialogs need.
QTEST_MAIN(NDIWindowDataFileTest)
#include "ndiwindow_datafile_test.moc"
