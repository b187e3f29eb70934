/*
 * Checks the details button that a QtCustomTableWidget keeps at its top right corner: its place
 * after resizes, its picture and its click signal. The picture depends on the expand flag but is
 * renewed at a resize, not when the flag is set. Geometry and style are polled with a timeout,
 * since resize events may arrive later.
 */
#include "widgets/qtcustomtablewidget.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TestCustomTableWidget : public QObject {
  Q_OBJECT

private slots:
  void buttonFollowsRightEdge();
  void pictureFollowsFlagAtNextResize();
  void clickReports();
};

void TestCustomTableWidget::buttonFollowsRightEdge() {
  QtCustomTableWidget table(nullptr);
  table.setColumnCount(3);
  // Forty rows do not fit into 300 px, and the button must keep its distance from the table's
  // edge, not from the narrower viewport.
  table.setRowCount(40); // with a vertical scroll bar
  // The owner installs its own header after construction; the button stays on top.
  table.setHorizontalHeader(new QHeaderView(Qt::Horizontal, &table));
  table.show();
  QVERIFY(QTest::qWaitForWindowExposed(&table, 30000));
  for (int width : {400, 1000, 157, 640}) {
    table.resize(width, 300);
    // At width 400 the button covers x 371 to 398, which leaves one pixel free at the right.
    QTRY_COMPARE_WITH_TIMEOUT(table.detailsButton()->geometry(), QRect(width - 29, 4, 28, 28), 20000);
    QCOMPARE(table.detailsButton()->parentWidget(), &table);
    QVERIFY(table.detailsButton()->text().isEmpty());
    // childAt() returns the topmost child, so this fails if the new header covers the button.
    QCOMPARE(table.childAt(table.detailsButton()->geometry().center()), table.detailsButton());
  }
}

void TestCustomTableWidget::pictureFollowsFlagAtNextResize() {
  QtCustomTableWidget table(nullptr);
  QVERIFY(table.getExpandFlag());
  table.resize(400, 300);
  table.show();
  QVERIFY(QTest::qWaitForWindowExposed(&table, 30000));
  QPushButton* button = table.detailsButton();
  QTRY_VERIFY_WITH_TIMEOUT(button->styleSheet().contains(":/images/enlarge-table.png"), 20000);
  QVERIFY(button->styleSheet().contains(":/images/enlarge-table-hover.png"));

  table.setExpandFlag(false);
  QVERIFY(!table.getExpandFlag());
  // Gives a queued restyle the chance to run before checking that the old picture is still there.
  QCoreApplication::processEvents();
  QVERIFY(button->styleSheet().contains(":/images/enlarge-table.png"));

  // One pixel more is enough; resizing to the same size would send no resize event.
  table.resize(401, 300);
  QTRY_VERIFY_WITH_TIMEOUT(button->styleSheet().contains(":/images/reduce-table.png"), 20000);
  QVERIFY(button->styleSheet().contains(":/images/reduce-table-hover.png"));
  QVERIFY(button->styleSheet().contains("margin-right: -3px"));
}

void TestCustomTableWidget::clickReports() {
  QtCustomTableWidget table(nullptr);
  table.resize(400, 300);
  table.show();
  QVERIFY(QTest::qWaitForWindowExposed(&table, 30000));
  QSignalSpy spy(&table, &QtCustomTableWidget::clickedDetails);
  QTest::mouseClick(table.detailsButton(), Qt::LeftButton);
  QCOMPARE(spy.count(), 1);
}

QTEST_MAIN(TestCustomTableWidget)
#include "tst_customtablewidget.moc"
