/*
 * Offers a source on a TCP port and sends its video and audio frames to the receivers connected to
 * it. One thread accepts connections and clears away ended ones, while the callers' threads encode
 * or pack a frame once and push that one message to all connections. sendMutex_ covers the
 * encoder, the pacing and the numbering, so messages enter the connections in sequence order;
 * connectionsMutex_ covers the slots and the observer. countMutex_ goes with the condition that
 * wakes both a wait for receivers and a paced send. On destruction waits end first, then the
 * accept thread, then the connections.
 */
#include "ndisender.h"

#include "discoverymessage.h"
#include "finder.h"
#include "framelayout.h"
#include "remoteurl.h"
#include "senderconnection.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace tavo::builtin {

namespace {

using Clock = std::chrono::steady_clock;

// Each connection costs two threads: a flood of them is refused.
constexpr size_t kMaxConnections = 128;
// From one address of another host, so that one host cannot take every slot.
// One test of 8 receivers on a source, twice over, fits; this host's own
// receivers are not limited (a benchmark runs dozens over loopback).
constexpr size_t kMaxConnectionsPerAddress = 16;
// Buffers a caller may hold at once: one to render into, one in flight.
constexpr size_t kMaxLent = 4;

// NDI times are in 100 ns units since the Unix epoch.
int64_t timeNow100ns() {
  using namespace std::chrono;
  // Casting to nanoseconds first makes the result independent of system_clock's tick, which
  // differs between platforms.
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
}

// The match is exact: "RAW" or an unset variable leaves compression on. It is read once per
// sender, in the constructor.
bool rawRequested() {
  const char* codec = std::getenv("TAVO_NDI_CODEC");
  return codec && std::strcmp(codec, "raw") == 0;
}

// Length of the metadata to send, without its terminating zero; 0 for null, empty or oversized
// text, so the frame itself still goes out.
size_t metadataLength(const char* text) {
  if (!text)
    return 0;
  // Looking one byte past the limit tells text of exactly the maximum size, which is kept, from
  // longer text, and bounds the scan.
  const size_t n = strnlen(text, wire::kMaxMetadataSize + 1);
  return n > wire::kMaxMetadataSize ? 0 : n; // oversized metadata is not sent
}

// Shared by all senders of the process and atomic, so unnamed ones created on several threads at
// once still get different names.
std::atomic<unsigned> unnamedCount{0};

} // namespace

// Returns null when the name, the listening socket or the wake-up handle fails. The announcement
// comes last, so the port is already listening when receivers first learn of it.
std::unique_ptr<NdiSender> NdiSender::create(const NDIlib_send_create_t& settings) {
  std::string name = settings.p_ndi_name ? settings.p_ndi_name : "";
  if (name.empty())
    name = "Tavo " + std::to_string(getpid()) + "-" + std::to_string(++unnamedCount);
  // A source nobody could find is of no use: refuse a name discovery cannot carry.
  const std::string fullName = localHostName() + " (" + name + ")";
  // The limit applies to the host name and the source name together, so a long host name leaves
  // less room for the source.
  if (!isValidDiscoveryText(fullName, kMaxSourceNameBytes))
    return nullptr;
  uint16_t port = 0;
  TcpSocket listener = TcpSocket::listenAny(port);
  if (!listener.valid())
    return nullptr;
  std::unique_ptr<NdiSender> sender(new NdiSender(std::move(listener), port, fullName, settings.clock_video));
  // The constructor cannot report failure: without a valid wake_ it starts no thread, and the
  // sender is dropped here.
  if (!sender->wake_.valid())
    return nullptr;
  sender->announcement_ = announceSource(fullName, port);
  return sender;
}

