/*
 * Receives frames from one sender over TCP on a thread of its own and hands them to capture
 * through a bounded queue. The thread looks up the address if needed, exchanges the greeting, then
 * reads message after message. Payloads land in pool blocks whose pointers travel through the
 * queue to the caller and come back through release. mutex_ guards the queue, the connection state
 * and the loss flag, arrived_ announces changes to them, and payloads are read without the lock.
 * After a loss, frames already queued can still be captured before the error shows.
 */
#include "ndireceiver.h"

#include "finder.h"
#include "framelayout.h"
#include "pixelconvert.h"
#include "socketplatform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tavo::builtin {

namespace {

constexpr int kConnectTimeoutMs = 5000;
constexpr int kLookUpTimeoutMs = 5000;
constexpr int kReplyTimeoutMs = 10000;

bool verbose() {
  // The environment is read once, at the first call; later changes have no effect.
  static const bool on = std::getenv("TAVO_NDI_VERBOSE") != nullptr;
  return on;
}

} // namespace

// The settings' strings are copied, null becoming empty, so the caller's pointers need not outlive
// the constructor.
NdiReceiver::NdiReceiver(const NDIlib_recv_create_v3_t& settings)
    : url_(settings.source_to_connect_to.p_url_address ? settings.source_to_connect_to.p_url_address : "")
    , sourceName_(settings.source_to_connect_to.p_ndi_name ? settings.source_to_connect_to.p_ndi_name : "")
    , name_(settings.p_ndi_recv_name ? settings.p_ndi_recv_name : "")
    , colorFormat_(settings.color_format)
    , bandwidth_(settings.bandwidth)
    , allowFields_(settings.allow_video_fields) {
  if (name_.size() > wire::kMaxNameSize)
    name_.resize(wire::kMaxNameSize);
  // Started last, since run uses the copied settings and the cut name from its first steps.
  thread_ = std::thread([this] { run(); });
}

void NdiReceiver::close() {
  // The flag goes up first, so a read that the shutdown breaks off finds the receiver stopping and
  // fail prints nothing. Passing through the mutex before notifying also ensures that a capture
  // which had just checked the flag is already waiting when the signal comes.
  stopping_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    socket_.shutdown();
  }
  arrived_.notify_all();
}

NdiReceiver::~NdiReceiver() {
  close();
  // The thread must be gone before the counters are final and the queue can be emptied, as it adds
  // to both.
  thread_.join();
  const Counters total = counters();
  if (verbose() && total.video > 0)
    std::fprintf(stderr,
                 "tavo runtime: receiver of %s: %llu video frames, %llu lost on the way, %llu dropped here\n",
                 url_.c_str(), static_cast<unsigned long long>(total.video),
                 static_cast<unsigned long long>(total.videoLostBefore),
                 static_cast<unsigned long long>(total.videoDroppedInside));
  std::lock_guard<std::mutex> lock(mutex_);
  while (count_ > 0) {
    pool_.release(queue_[head_].block);
    head_ = (head_ + 1) % kQueueSlots;
    --count_;
  }
}

// Records the end of the connection. Only the first failure prints and changes the state, from
// connecting to unreachable or from connected to lost; later calls find lost_ set and merely wake
// waiters. It returns false so that callers can return its result directly.
bool NdiReceiver::fail(const std::string& why) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!lost_ && !stopping_.load() && verbose())
      std::fprintf(stderr, "tavo runtime: receiver of %s: %s\n", url_.c_str(), why.c_str());
    if (!lost_ && connection_.state == tavo_ndi_recv_connection_connecting)
      connection_.state = tavo_ndi_recv_connection_unreachable;
    else if (!lost_ && connection_.state == tavo_ndi_recv_connection_connected)
      connection_.state = tavo_ndi_recv_connection_lost;
    lost_ = true;
  }
  arrived_.notify_all();
  return false;
}

