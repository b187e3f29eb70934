#include "custommessagebox.h"

#include "ui_custommessagebox.h"

CustomMessageBox::CustomMessageBox(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::CustomMessageBox) {
  ui->setupUi(this);
  setWindowFlags(Qt::FramelessWindowHint);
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
