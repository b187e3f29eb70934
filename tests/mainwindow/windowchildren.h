// Finding the window's widgets by object name in window tests.
#pragma once

#include <QCheckBox>
#include <QTableWidget>
#include <QWidget>
#include <QtGlobal>

// The child of root named name; a missing one ends the test run, since every
// check after it would be about nothing.
template <typename T = QWidget> T* namedChild(QObject* root, const char* name) {
  T* found = root->findChild<T*>(QString::fromLatin1(name));
  if (!found)
    qFatal("no %s", name);
  return found;
}

// The text of a table's cell, empty when the cell has no item.
inline QString cellText(QTableWidget* table, int row, int column) {
  QTableWidgetItem* item = table->item(row, column);
  return item ? item->text() : QString();
}

// The check box of a row of the window's source table.
inline QCheckBox* sourceCheckBox(QObject* window, int row) {
  return namedChild<QTableWidget>(window, "sourceTable")->cellWidget(row, 0)->findChild<QCheckBox*>();
}