bool NdiReceiver::refused(uint32_t status) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set before fail, which changes only the connecting and connected states, so the refusal
    // survives it.
    connection_.state = tavo_ndi_recv_connection_refused;
    connection_.refusal = status;
  }
  switch (wire::ReplyStatus(status)) {
  case wire::ReplyStatus::SlotsTaken:
    return fail("the sender refused the connection: all its connection slots are taken");
  case wire::ReplyStatus::TooManyFromAddress:
    return fail("the sender refused the connection: too many connections from this address");
  default:
    return fail("the sender refused the connection (reason " + std::to_string(status) + ")");
  }
}

NdiReceiver::Connection NdiReceiver::connection() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connection_;
}

void NdiReceiver::run() {
  if (!connect())
    return;
  while (!stopping_.load() && readMessage()) {
  }
  // Gives a reason to reads that ended without one, such as a closed socket. After a more specific
  // failure this changes nothing, because lost_ is already set.
  fail("connection lost");
}

// A source given by name alone is looked up the way a finder would.
std::string NdiReceiver::lookUpAddress() const {
  NDIlib_find_create_t settings;
  std::shared_ptr<Finder> finder = Finder::create(&settings);
  if (!finder)
    return std::string();
  std::string address;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLookUpTimeoutMs);
  // The waiting is done in slices of 200 ms, so that a stop is noticed between them instead of
  // after the full five seconds.
  while (address.empty() && !stopping_.load() && std::chrono::steady_clock::now() < deadline) {
    // The result is not needed: the table is read after each wait, and the name may have been
    // there from the start.
    finder->waitForSources(200);
    uint32_t count = 0;
    const NDIlib_source_t* sources = finder->currentSources(&count);
    // The loop does not stop at a match, so of several sources with this name the last one gives
    // the address. It is copied out before the next currentSources call ends the strings' life.
    for (uint32_t i = 0; i < count; ++i)
      if (sourceName_ == sources[i].p_ndi_name)
        address = sources[i].p_url_address;
  }
  return address;
}

bool NdiReceiver::connect() {
  // An address given by the caller wins; the name is looked up only without one.
  if (url_.empty() && !sourceName_.empty())
    url_ = lookUpAddress();
  std::string host;
  uint16_t port = 0;
  if (!TcpSocket::splitAddress(url_, host, port))
    return fail("no address to connect to");
  TcpSocket socket = TcpSocket::connectTo(host, port, kConnectTimeoutMs, &stopping_);
  if (!socket.valid())
    return fail("cannot connect");
  // The receive timeout is switched off once connected, so keep-alive is what lets the system
  // notice a peer that vanished without closing.
  socket.enableKeepAlive();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // close raises the flag and then shuts the socket down under this same mutex. Either the flag
    // is seen here, or the socket is stored in time for that shutdown to reach it; without the
    // check the thread could go on with a socket nobody stops.
    if (stopping_.load())
      return false;
    socket_ = std::move(socket);
  }

  uint8_t header[wire::kCommonHeaderSize + wire::kMaxTypeHeaderSize];
  wire::Hello hello;
  hello.colorFormat = colorFormat_;
  hello.bandwidth = bandwidth_;
  hello.allowFields = allowFields_;
  const size_t helloSize = wire::writeHello(header, hello, uint32_t(name_.size()));
  // A sender that refuses answers at once and hangs up, perhaps before our
  // hello arrives: its answer is read all the same.
  const bool greeted = socket_.writeAll(header, helloSize, name_.data(), name_.size());

  socket_.setReceiveTimeout(kReplyTimeoutMs); // for the whole reply, not just its first byte
  if (!socket_.readFull(header, wire::kCommonHeaderSize))
    return fail(greeted ? "no answer from the sender" : "cannot greet the sender");
  wire::MessageHeader common;
  wire::Error error = wire::parseMessageHeader(header, wire::kCommonHeaderSize, common);
  // Each step from here runs only while error is still Ok, so the first problem is the one
  // reported.
  if (error == wire::Error::Ok && common.type != uint8_t(wire::MessageType::HelloReply))
    error = wire::Error::UnexpectedType;
  if (error == wire::Error::Ok && !socket_.readFull(header + wire::kCommonHeaderSize, common.headerSize))
    error = wire::Error::Truncated;
  wire::HelloReply reply;
  if (error == wire::Error::Ok)
    error =
        wire::parseHelloReply(header + wire::kCommonHeaderSize, common.headerSize, common.payloadSize, reply);
  // A refusal is told apart from a broken reply because callers can ask for its status through
  // connection().
  if (error == wire::Error::BadStatus)
    return refused(reply.status);
  if (error != wire::Error::Ok)
    return fail(wire::errorText(error));
  // Tested only now, so that a refusal read from the sender takes precedence over the failed write
  // it caused.
  if (!greeted)
    return fail("cannot greet the sender");
  // Any payload of the reply must leave the stream, or readMessage would take it for a message
  // header.
  if (!socket_.skip(common.payloadSize))
    return fail("connection lost");
  socket_.setReceiveTimeout(0); // a sender may pause as long as it likes
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connection_.state = tavo_ndi_recv_connection_connected;
  }
  return true;
}

