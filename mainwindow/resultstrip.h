#pragma once

#include "ndi/testrecorder.h"

#include <QUrl>
#include <QWidget>
#include <functional>

namespace Ui {
class ResultStrip;
}

// The answer of the last receive test, in the PROGRESS STATUS area: the
// verdict in the accent colour (PASS) or the error colour (SHORT), how the
// test ended, where its record is, and OPEN REPORT (the report page beside
// the record, as tavo-report -o writes it, opened in the desktop's browser)
// and SHOW FILE (the record's folder). Hidden until a test has ended.
class ResultStrip : public QWidget {
  Q_OBJECT

public:
  explicit ResultStrip(QWidget* parent = nullptr);
  ~ResultStrip() override;

  void showOutcome(const TestOutcome& outcome);
  // Hides the strip (a new test starts), keeping its room.
  void clear();

  // Opens a page or a folder; the desktop's own (QDesktopServices) unless
  // replaced (tests do).
  using UrlOpener = std::function<bool(const QUrl&)>;
  void setUrlOpener(UrlOpener opener);

  // The texts shown, before they are shortened to fit.
  QString verdictText() const { return verdict; }
  QString endedText() const { return ended; }
  QString recordText() const { return recordLine; }

signals:
  // OPEN REPORT wrote the page at path and asked for it to be opened.
  void reportOpened(const QString& path);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void openReport();
  void reportWritten(const QString& path, const QString& error);
  void showFile();
  void showTexts();
  static void setFlag(QWidget* widget, const char* name, bool on);

  Ui::ResultStrip* ui;
  UrlOpener opener;
  QString recordPath;
  QString folderPath;
  QString verdict;
  QString ended;
  QString recordLine;
  bool writing = false;
};