NdiSender::NdiSender(TcpSocket listener, uint16_t port, std::string fullName, bool clockVideo)
    : listener_(std::move(listener))
    , fullName_(std::move(fullName))
    , url_("127.0.0.1:" + std::to_string(port))
    , clockVideo_(clockVideo)
    , rawOnly_(rawRequested() || !SpeedHqEncoder::available()) {
  // Started in the body, after the initializer list, because the loop uses the members at once.
  if (wake_.valid())
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// The order matters: callers' waits end, the source is withdrawn, and the accept thread is joined
// before the last reap, so no connection can be admitted after it.
NdiSender::~NdiSender() {
  close();
  if (announcement_)
    withdrawSource(announcement_);
  // Set before the signal, so the thread finds it true when poll wakes.
  stopping_ = true;
  wake_.signal();
  if (acceptThread_.joinable())
    acceptThread_.join();
  reap(true);
}

// Ends waits now and later: connections() returns 0 and pace() no longer holds a frame back.
// Connections stay up until the destructor. Taking the lock between flag and notify means a waiter
// has either seen the flag or is already waiting for the notify.
void NdiSender::close() {
  closing_ = true;
  { std::lock_guard<std::mutex> lock(countMutex_); } // a waiter checks the flag under the lock
  countChanged_.notify_all();
}

void NdiSender::acceptLoop() {
  while (!stopping_.load()) {
    pollfd fds[2] = {{listener_.fd(), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    // The 200 ms limit lets the loop reach the reap below even when nobody connects, so ended
    // connections do not linger.
    const int rc = ::poll(fds, 2, 200);
    if (stopping_.load())
      break;
    if (rc > 0 && (fds[0].revents & POLLIN)) {
      reap(false); // what ended frees its slot first
      if (TcpSocket socket = listener_.accept(); socket.valid())
        admit(std::move(socket));
    }
    reap(false);
  }
}

// Runs on the accept thread alone, the one place that adds slots. The limits checked in one locked
// section therefore still hold when the slot is added in a later one.
void NdiSender::admit(TcpSocket socket) {
  const std::optional<platform::IpAddress> peer = socket.peerAddress();
  if (!peer)
    return; // gone already
  // Stays empty for a receiver on this host, and is stored with the slot for later counts.
  std::optional<platform::IpAddress> limited;
  if (!isThisHost(*peer, thisHostAddresses()))
    limited = peer;
  wire::ReplyStatus refusal = wire::ReplyStatus::Accepted;
  {
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    if (connections_.size() >= kMaxConnections)
      refusal = wire::ReplyStatus::SlotsTaken;
    else if (limited && size_t(std::count_if(connections_.begin(), connections_.end(), [&](const Slot& s) {
                          // Slots of this host hold an empty address, which differs from any real
                          // one, so they do not count. With 16 slots from one remote address, the
                          // seventeenth is refused.
                          return s.limitedAddress == limited;
                        })) >= kMaxConnectionsPerAddress)
      refusal = wire::ReplyStatus::TooManyFromAddress;
  }
  if (refusal != wire::ReplyStatus::Accepted) {
    // Before the receiver's hello, which is never read: the answer alone,
    // a few bytes that any socket buffer takes at once.
    uint8_t reply[wire::kMaxMessageHeaderSize];
    const size_t size = wire::writeHelloReply(reply, wire::HelloReply{uint32_t(refusal)}, 0);
    // Keeps a peer that takes no data from holding up the accept thread.
    socket.setSendTimeout(100);
    socket.writeAll(reply, size, nullptr, 0);
    return;
  }
  // Holds a plain pointer to the sender, so connections must end before its members do; the
  // destructor's final reap sees to that. The empty lock closes the gap between a waiter's check
  // and its wait.
  auto notify = [this] {
    { std::lock_guard<std::mutex> lock(countMutex_); }
    countChanged_.notify_all();
  };
  SenderConnection::Observer observe;
  {
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    // Numbers start at 1 and go to admitted connections, whether or not an observer is set; a
    // refused one uses none up.
    const uint32_t id = ++accepted_;
    if (observer_)
      observe = [observer = observer_, context = observerContext_, id](tavo_ndi_send_event_e event,
                                                                       int64_t sequence) {
        observer(context, id, event, sequence);
      };
  }
  // Built before the lock is taken, so setting it up does not hold up a broadcast.
  auto connection =
      std::make_unique<SenderConnection>(std::move(socket), fullName_, notify, std::move(observe));
  std::lock_guard<std::mutex> lock(connectionsMutex_);
  connections_.push_back(Slot{std::move(connection), limited});
}

// Removes ended connections, or all of them. They are moved to a local list first, so that waiting
// for their threads does not block callers who need connectionsMutex_.
void NdiSender::reap(bool all) {
  std::vector<Slot> ended;
  {
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    for (size_t i = 0; i < connections_.size();) {
      if (all || connections_[i].connection->closed()) {
        ended.push_back(std::move(connections_[i]));
        // The last slot fills the hole, and i stays put so that this slot is checked too: with A
        // ended in A, B, C, the list becomes C, B and C is looked at next. Order is not kept.
        connections_[i] = std::move(connections_.back());
        connections_.pop_back();
      } else {
        ++i;
      }
    }
  }
  ended.clear(); // joins their threads, outside the lock
}

// An ended connection can sit in its slot until the next reap, hence the check for closed as well.
int NdiSender::readyCount() {
  std::lock_guard<std::mutex> lock(connectionsMutex_);
  int count = 0;
  for (const Slot& s : connections_)
    count += s.connection->ready() && !s.connection->closed();
  return count;
}

// Waits until a receiver is ready, the time is up or the sender closes. A timeout of 0 returns the
// present count at once; 120 ms without a wake-up counts at about 0, 50, 100 and 120 ms.
int NdiSender::connections(uint32_t timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(countMutex_);
  for (;;) {
    // Released while counting, so countMutex_ and connectionsMutex_ are not held together here and
    // no lock order between them arises.
    lock.unlock();
    const int count = readyCount();
    lock.lock();
    if (closing_.load())
      return 0;
    if (count > 0 || Clock::now() >= deadline)
      return count;
    // Short waits as well: a connection may have become ready between count and wait.
    countChanged_.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(50)));
  }
}

// Applies to connections admitted from now on, since admit() copies the pair into each one. The
// lock keeps an observer from being paired with another's context.
void NdiSender::setObserver(tavo_ndi_send_observer_t observer, void* context) {
  std::lock_guard<std::mutex> lock(connectionsMutex_);
  observer_ = observer;
  observerContext_ = context;
}

// Callers hold sendMutex_, which keeps two messages from reaching connections in different orders.
// The payload is shared, not encoded again per receiver.
void NdiSender::broadcast(const OutMessage& message) {
  std::lock_guard<std::mutex> lock(connectionsMutex_);
  for (const Slot& s : connections_)
    s.connection->push(message);
}

// Holds a video frame back until it is due, if the sender was asked to clock video. Called with
// sendMutex_ held, which guards nextDue_ and makes other sends wait meanwhile.
void NdiSender::pace(int rateN, int rateD) {
  if (!clockVideo_ || rateN <= 0 || rateD <= 0)
    return;
  // Seconds per frame is the inverse of the rate: 30000/1001 gives about 33.37 ms.
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(rateD) / rateN));
  const auto now = Clock::now();
  // A caller that fell behind (or paused) starts a new cadence instead of bursting.
  if (nextDue_ == Clock::time_point{} || now > nextDue_ + 4 * period)
    nextDue_ = now;
  // A due time already past returns at once, so a slightly late caller catches up: at 25 frames a
  // second, up to 160 ms late. The predicate ignores wake-ups meant for connections().
  std::unique_lock<std::mutex> lock(countMutex_);
  countChanged_.wait_until(lock, nextDue_, [this] { return closing_.load(); });
  // Counted from the due time, not from now, so small delays do not add up to drift.
  nextDue_ += period;
}