// Reads one message: common header, type header, payload. Messages follow each other without
// separators, so a path that returns true must have consumed exactly payloadSize bytes, even for a
// dropped frame; otherwise the next header would be read from the middle of a payload. False ends
// the thread's loop.
bool NdiReceiver::readMessage() {
  uint8_t header[wire::kCommonHeaderSize + wire::kMaxTypeHeaderSize];
  if (!socket_.readFull(header, wire::kCommonHeaderSize))
    return false;
  wire::MessageHeader common;
  wire::Error error = wire::parseMessageHeader(header, wire::kCommonHeaderSize, common);
  if (error != wire::Error::Ok)
    return fail(wire::errorText(error));
  const uint8_t* typeHeader = header + wire::kCommonHeaderSize;
  if (!socket_.readFull(header + wire::kCommonHeaderSize, common.headerSize))
    return false;
  switch (wire::MessageType(common.type)) {
  case wire::MessageType::Video:
    if (!readVideo(common, typeHeader))
      return false;
    // Read whole, whether delivered or dropped here: it crossed the network.
    videoBytes_ += uint64_t(wire::kCommonHeaderSize) + common.headerSize + common.payloadSize;
    return true;
  case wire::MessageType::Audio:
    return readAudio(common, typeHeader);
  case wire::MessageType::Metadata:
    return readMetadata(common, typeHeader);
  case wire::MessageType::Hello:
  case wire::MessageType::HelloReply:
    return fail(wire::errorText(wire::Error::UnexpectedType));
  }
  // A later version's message: skipped when its size is sane.
  if (common.payloadSize > wire::kMaxUnknownPayload)
    return fail(wire::errorText(wire::Error::PayloadTooLarge));
  return socket_.skip(common.payloadSize);
}

