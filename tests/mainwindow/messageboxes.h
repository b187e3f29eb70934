// Answers the program's message boxes as a person would, and keeps what
// each one said: its first and fourth text lines.
#pragma once

#include "widgets/custommessagebox.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

class MessageBoxes : public QObject {
public:
  // accept: press the box's button (else close it with its title-bar cross,
  // or Escape where it has none).
  explicit MessageBoxes(bool accept = true)
      : accept(accept) {
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [this] { answer(); });
    poll.start();
  }

  bool accept;
  QStringList titles;
  QStringList messages;

private:
  void answer() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<CustomMessageBox*>(top);
      if (!box || !box->isVisible() || box->property("answered").toBool())
        continue;
      box->setProperty("answered", true);
      titles << box->findChild<QLabel*>("lblText")->text();
      messages << box->findChild<QLabel*>("lblText1_1")->text();
      auto* close = box->findChild<QToolButton*>("btnClose");
      if (accept)
        box->findChild<QToolButton*>("btnOk")->click();
      else if (close && close->isVisible())
        close->click();
      else
        QTest::keyClick(box, Qt::Key_Escape);
    }
  }

  QTimer poll;
};
