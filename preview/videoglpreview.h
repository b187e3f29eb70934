#pragma once

#include "frameconverter.h"

#include <QOpenGLFunctions_2_0>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <cstdint>
#include <memory>

// The live picture of one source of a running test. Keeps at most one frame
// copy, converts it to planar YUV 4:2:0 at the widget's size in device pixels
// and draws the three planes with a YUV-to-RGB shader. Repaints are paced by
// PreviewThread; each paint, drawn or not, ends with finishedToRenderPixmap.
class VideoGlPreview : public QOpenGLWidget, protected QOpenGLFunctions_2_0 {
  Q_OBJECT

public:
  // `parent` is also the container the widget is fitted into.
  explicit VideoGlPreview(QWidget* parent = nullptr);
  ~VideoGlPreview() override;

  // The index of the source to show in the discovered list; -1 for none.
  void setPreviewSource(int index);
  int previewSource() const { return source; }

  // Takes ownership of `data`, a new[] buffer of `height` rows of packed
  // pixels in the format `type` (an NDI FourCC). Keeps it for the next paint
  // when it is of the preview source and no frame is waiting; releases it
  // otherwise. Pins the widget to the frame's aspect ratio in the container.
  void setFrame(int sourceIndex, int type, int width, int height, uint8_t* data);

  // The pacing's repaint request: a repaint when a frame waits; otherwise
  // finishedToRenderPixmap at once, since a paint would draw nothing.
  void repaintIfPending();

signals:
  void finishedToRenderPixmap();

protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;

private:
  void fitToContainer();
  void uploadPlanes();

  int source = -1;
  std::unique_ptr<QOpenGLShaderProgram> program; // made for each context
  int uniformY = -1, uniformU = -1, uniformV = -1;
  GLuint textures[3] = {0, 0, 0};
  QSize textureSize[3];
  std::unique_ptr<uint8_t[]> pending;
  int pendingType = 0;
  int frameWidth = 0, frameHeight = 0;
  QSize fittedFrame, fittedContainer; // sizes at the last fitting
  QWidget* container = nullptr;
  FrameConverter converter;
  bool glReady = false;
  bool redTextures = true; // else GL_LUMINANCE: an OpenGL 2 context without texture-rg
  bool cleared = false;
};