// Brings a video frame into a pool block in the format to be delivered, by one of three ways: raw
// bytes read straight into the block, raw bytes converted from the scratch buffer, or a compressed
// packet decoded to UYVY and converted if another format is wanted. The metadata follows the
// picture on the wire and in the block.
bool NdiReceiver::readVideo(const wire::MessageHeader& common, const uint8_t* typeHeader) {
  wire::VideoHeader v;
  const wire::Error error = wire::parseVideoHeader(typeHeader, common.headerSize, common.payloadSize, v);
  if (error != wire::Error::Ok)
    return fail(wire::errorText(error));
  // The decoder puts out UYVY, so for compressed video the delivered format is chosen from that
  // and not from the header's FourCC.
  const uint32_t source =
      v.codec == wire::Codec::SpeedHq422 ? uint32_t(NDIlib_FourCC_video_type_UYVY) : v.fourcc;
  const uint32_t target = deliveredFourCC(colorFormat_, source);
  const size_t frameSize = size_t(wire::rawFrameSize(target, v.xres, v.yres));
  const FrameLayout layout = frameLayout(target, v.xres, v.yres, 0);
  if (frameSize == 0 || layout.planeCount == 0)
    return fail("cannot deliver this format");

  // A frame already waiting whole in the socket is timed: reading and
  // decoding it is then the thread's own work, with no wait for the network.
  const auto begun = std::chrono::steady_clock::now();
  const bool timed = platform::receiveQueuedBytes(socket_.fd()) >= int64_t(common.payloadSize);
  // Must be taken before countRead below raises the counter.
  const bool first = read_[0].load() == 0;
  videoCodec_ =
      v.codec == wire::Codec::SpeedHq422 ? tavo_ndi_video_codec_speedhq : tavo_ndi_video_codec_uncompressed;
  // One block holds picture, metadata and a terminating zero. UYVY at 1920x1080 with 40 bytes of
  // metadata needs 4147200 + 40 + 1 = 4147241 bytes.
  uint8_t* block =
      pool_.acquire(frameSize + v.metadataSize + 1, FrameStamp{NDIlib_frame_type_video, v.timestamp});
  if (!block) { // the caller holds too many frames: this one is dropped
    if (!socket_.skip(common.payloadSize))
      return false;
    // The dropped frame still counts as read, and the gap before it is passed on so that the next
    // queued video frame reports it.
    dropVideoHere(countRead(NDIlib_frame_type_video, v.sequence));
    return true;
  }

  bool ok = true;
  const char* why = "connection lost";
  if (v.codec == wire::Codec::Raw && target == v.fourcc) {
    ok = socket_.readFull(block, v.dataSize); // straight into the caller's frame
  } else if (v.codec == wire::Codec::Raw) {
    uint8_t* wireBytes = scratchBuffer(v.dataSize);
    ok = wireBytes && socket_.readFull(wireBytes, v.dataSize);
    if (ok && !convertFrame(v.fourcc, wireBytes, v.xres, v.yres, target, block)) {
      ok = false;
      why = "cannot convert this format";
    }
  } else {
    uint8_t* packet = decoder_.packetBuffer(v.dataSize);
    if (!packet) {
      // Nothing else refers to the block yet, so each failure from here on must give it back or
      // the pool would lose it for good.
      pool_.release(block);
      return fail(SpeedHqDecoder::available() ? "out of memory"
                                              : "compressed video not supported in this build");
    }
    ok = socket_.readFull(packet, v.dataSize);
    if (ok) {
      // When UYVY is wanted the decoder writes into the caller's block and the comparison below
      // skips the conversion. Otherwise it fills the scratch buffer, two bytes per pixel.
      uint8_t* uyvy = target == NDIlib_FourCC_video_type_UYVY
                          ? block
                          : scratchBuffer(size_t(v.xres) * size_t(v.yres) * 2);
      ok =
          uyvy && decoder_.decode(v.dataSize, v.xres, v.yres, uyvy, v.xres * 2) &&
          (uyvy == block || convertFrame(NDIlib_FourCC_video_type_UYVY, uyvy, v.xres, v.yres, target, block));
      if (!ok)
        why = "bad compressed frame";
    }
  }
  // The metadata is placed behind the delivered picture, whose size can differ from the dataSize
  // bytes sent.
  if (ok && v.metadataSize)
    ok = socket_.readFull(block + frameSize, v.metadataSize);
  if (!ok) {
    pool_.release(block);
    return fail(why);
  }
  block[frameSize + v.metadataSize] = 0;
  // Counted once whole: a frame cut off by the end of the connection never arrived.
  const uint64_t gap = countRead(NDIlib_frame_type_video, v.sequence);
  {
    // status() reads these facts from other threads under the same mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    senderFacts_ = v.sender;
  }
  // Both counters grow only for timed frames, so busyUs_ divided by busyFrames_ is the mean time
  // for one of them.
  if (timed) {
    ++busyFrames_;
    busyUs_ += uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun)
            .count());
  }

  if (first && verbose())
    std::fprintf(stderr, "tavo runtime: receiver of %s: first frame %dx%d, %s, %u bytes\n", url_.c_str(),
                 v.xres, v.yres, v.codec == wire::Codec::Raw ? "raw" : "SpeedHQ", v.dataSize);
  Item item;
  item.type = NDIlib_frame_type_video;
  item.block = block;
  item.info.sequence = v.sequence;
  item.info.lostBefore = gap;
  NDIlib_video_frame_v2_t& f = item.video;
  f.xres = v.xres;
  f.yres = v.yres;
  f.FourCC = NDIlib_FourCC_video_type_e(target);
  f.frame_rate_N = v.frameRateN;
  f.frame_rate_D = v.frameRateD;
  // Without a positive ratio in the header, square pixels are assumed: 1920x1080 gives about 1.78.
  f.picture_aspect_ratio = v.aspect > 0.0f ? v.aspect : float(v.xres) / float(v.yres);
  f.frame_format_type = NDIlib_frame_format_type_e(v.frameFormat);
  f.timecode = v.timecode;
  f.p_data = block;
  // The layout was computed with stride 0, so rows are packed and the stride equals the row's
  // picture bytes.
  f.line_stride_in_bytes = int(layout.planes[0].rowBytes);
  f.p_metadata = v.metadataSize ? reinterpret_cast<const char*>(block + frameSize) : nullptr;
  // The same value went into the block's stamp; release must be given it again to get the block
  // back.
  f.timestamp = v.timestamp;
  enqueue(item);
  return true;
}

