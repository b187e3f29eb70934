// A sender of the built-in backend: listens for receivers, compresses each
// frame once and hands the same bytes to every connection's queue.
#pragma once

#include "outmessage.h"
#include "packetpool.h"
#include "socketplatform.h"
#include "speedhqencoder.h"
#include "tavo_ndi_ext.h"
#include "tcpsocket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavo::builtin {

class SenderConnection;

// A frame compressed once (tavo_ndi_send_prepare_video): the video header
// without sequence and timestamp, and the payload every send shares.
struct PreparedVideo {
  wire::VideoHeader header;
  bool synthesizeTimecode = true;
  PacketRef payload;
};

class NdiSender {
public:
  // Null when no listener could be opened.
  static std::unique_ptr<NdiSender> create(const NDIlib_send_create_t& settings);
  ~NdiSender();
  NdiSender(const NdiSender&) = delete;
  NdiSender& operator=(const NdiSender&) = delete;

  const std::string& fullName() const { return fullName_; }
  const std::string& url() const { return url_; }

  // lent: the buffer of lendBuffer the frame's data is in, if it is.
  void sendVideo(const NDIlib_video_frame_v2_t& frame, const PacketRef& lent = {});
  void sendAudio(const NDIlib_audio_frame_v2_t& frame);
  // Waits up to timeoutMs for at least one receiver; the current count.
  int connections(uint32_t timeoutMs);
  // The sender is being destroyed: a wait for receivers or for the next
  // frame's turn in progress ends now (connections() gives 0).
  void close();

  // Applies to the connections accepted from now on.
  void setObserver(tavo_ndi_send_observer_t observer, void* context);

  std::unique_ptr<PreparedVideo> prepare(const NDIlib_video_frame_v2_t& frame);
  void sendPrepared(const PreparedVideo& prepared);

  // A buffer for the caller to render a frame into (tavo_ndi_send_get_video_buffer),
  // null when the format or size cannot be sent or too many are out.
  uint8_t* lendBuffer(int xres, int yres, uint32_t fourcc);
  // Sends a frame; when its data is a lent buffer, the buffer comes back and
  // a raw frame in it is sent as it is.
  void sendBuffer(const NDIlib_video_frame_v2_t& frame);
  void takeBack(const uint8_t* buffer);

private:
  NdiSender(TcpSocket listener, uint16_t port, std::string fullName, bool clockVideo);

  // Builds the header and payload of a frame; false when the frame is unusable.
  // A raw frame whose data is `lent` (packed, without metadata) becomes the
  // payload itself.
  bool encodeVideo(const NDIlib_video_frame_v2_t& frame, wire::VideoHeader& header, PacketRef& payload,
                   PacketPool* pool, const PacketRef& lent = {});
  PacketRef takeLent(const uint8_t* buffer);
  void sendEncoded(wire::VideoHeader header, bool synthesizeTimecode, const PacketRef& payload);
  void pace(int rateN, int rateD);
  void broadcast(const OutMessage& message);
  void acceptLoop();
  // Takes a new connection, or tells its receiver why not and hangs up.
  void admit(TcpSocket socket);
  void reap(bool all);
  int readyCount();

  TcpSocket listener_;
  std::string fullName_;
  std::string url_;
  bool clockVideo_;
  bool rawOnly_;
  uint64_t announcement_ = 0;

  PacketPool pool_;
  std::mutex sendMutex_; // one frame at a time, in order
  SpeedHqEncoder encoder_;
  uint64_t videoSequence_ = 0;
  uint64_t audioSequence_ = 0;
  std::chrono::steady_clock::time_point nextDue_{};

  std::mutex lentMutex_;
  std::vector<PacketRef> lent_; // buffers out with the caller

  struct Slot {
    std::unique_ptr<SenderConnection> connection;
    // Another host's address, limited to kMaxConnectionsPerAddress; none for
    // this host's own receivers.
    std::optional<platform::IpAddress> limitedAddress;
  };
  std::mutex connectionsMutex_;
  std::vector<Slot> connections_;
  tavo_ndi_send_observer_t observer_ = nullptr; // with connectionsMutex_
  void* observerContext_ = nullptr;
  uint32_t accepted_ = 0;

  std::mutex countMutex_;
  std::condition_variable countChanged_;

  std::atomic<bool> closing_{false};
  std::atomic<bool> stopping_{false};
  platform::WakeSignal wake_;
  std::thread acceptThread_;
};

} // namespace tavo::builtin
