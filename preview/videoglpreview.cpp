#include "videoglpreview.h"

#include "previewfeed.h"
#include "previewfit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLWindow>

namespace {

// At most 100 requests a second; on a software renderer at most 30.
constexpr int IntervalMs = 10;
constexpr int SoftwareIntervalMs = 34;
constexpr int MinimumWidth = 11; // narrower, nothing is drawn

// The feed converted a frame of this size: posted from the converting thread.
class FrameReadyEvent : public QEvent {
public:
  static Type kind() {
    static const int type = registerEventType();
    return Type(type);
  }
  FrameReadyEvent(int width, int height)
      : QEvent(kind())
      , width(width)
      , height(height) {}
  const int width, height;
};

const char VertexShader[] = R"(
attribute vec4 vertexPosition;
attribute vec2 textureCoordinate;
varying vec2 texture_Out;
void main() {
  gl_Position = vertexPosition;
  texture_Out = textureCoordinate;
}
)";

// BT.709 video range (Y 16-235, U and V 16-240), the range and matrix of the
// frames' YUV and of the conversion from RGB.
const char FragmentShader[] = R"(
varying vec2 texture_Out;
uniform sampler2D tex_y;
uniform sampler2D tex_u;
uniform sampler2D tex_v;
void main() {
  float y = 1.164384 * (texture2D(tex_y, texture_Out).r - 0.062745);
  float u = texture2D(tex_u, texture_Out).r - 0.501961;
  float v = texture2D(tex_v, texture_Out).r - 0.501961;
  gl_FragColor = vec4(y + 1.792741 * v, y - 0.213249 * u - 0.532909 * v, y + 2.112402 * u, 1.0);
}
)";

// A strip over the whole viewport; the texture's first row at the top.
const GLfloat Vertices[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat TextureCoordinates[] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};

// Whether this platform gives OpenGL contexts at all (the offscreen one does
// not): an OpenGL window without one fails inside the toolkit when exposed.
bool openGlAvailable() {
  static const bool available = [] {
    QOpenGLContext probe;
    return probe.create();
  }();
  return available;
}

} // namespace

// The preview's own window: its paints swap its own surface only.
class PreviewSurface : public QOpenGLWindow {
public:
  // The mouse passes through to the widget, which shows the tooltip.
  explicit PreviewSurface(VideoGlPreview* preview)
      : preview(preview) {
    setFlag(Qt::WindowTransparentForInput);
  }

protected:
  void initializeGL() override { preview->initializeGL(); }
  void paintGL() override { preview->paintGL(); }

private:
  VideoGlPreview* preview;
};

VideoGlPreview::VideoGlPreview(QWidget* parent)
    : QWidget(parent, Qt::WindowFlags())
    , feed(std::make_shared<PreviewFeed>([this](int width, int height) {
      QCoreApplication::postEvent(this, new FrameReadyEvent(width, height));
    }))
    , surface(openGlAvailable() ? new PreviewSurface(this) : nullptr)
    , surfaceWidget(surface ? QWidget::createWindowContainer(surface, this)
                            : nullptr) // which owns the surface
    , container(parent)
    , intervalMs(IntervalMs) {}

VideoGlPreview::~VideoGlPreview() {
  feed->close(); // nothing is posted to this widget from now on
  if (glReady) {
    surface->makeCurrent();
    glDeleteTextures(3, textures);
    program.reset();
    surface->doneCurrent();
  }
}

void VideoGlPreview::setPreviewSource(int index) {
  source = index;
  feed->setSource(index);
}

std::shared_ptr<FrameSink> VideoGlPreview::frameSink() const {
  return feed;
}

int64_t VideoGlPreview::framesConverted() const {
  return feed->framesConverted();
}

void VideoGlPreview::requestFrame() {
  feed->request();
}

bool VideoGlPreview::isSoftwareRenderer(const QString& renderer) {
  return renderer.contains(QLatin1String("llvmpipe"), Qt::CaseInsensitive) ||
         renderer.contains(QLatin1String("softpipe"), Qt::CaseInsensitive);
}

QString VideoGlPreview::softwareRendererTip(const QString& renderer) {
  if (!isSoftwareRenderer(renderer))
    return QString();
  return QStringLiteral("Software OpenGL (%1): the preview shows at most 30 frames a second").arg(renderer);
}

bool VideoGlPreview::event(QEvent* event) {
  if (event->type() != FrameReadyEvent::kind())
    return QWidget::event(event);
  const auto* ready = static_cast<FrameReadyEvent*>(event);
  frameWidth = ready->width;
  frameHeight = ready->height;
  frameWaiting = true;
  fitToContainer();
  if (surface)
    surface->update();
  else // nothing to draw with: the planes go back at once
    paintGL();
  return true;
}

