/*
 * Keeps a button over the table's corner and forwards its release as clickedDetails(). Position,
 * style and stacking order are all renewed in resizeEvent(), while the expand flag merely selects
 * between two looks; enlarging the table is left to whoever receives the signal.
 */
#include "qtcustomtablewidget.h"

#include <QPushButton>
#include <QResizeEvent>

QtCustomTableWidget::QtCustomTableWidget(QWidget* parent)
    : QTableWidget(parent)
    , button(new QPushButton(QString(), this)) {
  button->setObjectName(QStringLiteral("detailsButton"));
  connect(button, &QPushButton::released, this, &QtCustomTableWidget::onClickedDetails);
}

QString QtCustomTableWidget::detailsButtonStyle(bool expand) {
  if (expand)
    return QStringLiteral("QPushButton { border-image: url(:/images/enlarge-table.png); }"
                          "QPushButton:hover { border-image: url(:/images/enlarge-table-hover.png); }");
  return QStringLiteral("QPushButton { margin-right: -3px; border-image: url(:/images/reduce-table.png); }"
                        "QPushButton:hover { border-image: url(:/images/reduce-table-hover.png); }");
}

void QtCustomTableWidget::onClickedDetails() {
  emit clickedDetails();
}

// Stores the choice only; resizeEvent() reads it when it styles the button.
void QtCustomTableWidget::setExpandFlag(bool flag) {
  expandFlag = flag;
}

bool QtCustomTableWidget::getExpandFlag() {
  return expandFlag;
}

void QtCustomTableWidget::resizeEvent(QResizeEvent* event) {
  // The base table still lays out its viewport and scroll bars.
  QTableWidget::resizeEvent(event);
  // A table 400 wide puts the button at x 371, leaving one pixel free at the right edge.
  button->setGeometry(detailsButtonGeometry(width()));
  button->setStyleSheet(detailsButtonStyle(expandFlag));
  // A header installed after construction would otherwise cover the button.
  button->raise();
}
