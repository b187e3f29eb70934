// The preview's cost per shown 1080p frame, on an X display (run it under
// xvfb-run: Mesa's software OpenGL then does the upload and the drawing).
// For each widget size it prints, as key=value lines:
//   sws_cached_ms     libswscale alone, one cached context (the floor)
//   sws_new_ms        libswscale with a new context for every frame
//   convert_ms        the feed's conversion of a frame asked for, as the
//                     receiving thread pays it
//   convert_ratio     convert_ms / sws_cached_ms
// and, while a producer thread offers the preview a 1080p frame 60 times a
// second (as a receiver does) and PreviewThread paces the requests for 10 s,
// the share of one core spent by
//   cpu_60fps_gui      the GUI thread (uploads, drawing, swapping the preview's
//                      own surface)
//   gui_ms_per_paint   the GUI thread's CPU time per paint
//   cpu_60fps_receiver the producer: the conversions of the frames shown
//   cpu_60fps_process  the whole process, with Mesa's rendering threads
// Each time is the median of its rounds. Figures, not a test.
#include "ndi/framesink.h"
#include "patternrenderer.h"
#include "preview/previewthread.h"
#include "preview/videoglpreview.h"
#include "tavo_ndi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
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
  auto* preview = new VideoGlPreview(&window);
  int paints = 0;
  QObject::connect(preview, &VideoGlPreview::finishedToRenderPixmap, [&paints] { ++paints; });
  preview->setPreviewSource(0);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window, 30000)) {
    std::fprintf(stderr, "the window was never shown\n");
    return;
  }

  // Interleaved, so that the machine's load weighs on every figure alike.
  const int srcStride[1] = {FrameWidth * 2};
  const uint8_t* src[1] = {frame.data()};
  Planes out(w, h);
  SwsContext* context = nullptr;
  const std::shared_ptr<FrameSink> sink = preview->frameSink();
  std::vector<double> cached, fresh, convert;
  for (int i = 0; i < Rounds + 10; ++i) {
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
    preview->requestFrame();
    const double convertMs = timeMs([&] {
      sink->offerFrame(0, NDIlib_FourCC_video_type_UYVY, FrameWidth, FrameHeight, FrameWidth * 2,
                       frame.data());
    });
    const int paintsBefore = paints;
    while (paints == paintsBefore)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (i < 10) // the first rounds create the contexts and textures
      continue;
    cached.push_back(cachedMs);
    fresh.push_back(freshMs);
    convert.push_back(convertMs);
  }
  sws_freeContext(context);
  QCoreApplication::processEvents();

  // 60 frames a second offered from a producer thread, as a receiver offers them.
  PreviewThread pacing;
  pacing.setPreviewWidget(preview);
  const int paintsBefore = paints;
  const int64_t convertedBefore = preview->framesConverted();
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
      sink->offerFrame(0, NDIlib_FourCC_video_type_UYVY, FrameWidth, FrameHeight, FrameWidth * 2,
                       frame.data());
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

  const int painted = paints - paintsBefore;
  std::printf("size=%dx%d sws_cached_ms=%.3f sws_new_ms=%.3f convert_ms=%.3f convert_ratio=%.2f "
              "gui_ms_per_paint=%.3f cpu_60fps_gui=%.1f%% cpu_60fps_receiver=%.1f%% cpu_60fps_process=%.1f%% "
              "frames_sent=%d converted=%lld paints=%d seconds=%.1f\n",
              w, h, median(cached), median(fresh), median(convert), median(convert) / median(cached),
              painted > 0 ? gui * 1000.0 / painted : 0.0, 100.0 * gui / seconds,
              100.0 * producerCpu / seconds, 100.0 * cpu, sent,
              static_cast<long long>(preview->framesConverted() - convertedBefore), painted, seconds);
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
