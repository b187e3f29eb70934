// A receiver for the stream tests: connects to a sender's address and checks
// what arrives. Prints "RECEIVING" after the first frame, then one result
// line, and exits 0 when every check held.
//   stream_test_receiver URL [--frames N] [--size WxH] [--rate N] [--tolerance T]
//                            [--loop K] [--timecode] [--audio] [--until-error]
#include "stream_pattern.h"
#include "tavo_ndi.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Prints the reason to standard output, where the parent test collects it, and returns the exit
// code, so that main can report and leave in one statement.
int failWith(const char* what, long value = 0) {
  std::printf("FAIL %s (%ld)\n", what, value);
  return 1;
}

} // namespace

// After the options, one loop captures whatever comes next, checks it and frees it. The first
// failed check ends the process, so the closing figures are printed only when every frame was
// right.
int main(int argc, char** argv) {
  if (argc < 2)
    return failWith("usage: stream_test_receiver URL ...");
  // The counter row holds 16 bits, so frame numbers start again after 65536. With --loop K the
  // sender repeats K frames, and the distance between frames is taken modulo K instead.
  long frames = 120, loop = 1L << streamtest::kCounterBits;
  int xres = 640, yres = 360, tolerance = 0;
  double rate = 60;
  bool timecode = false, audio = false, untilError = false;
  for (int i = 2; i < argc; ++i) {
    // An option that needs a value but stands last matches no branch and is reported as an unknown
    // argument, so argv is never read past its end.
    const bool more = i + 1 < argc;
    if (!std::strcmp(argv[i], "--frames") && more)
      frames = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--size") && more)
      std::sscanf(argv[++i], "%dx%d", &xres, &yres);
    else if (!std::strcmp(argv[i], "--rate") && more)
      rate = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--tolerance") && more)
      tolerance = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--loop") && more)
      loop = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--timecode"))
      timecode = true;
    else if (!std::strcmp(argv[i], "--audio"))
      audio = true;
    else if (!std::strcmp(argv[i], "--until-error"))
      untilError = true;
    else
      return failWith("unknown argument");
  }

  NDIlib_recv_create_v3_t settings;
  settings.source_to_connect_to.p_ndi_name = "stream test";
  settings.source_to_connect_to.p_url_address = argv[1];
  settings.p_ndi_recv_name = "stream test receiver";
  NDIlib_recv_instance_t receiver = NDIlib_recv_create_v3(&settings);

  using Clock = std::chrono::steady_clock;
  // The last counter, nothing, holds the timed-out captures since the latest video frame. Audio
  // does not reset it, so a stream of sound alone still fails once captures keep timing out.
  long received = 0, gaps = 0, audioFrames = 0, nothing = 0;
  long last = -1;
  int worst = 0;
  int64_t lastTimestamp = 0;
  Clock::time_point first;
  // With --until-error the number of frames is ignored and only an error or a failed check ends
  // the loop.
  while (received < frames || untilError) {
    NDIlib_video_frame_v2_t video;
    NDIlib_audio_frame_v2_t sound;
    const NDIlib_frame_type_e type = NDIlib_recv_capture_v2(receiver, &video, &sound, nullptr, 1000);
    if (type == NDIlib_frame_type_error) {
      // An error is the wanted outcome only after a frame has arrived; before that it means that
      // the connection never worked.
      if (untilError && received > 0) {
        // Stays in error from now on.
        NDIlib_video_frame_v2_t again;
        if (NDIlib_recv_capture_v2(receiver, &again, nullptr, nullptr, 100) != NDIlib_frame_type_error)
          return failWith("error did not last");
        std::printf("ERROR after %ld frames\n", received);
        NDIlib_recv_destroy(receiver);
        return 0;
      }
      return failWith("capture returned error after frames", received);
    }
    if (type == NDIlib_frame_type_none) {
      if (++nothing > 60) // a minute without a frame
        return failWith("no frames for a minute; frames so far", received);
      continue;
    }
    if (type == NDIlib_frame_type_audio) {
      ++audioFrames;
      // The channels lie one after the other, each no_samples floats long. The first sample of
      // channel 0 and the last of channel 1 are looked at: with 800 samples, indices 0 and 1599.
      // 0.25 is exact in binary, so plain comparison works.
      if (sound.no_channels != 2 || sound.sample_rate != 48000 || sound.no_samples < 1 ||
          sound.channel_stride_in_bytes != sound.no_samples * 4 || sound.p_data[0] != 0.25f ||
          sound.p_data[sound.no_samples * 2 - 1] != 0.25f)
        return failWith("audio frame differs");
      NDIlib_recv_free_audio_v2(receiver, &sound);
      continue;
    }
    if (type != NDIlib_frame_type_video)
      continue;
    nothing = 0;
    // The format is checked before any pixel is read, since readCounter and worstError assume UYVY
    // of the expected size.
    if (video.FourCC != NDIlib_FourCC_video_type_UYVY || video.xres != xres || video.yres != yres ||
        video.line_stride_in_bytes != xres * 2 || !video.p_data)
      return failWith("frame format differs, FourCC", long(video.FourCC));
    // Testing for positive values first keeps the division defined. The margin lets 30000/1001 =
    // 29.97003 match a --rate of 29.97.
    if (video.frame_rate_N <= 0 || video.frame_rate_D <= 0 ||
        std::abs(double(video.frame_rate_N) / video.frame_rate_D - rate) > 0.01)
      return failWith("frame rate field differs", video.frame_rate_N);
    // The frame says which one it is, and the whole picture is then compared with the pattern for
    // that number. A misread counter therefore shows up as a pixel error.
    const long counter = long(streamtest::readCounter(video.p_data));
    const int error =
        streamtest::worstError(uint32_t(counter), xres, yres, video.p_data, video.line_stride_in_bytes);
    worst = error > worst ? error : worst;
    if (error > tolerance)
      return failWith("pixels differ from the pattern by", error);
    // The sender stores its running number as the timecode while the counter has only its low 16
    // bits, so the two agree up to frame 65535.
    if (timecode && video.timecode != counter)
      return failWith("timecode differs from the counter", long(video.timecode));
    if (video.timestamp < lastTimestamp)
      return failWith("timestamp went back");
    lastTimestamp = video.timestamp;
    if (last >= 0) {
      // Distance on a ring: with loop 30, going from 28 to 1 gives (1 - 28 + 30) % 30 = 3, two
      // frames missed. Going from 5 back to 3 gives 28, more than half the ring, and counts as
      // backwards.
      const long step = (counter - last + loop) % loop;
      if (step == 0)
        return failWith("frame repeated", counter);
      if (step > loop / 2)
        return failWith("frame went back", counter);
      gaps += step - 1;
    }
    last = counter;
    NDIlib_recv_free_video_v2(receiver, &video);
    NDIlib_recv_free_video_v2(receiver, &video); // a second free is ignored
    // The clock starts at the first frame, which leaves connecting out of the rate. The flush
    // matters because a piped stdout is buffered and the parent waits for this line.
    if (received++ == 0) {
      first = Clock::now();
      std::printf("RECEIVING\n");
      std::fflush(stdout);
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - first).count();
  // N frames span N - 1 intervals, so 120 frames at 60 per second take 119 / 60 seconds.
  const double fps = seconds > 0 ? double(received - 1) / seconds : 0;
  NDIlib_recv_destroy(receiver);
  std::printf("frames %ld gaps %ld worst %d fps %.1f audio %ld\n", received, gaps, worst, fps, audioFrames);
  // The figures are for the reader: a slow or stalling machine may lose
  // frames or bunch them, which bench/ measures. What is checked is what no
  // machine's speed excuses: the frames came, in order, once each, right.
  if (audio && audioFrames == 0)
    return failWith("no audio");
  // Stands on a line of its own after the figures; the parent test looks for a line break followed
  // by OK.
  std::printf("OK\n");
  return 0;
}
