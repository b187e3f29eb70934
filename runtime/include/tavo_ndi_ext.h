/* Tavo's own additions to the NDI C API. */
#ifndef TAVO_NDI_EXT_H
#define TAVO_NDI_EXT_H

#include "tavo_ndi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One line naming the backend in use and its version, for example
 * "builtin 1.0 (protocol 1, SpeedHQ)". Chooses the backend if no NDIlib_*
 * call has done so yet. The text stays valid for the life of the process. */
TAVO_NDI_EXPORT const char* tavo_ndi_backend_report(void);

/* The address receivers connect to ("host:port"), or NULL when the sender is
 * not one of the built-in backend's. Valid while the sender lives. */
TAVO_NDI_EXPORT const char* tavo_ndi_send_get_url(NDIlib_send_instance_t p_instance);

/* A video frame compressed once, ready to be sent any number of times
 * (test sources loop over pre-encoded frames instead of encoding live).
 * Built-in backend only: prepare returns NULL for other senders. */
typedef struct tavo_ndi_prepared_video_t tavo_ndi_prepared_video_t;
TAVO_NDI_EXPORT tavo_ndi_prepared_video_t*
tavo_ndi_send_prepare_video(NDIlib_send_instance_t p_instance, const NDIlib_video_frame_v2_t* p_video_data);
/* Sends as NDIlib_send_send_video_v2 would (same pacing, sequence number and
 * timestamp), without encoding again. */
TAVO_NDI_EXPORT void tavo_ndi_send_send_prepared(NDIlib_send_instance_t p_instance,
                                                 const tavo_ndi_prepared_video_t* p_prepared);
TAVO_NDI_EXPORT void tavo_ndi_prepared_video_free(tavo_ndi_prepared_video_t* p_prepared);

/* A frame buffer of the sender's own, for a caller that renders each frame
 * straight into the bytes the sender sends: room for xres x yres pixels of
 * FourCC with lines packed tight (line_stride_in_bytes the packed row). A raw
 * frame in it goes on the wire without a copy. NULL when the sender gives no
 * buffer (not the built-in backend's sender, or a format or size it cannot
 * send): send from memory of your own then. The buffer is the caller's until
 * it goes back, through tavo_ndi_send_send_video_buffer or
 * tavo_ndi_send_free_video_buffer; a sender lends a few at a time. */
TAVO_NDI_EXPORT uint8_t* tavo_ndi_send_get_video_buffer(NDIlib_send_instance_t p_instance, int xres, int yres,
                                                        NDIlib_FourCC_video_type_e FourCC);
/* Sends as NDIlib_send_send_video_v2 would (same pacing, sequence number,
 * timestamp and compression), and takes back the buffer p_video_data->p_data
 * when it is one of this sender's: the caller must not touch it any more.
 * Any other p_data is sent from, as NDIlib_send_send_video_v2 does. */
TAVO_NDI_EXPORT void tavo_ndi_send_send_video_buffer(NDIlib_send_instance_t p_instance,
                                                     const NDIlib_video_frame_v2_t* p_video_data);
/* Gives back a buffer of tavo_ndi_send_get_video_buffer unsent. */
TAVO_NDI_EXPORT void tavo_ndi_send_free_video_buffer(NDIlib_send_instance_t p_instance, uint8_t* p_buffer);

/* The dropped video frames of NDIlib_recv_get_performance split by cause:
 * lost before this receiver (gaps in the sender's frame numbers: the sender
 * dropped them from its queue for a slow receiver, or they were lost on the
 * way) and dropped inside it (its queue or frame pool was full because the
 * caller did not capture fast enough). Either pointer may be NULL. False, and
 * nothing written, for a receiver that is not the built-in backend's. */
TAVO_NDI_EXPORT bool tavo_ndi_recv_get_video_drops(NDIlib_recv_instance_t p_instance, int64_t* p_lost_before,
                                                   int64_t* p_dropped_inside);

/* The bytes of video this receiver has read off its connection so far:
 * every video message whole (headers and the compressed or raw picture), as
 * it crossed the network, including frames it dropped afterwards. False, and
 * nothing written, for a receiver that is not the built-in backend's (an
 * installed NDI runtime reports no byte count). */
TAVO_NDI_EXPORT bool tavo_ndi_recv_get_video_bytes(NDIlib_recv_instance_t p_instance, int64_t* p_bytes);

/* How the video this receiver reads crossed the network: the codec of the
 * last video frame read off its connection (the frames it hands out are
 * decoded to the colour format asked for, whatever the codec). Unknown
 * before the first video frame, and for a receiver that is not the built-in
 * backend's (an installed NDI runtime does not say). */
typedef enum tavo_ndi_video_codec_e {
  tavo_ndi_video_codec_unknown = 0,
  tavo_ndi_video_codec_uncompressed = 1,
  tavo_ndi_video_codec_speedhq = 2
} tavo_ndi_video_codec_e;
TAVO_NDI_EXPORT tavo_ndi_video_codec_e tavo_ndi_recv_get_video_codec(NDIlib_recv_instance_t p_instance);

/* Where a receiver's connection stands, so that a caller whose capture
 * returns NDIlib_frame_type_error can say why:
 *   connecting   looking the source up, connecting, or awaiting its answer
 *   connected    the sender took it: frames flow
 *   refused      the sender refused it, for the reason in *p_refusal
 *   unreachable  never connected: not found, no connection, no answer
 *   lost         connected, then ended: the sender left, the network, a bad message */
