/*
 * Receives one NDI source in a capture loop that lasts until running is cleared or a capture
 * fails. start() chooses between a probe, which reports the format of the first video frame, and a
 * measurement, which emits figures for each video frame and a set of counters about once a second.
 * With countFrames set, the measurement also enters frames in a ledger and samples the connection,
 * and both travel with the counters. The stop time in stopAtMs separates the frames that belong to
 * the test from later ones.
 */
#include "streamreceiver.h"

#include "framemeasure.h"
#include "ndimetatypes.h"
#include "tavo_ndi_ext.h"

#include <QElapsedTimer>

namespace {

// Also bounds how long a loop can take to notice that running was cleared, since the flag is read
// between captures.
constexpr uint32_t CaptureTimeoutMs = 1000;
constexpr qint64 CountersIntervalMs = 1000;
constexpr char ReceiverName[] = "Example Multichannel Receiver";

// Fields the runtime leaves untouched stay unknown (-1).
void readCounters(NDIlib_recv_instance_t receiver, ReceiverCounters& counters) {
  NDIlib_recv_performance_t total{-1, -1, -1};
  NDIlib_recv_performance_t dropped{-1, -1, -1};
  NDIlib_recv_get_performance(receiver, &total, &dropped);
  counters.videoFrames = total.video_frames;
  int64_t lostBefore = -1;
  int64_t droppedInside = -1;
  // The values are taken over only when the runtime answers. Otherwise the counters keep what they
  // held, so one failed query does not wipe an earlier figure.
  if (tavo_ndi_recv_get_video_drops(receiver, &lostBefore, &droppedInside)) {
    counters.lostBefore = lostBefore;
    counters.droppedInside = droppedInside;
  }
  counters.codec = tavo_ndi_recv_get_video_codec(receiver);
  int64_t bytes = -1;
  if (tavo_ndi_recv_get_video_bytes(receiver, &bytes))
    counters.videoBytes = bytes;
}

// Why a receiver whose capture failed has ended, from the runtime's state of
// its connection; empty when the runtime does not say.
QString endReason(NDIlib_recv_instance_t receiver) {
  tavo_ndi_recv_connection_e state = tavo_ndi_recv_connection_connecting;
  uint32_t refusal = tavo_ndi_refusal_none;
  if (!tavo_ndi_recv_get_connection(receiver, &state, &refusal))
    return {};
  switch (state) {
  case tavo_ndi_recv_connection_refused:
    // The refusal code is consulted only for a refused connection; a code not named here gets the
    // general sentence.
    if (refusal == tavo_ndi_refusal_slots_taken)
      return "the source refused the connection: all its connection slots are taken";
    if (refusal == tavo_ndi_refusal_too_many_from_address)
      return "the source refused the connection: too many connections from this host";
    return "the source refused the connection";
  case tavo_ndi_recv_connection_unreachable:
    return "could not connect to the source";
  case tavo_ndi_recv_connection_lost:
    return "the connection to the source was lost";
  default:
    return {};
  }
}

// The receiver's side of its connection now; nothing from a runtime that
// does not tell.
void sampleLink(NDIlib_recv_instance_t receiver, qint64 atMs, CountedFrames& counted) {
  tavo_ndi_recv_status_t status;
  if (!tavo_ndi_recv_get_status(receiver, &status))
    return;
  LinkSample sample;
  // On the clock of the measuring loop, the same one the frames' arrival times use, so samples and
  // frames can be set against each other.
  sample.atMs = atMs;
  sample.framesRead = status.video_frames;
  sample.lostBefore = status.video_lost_before;
  sample.droppedInside = status.video_dropped_inside;
  sample.queuedFrames = status.video_queued;
  sample.busyFrames = status.busy_frames;
  sample.busyUs = status.busy_us;
  sample.socketQueuedBytes = status.socket_queued_bytes;
  sample.bytesReceived = status.bytes_received;
  sample.outOfOrder = status.out_of_order;
  sample.roundTripUs = status.round_trip_us;
  sample.videoBytes = status.video_bytes;
  sample.senderQueueDrops = status.sender_queue_drops;
  sample.senderRetransmits = status.sender_retransmits;
  sample.senderDeliveryRate = status.sender_delivery_rate;
  sample.senderBusyUs = status.sender_busy_us;
  sample.senderRwndLimitedUs = status.sender_rwnd_limited_us;
  sample.senderSndbufLimitedUs = status.sender_sndbuf_limited_us;
  counted.link.append(sample);
}

// Must be called before the frame is freed, because the runtime is asked about this very frame.
// Without an answer the frame stays unnumbered and carries only its arrival, timestamp and rate.
LedgerFrame ledgerFrame(NDIlib_recv_instance_t receiver, const NDIlib_video_frame_v2_t& video,
                        int arrivalMs) {
  LedgerFrame frame;
  frame.arrivalMs = arrivalMs;
  frame.timestamp = video.timestamp;
  frame.rateN = video.frame_rate_N;
  frame.rateD = video.frame_rate_D;
  tavo_ndi_recv_video_info_t info;
  if (tavo_ndi_recv_get_video_info(receiver, &video, &info)) {
    frame.numbered = true;
    frame.lostBefore = info.lost_before;
    frame.droppedBefore = info.dropped_inside_before;
  }
  return frame;
}

} // namespace

