#pragma once

#include <QTableWidget>

class QPushButton;

// Table widget with a small square button in its top-right corner that
// offers to enlarge or to reduce the table.
class QtCustomTableWidget : public QTableWidget {
  Q_OBJECT

public:
  explicit QtCustomTableWidget(QWidget* parent = nullptr);

  QPushButton* detailsButton() const { return button; }

  // The button's place for a table of the given width.
  static QRect detailsButtonGeometry(int tableWidth) { return QRect(tableWidth - 29, 4, 28, 28); }
  static QString detailsButtonStyle(bool expand);

signals:
  void clickedDetails();

public slots:
  void onClickedDetails();
  void setExpandFlag(bool flag);
  bool getExpandFlag();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  QPushButton* button;
  bool expandFlag = true;
};
