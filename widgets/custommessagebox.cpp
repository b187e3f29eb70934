#include "custommessagebox.h"

#include "ui_custommessagebox.h"
#include "windowsystem.h"

#include <QPainterPath>
#include <QRegion>

CustomMessageBox::CustomMessageBox(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::CustomMessageBox) {
  ui->setupUi(this);
  setWindowFlags(Qt::FramelessWindowHint);
  // The texts carry source names from the network and tools' error output:
  // shown as written, never read as markup.
  for (QLabel* label : {ui->lblTitle, ui->lblText, ui->lblText0_1, ui->lblText1_0, ui->lblText1_1})
    label->setTextFormat(Qt::PlainText);
  // The rounded corners show what lies behind the box only where the window
  // system blends; elsewhere resizeEvent clips the window to its outline.
  if (windowSystemComposites())
    setAttribute(Qt::WA_TranslucentBackground);
}

void CustomMessageBox::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (windowSystemComposites())
    return;
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()), 5, 5);
  setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

CustomMessageBox::~CustomMessageBox() {
  delete ui;
}

void CustomMessageBox::setTitle(const QString& text) {
  ui->lblTitle->setText(text);
}

void CustomMessageBox::setTexts(const QString& line1, const QString& line2, const QString& line3,
                                const QString& line4) {
  ui->lblText->setText(line1);
  ui->lblText0_1->setText(line2);
  ui->lblText1_0->setText(line3);
  ui->lblText1_1->setText(line4);
}

void CustomMessageBox::setErrorLook() {
  QFont font = ui->lblText->font();
  font.setPointSize(20);
  ui->lblText->setFont(font);
  ui->lblText->setStyleSheet(QStringLiteral("QLabel { color : red; }"));
  ui->btnClose->hide();
}

void CustomMessageBox::setButtonText(const QString& text) {
  ui->btnOk->setText(text);
}
