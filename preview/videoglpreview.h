#pragma once

#include <QWidget>
#include <cstdint>

// The preview of one source of a running test. This version draws no video:
// it keeps the chosen source and releases every frame copy it is handed.
class VideoGlPreview : public QWidget {
  Q_OBJECT
public:
  explicit VideoGlPreview(QWidget* parent = nullptr);

  void setPreviewSource(int index);
  int previewSource() const { return source; }
  // Takes ownership of `data` (a new[] UYVY buffer) and releases it.
  void setFrame(int sourceIndex, int type, int width, int height, uint8_t* data);

signals:
  void finishedToRenderPixmap();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int source = -1;
};
