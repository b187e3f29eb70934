#include "senderconnection.h"

#include "socketplatform.h"
#include "tavo_ndi.h"

#include <cstdio>
#include <vector>

namespace tavo::builtin {

namespace {
// A receiver that has not sent its whole hello by then is dropped, and so is
// one that takes no byte for this long while frames wait for it (it holds a
// slot without reading, or its host is gone): neither keeps a slot for long.
// Long enough for a link down for a few seconds to come back and resume.
constexpr int kHelloTimeoutMs = 4000;
constexpr int kStallTimeoutMs = 6000;
} // namespace

SenderConnection::SenderConnection(TcpSocket socket, std::string senderName, std::function<void()> onChange,
                                   Observer observe)
    : socket_(std::move(socket))
    , senderName_(std::move(senderName))
    , onChange_(std::move(onChange))
    , observe_(std::move(observe)) {
  socket_.enableKeepAlive();
  socket_.setSendTimeout(kStallTimeoutMs);
  reader_ = std::thread([this] { readLoop(); });
  writer_ = std::thread([this] { writeLoop(); });
}

SenderConnection::~SenderConnection() {
  close();
  reader_.join();
  writer_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  video_.clear();
  other_.clear();
}

void SenderConnection::close() {
  markClosed();
}

void SenderConnection::markClosed() {
  bool expected = false;
  if (!closed_.compare_exchange_strong(expected, true))
    return;
  socket_.shutdown();
  { std::lock_guard<std::mutex> lock(mutex_); }
  wake_.notify_all();
  if (onChange_)
    onChange_();
}

void SenderConnection::push(const OutMessage& message) {
  if (!ready_.load() || closed_.load())
    return;
  const bool isVideo = message.kind == OutMessage::Kind::Video;
  if (isVideo &&
      (bandwidth_ == NDIlib_recv_bandwidth_metadata_only || bandwidth_ == NDIlib_recv_bandwidth_audio_only))
    return;
  if (message.kind == OutMessage::Kind::Audio && bandwidth_ == NDIlib_recv_bandwidth_metadata_only)
    return;
  int64_t first = -1, dropped = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (isVideo) {
      if (!videoQueued_)
        first = message.sequence;
      videoQueued_ = true;
      dropped = video_.push(message);
      videoDropped_ += dropped >= 0;
    } else {
      other_.push(message);
    }
  }
  wake_.notify_one();
  if (observe_ && first >= 0)
    observe_(tavo_ndi_send_event_first_video, first);
  if (observe_ && dropped >= 0)
    observe_(tavo_ndi_send_event_video_dropped, dropped);
}

bool SenderConnection::handshake() {
  // The whole hello within the timeout: a peer trickling bytes is dropped too.
  socket_.setReceiveTimeout(kHelloTimeoutMs);
  uint8_t header[wire::kCommonHeaderSize + wire::kMaxTypeHeaderSize];
  if (!socket_.readFull(header, wire::kCommonHeaderSize))
    return false;
  wire::MessageHeader common;
  if (wire::parseMessageHeader(header, wire::kCommonHeaderSize, common) != wire::Error::Ok ||
      common.type != uint8_t(wire::MessageType::Hello))
    return false;
  if (!socket_.readFull(header + wire::kCommonHeaderSize, common.headerSize))
    return false;
  wire::Hello hello;
  if (wire::parseHello(header + wire::kCommonHeaderSize, common.headerSize, common.payloadSize, hello) !=
      wire::Error::Ok)
    return false;
  if (!socket_.skip(common.payloadSize)) // the receiver's name, unused here
    return false;
  socket_.setReceiveTimeout(0);
  bandwidth_ = hello.bandwidth;
  return true;
}

void SenderConnection::readLoop() {
  if (!handshake()) {
    markClosed();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ready_ = true;
  }
  wake_.notify_all();
  if (onChange_)
    onChange_();

  // Receivers may send metadata; anything malformed ends the connection.
  uint8_t header[wire::kCommonHeaderSize + wire::kMaxTypeHeaderSize];
  while (!closed_.load()) {
    if (!socket_.readFull(header, wire::kCommonHeaderSize))
      break;
    wire::MessageHeader common;
    if (wire::parseMessageHeader(header, wire::kCommonHeaderSize, common) != wire::Error::Ok)
      break;
    if (!socket_.readFull(header + wire::kCommonHeaderSize, common.headerSize))
      break;
    // Check the headers alone: the payload is skipped, never stored.
    wire::Error error = wire::Error::UnexpectedType;
    if (common.type == uint8_t(wire::MessageType::Metadata)) {
      wire::MetadataHeader metadata;
      error = wire::parseMetadataHeader(header + wire::kCommonHeaderSize, common.headerSize,
                                        common.payloadSize, metadata);
    } else if (common.type > uint8_t(wire::MessageType::Metadata)) { // a later version's message
      error = common.payloadSize > wire::kMaxUnknownPayload ? wire::Error::PayloadTooLarge : wire::Error::Ok;
    }
    if (error != wire::Error::Ok || !socket_.skip(common.payloadSize))
      break;
  }
  markClosed();
}

void SenderConnection::writeLoop() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return ready_.load() || closed_.load(); });
  }
  if (closed_.load())
    return;
  uint8_t reply[wire::kMaxMessageHeaderSize];
  const size_t replySize = wire::writeHelloReply(reply, wire::HelloReply{}, uint32_t(senderName_.size()));
  if (!socket_.writeAll(reply, replySize, senderName_.data(), senderName_.size())) {
    markClosed();
    return;
  }
  OutMessage message;
  for (;;) {
    wire::SenderFacts facts;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return closed_.load() || video_.count || other_.count; });
      if (closed_.load())
        break;
      if (other_.count)
        other_.pop(message);
      else
        video_.pop(message);
      facts.queueDrops = videoDropped_;
    }
    // Each frame tells the receiver how this connection fares at this end:
    // what its queue dropped and what held its TCP back.
    if (message.kind == OutMessage::Kind::Video &&
        message.headerSize >= wire::kCommonHeaderSize + wire::kVideoHeaderSize) {
      facts.known = true;
      const platform::SendFacts tcp = platform::sendFacts(socket_.fd());
      facts.tcpKnown = tcp.known;
      facts.retransmits = tcp.retransmits;
      facts.deliveryRate = tcp.deliveryRate;
      facts.busyUs = tcp.busyUs;
      facts.rwndLimitedUs = tcp.rwndLimitedUs;
      facts.sndbufLimitedUs = tcp.sndbufLimitedUs;
      wire::writeSenderFacts(message.header, facts);
    }
    const PacketBuffer* payload = message.payload.get();
    const bool ok = socket_.writeAll(message.header, message.headerSize, payload ? payload->data() : nullptr,
                                     payload ? payload->size() : 0);
    message.payload.reset();
    if (!ok)
      break;
  }
  markClosed();
}

} // namespace tavo::builtin
