#pragma once

#include <QDialog>

namespace Ui {
class CustomMessageBox;
}

// The program's own modal message box: teal title bar, four text lines and
// one confirm button. exec() gives 1 for the confirm button, 0 otherwise.
class CustomMessageBox : public QDialog {
  Q_OBJECT

public:
  explicit CustomMessageBox(QWidget* parent = nullptr);
  ~CustomMessageBox() override;

  void setTitle(const QString& text);
  void setTexts(const QString& line1, const QString& line2, const QString& line3, const QString& line4);
  void setErrorLook();
  void setButtonText(const QString& text);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  Ui::CustomMessageBox* ui;
};
