/* An outside NDI client built against the installed headers and library: it
 * calls every function the two public headers declare, first with null
 * handles (refused alike), then for real: a sender found by a finder and
 * received from, raw, compressed once (prepared) and with audio; destroyed
 * handles are refused afterwards. Valid C and C++ both; built as each.
 * Prints OK and exits 0 when every check held. */
#include "tavo_ndi_ext.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Runs a sender, a finder and a receiver side by side in one process and counts each broken
   expectation in this one counter, which decides the exit code. The sender's url ties the parts
   together: it picks the right source out of the finder's list and tells the receiver where to
   connect. Each round of the main loop then sends one video and one audio frame and captures at
   most one frame, until enough of both kinds have come back. Only then are the receiver's counters
   compared with one another, and last the handles are destroyed and passed in once more. */
static int failures = 0;

/* A failed check is printed and counted, but the program goes on, so one run can show several
   failures. Code that cannot continue after a failure needs its own test and exit. Many conditions
   make the API call itself, so the macro must not be compiled out. The do and while (0) make it a
   single statement, usable in an if without braces. */
#define CHECK(condition)                                                                                     \
  do {                                                                                                       \
    if (!(condition)) {                                                                                      \
      printf("FAIL line %d: %s\n", __LINE__, #condition);                                                    \
      ++failures;                                                                                            \
    }                                                                                                        \
  } while (0)

/* Zeroes a struct of the API (through void*: in C++ they have defaults). */
static void clear(void* object, size_t size) {
  /* Zero is then the starting value in the C build and the C++ build alike, so a setting that must
     not be zero has to be assigned after this call. */
  memset(object, 0, size);
}

/* The outputs start at -1 or 7, values that show whether a refused call wrote to them. Calls that
   stand without a CHECK have nothing to compare; they only have to return. */
static void nullHandlesAreRefused(void) {
  NDIlib_video_frame_v2_t video;
  NDIlib_audio_frame_v2_t audio;
  NDIlib_metadata_frame_t metadata;
  NDIlib_recv_performance_t total = {-1, -1, -1}, dropped = {-1, -1, -1};
  int64_t lost = -1, inside = -1;
  uint32_t count = 7, refusal = 7;
  clear(&video, sizeof video);
  clear(&audio, sizeof audio);
  clear(&metadata, sizeof metadata);
  CHECK(!NDIlib_find_wait_for_sources(NULL, 10));
  /* Here the output must change: count goes from 7 to 0, so a caller that loops up to count does
     nothing. The && makes sure that the call has finished before count is read. */
  CHECK(NDIlib_find_get_current_sources(NULL, &count) == NULL && count == 0);
  NDIlib_find_destroy(NULL);
  CHECK(NDIlib_recv_capture_v2(NULL, &video, &audio, &metadata, 10) == NDIlib_frame_type_error);
  NDIlib_recv_free_video_v2(NULL, &video);
  NDIlib_recv_free_audio_v2(NULL, &audio);
  NDIlib_recv_free_metadata(NULL, &metadata);
  NDIlib_recv_get_performance(NULL, &total, &dropped);
  CHECK(total.video_frames == -1 && dropped.video_frames == -1);
  CHECK(!tavo_ndi_recv_get_video_drops(NULL, &lost, &inside) && lost == -1 && inside == -1);
  CHECK(!tavo_ndi_recv_get_video_bytes(NULL, &lost) && lost == -1);
  CHECK(tavo_ndi_recv_get_video_codec(NULL) == tavo_ndi_video_codec_unknown);
  CHECK(!tavo_ndi_recv_get_connection(NULL, NULL, &refusal) && refusal == 7);
  {
    tavo_ndi_recv_video_info_t info = {-1, -1, -1};
    tavo_ndi_recv_status_t status;
    status.video_frames = -1;
    CHECK(!tavo_ndi_recv_get_video_info(NULL, &video, &info) && info.sequence == -1);
    CHECK(!tavo_ndi_recv_get_status(NULL, &status) && status.video_frames == -1);
  }
  NDIlib_recv_destroy(NULL);
  NDIlib_send_send_video_v2(NULL, &video);
  NDIlib_send_send_audio_v2(NULL, &audio);
  CHECK(NDIlib_send_get_no_connections(NULL, 10) == 0);
  NDIlib_send_destroy(NULL);
  CHECK(tavo_ndi_send_get_url(NULL) == NULL);
  CHECK(tavo_ndi_send_prepare_video(NULL, &video) == NULL);
  tavo_ndi_send_send_prepared(NULL, NULL);
  tavo_ndi_prepared_video_free(NULL);
  CHECK(tavo_ndi_send_get_video_buffer(NULL, 64, 36, NDIlib_FourCC_video_type_UYVY) == NULL);
  tavo_ndi_send_send_video_buffer(NULL, &video);
  tavo_ndi_send_free_video_buffer(NULL, NULL);
  tavo_ndi_send_set_observer(NULL, NULL, NULL);
}

/* What the sender's observer was told: first frames and drops per connection. */
typedef struct {
  int firstVideos;
  uint32_t connection;
  int64_t firstSequence;
} Observed;

/* The context is the Observed struct that main registers along with this function. Events other
   than the first video frame are ignored, and firstVideos is a counter rather than a flag so that
   a second report would show up. */
static void observe(void* context, uint32_t connection, tavo_ndi_send_event_e event, int64_t sequence) {
  Observed* observed = (Observed*)context;
  if (event == tavo_ndi_send_event_first_video) {
    ++observed->firstVideos;
    observed->connection = connection;
    observed->firstSequence = sequence;
  }
}

/* The url of the source whose name ends in "(api client)", once a finder lists it. */
static int findSource(NDIlib_find_instance_t finder, const char* url) {
  int round;
  /* At most 60 waits of up to 1000 ms each, about a minute in all. The result of the wait is
     ignored and the list is read every round, so a source that was listed before the wait began is
     found as well. */
  for (round = 0; round < 60; ++round) {
    uint32_t count = 0, i;
    const NDIlib_source_t* sources;
    NDIlib_find_wait_for_sources(finder, 1000);
    sources = NDIlib_find_get_current_sources(finder, &count);
    /* The address has to match too, since another sender with the same name may be visible. The
       test of sources guards against a list that comes back null. */
    for (i = 0; sources && i < count; ++i)
      if (strstr(sources[i].p_ndi_name, "(api client)") && strcmp(sources[i].p_url_address, url) == 0)
        return 1;
  }
  return 0;
}

int main(void) {
  enum { W = 64, H = 36 };
  /* UYVY takes two bytes per pixel, so the picture is 64 * 36 * 2 = 4608 bytes. Being static, the
     samples below start as zeros, which is silence. */
  static uint8_t picture[W * H * 2];
  static float samples[2 * 480];
  NDIlib_send_create_t sendSettings;
  NDIlib_recv_create_v3_t recvSettings;
  NDIlib_video_frame_v2_t video;
  NDIlib_audio_frame_v2_t audio;
  NDIlib_metadata_frame_t metadata;
  NDIlib_send_instance_t sender;
  NDIlib_recv_instance_t receiver;
  NDIlib_find_instance_t finder;
  tavo_ndi_prepared_video_t* prepared;
  const char* url;
  Observed observed = {0, 0, -1};
  int videos = 0, audios = 0, round;
  /* Starts below 0 so that a first frame with the sequence number 0 still counts as growing. */
  int64_t lastSequence = -1;
  uint32_t count = 7;

  CHECK(NDIlib_initialize());
  CHECK(NDIlib_version() != NULL);
  CHECK(strncmp(tavo_ndi_backend_report(), "builtin", 7) == 0);
  nullHandlesAreRefused();

  clear(&sendSettings, sizeof sendSettings);
  sendSettings.p_ndi_name = "api client";
  /* Without the clock, sending does not wait for the frame rate; the loop below is slowed only by
     the captures. */
  sendSettings.clock_video = false;
  sender = NDIlib_send_create(&sendSettings);
  CHECK(sender != NULL);
  url = tavo_ndi_send_get_url(sender);
  CHECK(url != NULL);
  /* CHECK only records a failure, and everything below needs both the sender and its address. */
  if (!sender || !url)
    return 1;
  /* Set before any receiver exists, so the first frame on the connection cannot go by unobserved. */
  tavo_ndi_send_set_observer(sender, observe, &observed);

  finder = NDIlib_find_create_v2(NULL);
  CHECK(finder != NULL);
  CHECK(findSource(finder, url));

  clear(&recvSettings, sizeof recvSettings);
  recvSettings.source_to_connect_to.p_url_address = url;
  recvSettings.color_format = NDIlib_recv_color_format_UYVY_BGRA;
  recvSettings.bandwidth = NDIlib_recv_bandwidth_highest;
  recvSettings.allow_video_fields = true;
  recvSettings.p_ndi_recv_name = "api client receiver";
  receiver = NDIlib_recv_create_v3(&recvSettings);
  CHECK(receiver != NULL);
  /* Waits up to 30 s for the receiver to connect, so that the first frames have someone to go to.
     No frame has been sent yet, which is why the codec must still be unknown on the next line. */
  CHECK(NDIlib_send_get_no_connections(sender, 30000) == 1);
  CHECK(tavo_ndi_recv_get_video_codec(receiver) == tavo_ndi_video_codec_unknown);

  memset(picture, 0x80, sizeof picture);
  clear(&video, sizeof video);
  video.xres = W;
  video.yres = H;
  video.FourCC = NDIlib_FourCC_video_type_UYVY;
  video.frame_rate_N = 30;
  video.frame_rate_D = 1;
  video.frame_format_type = NDIlib_frame_format_type_progressive;
  video.timecode = NDIlib_send_timecode_synthesize;
  video.p_data = picture;
  video.line_stride_in_bytes = W * 2;
  /* The frame has to be fully described by now. The prepared picture is made once, sent again in
     every third round and freed after the loop. */
  prepared = tavo_ndi_send_prepare_video(sender, &video);
  CHECK(prepared != NULL);

  clear(&audio, sizeof audio);
  audio.sample_rate = 48000;
  audio.no_channels = 2;
  audio.no_samples = 480;
  audio.timecode = NDIlib_send_timecode_synthesize;
  audio.p_data = samples;
  /* The channels lie one after the other: the second starts 480 * 4 = 1920 bytes after the first. */
  audio.channel_stride_in_bytes = 480 * (int)sizeof(float);

  /* Frames go out until both kinds came back: a receiver's queue may drop. */
  for (round = 0; round < 600 && (videos < 2 || audios < 1); ++round) {
    NDIlib_frame_type_e type;
    NDIlib_video_frame_v2_t got;
    NDIlib_audio_frame_v2_t heard;
    /* The rounds take turns between the three ways to send a picture: 0 from the caller's memory,
       1 prepared in advance, 2 through a buffer lent by the sender. */
    if (round % 3 == 0) {
      NDIlib_send_send_video_v2(sender, &video);
    } else if (round % 3 == 1) {
      tavo_ndi_send_send_prepared(sender, prepared);
    } else {
      NDIlib_video_frame_v2_t lent = video;
      lent.p_data = tavo_ndi_send_get_video_buffer(sender, W, H, NDIlib_FourCC_video_type_UYVY);
      CHECK(lent.p_data != NULL);
      if (lent.p_data) {
        memcpy(lent.p_data, picture, sizeof picture);
        /* Sending hands the lent buffer back to the sender, so it is neither freed nor touched
           afterwards. */
        tavo_ndi_send_send_video_buffer(sender, &lent);
      }
    }
    NDIlib_send_send_audio_v2(sender, &audio);
    clear(&got, sizeof got);
    clear(&heard, sizeof heard);
    clear(&metadata, sizeof metadata);
    /* The returned type tells which of the three structs was filled, and each kind goes back
       through its own free function. The structs are cleared first so that nothing from an earlier
       round can pass the checks. */
    type = NDIlib_recv_capture_v2(receiver, &got, &heard, &metadata, 100);
    CHECK(type != NDIlib_frame_type_error);
    if (type == NDIlib_frame_type_error)
      break;
    if (type == NDIlib_frame_type_video) {
      tavo_ndi_recv_video_info_t info;
      CHECK(got.xres == W && got.yres == H && got.FourCC == NDIlib_FourCC_video_type_UYVY && got.p_data);
      /* The sender's numbers only grow; a frame not handed out has none. */
      CHECK(tavo_ndi_recv_get_video_info(receiver, &got, &info));
      CHECK(info.sequence > lastSequence && info.lost_before >= 0 && info.dropped_inside_before >= 0);
      lastSequence = info.sequence;
      /* video is the frame being sent, not one the receiver handed out, so it must be refused. The
         genuine query comes before the free, while the receiver still knows the frame. */
      CHECK(!tavo_ndi_recv_get_video_info(receiver, &video, &info));
      NDIlib_recv_free_video_v2(receiver, &got);
      ++videos;
    } else if (type == NDIlib_frame_type_audio) {
      CHECK(heard.no_channels == 2 && heard.no_samples == 480 && heard.p_data);
      NDIlib_recv_free_audio_v2(receiver, &heard);
      ++audios;
    } else if (type == NDIlib_frame_type_metadata) {
      NDIlib_recv_free_metadata(receiver, &metadata);
    }
  }
  CHECK(videos >= 2 && audios >= 1);
  {
    NDIlib_recv_performance_t total, dropped;
    int64_t lost = -1, inside = -1;
    clear(&total, sizeof total);
    clear(&dropped, sizeof dropped);
    NDIlib_recv_get_performance(receiver, &total, &dropped);
    /* At least, not exactly: a frame may have reached the receiver without being captured by the
       loop. */
    CHECK(total.video_frames >= videos && total.audio_frames >= audios);
    CHECK(tavo_ndi_recv_get_video_drops(receiver, &lost, &inside));
    /* The two kinds of drop must add up exactly to the total read just before, so nothing may be
       sent between these calls. */
    CHECK(lost >= 0 && inside >= 0 && lost + inside == dropped.video_frames);
    /* At least the video frames captured, each more than its header. */
    CHECK(tavo_ndi_recv_get_video_bytes(receiver, &lost) && lost > (int64_t)videos * 64);
    /* Raw and prepared frames by turns: whichever came last. */
    CHECK(tavo_ndi_recv_get_video_codec(receiver) == tavo_ndi_video_codec_uncompressed ||
          tavo_ndi_recv_get_video_codec(receiver) == tavo_ndi_video_codec_speedhq);
    {
      /* The status has to agree with the separate calls above. By now lost holds the number of
         bytes from tavo_ndi_recv_get_video_bytes, no longer a number of frames. */
      tavo_ndi_recv_status_t status;
      CHECK(tavo_ndi_recv_get_status(receiver, &status));
      CHECK(status.video_frames == total.video_frames);
      CHECK(status.video_lost_before + status.video_dropped_inside == dropped.video_frames);
      CHECK(status.video_queued >= 0 && status.video_queued <= status.video_frames);
      CHECK(status.busy_frames >= 0 && status.busy_frames <= status.video_frames && status.busy_us >= 0);
      /* What the receiver read came through its socket. */
      CHECK(status.video_bytes >= lost && status.socket_queued_bytes >= 0);
      CHECK(status.bytes_received >= status.video_bytes);
      /* Our sender tells its end of the connection in every frame. */
      CHECK(status.sender_queue_drops >= 0 && status.sender_busy_us >= 0);
    }
  }
  {
    /* Both start with values that would fail the check, so a pass proves that the call wrote them. */
    tavo_ndi_recv_connection_e state = tavo_ndi_recv_connection_lost;
    uint32_t refusal = 7;
    CHECK(tavo_ndi_recv_get_connection(receiver, &state, &refusal));
    CHECK(state == tavo_ndi_recv_connection_connected && refusal == tavo_ndi_refusal_none);
  }
  /* One connection, told once: its first frame is one of those sent. */
  CHECK(observed.firstVideos == 1 && observed.connection == 1);
  /* One video frame goes out per round, numbered from 0: after five rounds the numbers are 0 to 4,
     so the first one told must be below 5. */
  CHECK(observed.firstSequence >= 0 && observed.firstSequence < round);
  /* A metadata frame the receiver never handed out: ignored. */
  clear(&metadata, sizeof metadata);
  NDIlib_recv_free_metadata(receiver, &metadata);
  tavo_ndi_prepared_video_free(prepared);

  NDIlib_recv_destroy(receiver);
  NDIlib_find_destroy(finder);
  NDIlib_send_destroy(sender);
  /* Destroyed handles are refused like null ones. */
  CHECK(NDIlib_recv_capture_v2(receiver, &video, NULL, NULL, 10) == NDIlib_frame_type_error);
  /* count still holds the 7 from its declaration, so 0 proves that the refused call wrote it. */
  CHECK(NDIlib_find_get_current_sources(finder, &count) == NULL && count == 0);
  CHECK(!NDIlib_find_wait_for_sources(finder, 10));
  CHECK(tavo_ndi_send_get_url(sender) == NULL);
  CHECK(NDIlib_send_get_no_connections(sender, 10) == 0);
  CHECK(tavo_ndi_send_prepare_video(sender, &video) == NULL);
  CHECK(tavo_ndi_send_get_video_buffer(sender, W, H, NDIlib_FourCC_video_type_UYVY) == NULL);
  CHECK(!tavo_ndi_recv_get_video_drops(receiver, NULL, NULL));
  CHECK(!tavo_ndi_recv_get_video_bytes(receiver, NULL));
  CHECK(tavo_ndi_recv_get_video_codec(receiver) == tavo_ndi_video_codec_unknown);
  CHECK(!tavo_ndi_recv_get_connection(receiver, NULL, NULL));
  {
    tavo_ndi_recv_status_t status;
    CHECK(!tavo_ndi_recv_get_status(receiver, &status));
  }
  /* The library is shut down only after the destroyed handles have been tried, so those calls are
     refused by a library that is still running. */
  NDIlib_destroy();

  if (failures == 0)
    printf("OK\n");
  return failures == 0 ? 0 : 1;
}
