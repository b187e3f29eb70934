/*
 * Runs a CustomMessageBox modally and checks the value exec() returns for each way of closing it,
 * then the texts and colours of its labels. Child widgets are looked up by object name, so
 * renaming one in the form breaks these tests. Colours are checked by rendering a label into an
 * image and counting the pixels that satisfy a predicate, which does not depend on font or glyph
 * shape.
 */
#include "widgets/custommessagebox.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

enum class Dismiss { Confirm, CloseButton, Escape };

// Runs exec() and dismisses the box from inside its event loop.
int execAndDismiss(CustomMessageBox& box, Dismiss how) {
  // exec() blocks, so the dismissal has to be queued first; the zero timer fires once the event
  // loop inside exec() runs. With the box as context object, the call is dropped if the box is
  // destroyed before then.
  QTimer::singleShot(0, &box, [&box, how] {
    switch (how) {
    case Dismiss::Confirm:
      QTest::mouseClick(box.findChild<QToolButton*>("btnOk"), Qt::LeftButton);
      break;
    case Dismiss::CloseButton:
      QTest::mouseClick(box.findChild<QToolButton*>("btnClose"), Qt::LeftButton);
      break;
    case Dismiss::Escape:
      QTest::keyClick(&box, Qt::Key_Escape);
      break;
    }
  });
  return box.exec();
}

// The black background counts neither as reddish nor as the grey looked for in errorLook(), so
// areas the widget leaves unpainted add nothing to the counts.
QImage render(QWidget* w) {
  QImage img(w->size(), QImage::Format_ARGB32);
  img.fill(Qt::black);
  w->render(&img);
  return img;
}

int countPixels(const QImage& img, const std::function<bool(QColor)>& match) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      n += match(img.pixelColor(x, y)) ? 1 : 0;
  return n;
}

bool reddish(QColor c) {
  return c.red() > 180 && c.green() < 80 && c.blue() < 80;
}

} // namespace

// Needed for Dismiss to be a test data column, and it must stand at global scope because the macro
// specialises a Qt template.
Q_DECLARE_METATYPE(Dismiss)

class TestCustomMessageBox : public QObject {
  Q_OBJECT

private slots:
  void result_data();
  void result();
  void texts();
  void markupShownAsWritten();
  void errorLook();
};

void TestCustomMessageBox::result_data() {
  QTest::addColumn<Dismiss>("how");
  QTest::addColumn<bool>("errorLook");
  QTest::addColumn<int>("expected");
  // The expected 1 and 0 equal QDialog::Accepted and QDialog::Rejected.
  QTest::newRow("confirm") << Dismiss::Confirm << false << 1;
  QTest::newRow("close button") << Dismiss::CloseButton << false << 0;
  QTest::newRow("escape") << Dismiss::Escape << false << 0;
  // The error look hides the close button, so it is tried with the confirm button and Escape
  // alone.
  QTest::newRow("error look, confirm") << Dismiss::Confirm << true << 1;
  QTest::newRow("error look, escape") << Dismiss::Escape << true << 0;
}

void TestCustomMessageBox::result() {
  QFETCH(Dismiss, how);
  QFETCH(bool, errorLook);
  QFETCH(int, expected);
  CustomMessageBox box(nullptr);
  box.setTitle("ERROR");
  box.setTexts("one", "two", "three", "four");
  if (errorLook)
    box.setErrorLook();
  box.setButtonText("OK");
  QCOMPARE(execAndDismiss(box, how), expected);
}

void TestCustomMessageBox::texts() {
  CustomMessageBox box(nullptr);
  // Masking out the window type bits leaves the hints; the comparison fails if any hint besides
  // frameless is set.
  QCOMPARE(box.windowFlags() & ~Qt::WindowType_Mask, Qt::WindowFlags(Qt::FramelessWindowHint));
  QCOMPARE(box.findChild<QLabel*>("lblTitle")->text(), QString("MESSAGE BOX"));
  QCOMPARE(box.findChild<QToolButton*>("btnOk")->text(), QString("CONFIRM"));

  box.setTitle("T");
  box.setTexts("a", "b", "c", "d");
  box.setButtonText("GO");
  QCOMPARE(box.findChild<QLabel*>("lblTitle")->text(), QString("T"));
  // The order matters: it ties each argument of setTexts() to the label that must show it.
  const char* names[] = {"lblText", "lblText0_1", "lblText1_0", "lblText1_1"};
  const char* values[] = {"a", "b", "c", "d"};
  for (int i = 0; i < 4; ++i)
    QCOMPARE(box.findChild<QLabel*>(names[i])->text(), QString(values[i]));
  QCOMPARE(box.findChild<QToolButton*>("btnOk")->text(), QString("GO"));
}

void TestCustomMessageBox::markupShownAsWritten() {
  // A source name such as "<b>x</b>" must read as those eight characters,
  // not as a bold x: as markup its label would be as narrow as one "x".
  CustomMessageBox box(nullptr);
  auto* line = box.findChild<QLabel*>("lblText");
  box.setTexts("x", QString(), QString(), QString());
  const int plainWidth = line->sizeHint().width();
  box.setTexts("<b>x</b>", QString(), QString(), QString());
  // Eight characters against one: the factor 3 leaves room for narrow glyphs, while markup would
  // give about the same width as the plain "x".
  QVERIFY2(line->sizeHint().width() > plainWidth * 3, "the name was read as markup");
}

void TestCustomMessageBox::errorLook() {
  CustomMessageBox box(nullptr);
  box.setTexts("FAIL", "grey", "white", "grey");
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box, 30000));
  auto* line1 = box.findChild<QLabel*>("lblText");
  auto* line2 = box.findChild<QLabel*>("lblText0_1");
  // A baseline without red, so that the red found later must come from setErrorLook().
  QCOMPARE(countPixels(render(line1), reddish), 0);

  box.setErrorLook();
  QVERIFY(box.findChild<QToolButton*>("btnClose")->isHidden());
  QCOMPARE(line1->font().pointSize(), 20);
  QCOMPARE(line1->styleSheet(), QString("QLabel { color : red; }"));
  QTRY_VERIFY_WITH_TIMEOUT(countPixels(render(line1), reddish) > 20, 20000);
  // The other lines keep their own colours.
  QCOMPARE(countPixels(render(line2), reddish), 0);
  // 0x77 is 119, so each channel may lie between 96 and 142. This picks out the solid parts of the
  // grey text.
  QVERIFY(countPixels(render(line2), [](QColor c) {
            return qAbs(c.red() - 0x77) < 24 && qAbs(c.green() - 0x77) < 24 && qAbs(c.blue() - 0x77) < 24;
          }) > 5);
}

QTEST_MAIN(TestCustomMessageBox)
#include "tst_custommessagebox.moc"
