// The built-in backend's table: senders, receivers and finders behind
// handles that are checked on every call, so that a null, stale or foreign
// handle is refused instead of followed.
#include "backend.h"
#include "extensions.h"
#include "finder.h"
#include "handleregistry.h"
#include "ndireceiver.h"
#include "ndisender.h"
#include "speedhqencoder.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace tavo::builtin {

namespace {

constexpr const char* kVersion = "0.1.0";

std::string reportText() {
  std::string text = std::string("builtin ") + kVersion + " (protocol 1, ";
  text += SpeedHqEncoder::available() ? "SpeedHQ)" : "raw only: built without SpeedHQ)";
  return text;
}

HandleRegistry& registry() {
  static HandleRegistry* r = new HandleRegistry; // never destroyed: handles may be used during exit
  return *r;
}

bool initialize() {
  return true;
}

// Nothing process-wide needs tearing down; destroying with live objects
// would leave their callers with dangling handles, so it is refused.
void destroy() {
  const size_t live = registry().live();
  if (live > 0)
    std::fprintf(stderr,
                 "tavo runtime: NDIlib_destroy called with %zu finder(s), receiver(s) or sender(s) alive; "
                 "ignored, they keep working\n",
                 live);
}

const char* version() {
  static const std::string text = std::string("Tavo built-in NDI runtime ") + kVersion;
  return text.c_str();
}

NDIlib_find_instance_t findCreateCounted(const NDIlib_find_create_t* settings) {
  NDIlib_find_instance_t finder = findCreate(settings);
  if (finder) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().finders.insert(finder);
  }
  return finder;
}

bool isLiveFinder(NDIlib_find_instance_t finder) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  return finder && registry().finders.count(finder) > 0;
}

bool findWaitChecked(NDIlib_find_instance_t finder, uint32_t timeoutMs) {
  return isLiveFinder(finder) && findWaitForSources(finder, timeoutMs);
}

const NDIlib_source_t* findGetChecked(NDIlib_find_instance_t finder, uint32_t* count) {
  if (isLiveFinder(finder))
    return findGetCurrentSources(finder, count);
  if (count)
    *count = 0;
  return nullptr;
}

void findDestroyCounted(NDIlib_find_instance_t finder) {
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    if (!finder || registry().finders.erase(finder) == 0)
      return;
  }
  findDestroy(finder);
}

NDIlib_recv_instance_t recvCreate(const NDIlib_recv_create_v3_t* settings) {
  NDIlib_recv_create_v3_t defaults;
  try {
    return registry().add(registry().receivers,
                          std::make_shared<NdiReceiver>(settings ? *settings : defaults));
  } catch (...) {
    return nullptr;
  }
}

void recvDestroy(NDIlib_recv_instance_t receiver) {
  registry().take(registry().receivers, receiver);
}

NDIlib_frame_type_e recvCapture(NDIlib_recv_instance_t handle, NDIlib_video_frame_v2_t* video,
                                NDIlib_audio_frame_v2_t* audio, NDIlib_metadata_frame_t* metadata,
                                uint32_t timeoutMs) {
  auto receiver = registry().find(registry().receivers, handle);
  if (!receiver)
    return NDIlib_frame_type_error;
  return receiver->capture(video, audio, metadata, timeoutMs);
}

void freeVideo(NDIlib_recv_instance_t handle, const NDIlib_video_frame_v2_t* video) {
  if (auto receiver = registry().find(registry().receivers, handle); receiver && video)
    receiver->release(video->p_data);
}
void freeAudio(NDIlib_recv_instance_t handle, const NDIlib_audio_frame_v2_t* audio) {
  if (auto receiver = registry().find(registry().receivers, handle); receiver && audio)
    receiver->release(audio->p_data);
}
void freeMetadata(NDIlib_recv_instance_t handle, const NDIlib_metadata_frame_t* metadata) {
  if (auto receiver = registry().find(registry().receivers, handle); receiver && metadata)
    receiver->release(metadata->p_data);
}

NDIlib_send_instance_t sendCreate(const NDIlib_send_create_t* settings) {
  NDIlib_send_create_t defaults;
  try {
    std::shared_ptr<NdiSender> sender = NdiSender::create(settings ? *settings : defaults);
    return sender ? registry().add(registry().senders, std::move(sender)) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void sendDestroy(NDIlib_send_instance_t sender) {
  registry().take(registry().senders, sender);
}

void sendVideo(NDIlib_send_instance_t handle, const NDIlib_video_frame_v2_t* video) {
  if (auto sender = registry().find(registry().senders, handle); sender && video)
    sender->sendVideo(*video);
}
void sendAudio(NDIlib_send_instance_t handle, const NDIlib_audio_frame_v2_t* audio) {
  if (auto sender = registry().find(registry().senders, handle); sender && audio)
    sender->sendAudio(*audio);
}
int sendConnections(NDIlib_send_instance_t handle, uint32_t timeoutMs) {
  auto sender = registry().find(registry().senders, handle);
  return sender ? sender->connections(timeoutMs) : 0;
}

} // namespace

// The prepared frame behind the opaque C type.
} // namespace tavo::builtin

struct tavo_ndi_prepared_video_t {
  std::unique_ptr<tavo::builtin::PreparedVideo> frame;
};

namespace tavo::builtin {

const char* sendGetUrl(NDIlib_send_instance_t handle) {
  auto sender = registry().find(registry().senders, handle);
  return sender ? sender->url().c_str() : nullptr; // the sender keeps the text while it lives
}

tavo_ndi_prepared_video_t* sendPrepareVideo(NDIlib_send_instance_t handle,
                                            const NDIlib_video_frame_v2_t* video) {
  auto sender = registry().find(registry().senders, handle);
  if (!sender || !video)
    return nullptr;
  try {
    std::unique_ptr<PreparedVideo> frame = sender->prepare(*video);
    if (!frame)
      return nullptr;
    auto* prepared = new tavo_ndi_prepared_video_t{std::move(frame)};
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().prepared.insert(prepared);
    return prepared;
  } catch (...) {
    return nullptr;
  }
}

void sendSendPrepared(NDIlib_send_instance_t handle, const tavo_ndi_prepared_video_t* prepared) {
  auto sender = registry().find(registry().senders, handle);
  if (!sender || !prepared)
    return;
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    if (!registry().prepared.count(prepared))
      return;
  }
  sender->sendPrepared(*prepared->frame);
}

void preparedVideoFree(tavo_ndi_prepared_video_t* prepared) {
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    if (!prepared || registry().prepared.erase(prepared) == 0)
      return;
  }
  delete prepared; // queued sends still hold the payload
}

} // namespace tavo::builtin

namespace tavo::runtime {

const Backend* builtinBackend() {
  using namespace tavo::builtin;
  static const Backend backend{"builtin",      reportText(),      initialize,         destroy,
                               version,        findCreateCounted, findDestroyCounted, findWaitChecked,
                               findGetChecked, recvCreate,        recvDestroy,        recvCapture,
                               freeVideo,      freeAudio,         freeMetadata,       sendCreate,
                               sendDestroy,    sendVideo,         sendAudio,          sendConnections};
  return &backend;
}

} // namespace tavo::runtime
