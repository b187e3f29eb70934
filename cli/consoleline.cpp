/*
 * Prints through qDebug, passing the text as an argument so that percent signs in it stay literal.
 */
#include "consoleline.h"

#include <QtGlobal>

void printConsoleLine(const QString& text) {
  qDebug("%s", text.toUtf8().constData());
}
