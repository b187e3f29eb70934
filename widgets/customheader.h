#pragma once

#include <QHeaderView>

// Horizontal table header with a check box in the corner of its first
// section; clicking the box toggles it and reports the new state.
class CustomHeader : public QHeaderView {
  Q_OBJECT

public:
  explicit CustomHeader(Qt::Orientation orientation, QWidget* parent = nullptr);

  bool isBoxChecked() const { return boxChecked; }
  // Stores the state and repaints; emits nothing.
  void setBoxChecked(bool checked);

  // Where the box sits in header coordinates, whatever the section width.
  static QRect checkBoxRect() { return QRect(5, 10, 12, 12); }

signals:
  void changed(bool checked);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
  bool boxChecked = false;
};
