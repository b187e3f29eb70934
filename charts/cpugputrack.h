#pragma once

#include <QLine>
#include <QList>
#include <QVector>
#include <QWidget>

class LoadTrack;
class QThread;

// The CPU/GPU load chart: owns the load sampler and its thread, started at
// construction, keeps the last 60 samples of each load and draws them as two
// scrolling filled curves, the newest at the right edge.
class CpuGpuTrack : public QWidget {
  Q_OBJECT
public:
  explicit CpuGpuTrack(QWidget* parent = nullptr);
  ~CpuGpuTrack() override;

  // Asks the sampler to end; finished() follows once it has.
  void stopSampler();

  const QList<int>& cpuSamples() const { return cpuLoads; }
  const QList<int>& gpuSamples() const { return gpuLoads; }

  // The curve's segments for `loads` (oldest first) in a chart of w x h
  // pixels, newest first: from sample k to sample k - 1.
  static QVector<QLine> curveSegments(const QList<int>& loads, int w, int h);
  // Every how many grid lines a load label stands, for lines lineSpacing
  // pixels apart and labels textHeight high: apart by at least 2 pixels.
  static int labelEvery(int lineSpacing, int textHeight);

public slots:
  void gpuCpuLoad(int cpuLoad, int gpuLoad);

signals:
  // The sampler has ended.
  void finished();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void drawGrid(QPainter& painter) const;
  void drawCurve(QPainter& painter, const QList<int>& loads, const QBrush& fill, const QPen& line) const;
  void drawLegend(QPainter& painter, int left, const QString& name, const QBrush& fill,
                  const QPen& line) const;

  LoadTrack* worker;
  QThread* thread;
  double maxLoad = 100.0;
  double sampleCount = 60.0;
  double loadStep = 20.0;
  double sampleStep = 10.0;
  QList<int> cpuLoads;
  QList<int> gpuLoads;
};