void VideoGlPreview::fitToContainer() {
  if (!container || frameWidth <= 0 || frameHeight <= 0 || width() <= 0 || height() <= 0)
    return;
  // Sizes, not ratios: a container that grows in proportion must still grow
  // the picture.
  const QSize frame(frameWidth, frameHeight), box = container->size();
  if (frame == fittedFrame && box == fittedContainer)
    return;
  fittedFrame = frame;
  fittedContainer = box;
  const QSize fitted = fitPreviewSize(frame, box);
  if (fitted.isEmpty())
    return;
  setMinimumSize(fitted);
  setMaximumSize(fitted);
}

void VideoGlPreview::initializeGL() {
  // A context of another generation starts afresh.
  glReady = false;
  hasPicture = false;
  // Without OpenGL (the offscreen platform) the surface gets no context.
  if (!QOpenGLContext::currentContext() || !initializeOpenGLFunctions())
    return;
  program = std::make_unique<QOpenGLShaderProgram>();
  if (!program->addShaderFromSourceCode(QOpenGLShader::Fragment, FragmentShader) ||
      !program->addShaderFromSourceCode(QOpenGLShader::Vertex, VertexShader))
    return;
  program->bindAttributeLocation("vertexPosition", 0);
  program->bindAttributeLocation("textureCoordinate", 1);
  if (!program->link() || !program->bind())
    return;

  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);

  uniformY = program->uniformLocation("tex_y");
  uniformU = program->uniformLocation("tex_u");
  uniformV = program->uniformLocation("tex_v");
  glGenTextures(3, textures);
  for (GLuint texture : textures) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The half-size chroma planes are magnified: no wrap-around at the edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  for (QSize& size : textureSize)
    size = QSize();

  const QOpenGLContext* ctx = surface->context();
  redTextures = ctx->format().version() >= qMakePair(3, 0) || ctx->hasExtension("GL_ARB_texture_rg");

  glClearColor(0.1255f, 0.1255f, 0.1255f, 1.0f);
  glReady = true;

  rendererName = QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  intervalMs = isSoftwareRenderer(rendererName) ? SoftwareIntervalMs : IntervalMs;
  setToolTip(softwareRendererTip(rendererName));
}

void VideoGlPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (surfaceWidget)
    surfaceWidget->setGeometry(rect());
  // Device pixels: a HiDPI screen gets the picture at its own resolution.
  // Too narrow a widget draws nothing, so nothing is converted for it.
  const qreal ratio = devicePixelRatioF();
  if (width() >= MinimumWidth)
    feed->setSize(qRound(width() * ratio), qRound(height() * ratio));
  else
    feed->setSize(0, 0);
}

void VideoGlPreview::paintGL() {
  if (glReady && frameWaiting) {
    if (source != -1 && width() >= MinimumWidth && height() > 0) {
      uploadPlanes();
      hasPicture = true;
    }
    frameWaiting = false;
    feed->release();
  }
  if (glReady)
    draw();
  emit finishedToRenderPixmap();
}

void VideoGlPreview::draw() {
  const qreal ratio = surface->devicePixelRatio();
  glViewport(0, 0, qMax(1, qRound(surface->width() * ratio)), qMax(1, qRound(surface->height() * ratio)));
  glClear(GL_COLOR_BUFFER_BIT);
  if (!hasPicture)
    return;
  program->bind();
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GL_TEXTURE0 + GLenum(i));
    glBindTexture(GL_TEXTURE_2D, textures[i]);
  }
  glActiveTexture(GL_TEXTURE0);
  program->setUniformValue(uniformY, 0);
  program->setUniformValue(uniformU, 1);
  program->setUniformValue(uniformV, 2);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, Vertices);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, TextureCoordinates);
  glEnableVertexAttribArray(1);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

QImage VideoGlPreview::grabFramebuffer() {
  if (!glReady)
    return QImage();
  surface->makeCurrent();
  const qreal ratio = surface->devicePixelRatio();
  QOpenGLFramebufferObject target(qMax(1, qRound(surface->width() * ratio)),
                                  qMax(1, qRound(surface->height() * ratio)));
  target.bind();
  draw();
  const QImage image = target.toImage();
  target.release();
  surface->doneCurrent();
  return image;
}

void VideoGlPreview::uploadPlanes() {
  const FrameConverter& converter = feed->planes();
  const GLenum format = redTextures ? GL_RED : GL_LUMINANCE;
  const GLint internalFormat = redTextures ? GL_R8 : GL_LUMINANCE;
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GL_TEXTURE0 + GLenum(i));
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, converter.planeStride(i));
    const QSize size(converter.planeWidth(i), converter.planeHeight(i));
    if (size != textureSize[i]) {
      glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, size.width(), size.height(), 0, format, GL_UNSIGNED_BYTE,
                   converter.plane(i));
      textureSize[i] = size;
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width(), size.height(), format, GL_UNSIGNED_BYTE,
                      converter.plane(i));
    }
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glActiveTexture(GL_TEXTURE0);
}
