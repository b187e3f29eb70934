/*
 * Drives a CustomHeader inside a real QTableWidget with synthetic mouse events in viewport
 * coordinates, and checks the tick box it draws in section 0. QtTest calls init() and cleanup()
 * around each test function and each data row, so every case starts with a freshly shown table and
 * an unchecked box. Signal spies tell a toggle by mouse, which emits changed, from a call of
 * setBoxChecked(), which does not.
 */
#include "widgets/customheader.h"

#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

namespace {
const QColor accent(0x15, 0xcf, 0xbb);

// Each channel may differ by at most 29, so red, 21 in the accent, passes from 0 to 50.
bool nearAccent(QColor c) {
  return qAbs(c.red() - accent.red()) < 30 && qAbs(c.green() - accent.green()) < 30 &&
         qAbs(c.blue() - accent.blue()) < 30;
}
} // namespace

class TestCustomHeader : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void click_data();
  void click();
  void twoClicks();
  void setFromOutside();
  void paintsBox();

private:
  QTableWidget* table = nullptr;
  CustomHeader* header = nullptr;
};

void TestCustomHeader::init() {
  table = new QTableWidget(3, 4);
  // The table is the parent of the header, so the single delete in cleanup() frees both.
  header = new CustomHeader(Qt::Horizontal, table);
  table->setHorizontalHeader(header);
  header->setSectionsClickable(true);
  header->setMinimumHeight(32);
  // At 120 px the row that clicks x 60 still lands in section 0, well away from the box.
  header->resizeSection(0, 120);
  table->resize(500, 200);
  table->show();
  QVERIFY(QTest::qWaitForWindowExposed(table, 30000));
}

void TestCustomHeader::cleanup() {
  delete table;
  table = nullptr;
}

void TestCustomHeader::click_data() {
  QTest::addColumn<QPoint>("pos");
  QTest::addColumn<bool>("toggles");
  // The rows pin a box of 12 by 12 px, x 5 to 16 and y 10 to 21, both ends included. The points at
  // x 17, y 22 and x 4 are the first pixels outside it.
  QTest::newRow("top-left of box") << QPoint(5, 10) << true;
  QTest::newRow("bottom-right of box") << QPoint(16, 21) << true;
  QTest::newRow("centre") << QPoint(10, 15) << true;
  QTest::newRow("right of box") << QPoint(17, 10) << false;
  QTest::newRow("below box") << QPoint(5, 22) << false;
  QTest::newRow("left of box") << QPoint(4, 15) << false;
  QTest::newRow("elsewhere in section 0") << QPoint(60, 15) << false;
  QTest::newRow("section 2") << QPoint(300, 15) << false;
}

void TestCustomHeader::click() {
  QFETCH(QPoint, pos);
  QFETCH(bool, toggles);
  QSignalSpy changed(header, &CustomHeader::changed);
  QSignalSpy pressed(header, &QHeaderView::sectionPressed);
  QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
  QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
  // The box starts unchecked, so after a single click its state equals the expected toggle.
  QCOMPARE(header->isBoxChecked(), toggles);
  QCOMPARE(changed.count(), toggles ? 1 : 0);
  if (toggles)
    QCOMPARE(changed.at(0).at(0).toBool(), true);
  // A press outside the box never reaches the base header.
  QCOMPARE(pressed.count(), toggles ? 1 : 0);
}

void TestCustomHeader::twoClicks() {
  QSignalSpy changed(header, &CustomHeader::changed);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 15));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 15));
  QCOMPARE(changed.count(), 2);
  QCOMPARE(changed.at(0).at(0).toBool(), true);
  QCOMPARE(changed.at(1).at(0).toBool(), false);
  QVERIFY(!header->isBoxChecked());
}

void TestCustomHeader::setFromOutside() {
  QSignalSpy changed(header, &CustomHeader::changed);
  header->setBoxChecked(true);
  QVERIFY(header->isBoxChecked());
  header->setBoxChecked(false);
  QCOMPARE(changed.count(), 0);
}

void TestCustomHeader::paintsBox() {
  // The checked picture is teal, the unchecked one is not.
  const QPoint centre = CustomHeader::checkBoxRect().center();
  QVERIFY(!nearAccent(header->viewport()->grab().toImage().pixelColor(centre)));
  header->setBoxChecked(true);
  // Grabs and samples anew on each try until the teal shows. With a centre of (10, 15) the sample
  // is (6, 15), one pixel inside the left edge.
  QTRY_VERIFY_WITH_TIMEOUT(
      nearAccent(header->viewport()->grab().toImage().pixelColor(centre + QPoint(-4, 0))), 20000);
}

QTEST_MAIN(TestCustomHeader)
#include "tst_customheader.moc"