StreamReceiver::StreamReceiver() {
  registerNdiMetaTypes();
}

StreamReceiver::~StreamReceiver() = default;

NDIlib_recv_instance_t StreamReceiver::createReceiver() const {
  NDIlib_recv_create_v3_t settings;
  settings.source_to_connect_to = source;
  // Video without alpha arrives as UYVY and video with alpha as BGRA, so the FourCC passed on can
  // differ between sources.
  settings.color_format = NDIlib_recv_color_format_UYVY_BGRA;
  settings.bandwidth = NDIlib_recv_bandwidth_highest;
  settings.allow_video_fields = true;
  settings.p_ndi_recv_name = ReceiverName;
  return NDIlib_recv_create_v3(&settings);
}

void StreamReceiver::start() {
  if (mode == ProbeMode)
    getInfo();
  else
    measure();
}

void StreamReceiver::getInfo() {
  recvInstance = createReceiver();
  // A source that sends no video would keep the probe for ever.
  while (running.load()) {
    NDIlib_video_frame_v2_t video;
    NDIlib_audio_frame_v2_t audio;
    switch (NDIlib_recv_capture_v2(recvInstance, &video, &audio, nullptr, CaptureTimeoutMs)) {
    case NDIlib_frame_type_video:
      // Everything reported is read before the frame is freed, and the codec before the receiver
      // is destroyed. The first video frame ends the probe.
      emit streamInfo(exactFps(video.frame_rate_N, video.frame_rate_D), video.FourCC, video.xres, video.yres,
                      tavo_ndi_recv_get_video_codec(recvInstance));
      NDIlib_recv_free_video_v2(recvInstance, &video);
      NDIlib_recv_destroy(recvInstance);
      recvInstance = nullptr;
      emit finished();
      return;
    case NDIlib_frame_type_audio:
      // Audio is not used, but each captured frame holds runtime memory until it is freed.
      NDIlib_recv_free_audio_v2(recvInstance, &audio);
      break;
    case NDIlib_frame_type_error:
      // A failed capture is reported as zeros with an unknown codec, so the listener still gets an
      // answer.
      emit streamInfo(0.0, 0, 0, 0, tavo_ndi_video_codec_unknown);
      NDIlib_recv_destroy(recvInstance);
      recvInstance = nullptr;
      emit finished();
      return;
    default:
      break;
    }
  }
  // Reached when running was cleared before any video came: finished() is emitted without a
  // streamInfo.
  NDIlib_recv_destroy(recvInstance);
  recvInstance = nullptr;
  emit finished();
}

