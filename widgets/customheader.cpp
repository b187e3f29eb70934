/*
 * Draws a check box over the first header section and toggles it on a press inside checkBoxRect,
 * which painting and hit testing share.
 */
#include "customheader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

CustomHeader::CustomHeader(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent) {}

void CustomHeader::setBoxChecked(bool checked) {
  boxChecked = checked;
  viewport()->update();
}

void CustomHeader::mousePressEvent(QMouseEvent* event) {
  // QRect::contains includes both edges, as the box's click area does.
  if (!checkBoxRect().contains(event->pos()))
    return; // swallowed: the header has no section press handling
  // State and repaint come before the signal, so a slot that asks isBoxChecked gets the new value.
  boxChecked = !boxChecked;
  viewport()->update();
  QHeaderView::mousePressEvent(event);
  emit changed(boxChecked);
}

void CustomHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  // The base class may change the painter's settings; restoring them keeps the box drawing
  // unaffected.
  painter->save();
  QHeaderView::paintSection(painter, rect, logicalIndex);
  painter->restore();
  if (logicalIndex == 0) {
    const QPixmap box(boxChecked ? QStringLiteral(":/images/selected.png")
                                 : QStringLiteral(":/images/unselected.png"));
    painter->drawPixmap(checkBoxRect(), box);
  }
}
