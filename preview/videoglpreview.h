#pragma once

#include <QImage>
#include <QOpenGLFunctions_2_0>
#include <QOpenGLShaderProgram>
#include <QWidget>
#include <atomic>
#include <memory>

class FrameSink;
class PreviewFeed;
class PreviewSurface;

// The live picture of one source of a running test. Its frames come through
// its feed (frameSink), which the receiving thread of the source offers every
// frame: when the preview has asked for one (requestFrame), that thread
// converts it to planar YUV 4:2:0 at the widget's size in device pixels, and
// the GUI thread uploads the three planes and draws them with a YUV-to-RGB
// shader. It draws into a window of its own inside the widget, so that its
// paints never make the whole window compose through OpenGL (which a
// software renderer does on the CPU, in the GUI thread). Requests are paced
// by PreviewThread; each paint ends with finishedToRenderPixmap. On a
// software renderer (Mesa's llvmpipe or softpipe) the preview shows at most
// 30 frames a second and its tooltip says so.
class VideoGlPreview : public QWidget, protected QOpenGLFunctions_2_0 {
  Q_OBJECT

public:
  // `parent` is also the container the widget is fitted into.
  explicit VideoGlPreview(QWidget* parent = nullptr);
  ~VideoGlPreview() override;

  // The index of the source to show in the discovered list; -1 for none.
  void setPreviewSource(int index);
  int previewSource() const { return source; }

  // What the receivers of a test offer their frames to; it outlives the
  // widget as long as a receiver holds it, taking no frames then.
  std::shared_ptr<FrameSink> frameSink() const;
  // Frames converted for the preview so far (in the receiving threads).
  int64_t framesConverted() const;

  // The pacing's request: the next frame of the preview source is converted
  // and painted, unless one is still on its way.
  void requestFrame();
  // The shortest time between two requests, for the pacing thread.
  int frameIntervalMs() const { return intervalMs.load(); }

  // Whether its OpenGL is ready (after the first paint), and its renderer.
  bool isValid() const { return glReady; }
  QString renderer() const { return rendererName; }
  // The picture as it draws it, read back from OpenGL; null before it is valid.
  QImage grabFramebuffer();

  // Whether an OpenGL renderer string names a software renderer; the
  // preview's tooltip then.
  static bool isSoftwareRenderer(const QString& renderer);
  static QString softwareRendererTip(const QString& renderer);

signals:
  void finishedToRenderPixmap();

protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  friend class PreviewSurface;
  // Called by the surface, its context current.
  void initializeGL();
  void paintGL();

  void fitToContainer();
  void uploadPlanes();
  void draw(); // the last picture uploaded, over the whole viewport

  int source = -1;
  std::shared_ptr<PreviewFeed> feed;
  PreviewSurface* surface;
  QWidget* surfaceWidget;                        // holds the surface, over the whole widget
  std::unique_ptr<QOpenGLShaderProgram> program; // made for each context
  int uniformY = -1, uniformU = -1, uniformV = -1;
  GLuint textures[3] = {0, 0, 0};
  QSize textureSize[3];
  bool hasPicture = false;   // the textures hold a frame
  bool frameWaiting = false; // the feed delivered planes, not uploaded yet
  int frameWidth = 0, frameHeight = 0;
  QSize fittedFrame, fittedContainer; // sizes at the last fitting
  QWidget* container = nullptr;
  std::atomic<int> intervalMs;
  QString rendererName;
  bool glReady = false;
  bool redTextures = true; // else GL_LUMINANCE: an OpenGL 2 context without texture-rg
};