// Fills the header and payload, compressed if possible and raw otherwise; false means the frame
// cannot be sent. Timestamp and sequence are left to sendEncoded(). The caller holds sendMutex_,
// as encoder_ keeps its output between calls.
bool NdiSender::encodeVideo(const NDIlib_video_frame_v2_t& frame, wire::VideoHeader& header,
                            PacketRef& payload, PacketPool* pool, const PacketRef& lent) {
  const uint32_t fourcc = uint32_t(frame.FourCC);
  const FrameLayout layout = frameLayout(fourcc, frame.xres, frame.yres, frame.line_stride_in_bytes);
  if (!frame.p_data || layout.planeCount == 0 || frame.frame_rate_N <= 0 || frame.frame_rate_D <= 0)
    return false;
  // The product is taken in 64 bits, so large dimensions cannot overflow it.
  if (frame.xres > wire::kMaxDimension || frame.yres > wire::kMaxDimension ||
      int64_t(frame.xres) * frame.yres > wire::kMaxPixels)
    return false;
  header.fourcc = fourcc;
  header.xres = frame.xres;
  header.yres = frame.yres;
  header.frameRateN = frame.frame_rate_N;
  header.frameRateD = frame.frame_rate_D;
  // A ratio that is not finite or out of range becomes 0 instead of costing the frame; likewise an
  // unknown frame format below goes out as progressive.
  header.aspect = std::isfinite(frame.picture_aspect_ratio) && frame.picture_aspect_ratio > 0.0f &&
                          frame.picture_aspect_ratio <= 100.0f
                      ? frame.picture_aspect_ratio
                      : 0.0f;
  header.frameFormat = frame.frame_format_type >= NDIlib_frame_format_type_interleaved &&
                               frame.frame_format_type <= NDIlib_frame_format_type_field_1
                           ? int32_t(frame.frame_format_type)
                           : int32_t(NDIlib_frame_format_type_progressive);
  header.timecode = frame.timecode;
  const size_t meta = metadataLength(frame.p_metadata);
  header.metadataSize = uint32_t(meta);

  // Lays out the payload as picture bytes, then metadata. Null data only reserves the picture
  // part, for packFrame() to fill. Without a pool the buffer is separate, so a prepared frame does
  // not tie up a pooled one.
  auto fill = [&](const uint8_t* data, size_t size) {
    payload = pool ? pool->acquire(size + meta) : PacketRef(new PacketBuffer(nullptr));
    if (!payload || !payload->resize(size + meta))
      return false;
    if (data)
      std::memcpy(payload->data(), data, size);
    if (meta)
      std::memcpy(payload->data() + size, frame.p_metadata, meta);
    header.dataSize = uint32_t(size);
    return true;
  };

  // If encoding fails or the result exceeds the size limit, control falls through to raw.
  if (fourcc == NDIlib_FourCC_video_type_UYVY && !rawOnly_) {
    if (encoder_.encode(frame.p_data, int(layout.planes[0].stride), frame.xres, frame.yres,
                        frame.frame_rate_N, frame.frame_rate_D) &&
        encoder_.size() <= wire::maxCompressedSize(frame.xres, frame.yres)) {
      header.codec = wire::Codec::SpeedHq422;
      return fill(encoder_.data(), encoder_.size());
    }
  }
  header.codec = wire::Codec::Raw;
  const size_t rawSize = size_t(wire::rawFrameSize(fourcc, frame.xres, frame.yres));
  // A lent buffer goes out uncopied only if it already is the exact payload: no metadata to append
  // and no padding. UYVY at 1920 x 1080 needs 3840 bytes a line, 4,147,200 in all; anything else
  // is packed into a new buffer.
  if (lent && meta == 0 && lent->size() == rawSize && layoutSpan(layout) == rawSize) {
    payload = lent;
    header.dataSize = uint32_t(rawSize);
    return true;
  }
  if (!fill(nullptr, rawSize))
    return false;
  packFrame(frame.p_data, layout, payload->data());
  return true;
}

