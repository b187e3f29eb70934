// A receiver of the built-in backend: connects to a sender's address, reads
// its frames in a thread of its own into a short queue, and hands them out
// from capture() in the colour format asked for.
#pragma once

#include "framepool.h"
#include "speedhqdecoder.h"
#include "tavo_ndi_ext.h"
#include "tcpsocket.h"
#include "wireformat.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavo::builtin {

class NdiReceiver {
public:
  explicit NdiReceiver(const NDIlib_recv_create_v3_t& settings);
  ~NdiReceiver();
  NdiReceiver(const NdiReceiver&) = delete;
  NdiReceiver& operator=(const NdiReceiver&) = delete;

  NDIlib_frame_type_e capture(NDIlib_video_frame_v2_t* video, NDIlib_audio_frame_v2_t* audio,
                              NDIlib_metadata_frame_t* metadata, uint32_t timeoutMs);
  // Takes back the memory of a captured frame once; a pointer not out, or
  // whose block carries another frame by now, is ignored.
  void release(const void* data, FrameStamp stamp);
  // The receiver is being destroyed: its connection ends, a capture in
  // progress returns error now, and so does every later one.
  void close();

  // Frames per kind since the connection was made; safe from any thread.
  struct Counters {
    uint64_t video = 0; // read off the connection (delivered or dropped here)
    uint64_t audio = 0;
    uint64_t metadata = 0;
    uint64_t videoLostBefore = 0;    // gaps in the sender's numbering: lost before this receiver
    uint64_t videoDroppedInside = 0; // read but dropped here: the queue or the frame pool was full
    uint64_t audioDroppedInside = 0;
    uint64_t metadataDroppedInside = 0;
    uint64_t videoBytes = 0; // video messages whole, as read off the connection
  };
  Counters counters() const;
  // The codec of the last video frame read; safe from any thread.
  tavo_ndi_video_codec_e videoCodec() const { return tavo_ndi_video_codec_e(videoCodec_.load()); }

  // Where the connection stands and, when the sender refused it, why (0
  // otherwise); safe from any thread. Set before capture returns the error.
  struct Connection {
    tavo_ndi_recv_connection_e state = tavo_ndi_recv_connection_connecting;
    uint32_t refusal = 0;
  };
  Connection connection() const;

  // The sender's numbering of the video frame capture handed out last; false
  // for any other frame.
  struct VideoInfo {
    uint64_t sequence = 0;
    // Since the previous video frame handed out: gaps in the numbering, and
    // frames read but dropped here.
    uint64_t lostBefore = 0;
    uint64_t droppedInsideBefore = 0;
  };
  bool videoInfo(const void* data, int64_t timestamp, VideoInfo& info) const;

  // The connection now, for telling a slow receiver from a slow path.
  struct Status {
    uint64_t videoRead = 0;
    uint64_t videoLostBefore = 0;
    uint64_t videoDroppedInside = 0;
    uint64_t videoQueued = 0;
    uint64_t videoBytes = 0;
    uint64_t busyFrames = 0; // frames waiting whole in the socket when begun
    uint64_t busyUs = 0;     // time spent reading and decoding those
    int64_t socketQueuedBytes = -1;
    int64_t bytesReceived = -1;
    int64_t outOfOrder = -1;
    int64_t roundTripUs = -1;
    wire::SenderFacts sender; // as the last video frame read told them
  };
  Status status() const;

private:
  struct Item {
    NDIlib_frame_type_e type = NDIlib_frame_type_none;
    NDIlib_video_frame_v2_t video;
    NDIlib_audio_frame_v2_t audio;
    NDIlib_metadata_frame_t metadata;
    uint8_t* block = nullptr;
    // Video: the sender's number, and what went missing since the previous
    // video item.
    VideoInfo info;
  };
  static constexpr size_t kQueueSlots = 4;

  void run();
  bool connect();
  std::string lookUpAddress() const;
  bool readMessage();
  bool readVideo(const wire::MessageHeader& common, const uint8_t* typeHeader);
  // Reads a payload into a pooled block followed by a zero; false when the
  // connection failed. block stays null when the pool is full (payload skipped).
  bool readPayload(uint32_t size, FrameStamp stamp, uint8_t*& block);
  bool readAudio(const wire::MessageHeader& common, const uint8_t* typeHeader);
  bool readMetadata(const wire::MessageHeader& common, const uint8_t* typeHeader);
  bool fail(const std::string& why);
  // The sender refused the connection with this HelloReply status.
  bool refused(uint32_t status);
  void enqueue(const Item& item);
  // Counts one frame of this kind read off the connection; for video also the
  // frames its sequence number shows lost before it, which it returns.
  uint64_t countRead(NDIlib_frame_type_e type, uint64_t sequence = 0);
  void countDropped(NDIlib_frame_type_e type);
  // A video frame read but dropped here; the next one handed out carries its
  // count and the gap before it.
  void dropVideoHere(uint64_t gapBefore);
  uint8_t* scratchBuffer(size_t size);

  std::string url_; // written by the receiver's thread only, once it runs
  std::string sourceName_;
  std::string name_;
  int colorFormat_;
  int bandwidth_;
  bool allowFields_;

  TcpSocket socket_;
  FramePool pool_;
  SpeedHqDecoder decoder_;
  std::unique_ptr<uint8_t[]> scratch_; // wire bytes that need converting
  size_t scratchSize_ = 0;
  // Written by the receiver's thread (the drops of a full queue under mutex_),
  // read by any.
  std::array<std::atomic<uint64_t>, 3> read_{};    // by kind: video, audio, metadata
  std::array<std::atomic<uint64_t>, 3> dropped_{}; // by kind, dropped inside
  std::atomic<uint64_t> videoLost_{0};
  std::atomic<uint64_t> videoBytes_{0};
  std::atomic<int> videoCodec_{tavo_ndi_video_codec_unknown};
  std::atomic<uint64_t> busyFrames_{0};
  std::atomic<uint64_t> busyUs_{0};
  uint64_t lastSequence_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::array<Item, kQueueSlots> queue_;
  size_t head_ = 0, count_ = 0;
  bool lost_ = false;
  Connection connection_;         // with mutex_
  wire::SenderFacts senderFacts_; // with mutex_
  VideoInfo sinceQueued_;         // missing after the last video item queued (sequence unused)
  struct HandedOut {
    const void* data = nullptr;
    int64_t timestamp = 0;
    VideoInfo info;
  } lastVideo_;

  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

} // namespace tavo::builtin