// Reads a whole payload into a new block. False means the connection failed. True with a null
// block means that the pool had none to give and the payload was skipped, so callers must test
// block even after success.
bool NdiReceiver::readPayload(uint32_t size, FrameStamp stamp, uint8_t*& block) {
  block = pool_.acquire(size_t(size) + 1, stamp);
  if (!block)
    return socket_.skip(size);
  if (!socket_.readFull(block, size)) {
    pool_.release(block);
    block = nullptr;
    return false;
  }
  block[size] = 0; // metadata reaches the caller as zero-terminated text
  return true;
}

bool NdiReceiver::readAudio(const wire::MessageHeader& common, const uint8_t* typeHeader) {
  wire::AudioHeader a;
  const wire::Error error = wire::parseAudioHeader(typeHeader, common.headerSize, common.payloadSize, a);
  if (error != wire::Error::Ok)
    return fail(wire::errorText(error));
  uint8_t* block = nullptr;
  if (!readPayload(common.payloadSize, FrameStamp{NDIlib_frame_type_audio, a.timestamp}, block))
    return false;
  // Counted before the null test, so a dropped frame appears both as read and as dropped.
  countRead(NDIlib_frame_type_audio);
  if (!block) {
    countDropped(NDIlib_frame_type_audio);
    return true;
  }
  // The samples come first and the metadata takes the rest of the payload, so the difference is
  // where the metadata starts.
  const size_t samplesSize = common.payloadSize - a.metadataSize;
  Item item;
  item.type = NDIlib_frame_type_audio;
  item.block = block;
  NDIlib_audio_frame_v2_t& f = item.audio;
  f.sample_rate = a.sampleRate;
  f.no_channels = a.channels;
  f.no_samples = a.samples;
  f.timecode = a.timecode;
  f.p_data = reinterpret_cast<float*>(block);
  // Each channel's samples lie together, one channel after the other: 1600 samples make a stride
  // of 6400 bytes.
  f.channel_stride_in_bytes = a.samples * int(sizeof(float));
  f.p_metadata = a.metadataSize ? reinterpret_cast<const char*>(block + samplesSize) : nullptr;
  f.timestamp = a.timestamp;
  enqueue(item);
  return true;
}

bool NdiReceiver::readMetadata(const wire::MessageHeader& common, const uint8_t* typeHeader) {
  wire::MetadataHeader m;
  const wire::Error error = wire::parseMetadataHeader(typeHeader, common.headerSize, common.payloadSize, m);
  if (error != wire::Error::Ok)
    return fail(wire::errorText(error));
  uint8_t* block = nullptr;
  // Metadata frames have no timestamp, so their timecode serves as the stamp.
  if (!readPayload(common.payloadSize, FrameStamp{NDIlib_frame_type_metadata, m.timecode}, block))
    return false;
  countRead(NDIlib_frame_type_metadata);
  if (!block) {
    countDropped(NDIlib_frame_type_metadata);
    return true;
  }
  Item item;
  item.type = NDIlib_frame_type_metadata;
  item.block = block;
  // A text of 11 bytes is reported as length 12.
  item.metadata.length = int(common.payloadSize) + 1; // with the terminating null
  item.metadata.timecode = m.timecode;
  item.metadata.p_data = reinterpret_cast<char*>(block);
  enqueue(item);
  return true;
}