// The header is a copy, so a prepared frame keeps its own and can be sent again. The caller holds
// sendMutex_.
void NdiSender::sendEncoded(wire::VideoHeader header, bool synthesizeTimecode, const PacketRef& payload) {
  pace(header.frameRateN, header.frameRateD);
  // Taken after the pacing wait, so it tells when the frame goes out, not when it was handed in.
  header.timestamp = timeNow100ns();
  if (synthesizeTimecode)
    header.timecode = header.timestamp;
  // Numbered only here, so a frame rejected earlier leaves no gap, which a receiver would count as
  // a loss.
  header.sequence = videoSequence_++;
  OutMessage message;
  message.sequence = int64_t(header.sequence);
  message.headerSize = uint16_t(wire::writeVideoHeader(message.header, header));
  message.kind = OutMessage::Kind::Video;
  message.payload = payload;
  broadcast(message);
}

void NdiSender::sendVideo(const NDIlib_video_frame_v2_t& frame, const PacketRef& lent) {
  std::lock_guard<std::mutex> lock(sendMutex_);
  wire::VideoHeader header;
  PacketRef payload;
  if (!encodeVideo(frame, header, payload, &pool_, lent))
    return;
  sendEncoded(header, frame.timecode == NDIlib_send_timecode_synthesize, payload);
}

// Does the encoding ahead, without pacing, numbering or sending; null if the frame cannot be
// encoded.
std::unique_ptr<PreparedVideo> NdiSender::prepare(const NDIlib_video_frame_v2_t& frame) {
  std::lock_guard<std::mutex> lock(sendMutex_);
  auto prepared = std::make_unique<PreparedVideo>();
  if (!encodeVideo(frame, prepared->header, prepared->payload, nullptr))
    return nullptr;
  prepared->synthesizeTimecode = frame.timecode == NDIlib_send_timecode_synthesize;
  return prepared;
}

// Each call gives the same payload a new timestamp and sequence number, so one prepared frame can
// be sent repeatedly.
void NdiSender::sendPrepared(const PreparedVideo& prepared) {
  std::lock_guard<std::mutex> lock(sendMutex_);
  sendEncoded(prepared.header, prepared.synthesizeTimecode, prepared.payload);
}

