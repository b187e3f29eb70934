// A sender for the stream tests: prints its address, then sends the known
// pattern (and with --audio a tone) until --frames have gone or it is killed.
//   stream_test_sender [--size WxH] [--rate N/D] [--frames N] [--prepared K] [--audio]
// TAVO_NDI_CODEC=raw selects raw video, as for every sender.
#include "stream_pattern.h"
#include "tavo_ndi.h"
#include "tavo_ndi_ext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  // A prepared count of 0 means that each frame is rendered as it is sent.
  int xres = 640, yres = 360, rateN = 60, rateD = 1, prepared = 0;
  long frames = 0;
  bool audio = false;
  for (int i = 1; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (!std::strcmp(argv[i], "--size") && more)
      std::sscanf(argv[++i], "%dx%d", &xres, &yres);
    else if (!std::strcmp(argv[i], "--rate") && more)
      std::sscanf(argv[++i], "%d/%d", &rateN, &rateD);
    else if (!std::strcmp(argv[i], "--frames") && more)
      frames = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--prepared") && more)
      prepared = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--audio"))
      audio = true;
    else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }

  NDIlib_send_create_t settings;
  settings.p_ndi_name = "stream test";
  NDIlib_send_instance_t sender = NDIlib_send_create(&settings);
  if (!sender) {
    std::fprintf(stderr, "cannot create the sender\n");
    return 1;
  }
  // Has to be the first line of output, since the parent reads one line and expects the address in
  // it. Without the flush it would sit in the pipe's buffer while the parent waits.
  std::printf("URL %s\n", tavo_ndi_send_get_url(sender));
  std::fflush(stdout);

  // Two bytes per pixel, as UYVY needs. The one buffer is rewritten for every frame and never
  // resized, so video.p_data stays valid.
  std::vector<uint8_t> picture(size_t(xres) * size_t(yres) * 2);
  NDIlib_video_frame_v2_t video;
  video.xres = xres;
  video.yres = yres;
  video.FourCC = NDIlib_FourCC_video_type_UYVY;
  video.frame_rate_N = rateN;
  video.frame_rate_D = rateD;
  video.p_data = picture.data();
  video.line_stride_in_bytes = xres * 2;

  std::vector<tavo_ndi_prepared_video_t*> loop;
  // All frames are rendered into the same picture, so each must be prepared before the next pass
  // overwrites it. Preparing happens before the first send, which keeps that work out of the
  // sending loop.
  for (int k = 0; k < prepared; ++k) {
    streamtest::render(uint32_t(k), xres, yres, picture.data());
    loop.push_back(tavo_ndi_send_prepare_video(sender, &video));
    if (!loop.back()) {
      std::fprintf(stderr, "cannot prepare frame %d\n", k);
      return 1;
    }
  }

  // Samples that last one video frame: 48000 * 1 / 60 = 800. At 30000/1001 the exact 1601.6 is cut
  // to 1601.
  const int samples = 48000 * rateD / rateN;
  std::vector<float> tone(size_t(samples) * 2, 0.25f);
  NDIlib_audio_frame_v2_t sound;
  sound.sample_rate = 48000;
  sound.no_channels = 2;
  sound.no_samples = samples;
  sound.p_data = tone.data();
  // Distance in bytes from one channel to the next, 3200 for 800 samples; the second channel
  // directly follows the first in tone.
  sound.channel_stride_in_bytes = samples * int(sizeof(float));

  for (long n = 0; frames == 0 || n < frames; ++n) {
    if (prepared > 0) {
      // With 30 prepared frames, number 30 sends the first one again, so the receiver needs the
      // same count as --loop. No running timecode is set on this path, so --timecode does not fit
      // it.
      tavo_ndi_send_send_prepared(sender, loop[size_t(n % prepared)]);
    } else {
      streamtest::render(uint32_t(n), xres, yres, picture.data());
      video.timecode = n; // the receivers check it against the counter
      NDIlib_send_send_video_v2(sender, &video);
    }
    if (audio)
      NDIlib_send_send_audio_v2(sender, &sound);
  }
  // The prepared frames are given back while the sender that made them still exists.
  for (auto* frame : loop)
    tavo_ndi_prepared_video_free(frame);
  NDIlib_send_destroy(sender);
  return 0;
}
