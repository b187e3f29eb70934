/* An outside NDI client, written in C and linked only against the shared
 * library: receives frames from a sender's address and checks their format.
 *   cclient_receive URL FRAMES XRES YRES */
#include "tavo_ndi.h"

#include <stdio.h>
#include <stdlib.h>

/* Counts good video frames until FRAMES have arrived or the sender stays silent too long. Each
   frame is checked for size, UYVY format, a stride of two bytes per pixel and a data pointer, then
   given back before the next capture. A wrong frame or a capture error ends the run at once. The
   exit code is 0 for success, 1 for a failure and 2 for missing arguments. */
int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: cclient_receive URL FRAMES XRES YRES\n");
    return 2;
  }
  const int frames = atoi(argv[2]), xres = atoi(argv[3]), yres = atoi(argv[4]);
  if (!NDIlib_initialize())
    return 1;
  printf("%s\n", NDIlib_version());

  NDIlib_recv_create_v3_t settings;
  settings.source_to_connect_to.p_ndi_name = "C client source";
  settings.source_to_connect_to.p_url_address = argv[1];
  settings.color_format = NDIlib_recv_color_format_UYVY_BGRA;
  settings.bandwidth = NDIlib_recv_bandwidth_highest;
  settings.allow_video_fields = true;
  settings.p_ndi_recv_name = "C client";
  NDIlib_recv_instance_t receiver = NDIlib_recv_create_v3(&settings);
  if (!receiver)
    return 1;

  int received = 0, idle = 0;
  /* Only 60 captures in a row without video end the wait, about a minute at 1000 ms each; a video
     frame sets idle back to 0. */
  while (received < frames && idle < 60) {
    NDIlib_video_frame_v2_t video;
    NDIlib_frame_type_e type = NDIlib_recv_capture_v2(receiver, &video, NULL, NULL, 1000);
    if (type == NDIlib_frame_type_error) {
      printf("FAIL capture error\n");
      return 1;
    }
    if (type != NDIlib_frame_type_video) {
      ++idle;
      continue;
    }
    idle = 0;
    if (video.xres != xres || video.yres != yres || video.FourCC != NDIlib_FourCC_video_type_UYVY ||
        video.line_stride_in_bytes != xres * 2 || !video.p_data) {
      printf("FAIL frame %dx%d FourCC %x\n", video.xres, video.yres, (unsigned)video.FourCC);
      return 1;
    }
    NDIlib_recv_free_video_v2(receiver, &video);
    ++received;
  }
  NDIlib_recv_destroy(receiver);
  NDIlib_destroy();
  printf(received == frames ? "OK %d frames\n" : "FAIL %d frames\n", received);
  return received == frames ? 0 : 1;
}
