/*
 * Shows the load figures of a sampler that runs on a thread of its own. The constructor connects
 * sampler, thread and widget and then starts the thread; each reading comes back through
 * gpuCpuLoad(), which stores it and asks for a repaint. paintEvent() redraws the whole chart from
 * the two lists: grid first, then the CPU curve, then the GPU curve on top. The lists are touched
 * in the widget's thread, so they need no lock.
 */
#include "cpugputrack.h"

#include "sysinfo/loadtrack.h"

#include <QPainter>
#include <QPolygon>
#include <QThread>

CpuGpuTrack::CpuGpuTrack(QWidget* parent)
    : QWidget(parent)
    , worker(new LoadTrack)
    , thread(new QThread) {
  connect(thread, &QThread::started, worker, &LoadTrack::start);
  connect(worker, &LoadTrack::gpuCpuLoad, this, &CpuGpuTrack::gpuCpuLoad);
  // quit() is safe from any thread; called at once, it ends the thread even
  // while this one waits for it in the destructor.
  connect(worker, &LoadTrack::terminate, thread, &QThread::quit, Qt::DirectConnection);
  connect(worker, &LoadTrack::terminate, this, &CpuGpuTrack::finished);
  // The worker is a receiver of started(), so after this move start() runs on the sampler thread
  // and gpuCpuLoad() reaches the widget as a queued call. A QObject with a parent could not be
  // moved, so the worker is created without one.
  worker->moveToThread(thread);
  // Set before the thread starts, so no write here can race with the worker's first steps.
  worker->running = true;
  thread->start(QThread::InheritPriority);
}

CpuGpuTrack::~CpuGpuTrack() {
  // The order matters: ask the worker to end, end the event loop, wait, and delete after that.
  // Destroying a QThread that still runs aborts the program.
  if (thread->isRunning()) {
    worker->stop();
    thread->quit();
    thread->wait();
  }
  delete thread;
  delete worker;
}

void CpuGpuTrack::stopSampler() {
  worker->stop();
}

void CpuGpuTrack::gpuCpuLoad(int cpuLoad, int gpuLoad) {
  const int count = static_cast<int>(sampleCount);
  // Dropping the oldest before appending keeps each list at 60 entries at most.
  if (gpuLoads.size() == count)
    gpuLoads.removeFirst();
  if (cpuLoads.size() == count)
    cpuLoads.removeFirst();
  gpuLoads.append(gpuLoad);
  cpuLoads.append(cpuLoad);
  update();
}

QVector<QLine> CpuGpuTrack::curveSegments(const QList<int>& loads, int w, int h) {
  // A static function cannot read sampleCount and maxLoad, so 60 and 100 stand here again and must
  // match them, or the curves leave the grid.
  const int samples = 60, top = 100;
  QVector<QLine> segments;
  // m counts steps back from the right edge. In a chart of 340 x 145 the newest sample lies at x =
  // 330 and the one before it at 325; a load of 50 gives y = 80. Fewer than two samples give no
  // segment.
  for (int k = loads.size() - 1, m = 0; k >= 1; --k, ++m) {
    const int x1 = (samples - m) * (w - 40) / samples + 30;
    const int x2 = (samples - m - 1) * (w - 40) / samples + 30;
    const int y1 = h - loads.at(k) * (h - 45) / top - 15;
    const int y2 = h - loads.at(k - 1) * (h - 45) / top - 15;
    segments.append(QLine(x1, y1, x2, y2));
  }
  return segments;
}

void CpuGpuTrack::drawGrid(QPainter& painter) const {
  const int w = width(), h = height();
  const int top = static_cast<int>(maxLoad), samples = static_cast<int>(sampleCount);
  const int valueStep = static_cast<int>(loadStep), timeStep = static_cast<int>(sampleStep);
  for (int i = 0; i < samples / timeStep + 1; ++i) {
    const int x = timeStep * (w - 40) * i / samples + 30;
    painter.setPen(QColor(30, 30, 30));
    painter.drawLine(x, 30, x, h - 15);
    if (i > 0) {
      painter.setPen(QColor(70, 70, 70));
      painter.drawText(QPoint(x - 5, h - 3), QStringLiteral("%1").arg(timeStep * i));
    }
  }
  // A short chart labels every second (or third ...) line, so that the
  // labels stay apart; 0 % is always labelled.
  const int lines = top / valueStep;
  const int every = labelEvery(valueStep * (h - 45) / top, painter.fontMetrics().height());
  for (int j = 0; j < lines + 1; ++j) {
    const int y = valueStep * (h - 45) * j / top + 30;
    painter.setPen(QColor(30, 30, 30));
    painter.drawLine(30, y, w - 10, y);
    painter.setPen(QColor(70, 70, 70));
    if ((lines - j) % every == 0)
      painter.drawText(QPoint(3, y), QStringLiteral("%1%").arg(top - valueStep * j));
  }
}

int CpuGpuTrack::labelEvery(int lineSpacing, int textHeight) {
  // A spacing of 0 would keep the loop below from ending. 1000 exceeds the number of grid lines,
  // which leaves the 0 % label alone.
  if (lineSpacing <= 0)
    return 1000;
  int every = 1;
  while (every * lineSpacing < textHeight + 2)
    ++every;
  return every;
}

void CpuGpuTrack::drawCurve(QPainter& painter, const QList<int>& loads, const QBrush& fill,
                            const QPen& line) const {
  const int bottom = height() - 15;
  for (const QLine& segment : curveSegments(loads, width(), height())) {
    const QPolygon area(
        {segment.p1(), segment.p2(), QPoint(segment.x2(), bottom), QPoint(segment.x1(), bottom)});
    painter.setBrush(fill);
    // A fully transparent pen keeps the polygon's outline from showing at the joints of the
    // segments.
    painter.setPen(QPen(QColor(0, 0, 0, 0)));
    painter.drawPolygon(area, Qt::OddEvenFill);
    painter.setPen(line);
    painter.drawLine(segment);
  }
}

void CpuGpuTrack::drawLegend(QPainter& painter, int left, const QString& name, const QBrush& fill,
                             const QPen& line) const {
  painter.setBrush(fill);
  painter.setPen(line);
  painter.drawPolygon(
      QPolygon({QPoint(left, 8), QPoint(left, 22), QPoint(left + 14, 22), QPoint(left + 14, 8)}));
  painter.setPen(QPen(QColor(255, 225, 255), 1));
  QFont bold = painter.font();
  bold.setFamily(QStringLiteral("Kumbh Sans"));
  bold.setPointSize(10);
  bold.setWeight(75);
  const QFont plain = painter.font();
  painter.setFont(bold);
  painter.drawText(QPoint(left + 20, 22), name);
  painter.setFont(plain);
}

void CpuGpuTrack::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QFont font;
  font.setPointSize(8);
  font.setFamily(QStringLiteral("Kumbh Sans"));
  painter.setFont(font);
  drawGrid(painter);

  const QBrush cpuFill(QColor(21, 210, 176, 50), Qt::Dense4Pattern);
  const QPen cpuLine(QColor(22, 225, 251, 100), 1);
  drawCurve(painter, cpuLoads, cpuFill, cpuLine);
  drawLegend(painter, 35, QStringLiteral("CPU"), cpuFill, cpuLine);

  const QBrush gpuFill(QColor(0, 123, 255, 50), Qt::Dense4Pattern);
  const QPen gpuLine(QColor(0, 123, 255, 150), 1);
  drawCurve(painter, gpuLoads, gpuFill, gpuLine);
  drawLegend(painter, 105, QStringLiteral("GPU"), gpuFill, gpuLine);
}
