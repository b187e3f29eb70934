#pragma once

#include "ndi/recordsample.h"
#include "ndi/recordsummary.h"

#include <QString>
#include <QVector>
#include <vector>

// The two charts of one receiver on the report page, its received fps and its
// frame lengths over time, drawn as its rows come in (in the order they were
// recorded) once the receiver's summary is known. Per pixel column only the
// lowest and the highest value are kept, and neighbouring gaps share one
// shade, so that the page of a five-minute test stays a few kilobytes per
// receiver and no spike is lost.
class ReceiverChart {
public:
  // spanSeconds: the time axis of every chart of the page.
  ReceiverChart(const ReceiverSummary& receiver, double spanSeconds);
  void add(const RecordSample& sample);
  // The inline SVG of each chart.
  QString fpsSvg() const;
  QString lengthSvg() const;

  // One chart's line, broken where the stream stood still.
  class Line {
  public:
    void add(int column, double value, bool newPiece);
    QString path(double maxY) const;

  private:
    void flush();
    struct Column {
      int x;
      double low;
      double high;
      bool newPiece;
    };
    std::vector<Column> columns;
    bool open = false;
    Column current{};
  };

private:
  struct Shade {
    double from; // seconds
    double to;
    bool still; // longer than a viewer forgives, not just late
    QString title;
  };
  void shade(double fromSeconds, double toSeconds, bool still, const QString& title);
  QString shades(double maxY) const;

  ReceiverSummary summary;
  double span;
  double period; // ms, 0 without a nominal rate
  int rows = 0;
  int lastTime = 0;
  Line fps;
  Line lengths;
  QVector<Shade> gaps;
};