void StreamReceiver::measure() {
  recvInstance = createReceiver();
  frameTimes.clear();
  // Monotonic, so clock adjustments cannot bend the times, pings and rates.
  QElapsedTimer clock;
  clock.start();
  int prev = 0;
  bool failed = false;
  ReceiverCounters counters;
  // The loop's start on the monotonic reference clock. Other times in the loop count from it, and
  // adding it makes them comparable with stopAtMs.
  counters.loopStartMs = clock.msecsSinceReference();
  // Before any sample: whoever takes them knows the loop's clock from the first.
  emit countersUpdated(counters, graphNum);
  qint64 countersAt = 0;
  FrameLedger ledger;
  // Frames captured after the stop were on their way when the test ended:
  // not part of it.
  auto beforeStop = [&] {
    // A negative value means that no stop is set, and every frame counts. With the loop started at
    // 50000 and the stop at 60000, a frame at 10000 ms still belongs to the test and one at 10001
    // does not.
    const qint64 stop = stopAtMs.load();
    return stop < 0 || counters.loopStartMs + clock.elapsed() <= stop;
  };
  while (running.load() && !failed) {
    NDIlib_video_frame_v2_t video;
    NDIlib_audio_frame_v2_t audio;
    switch (NDIlib_recv_capture_v2(recvInstance, &video, &audio, nullptr, CaptureTimeoutMs)) {
    case NDIlib_frame_type_video: {
      // Taken right after the capture returns, before any listener or sink can add its own time to
      // the arrival.
      const int t = static_cast<int>(clock.elapsed());
      const FrameMeasure m = measureFrame(frameTimes, prev, t, video.frame_rate_N, video.frame_rate_D);
      emit frameReceived(m.fps, t, video.FourCC, m.defaultFPS, video.xres, video.yres, 0, m.ping, graphNum);
      // The stop affects the counting only: a later frame is tallied separately but is still
      // emitted and offered to the sink.
      if (countFrames && beforeStop())
        ledger.add(ledgerFrame(recvInstance, video, t));
      else if (countFrames)
        ++counters.counted.capturedAfterStop;
      // The sink is handed the runtime's own buffer, which is freed a few lines below, so this
      // call has to come before that.
      if (frameSink)
        frameSink->offerFrame(sourceIndex, video.FourCC, video.xres, video.yres, video.line_stride_in_bytes,
                              video.p_data);
      // Kept from the latest frame, so the counters follow a source that changes its rate.
      counters.rateN = video.frame_rate_N;
      counters.rateD = video.frame_rate_D;
      NDIlib_recv_free_video_v2(recvInstance, &video);
      break;
    }
    case NDIlib_frame_type_audio:
      NDIlib_recv_free_audio_v2(recvInstance, &audio);
      break;
    case NDIlib_frame_type_error:
      failed = true;
      break;
    default:
      break;
    }
    // Checked after every capture, also one that timed out, so counters keep coming while no video
    // does. After a sample at 1016 ms the next is due from 2016, so delays shift the later samples
    // instead of bunching them.
    if (clock.elapsed() - countersAt >= CountersIntervalMs) {
      countersAt = clock.elapsed();
      readCounters(recvInstance, counters);
      // Comes after countersAt is set, so the sample carries the time of this round.
      if (countFrames)
        sampleLink(recvInstance, countersAt, counters.counted);
      counters.counted.counting = ledger.counting();
      counters.counted.segments = ledger.segments();
      emit countersUpdated(counters, graphNum);
    }
  }
  // Counted from the loop's start, unlike loopStartMs, which is on the reference clock.
  counters.loopEndMs = clock.elapsed();
  // What was still on its way is in this last sample: seen right after the
  // stop (the next frame or the capture's timeout).
  if (countFrames)
    sampleLink(recvInstance, counters.loopEndMs, counters.counted);
  // Read once more so the final figures include what came after the last interval. The receiver
  // must still exist for this and for endReason().
  readCounters(recvInstance, counters);
  // True only after a failed capture; a loop ended by clearing running leaves it false and gives
  // no reason.
  counters.endedByItself = failed;
  if (failed)
    counters.endReason = endReason(recvInstance);
  counters.counted.counting = ledger.counting();
  counters.counted.segments = ledger.segments();
  if (const qint64 stop = stopAtMs.load(); stop >= 0) {
    // Turns the stop into time since the loop's start: 60000 less 50000 gives 10000. A stop set
    // before the loop began gives 0, not a negative span.
    counters.counted.untilMs = qMax<qint64>(0, stop - counters.loopStartMs);
    counters.counted.lagAtEndMs = ledger.lagMs(counters.counted.untilMs);
  }
  counters.counted.longestLagMs = ledger.longestLagMs();
  // The complete counters go out before finished(), so a directly connected listener has them when
  // it learns of the end.
  emit countersUpdated(counters, graphNum);
  emit finished();
  NDIlib_recv_destroy(recvInstance);
  recvInstance = nullptr;
}
