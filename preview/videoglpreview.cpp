#include "videoglpreview.h"

#include "previewfit.h"

#include <QOpenGLContext>

namespace {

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

} // namespace

VideoGlPreview::VideoGlPreview(QWidget* parent)
    : QOpenGLWidget(parent, Qt::WindowFlags())
    , container(parent) {
  // A paint that draws nothing leaves the previous picture in place.
  setUpdateBehavior(QOpenGLWidget::PartialUpdate);
}

VideoGlPreview::~VideoGlPreview() {
  if (glReady) {
    makeCurrent();
    glDeleteTextures(3, textures);
    program.reset();
    doneCurrent();
  }
}

void VideoGlPreview::setPreviewSource(int index) {
  source = index;
}

void VideoGlPreview::setFrame(int sourceIndex, int type, int width, int height, uint8_t* data) {
  if (source == -1 || sourceIndex != source || pending) {
    delete[] data;
    return;
  }
  pending.reset(data);
  pendingType = type;
  frameWidth = width;
  frameHeight = height;
  fitToContainer();
}

void VideoGlPreview::repaintIfPending() {
  // Every repaint of an OpenGL widget composes its whole window again.
  if (pending)
    update();
  else
    emit finishedToRenderPixmap();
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
  // A context of another generation (re-parenting) starts afresh.
  glReady = false;
  if (!initializeOpenGLFunctions())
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

  const QOpenGLContext* ctx = context();
  redTextures = ctx->format().version() >= qMakePair(3, 0) || ctx->hasExtension("GL_ARB_texture_rg");

  glClearColor(0.1255f, 0.1255f, 0.1255f, 1.0f);
  cleared = false;
  glReady = true;
}

void VideoGlPreview::resizeGL(int w, int h) {
  if (!glReady)
    return;
  const qreal ratio = devicePixelRatioF();
  glViewport(0, 0, qRound(w * ratio), qRound(h * ratio));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  cleared = false; // a new framebuffer holds no picture yet
}

void VideoGlPreview::paintGL() {
  if (glReady && !cleared) {
    glClear(GL_COLOR_BUFFER_BIT);
    cleared = true;
  }
  if (pending) {
    if (glReady && source != -1 && frameWidth >= 1 && frameHeight >= 1 && width() >= 11 && height() > 0) {
      // Device pixels: a HiDPI screen gets the picture at its own resolution.
      const qreal ratio = devicePixelRatioF();
      const int w = qMax(1, qRound(width() * ratio)), h = qMax(1, qRound(height() * ratio));
      if (converter.convert(pending.get(), pendingType, frameWidth, frameHeight, w, h)) {
        glViewport(0, 0, w, h);
        program->bind();
        uploadPlanes();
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
    }
    pending.reset();
  }
  emit finishedToRenderPixmap();
}

void VideoGlPreview::uploadPlanes() {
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