// Grows only, and without filling: pages are touched only as data arrives.
uint8_t* NdiReceiver::scratchBuffer(size_t size) {
  if (size > scratchSize_) {
    // Growing discards the old contents. If the allocation fails the size returns to 0, so null is
    // returned now and the next call tries again.
    scratch_.reset(new (std::nothrow) uint8_t[size]);
    scratchSize_ = scratch_ ? size : 0;
  }
  return scratch_.get();
}

// Accounts for a video frame that never reached the queue. Its gap and the drop itself gather in
// sinceQueued_ until enqueue moves them to the next video frame.
void NdiReceiver::dropVideoHere(uint64_t gapBefore) {
  countDropped(NDIlib_frame_type_video);
  std::lock_guard<std::mutex> lock(mutex_);
  sinceQueued_.lostBefore += gapBefore;
  ++sinceQueued_.droppedInsideBefore;
}

// Adds a frame without ever waiting for the caller: a full queue loses its oldest entry instead.
// The counts of a lost video frame move to the next one, so the frames that are captured still
// account for those that are not.
void NdiReceiver::enqueue(const Item& item) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == kQueueSlots) { // nobody is capturing fast enough: the oldest goes
      const Item& oldest = queue_[head_];
      countDropped(oldest.type);
      pool_.release(oldest.block);
      if (oldest.type == NDIlib_frame_type_video) {
        // The next video frame to be handed out takes over its counts.
        VideoInfo* carrier = &sinceQueued_;
        // Starts at 1 because slot 0 is the frame leaving. If that frame had lostBefore 2 and no
        // drops, the next queued video frame gains 2 lost and 1 dropped. With no video behind it,
        // the counts go to sinceQueued_, and from there to the new item below if that is video.
        for (size_t i = 1; i < count_; ++i) {
          Item& later = queue_[(head_ + i) % kQueueSlots];
          if (later.type == NDIlib_frame_type_video) {
            carrier = &later.info;
            break;
          }
        }
        carrier->lostBefore += oldest.info.lostBefore;
        carrier->droppedInsideBefore += oldest.info.droppedInsideBefore + 1;
      }
      head_ = (head_ + 1) % kQueueSlots;
      --count_;
    }
    Item& queued = queue_[(head_ + count_) % kQueueSlots];
    queued = item;
    if (queued.type == NDIlib_frame_type_video) {
      queued.info.lostBefore += sinceQueued_.lostBefore;
      // Assigned rather than added, since readVideo leaves this count at 0; lostBefore already
      // holds the frame's own gap.
      queued.info.droppedInsideBefore = sinceQueued_.droppedInsideBefore;
      // Cleared once handed over, so that no loss is reported twice.
      sinceQueued_ = VideoInfo{};
    }
    ++count_;
  }
  arrived_.notify_one();
}

// Hands out the oldest queued frame of a kind the caller passed a pointer for. Older frames of
// other kinds are released on the way, not kept for a later call. The caller then owns the block
// and returns it through release.
NDIlib_frame_type_e NdiReceiver::capture(NDIlib_video_frame_v2_t* video, NDIlib_audio_frame_v2_t* audio,
                                         NDIlib_metadata_frame_t* metadata, uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Stopping comes before the queue, so after close even frames already queued are not handed
    // out here.
    if (stopping_.load())
      return NDIlib_frame_type_error;
    while (count_ > 0) {
      const Item item = queue_[head_];
      head_ = (head_ + 1) % kQueueSlots;
      --count_;
      if (item.type == NDIlib_frame_type_video && video) {
        *video = item.video;
        // Remembered so that videoInfo can answer for this frame; the next captured video frame
        // replaces it.
        lastVideo_ = {item.video.p_data, item.video.timestamp, item.info};
        return item.type;
      }
      if (item.type == NDIlib_frame_type_audio && audio) {
        *audio = item.audio;
        return item.type;
      }
      if (item.type == NDIlib_frame_type_metadata && metadata) {
        *metadata = item.metadata;
        return item.type;
      }
      pool_.release(item.block); // a kind the caller did not ask for
    }
    // Looked at only once the queue is empty, so what arrived before the loss is still delivered.
    if (lost_)
      return NDIlib_frame_type_error;
    // After a timeout the queue is checked again, because a frame may have come in just before the
    // lock was regained; the loop then delivers it. With a timeout of 0 this makes the call a
    // plain poll.
    if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout && count_ == 0 && !lost_)
      return NDIlib_frame_type_none;
  }
}

