// The preview's cost per painted 1080p frame, on an X display (run it under
// xvfb-run: Mesa's software OpenGL then does the upload and the drawing).
// For each widget size it prints, as key=value lines:
//   sws_cached_ms     libswscale alone, one cached context (the floor)
//   sws_new_ms        libswscale with a new context for every frame
//   paint_ms          the preview's paint as the GUI thread pays it:
//                     conversion, texture upload, draw call
//   paint_ratio       paint_ms / sws_cached_ms
//   paint_drawn_ms    paint_ms and the wait until OpenGL has drawn it
// and, while a producer thread hands the preview a fresh frame copy 60 times
// a second and PreviewThread paces the repaints for 10 s, the share of one
// core spent by
//   cpu_60fps_gui     the GUI thread (paints, and Qt composing the window)
//   cpu_60fps_copies  the producer's frame copies (a receiver's, in Tavo)
//   cpu_60fps_process the whole process, with Mesa's rendering threads
// Each time is the median of its rounds. Figures, not a test.
#include "patternrenderer.h"
#include "preview/previewthread.h"
#include "preview/videoglpreview.h"
#include "tavo_ndi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

constexpr int FrameWidth = 1920, FrameHeight = 1080;
constexpr size_t FrameBytes = size_t(FrameWidth) * FrameHeight * 2;
constexpr int Rounds = 300;

// The preview with its paint callable from outside, so one paint can be timed.
class TimedPreview : public VideoGlPreview {
public:
  using VideoGlPreview::VideoGlPreview;
  // Milliseconds of one paint as the GUI thread pays it (conversion, upload,
  // draw call), and until OpenGL has drawn it (glFinish).
  std::pair<double, double> timedPaint() {
    makeCurrent();
    QElapsedTimer clock;
    clock.start();
    paintGL();
    const double paint = double(clock.nsecsElapsed()) / 1e6;
    context()->functions()->glFinish();
    const double drawn = double(clock.nsecsElapsed()) / 1e6;
    doneCurrent();
    return {paint, drawn};
  }
  int paints = 0;

protected:
  void paintGL() override {
    ++paints;
    VideoGlPreview::paintGL();
  }
};

uint8_t* frameCopy(const std::vector<uint8_t>& frame) {
  auto* copy = new uint8_t[frame.size()];
  std::memcpy(copy, frame.data(), frame.size());
  return copy;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double cpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

template <typename Work> double timeMs(Work work) {
  QElapsedTimer clock;
  clock.start();
  work();
  return double(clock.nsecsElapsed()) / 1e6;
}

struct Planes {
  std::vector<uint8_t> data;
  uint8_t* plane[3];
  int stride[3];
  Planes(int w, int h)
      : data(size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2) + 64) {
    stride[0] = w;
    stride[1] = stride[2] = (w + 1) / 2;
    plane[0] = data.data();
    plane[1] = plane[0] + size_t(w) * h;
    plane[2] = plane[1] + size_t(stride[1]) * ((h + 1) / 2);
  }
};

void benchSize(int w, int h, const std::vector<uint8_t>& frame) {
  QWidget window;
  window.setFixedSize(w, h);
  auto* preview = new TimedPreview(&window);
  preview->setPreviewSource(0);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window, 30000)) {
    std::fprintf(stderr, "the window was never shown\n");
    return;
  }

  // Interleaved, so that the machine's load weighs on every figure alike;
  // each conversion reads a fresh copy, as the preview's does.
  const int srcStride[1] = {FrameWidth * 2};
  Planes out(w, h);
  SwsContext* context = nullptr;
  std::vector<double> cached, fresh, paint, drawn;
  for (int i = 0; i < Rounds + 10; ++i) {
    uint8_t* copy = frameCopy(frame);
    const uint8_t* src[1] = {copy};
    const double cachedMs = timeMs([&] {
      context = sws_getCachedContext(context, FrameWidth, FrameHeight, AV_PIX_FMT_UYVY422, w, h,
                                     AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
      sws_scale(context, src, srcStride, 0, FrameHeight, out.plane, out.stride);
    });
    const double freshMs = timeMs([&] {
      SwsContext* once = sws_getContext(FrameWidth, FrameHeight, AV_PIX_FMT_UYVY422, w, h, AV_PIX_FMT_YUV420P,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr);
      sws_scale(once, src, srcStride, 0, FrameHeight, out.plane, out.stride);
      sws_freeContext(once);
    });
    delete[] copy;
    preview->setFrame(0, NDIlib_FourCC_video_type_UYVY, FrameWidth, FrameHeight, frameCopy(frame));
    const std::pair<double, double> painted = preview->timedPaint();
    if (i < 10) // the first rounds create the contexts and textures
      continue;
    cached.push_back(cachedMs);
    fresh.push_back(freshMs);
    paint.push_back(painted.first);
    drawn.push_back(painted.second);
  }
  sws_freeContext(context);

  // 60 frames a second from a producer thread, as a receiver sends them.
  PreviewThread pacing;
  pacing.setPreviewWidget(preview);
  const int paintsBefore = preview->paints;
  std::atomic<bool> producing{true};
  int sent = 0;
  double producerCpu = 0;
  const double cpuBefore = cpuSeconds(), guiBefore = cpuSeconds(RUSAGE_THREAD);
  QElapsedTimer wall;
  wall.start();
  pacing.startPreview();
  std::thread producer([&] {
    const double before = cpuSeconds(RUSAGE_THREAD);
    auto next = std::chrono::steady_clock::now();
    while (producing) {
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
      uint8_t* copy = frameCopy(frame);
      QMetaObject::invokeMethod(
          preview,
          [preview, copy] {
            preview->setFrame(0, NDIlib_FourCC_video_type_UYVY, FrameWidth, FrameHeight, copy);
          },
          Qt::QueuedConnection);
      ++sent;
    }
    producerCpu = cpuSeconds(RUSAGE_THREAD) - before;
  });
  QEventLoop loop;
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  const double gui = cpuSeconds(RUSAGE_THREAD) - guiBefore;
  producing = false;
  producer.join();
  pacing.stopPreview();
  pacing.wait();
  const double seconds = double(wall.elapsed()) / 1000.0;
  const double cpu = (cpuSeconds() - cpuBefore) / seconds;
  QCoreApplication::processEvents();

  std::printf(
      "size=%dx%d sws_cached_ms=%.3f sws_new_ms=%.3f paint_ms=%.3f paint_ratio=%.2f paint_drawn_ms=%.3f "
      "cpu_60fps_gui=%.1f%% cpu_60fps_copies=%.1f%% cpu_60fps_process=%.1f%% frames_sent=%d paints=%d "
      "seconds=%.1f\n",
      w, h, median(cached), median(fresh), median(paint), median(paint) / median(cached), median(drawn),
      100.0 * gui / seconds, 100.0 * producerCpu / seconds, 100.0 * cpu, sent, preview->paints - paintsBefore,
      seconds);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::vector<uint8_t> frame(FrameBytes);
  tavo::source::PatternRenderer(FrameWidth, FrameHeight).render(1234, frame.data(), FrameWidth * 2);
  for (const QSize& size : {QSize(480, 270), QSize(960, 540)})
    benchSize(size.width(), size.height(), frame);
  return 0;
}
