// Resizing: the compact arrangement for short screens, and the status
// table's columns.
#include "ndiwindow.h"
#include "ui_ndiwindow.h"

#include <QHeaderView>
#include <QLayout>

namespace {

// The gaps of one layout in the compact arrangement: spacing, then the
// margins left, top, right, bottom.
struct CompactGaps {
  const char* layout;
  int spacing;
  QMargins margins;
};

const CompactGaps compactGaps[] = {
    {"horizontalLayout", 8, {0, 0, 0, 0}},      {"verticalLayout", 8, {0, 0, 0, 0}},
    {"verticalLayout_vW", 8, {20, 10, 20, 8}},  {"vl_pageSingleContainer", 6, {0, 0, 0, 0}},
    {"verticalLayout_vW1", 8, {40, 10, 40, 8}}, {"vl_widReceiverCharts", 6, {6, 10, 6, 6}},
    {"vl_middleContainer", 8, {12, 0, 12, 8}},  {"vl_widAnalysisCharts", 6, {15, 10, 15, 10}},
    {"verticalLayout_3", 8, {0, 0, 0, 0}},      {"vl_tabs_3", 0, {15, 8, 15, 8}},
    {"vl_dev_info", 4, {0, 0, 0, 0}},           {"vl_sys_info", 4, {0, 0, 0, 0}},
    {"vl_net_info", 4, {0, 0, 0, 0}},           {"vl_widget_6", 0, {12, 10, 12, 10}},
    {"vl_wid_preview", 6, {15, 6, 15, 10}},
};

// A widget's bounds in the compact arrangement: shorter charts' neighbours.
struct CompactBounds {
  const char* widget;
  QSize minimum, maximum;
};

constexpr int unbounded = QWIDGETSIZE_MAX;

const CompactBounds compactBounds[] = {
    {"widget", {0, 118}, {unbounded, unbounded}}, // the progress row
    {"progress_viewer", {108, 108}, {118, 118}},  {"waiting_spinner", {50, 50}, {100, 100}},
    {"test_container", {0, 40}, {unbounded, 40}}, {"widStatusTable", {0, 84}, {unbounded, 100}},
    {"tabs_2", {0, 36}, {unbounded, 36}},
};

} // namespace

int NDIWindow::compactBelowHeight() {
  return 900;
}

QVector<int> NDIWindow::statusColumnWidths(int tableWidth) {
  // No and the two values as before; the name never narrower than it reads
  // (elided beyond that, in full in its tooltip), the values giving way first.
  constexpr int number = 50, value = 300, narrowestValue = 110, narrowestName = 160;
  const int values = qBound(narrowestValue, (tableWidth - number - narrowestName) / 2, value);
  return {number, qMax(narrowestName, tableWidth - number - 2 * values), values, values};
}

void NDIWindow::setStatusColumnWidths() {
  const QVector<int> widths = statusColumnWidths(ui->tblStatus->viewport()->width());
  for (int column = 0; column < widths.size(); ++column)
    ui->tblStatus->setColumnWidth(column, widths[column]);
}

void NDIWindow::applyCompactLayout(bool compact) {
  if (compact == compactShown)
    return;
  compactShown = compact;
  // The form's own values are the normal arrangement: kept at the first switch.
  for (const CompactGaps& gaps : compactGaps) {
    QLayout* layout = findChild<QLayout*>(QString::fromLatin1(gaps.layout));
    if (!layout)
      continue;
    if (!normalGaps.contains(layout))
      normalGaps.insert(layout, {layout->spacing(), layout->contentsMargins()});
    const QPair<int, QMargins> normal = normalGaps.value(layout);
    layout->setSpacing(compact ? gaps.spacing : normal.first);
    layout->setContentsMargins(compact ? gaps.margins : normal.second);
  }
  for (const CompactBounds& bounds : compactBounds) {
    QWidget* widget = findChild<QWidget*>(QString::fromLatin1(bounds.widget));
    if (!widget)
      continue;
    if (!normalBounds.contains(widget))
      normalBounds.insert(widget, {widget->minimumSize(), widget->maximumSize()});
    const QPair<QSize, QSize> normal = normalBounds.value(widget);
    widget->setMinimumSize(compact ? bounds.minimum : normal.first);
    widget->setMaximumSize(compact ? bounds.maximum : normal.second);
  }
  // Three status rows within the shorter table.
  QHeaderView* rows = ui->tblStatus->verticalHeader();
  if (normalStatusRowHeight < 0)
    normalStatusRowHeight = rows->defaultSectionSize();
  rows->setMinimumSectionSize(qMin(rows->minimumSectionSize(), 22));
  rows->setDefaultSectionSize(compact ? 22 : normalStatusRowHeight);
}

void NDIWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  applyCompactLayout(height() < compactBelowHeight());
}

bool NDIWindow::eventFilter(QObject* watched, QEvent* event) {
  // The table's own width, once laid out (also when MULTIPLE first shows it).
  if (watched == ui->tblStatus->viewport() && event->type() == QEvent::Resize)
    setStatusColumnWidths();
  return QMainWindow::eventFilter(watched, event);
}
