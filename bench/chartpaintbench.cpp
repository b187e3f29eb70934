// Time of a full repaint of the FPS chart at 1200 x 300 with 8 receivers'
// series, raw and smooth curves on, drawn segment by segment ("before") and
// with the chart's per-column digests ("after"), in the same run; then the
// fast drawing's time for growing series, which should stay flat once the
// points outnumber the pixel columns.
// Usage: tavo-bench-chart-paint [POINTS_PER_SERIES [SERIES [after]]]   (default 18000 8)
// With "after" only the fast drawing is timed (for a profiler).
#include "charts/customplot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

void fill(CustomPlot& plot, int series, int points) {
  plot.setMetaInfo(300, 90, series);
  std::mt19937 random(7);
  std::normal_distribution<double> jitter(0.0, 0.6);
  for (int s = 0; s < series; ++s)
    for (int k = 0; k < points; ++k) {
      // 60 fps over the test, a dip now and then.
      const int time = int(k * 300000.0 / points) + s;
      const double fps = (k % 997 < 20 ? 45.0 : 59.94) + jitter(random);
      plot.appendNewData(s, time, fps);
    }
}

// Median of `rounds` full repaints, in milliseconds.
double paintTime(CustomPlot& plot, int rounds) {
  QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
  std::vector<double> times;
  for (int r = 0; r < rounds + 1; ++r) {
    image.fill(QColor(21, 21, 21));
    QElapsedTimer timer;
    timer.start();
    plot.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (r > 0) // the first paint builds the digests
      times.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int points = argc > 1 ? std::atoi(argv[1]) : 18000;
  const int series = argc > 2 ? std::atoi(argv[2]) : 8;

  CustomPlot plot;
  plot.title = QStringLiteral("FPS");
  plot.initPanel();
  plot.resize(1200, 300);
  plot.rawButton->setChecked(true);
  plot.smoothButton->setChecked(true);

  fill(plot, series, points);
  if (argc > 3) {
    for (int r = 0; r < 20; ++r)
      paintTime(plot, 21);
    return 0;
  }
  plot.setReferenceDrawing(true);
  const double before = paintTime(plot, 3);
  plot.setReferenceDrawing(false);
  const double after = paintTime(plot, 21);
  std::printf("RESULT chart paint 1200x300, %d series x %d points, raw+smooth: before %.2f ms, after %.2f ms "
              "(goal <= 8 ms)\n",
              series, points, before, after);

  for (int n : {600, 1200, 2400, 4800, 9600, 18000, 36000}) {
    fill(plot, series, n);
    std::printf("after, %d series x %6d points: %.2f ms\n", series, n, paintTime(plot, 21));
  }
  return 0;
}