void NdiReceiver::release(const void* data, FrameStamp stamp) {
  pool_.release(data, stamp);
}

namespace {

// Position of a kind in read_ and dropped_; -1 for other kinds, which are not counted.
int kindIndex(NDIlib_frame_type_e type) {
  switch (type) {
  case NDIlib_frame_type_video:
    return 0;
  case NDIlib_frame_type_audio:
    return 1;
  case NDIlib_frame_type_metadata:
    return 2;
  default:
    return -1;
  }
}

} // namespace

// Counts a frame as read and, for video, returns how many sequence numbers were passed over: 14
// after 10 gives 3. The first frame has nothing to compare with and gives 0, as does a number that
// does not rise, though that still becomes the new lastSequence_.
uint64_t NdiReceiver::countRead(NDIlib_frame_type_e type, uint64_t sequence) {
  uint64_t gap = 0;
  if (type == NDIlib_frame_type_video) {
    // Frames the sender dropped from its queue for us, or lost on the way.
    if (read_[0].load() > 0 && sequence > lastSequence_ + 1)
      gap = sequence - lastSequence_ - 1;
    videoLost_ += gap;
    lastSequence_ = sequence;
  }
  if (const int kind = kindIndex(type); kind >= 0)
    ++read_[size_t(kind)];
  return gap;
}

void NdiReceiver::countDropped(NDIlib_frame_type_e type) {
  if (const int kind = kindIndex(type); kind >= 0)
    ++dropped_[size_t(kind)];
}

bool NdiReceiver::videoInfo(const void* data, int64_t timestamp, VideoInfo& info) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The address alone would not do, because the pool uses blocks again; the timestamp tells two
  // frames in one block apart. On a mismatch info is left untouched.
  if (!data || data != lastVideo_.data || timestamp != lastVideo_.timestamp)
    return false;
  info = lastVideo_.info;
  return true;
}

// The counters are read one after another while the thread may be running, so they need not all
// belong to the same moment. Queue, socket and sender facts are taken together under the mutex.
NdiReceiver::Status NdiReceiver::status() const {
  Status s;
  s.videoRead = read_[0].load();
  s.videoLostBefore = videoLost_.load();
  s.videoDroppedInside = dropped_[0].load();
  s.busyFrames = busyFrames_.load();
  s.busyUs = busyUs_.load();
  s.videoBytes = videoBytes_.load();        // before the system's count, which includes it
  std::lock_guard<std::mutex> lock(mutex_); // the socket is set under it
  // Counts only the video entries among the count_ slots in use, starting at head_ and wrapping
  // round the ring.
  for (size_t i = 0; i < count_; ++i)
    s.videoQueued += queue_[(head_ + i) % kQueueSlots].type == NDIlib_frame_type_video;
  const platform::ReceiveFacts facts = platform::receiveFacts(socket_.fd());
  s.socketQueuedBytes = facts.queuedBytes;
  s.bytesReceived = facts.bytesReceived;
  s.outOfOrder = facts.outOfOrder;
  s.roundTripUs = facts.roundTripUs;
  s.sender = senderFacts_;
  return s;
}

// Reads atomics without the mutex, so the totals can be a frame apart while the thread runs; in
// the destructor they are final, as the thread has been joined.
NdiReceiver::Counters NdiReceiver::counters() const {
  Counters c;
  c.video = read_[0].load();
  c.audio = read_[1].load();
  c.metadata = read_[2].load();
  c.videoLostBefore = videoLost_.load();
  c.videoDroppedInside = dropped_[0].load();
  c.audioDroppedInside = dropped_[1].load();
  c.metadataDroppedInside = dropped_[2].load();
  c.videoBytes = videoBytes_.load();
  return c;
}

} // namespace tavo::builtin
