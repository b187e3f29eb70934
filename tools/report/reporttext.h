#pragma once

#include "ndi/recordsummary.h"

#include <QString>
#include <QVector>

// The report printed on the console: one table row per receiver, then the
// verdict and how the test ended. Names are printed through printableText.
QString reportTable(const TestFacts& test, const QVector<ReceiverSummary>& receivers);

// Text from a file, made harmless for a terminal: control characters (an
// escape sequence, a carriage return, a line feed inside a name), direction
// overrides and line separators are shown as \x1b or \u202e instead of
// acting.
QString printableText(const QString& text);
// The same for JSON: those characters inside its strings become \u escapes,
// which leaves the document's meaning as it was.
QByteArray printableJson(const QByteArray& json);