// Lends memory for one raw frame, or returns null for bad dimensions, a format without a raw size,
// too many loans or no buffer. A loan ends through sendBuffer() or takeBack().
uint8_t* NdiSender::lendBuffer(int xres, int yres, uint32_t fourcc) {
  if (xres <= 0 || yres <= 0 || xres > wire::kMaxDimension || yres > wire::kMaxDimension ||
      int64_t(xres) * yres > wire::kMaxPixels)
    return nullptr;
  const size_t size = size_t(wire::rawFrameSize(fourcc, xres, yres));
  if (size == 0)
    return nullptr;
  std::lock_guard<std::mutex> lock(lentMutex_);
  if (lent_.size() >= kMaxLent)
    return nullptr;
  PacketRef buffer = pool_.acquire(size);
  if (!buffer || !buffer->resize(size))
    return nullptr;
  // This reference keeps the memory alive while the caller has just a bare pointer.
  lent_.push_back(buffer);
  return buffer->data();
}

// Finds the loan by its start address, so a pointer into the middle does not match. An unknown
// pointer gives an empty reference.
PacketRef NdiSender::takeLent(const uint8_t* buffer) {
  std::lock_guard<std::mutex> lock(lentMutex_);
  for (size_t i = 0; i < lent_.size(); ++i) {
    if (lent_[i]->data() == buffer) {
      PacketRef taken = std::move(lent_[i]);
      lent_.erase(lent_.begin() + std::ptrdiff_t(i));
      return taken;
    }
  }
  return {};
}

// The loan ends even if the frame is then rejected. The reference lasts for the whole call, so
// p_data stays readable if it has to be packed; a pointer not on loan is sent like ordinary
// memory.
void NdiSender::sendBuffer(const NDIlib_video_frame_v2_t& frame) {
  sendVideo(frame, takeLent(frame.p_data));
}

// Dropping the returned reference ends the loan without sending.
void NdiSender::takeBack(const uint8_t* buffer) {
  takeLent(buffer);
}

// Packs the channels one after another, without padding, then the metadata. Frames with values out
// of range are dropped silently.
void NdiSender::sendAudio(const NDIlib_audio_frame_v2_t& frame) {
  if (!frame.p_data || frame.sample_rate < 1 || frame.sample_rate > wire::kMaxSampleRate ||
      frame.no_channels < 1 || frame.no_channels > wire::kMaxAudioChannels || frame.no_samples < 1 ||
      frame.no_samples > wire::kMaxAudioSamples)
    return;
  const size_t channelBytes = size_t(frame.no_samples) * sizeof(float);
  // A stride of 0 or less means the channels are already contiguous.
  const size_t stride =
      frame.channel_stride_in_bytes > 0 ? size_t(frame.channel_stride_in_bytes) : channelBytes;
  // A shorter stride would make channels overlap.
  if (stride < channelBytes)
    return;
  const size_t meta = metadataLength(frame.p_metadata);
  PacketRef payload = pool_.acquire(channelBytes * size_t(frame.no_channels) + meta);
  if (!payload)
    return;
  const auto* in = reinterpret_cast<const uint8_t*>(frame.p_data);
  // With 2 channels of 1024 samples, each takes 4096 bytes: the second starts at 4096 and metadata
  // at 8192, whatever the source stride.
  for (int c = 0; c < frame.no_channels; ++c)
    std::memcpy(payload->data() + size_t(c) * channelBytes, in + size_t(c) * stride, channelBytes);
  if (meta)
    std::memcpy(payload->data() + channelBytes * size_t(frame.no_channels), frame.p_metadata, meta);

  // Taken after the copying, so that work does not hold up a video send; numbering and pushing
  // must happen under it together.
  std::lock_guard<std::mutex> lock(sendMutex_);
  wire::AudioHeader header;
  header.sampleRate = frame.sample_rate;
  header.channels = frame.no_channels;
  header.samples = frame.no_samples;
  header.metadataSize = uint32_t(meta);
  header.timestamp = timeNow100ns();
  header.timecode = frame.timecode == NDIlib_send_timecode_synthesize ? header.timestamp : frame.timecode;
  header.sequence = audioSequence_++;
  OutMessage message;
  message.headerSize = uint16_t(wire::writeAudioHeader(message.header, header));
  message.kind = OutMessage::Kind::Audio;
  message.payload = std::move(payload);
  broadcast(message);
}

} // namespace tavo::builtin