typedef enum tavo_ndi_recv_connection_e {
  tavo_ndi_recv_connection_connecting = 0,
  tavo_ndi_recv_connection_connected = 1,
  tavo_ndi_recv_connection_refused = 2,
  tavo_ndi_recv_connection_unreachable = 3,
  tavo_ndi_recv_connection_lost = 4
} tavo_ndi_recv_connection_e;
/* Why a sender refused a connection, as it said: every slot taken, or as
 * many connections from this receiver's address as it takes from one host.
 * A later sender may give a reason not named here: a refusal all the same. */
typedef enum tavo_ndi_refusal_e {
  tavo_ndi_refusal_none = 0,
  tavo_ndi_refusal_slots_taken = 1,
  tavo_ndi_refusal_too_many_from_address = 2
} tavo_ndi_refusal_e;
/* The state of the receiver's connection and, when refused, the sender's
 * reason (0 otherwise). Either pointer may be NULL. False, and nothing
 * written, for a receiver that is not the built-in backend's. */
TAVO_NDI_EXPORT bool tavo_ndi_recv_get_connection(NDIlib_recv_instance_t p_instance,
                                                  tavo_ndi_recv_connection_e* p_state, uint32_t* p_refusal);

/* The sender's numbering of the video frame this receiver's last capture
 * handed out (pass that frame, before freeing it): its sequence number (the
 * sender's count of the video frames it sent, from 0, +1 per frame, the same
 * for every receiver), and what became of the sender's frames between the
 * previous video frame handed out (or the connection's first) and this one:
 * those that never reached the receiver (gaps in the numbers: the sender
 * dropped them from its queue for this connection) and those that reached it
 * but were dropped inside it (its queue or frame pool was full). False, and
 * nothing written, for any other frame and for a receiver that is not the
 * built-in backend's. */
typedef struct tavo_ndi_recv_video_info_t {
  int64_t sequence;
  int64_t lost_before;
  int64_t dropped_inside_before;
} tavo_ndi_recv_video_info_t;
TAVO_NDI_EXPORT bool tavo_ndi_recv_get_video_info(NDIlib_recv_instance_t p_instance,
                                                  const NDIlib_video_frame_v2_t* p_video_data,
                                                  tavo_ndi_recv_video_info_t* p_info);

/* A receiver's side of its connection, now: what tells a receiver that cannot
 * keep up from a path that cannot carry the stream. Counts run from the
 * connection's start; -1 is a figure this system or connection does not give
 * (not connected yet, or an older kernel). False, and nothing written, for a
 * receiver that is not the built-in backend's. */
typedef struct tavo_ndi_recv_status_t {
  int64_t video_frames;         /* read whole off the connection (delivered or dropped inside) */
  int64_t video_lost_before;    /* as tavo_ndi_recv_get_video_drops */
  int64_t video_dropped_inside; /* as tavo_ndi_recv_get_video_drops */
  int64_t video_queued;         /* read and waiting in the receiver's queue for a capture */
  int64_t video_bytes;          /* as tavo_ndi_recv_get_video_bytes, at most bytes_received */
  int64_t busy_frames;         /* frames that were waiting whole in the socket when the receiver began them */
  int64_t busy_us;             /* the receiving thread's time to read and decode those frames, in all */
  int64_t socket_queued_bytes; /* arrived at the socket, not yet read by the receiver */
  int64_t bytes_received;      /* bytes the connection received (TCP payload) */
  int64_t out_of_order;  /* TCP segments that arrived out of order: a packet lost on the path before them */
  int64_t round_trip_us; /* the system's estimate of the connection's round trip */
  /* The sender's end of the connection, as its last video frame told it (-1:
   * a sender that does not tell). Its queue's drops, and its TCP: segments
   * retransmitted, the delivery rate it measures (bytes/s), and the time (us)
   * it was sending limited by the path (or flat out), held back by this
   * receiver's window (it did not read), and by its own send buffer. */
  int64_t sender_queue_drops;
  int64_t sender_retransmits;
  int64_t sender_delivery_rate;
  int64_t sender_busy_us;
  int64_t sender_rwnd_limited_us;
  int64_t sender_sndbuf_limited_us;
} tavo_ndi_recv_status_t;
TAVO_NDI_EXPORT bool tavo_ndi_recv_get_status(NDIlib_recv_instance_t p_instance,
                                              tavo_ndi_recv_status_t* p_status);

/* What happened to the video frames of a sender at each receiver connection,
 * for test sources that record the truth of a test. Every connection has a
 * short queue of its own; when its receiver or link falls behind, the oldest
 * queued frame is dropped. Connections are numbered from 1 in the order they
 * were accepted; `sequence` counts the sender's video frames from 0 (the
 * frame's sequence number on the wire). The observer is called from the
 * sender's threads, must return quickly and must not call the sender.
 * Set it before frames are sent; NULL removes it. Built-in backend only. */
typedef enum tavo_ndi_send_event_e {
  tavo_ndi_send_event_first_video = 0,  /* the first frame queued for the connection */
  tavo_ndi_send_event_video_dropped = 1 /* a frame left the connection's queue unsent */
} tavo_ndi_send_event_e;
typedef void (*tavo_ndi_send_observer_t)(void* p_context, uint32_t connection, tavo_ndi_send_event_e event,
                                         int64_t sequence);
TAVO_NDI_EXPORT void tavo_ndi_send_set_observer(NDIlib_send_instance_t p_instance,
                                                tavo_ndi_send_observer_t observer, void* p_context);

#ifdef __cplusplus
}
#endif

#endif /* TAVO_NDI_EXT_H */
