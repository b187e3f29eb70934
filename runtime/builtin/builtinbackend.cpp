// The built-in backend's table: one function per call of calls.h, named
// after it, behind handles that are checked on every call, so that a stale
// or foreign handle is refused instead of followed. Null handles and frames
// never get here (the entry points refuse them), and no exception leaves a
// call: C callers cannot catch it.
#include "backend.h"
#include "finder.h"
#include "handleregistry.h"
#include "ndireceiver.h"
#include "ndisender.h"
#include "speedhqencoder.h"

#include <cstdio>
#include <memory>

namespace tavo::builtin {

namespace {

// Lets C callers reach the C++ finders, receivers, senders and prepared frames through opaque
// handles. Creating calls put an object in the process-wide table for its kind, later calls look
// it up there, and destroying calls take it out. A lookup yields a shared reference held for the
// length of the call, so a destroy in another thread cannot end the object beneath a call already
// running. When a lookup fails, a call answers with a neutral value such as null, false or 0, or
// does nothing. builtinBackend() gathers the functions into one Backend, built on first use.
constexpr const char* kVersion = "0.1.0";

std::string reportText() {
  // With SpeedHQ built in, this reads "builtin 0.1.0 (protocol 1, SpeedHQ)".
  std::string text = std::string("builtin ") + kVersion + " (protocol 1, ";
  text += SpeedHqEncoder::available() ? "SpeedHQ)" : "raw only: built without SpeedHQ)";
  return text;
}

// Never destroyed: handles may be used during exit.
HandleTable<Finder>& finders() {
  // Initialising a local static is thread-safe, so threads racing to make the first finder still
  // share one table.
  static auto* table = new HandleTable<Finder>;
  return *table;
}
HandleTable<NdiReceiver>& receivers() {
  static auto* table = new HandleTable<NdiReceiver>;
  return *table;
}
HandleTable<NdiSender>& senders() {
  static auto* table = new HandleTable<NdiSender>;
  return *table;
}
HandleTable<PreparedVideo>& preparedFrames() {
  static auto* table = new HandleTable<PreparedVideo>;
  return *table;
}

} // namespace

namespace api {

// The tables come into being on first use, so there is nothing to prepare here and repeated calls
// are harmless.
bool NDIlib_initialize() {
  return true;
}

// Nothing process-wide needs tearing down; destroying with live objects
// would leave their callers with dangling handles, so it is refused.
void NDIlib_destroy() {
  // Prepared frames are left out of the count, so one that was never freed does not trigger the
  // message. Two finders and one sender give 3.
  const size_t live = finders().size() + receivers().size() + senders().size();
  if (live > 0)
    std::fprintf(stderr,
                 "tavo runtime: NDIlib_destroy called with %zu finder(s), receiver(s) or sender(s) alive; "
                 "ignored, they keep working\n",
                 live);
}

const char* NDIlib_version() {
  // Static, so the returned pointer outlives the call; the caller must not free it.
  static const std::string text = std::string("Tavo built-in NDI runtime ") + kVersion;
  return text.c_str();
}

NDIlib_find_instance_t NDIlib_find_create_v2(const NDIlib_find_create_t* settings) {
  try {
    // Null settings go to Finder::create as they are, whereas the receiver and sender calls
    // substitute a default struct first.
    std::shared_ptr<Finder> finder = Finder::create(settings);
    // The move leaves the table as the holder of this reference, so the finder stays alive after
    // the call until its handle is taken out.
    return finder ? finders().add<NDIlib_find_instance_t>(std::move(finder)) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

// The handle leaves the table before close() runs, so no new call can reach a finder that is
// closing, and a second destroy with the same handle finds nothing to do.
void NDIlib_find_destroy(NDIlib_find_instance_t handle) {
  if (std::shared_ptr<Finder> finder = finders().take(handle))
    finder->close(); // a wait on it in another thread returns; the last holder ends it
}

// False covers a refused handle and an exception as well as a wait that brought no change, so it
// does not tell the caller that the finder is still alive.
bool NDIlib_find_wait_for_sources(NDIlib_find_instance_t handle, uint32_t timeoutMs) {
  try {
    std::shared_ptr<Finder> finder = finders().find(handle);
    return finder && finder->waitForSources(timeoutMs);
  } catch (...) {
    return false;
  }
}

const NDIlib_source_t* NDIlib_find_get_current_sources(NDIlib_find_instance_t handle, uint32_t* count) {
  try {
    if (std::shared_ptr<Finder> finder = finders().find(handle))
      return finder->currentSources(count);
  } catch (...) {
  }
  // A refused handle and an exception both fall through to here, so either one looks to the caller
  // like an empty list.
  return runtime::noSources(count);
}

NDIlib_recv_instance_t NDIlib_recv_create_v3(const NDIlib_recv_create_v3_t* settings) {
  NDIlib_recv_create_v3_t defaults;
  try {
    // make_shared reports failure by throwing and never returns null, so there is no null check
    // here as there is for finders and senders.
    return receivers().add<NDIlib_recv_instance_t>(
        std::make_shared<NdiReceiver>(settings ? *settings : defaults));
  } catch (...) {
    return nullptr;
  }
}

void NDIlib_recv_destroy(NDIlib_recv_instance_t handle) {
  if (std::shared_ptr<NdiReceiver> receiver = receivers().take(handle))
    receiver->close();
}

NDIlib_frame_type_e NDIlib_recv_capture_v2(NDIlib_recv_instance_t handle, NDIlib_video_frame_v2_t* video,
                                           NDIlib_audio_frame_v2_t* audio, NDIlib_metadata_frame_t* metadata,
                                           uint32_t timeoutMs) {
  std::shared_ptr<NdiReceiver> receiver = receivers().find(handle);
  // A refused handle yields the error type, so that a polling loop does not mistake a dead
  // receiver for a quiet one.
  return receiver ? receiver->capture(video, audio, metadata, timeoutMs) : NDIlib_frame_type_error;
}

// The frame is identified by its data pointer together with its kind and timestamp, so the caller
// must pass back the values that capture wrote. Once the receiver has been destroyed its handle is
// no longer found, and this call does nothing.
void NDIlib_recv_free_video_v2(NDIlib_recv_instance_t handle, const NDIlib_video_frame_v2_t* video) {
  if (std::shared_ptr<NdiReceiver> receiver = receivers().find(handle))
    receiver->release(video->p_data, FrameStamp{NDIlib_frame_type_video, video->timestamp});
}
void NDIlib_recv_free_audio_v2(NDIlib_recv_instance_t handle, const NDIlib_audio_frame_v2_t* audio) {
  if (std::shared_ptr<NdiReceiver> receiver = receivers().find(handle))
    receiver->release(audio->p_data, FrameStamp{NDIlib_frame_type_audio, audio->timestamp});
}
void NDIlib_recv_free_metadata(NDIlib_recv_instance_t handle, const NDIlib_metadata_frame_t* metadata) {
  // Metadata frames have no timestamp field, so the timecode takes its place in the stamp.
  if (std::shared_ptr<NdiReceiver> receiver = receivers().find(handle))
    receiver->release(metadata->p_data, FrameStamp{NDIlib_frame_type_metadata, metadata->timecode});
}

void NDIlib_recv_get_performance(NDIlib_recv_instance_t handle, NDIlib_recv_performance_t* total,
                                 NDIlib_recv_performance_t* dropped) {
  std::shared_ptr<NdiReceiver> receiver = receivers().find(handle);
  // Both outputs stay as they were on a refused handle, and with no return value to show it, a
  // caller should set them beforehand.
  if (!receiver)
    return;
  // One copy serves both outputs, so the totals and the drops come from the same reading.
  const NdiReceiver::Counters c = receiver->counters();
  if (total)
    *total = {int64_t(c.video), int64_t(c.audio), int64_t(c.metadata)};
  // Video adds two causes: 3 frames lost before reaching the receiver and 2 dropped inside it are
  // reported as 5. Audio and metadata count only drops inside.
  if (dropped)
    *dropped = {int64_t(c.videoLostBefore + c.videoDroppedInside), int64_t(c.audioDroppedInside),
                int64_t(c.metadataDroppedInside)};
}

// Gives separately the two video figures that NDIlib_recv_get_performance adds up. Either output
// may be null, and true means only that the handle was found.
bool tavo_ndi_recv_get_video_drops(NDIlib_recv_instance_t handle, int64_t* lostBefore,
                                   int64_t* droppedInside) {
  std::shared_ptr<NdiReceiver> receiver = receivers().find(handle);
  if (!receiver)
    return false;
  const NdiReceiver::Counters c = receiver->counters();
  if (lostBefore)
    *lostBefore = int64_t(c.videoLostBefore);
  if (droppedInside)
    *droppedInside = int64_t(c.videoDroppedInside);
  return true;
}

bool tavo_ndi_recv_get_video_bytes(NDIlib_recv_instance_t handle, int64_t* bytes) {
  std::shared_ptr<NdiReceiver> receiver = receivers().find(handle);
  if (!receiver)
    return false;
  if (bytes)
    *bytes = int64_t(receiver->counters().videoBytes);
  return true;
}

tavo_ndi_video_codec_e tavo_ndi_recv_get_video_codec(NDIlib_recv_instance_t handle) {
  std::shared_ptr<NdiReceiver> receiver = receivers().find(handle);
  return receiver ? receiver->videoCodec() : tavo_ndi_video_codec_unknown;
}

bool tavo_ndi_recv_get_connection(NDIlib_recv_instance_t handle, tavo_ndi_recv_connection_e* state,
                                  uint32_t* refusal) {
  std::shared_ptr<NdiReceiver> receiver = receivers().find(handle);
  if (!receiver)
    return false;
  // State and refusal are read together in one copy, so they describe the same moment even if the
  // connection changes meanwhile.
  const NdiReceiver::Connection c = receiver->connection();
  if (state)
    *state = c.state;
  if (refusal)
    *refusal = c.refusal;
  return true;
}

bool tavo_ndi_recv_get_video_info(NDIlib_recv_instance_t handle, const NDIlib_video_frame_v2_t* video,
                                  tavo_ndi_recv_video_info_t* info) {
  std::shared_ptr<NdiReceiver> receiver = receivers().find(handle);
  NdiReceiver::VideoInfo found;
  // Looks the frame up by the same data pointer and timestamp that freeing uses. On failure info
  // is left unwritten, so callers must check the result before reading it.
  if (!receiver || !receiver->videoInfo(video->p_data, video->timestamp, found))
    return false;
  info->sequence = int64_t(found.sequence);
  info->lost_before = int64_t(found.lostBefore);
  info->dropped_inside_before = int64_t(found.droppedInsideBefore);
  return true;
}

bool tavo_ndi_recv_get_status(NDIlib_recv_instance_t handle, tavo_ndi_recv_status_t* status) {
  std::shared_ptr<NdiReceiver> receiver = receivers().find(handle);
  if (!receiver)
    return false;
  const NdiReceiver::Status s = receiver->status();
  status->video_frames = int64_t(s.videoRead);
  status->video_lost_before = int64_t(s.videoLostBefore);
  status->video_dropped_inside = int64_t(s.videoDroppedInside);
  status->video_queued = int64_t(s.videoQueued);
  status->video_bytes = int64_t(s.videoBytes);
  status->busy_frames = int64_t(s.busyFrames);
  status->busy_us = int64_t(s.busyUs);
  status->socket_queued_bytes = s.socketQueuedBytes;
  status->bytes_received = s.bytesReceived;
  status->out_of_order = s.outOfOrder;
  status->round_trip_us = s.roundTripUs;
  // Refers into the local copy s, so it is valid only until this function returns.
  const wire::SenderFacts& f = s.sender;
  // -1 marks a figure that is not known, which keeps it apart from a real 0. The two flags are
  // independent here: with known set, tcpKnown clear and queueDrops at 4, the drops read 4 and the
  // five TCP figures below read -1.
  status->sender_queue_drops = f.known ? int64_t(f.queueDrops) : -1;
  status->sender_retransmits = f.tcpKnown ? int64_t(f.retransmits) : -1;
  status->sender_delivery_rate = f.tcpKnown ? int64_t(f.deliveryRate) : -1;
  status->sender_busy_us = f.tcpKnown ? int64_t(f.busyUs) : -1;
  status->sender_rwnd_limited_us = f.tcpKnown ? int64_t(f.rwndLimitedUs) : -1;
  status->sender_sndbuf_limited_us = f.tcpKnown ? int64_t(f.sndbufLimitedUs) : -1;
  return true;
}

NDIlib_send_instance_t NDIlib_send_create(const NDIlib_send_create_t* settings) {
  NDIlib_send_create_t defaults;
  try {
    std::shared_ptr<NdiSender> sender = NdiSender::create(settings ? *settings : defaults);
    return sender ? senders().add<NDIlib_send_instance_t>(std::move(sender)) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void NDIlib_send_destroy(NDIlib_send_instance_t handle) {
  // Prepared frames live in their own table and are not removed here; each still needs its own
  // tavo_ndi_prepared_video_free.
  if (std::shared_ptr<NdiSender> sender = senders().take(handle))
    sender->close();
}

// With no result to return, a refused handle and an exception both end in the frame being silently
// skipped.
void NDIlib_send_send_video_v2(NDIlib_send_instance_t handle, const NDIlib_video_frame_v2_t* video) {
  try {
    if (std::shared_ptr<NdiSender> sender = senders().find(handle))
      sender->sendVideo(*video);
  } catch (...) {
  }
}
void NDIlib_send_send_audio_v2(NDIlib_send_instance_t handle, const NDIlib_audio_frame_v2_t* audio) {
  try {
    if (std::shared_ptr<NdiSender> sender = senders().find(handle))
      sender->sendAudio(*audio);
  } catch (...) {
  }
}
int NDIlib_send_get_no_connections(NDIlib_send_instance_t handle, uint32_t timeoutMs) {
  std::shared_ptr<NdiSender> sender = senders().find(handle);
  // 0 stands for a refused handle as well as for a sender without connections.
  return sender ? sender->connections(timeoutMs) : 0;
}

// Valid while the sender lives, which keeps the text.
const char* tavo_ndi_send_get_url(NDIlib_send_instance_t handle) {
  std::shared_ptr<NdiSender> sender = senders().find(handle);
  // The local reference ends on return, so the text relies on the table still holding the sender.
  // url() must also keep returning a reference to a stored string, since a temporary would leave
  // the pointer dangling.
  return sender ? sender->url().c_str() : nullptr;
}

tavo_ndi_prepared_video_t* tavo_ndi_send_prepare_video(NDIlib_send_instance_t handle,
                                                       const NDIlib_video_frame_v2_t* video) {
  try {
    std::shared_ptr<NdiSender> sender = senders().find(handle);
    // A refused handle and a null from prepare() merge into one null frame, so the next line has a
    // single case to test.
    std::shared_ptr<PreparedVideo> frame = sender ? sender->prepare(*video) : nullptr;
    return frame ? preparedFrames().add<tavo_ndi_prepared_video_t*>(std::move(frame)) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void tavo_ndi_send_send_prepared(NDIlib_send_instance_t handle, const tavo_ndi_prepared_video_t* prepared) {
  std::shared_ptr<NdiSender> sender = senders().find(handle);
  // The lookup leaves the handle in the table, so the same frame can be sent again until it is
  // freed. Holding this reference keeps the frame alive if another thread frees it during the
  // send.
  std::shared_ptr<PreparedVideo> frame = preparedFrames().find(prepared);
  if (sender && frame)
    sender->sendPrepared(*frame);
}

// A buffer lent here goes back to the same sender, either by tavo_ndi_send_send_video_buffer or,
// unsent, by tavo_ndi_send_free_video_buffer.
uint8_t* tavo_ndi_send_get_video_buffer(NDIlib_send_instance_t handle, int xres, int yres,
                                        NDIlib_FourCC_video_type_e fourcc) {
  try {
    std::shared_ptr<NdiSender> sender = senders().find(handle);
    return sender ? sender->lendBuffer(xres, yres, uint32_t(fourcc)) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void tavo_ndi_send_send_video_buffer(NDIlib_send_instance_t handle, const NDIlib_video_frame_v2_t* video) {
  try {
    if (std::shared_ptr<NdiSender> sender = senders().find(handle))
      sender->sendBuffer(*video);
  } catch (...) {
  }
}

void tavo_ndi_send_free_video_buffer(NDIlib_send_instance_t handle, uint8_t* buffer) {
  if (std::shared_ptr<NdiSender> sender = senders().find(handle))
    sender->takeBack(buffer);
}

// The context is passed on as a bare pointer, so the caller must keep what it points to alive for
// as long as the observer may be called.
void tavo_ndi_send_set_observer(NDIlib_send_instance_t handle, tavo_ndi_send_observer_t observer,
                                void* context) {
  if (std::shared_ptr<NdiSender> sender = senders().find(handle))
    sender->setObserver(observer, context);
}

// Queued sends still hold the payload.
void tavo_ndi_prepared_video_free(tavo_ndi_prepared_video_t* prepared) {
  // Discarding the returned reference drops the table's hold on the frame. Freeing the same handle
  // twice finds nothing the second time.
  preparedFrames().take(prepared);
}

} // namespace api

} // namespace tavo::builtin

namespace tavo::runtime {

const Backend* builtinBackend() {
  // Built once, thread-safely, so every caller gets the same pointer.
  static const Backend backend = [] {
    Backend b;
    b.name = "builtin";
    b.report = builtin::reportText();
// Expands to one assignment per listed call, such as b.NDIlib_send_create =
// builtin::api::NDIlib_send_create. Only the name is used, and a call added to the list without a
// function of that name in api fails to compile.
#define TAVO_NDI_BUILTIN(kind, result, name, parameters, arguments, accepted, refused)                       \
  b.name = builtin::api::name;
    TAVO_NDI_CALLS(TAVO_NDI_BUILTIN)
#undef TAVO_NDI_BUILTIN
    return b;
  }();
  return &backend;
}

} // namespace tavo::runtime
