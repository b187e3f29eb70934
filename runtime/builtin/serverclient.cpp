/*
 * Keeps one non-blocking TCP connection to a discovery server, announcing the local sources and
 * passing the server's list on to the listener. A round runs resolve(), then tick(), which
 * connects with the address just looked up, then polls fd() for events() and gives the result to
 * handle(). Outgoing frames gather in output_ until flush() sends them; incoming bytes gather in
 * input_ until readAll() finds whole frames. own_ outlives a lost connection, so established() can
 * announce everything again, while entries_ mirrors one connection's list and is emptied by
 * disconnect().
 */
#include "serverclient.h"
#include "discoverymessage.h"
#include "remoteurl.h"
#include "socketplatform.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavo::builtin {

namespace {

// Output owed to a server beyond this means it stopped reading.
constexpr size_t kMaxOutput = 1u << 20;

// The shift leaves the first octet, so the whole 127 block counts: 0x7F000001 gives 0x7F, which is
// 127.
bool isLoopback(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr) >> 24) == 127;
  return a.ss_family == AF_INET6 && IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr);
}

std::string firstLanAddress() {
  for (const platform::InterfaceAddress& a : platform::interfaceAddresses())
    if (!a.address.v6 && a.up && !a.loopback) {
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, a.address.bytes.data(), text, sizeof text);
      return text;
    }
  return std::string();
}

// The address senders put in their URLs: the one this connection leaves
// from, so it is reachable from the server's side. When the server runs on
// this host that is loopback, useless to the others: then this host's first
// LAN address.
std::string localAddressOf(int fd) {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
    return "127.0.0.1";
  // With no LAN address to offer, the loopback address is returned after all.
  if (isLoopback(local)) {
    const std::string lan = firstLanAddress();
    if (!lan.empty())
      return lan;
  }
  char text[INET6_ADDRSTRLEN] = {};
  if (local.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr, text, sizeof text);
    // Brackets keep the address apart from the port that queueRegister() appends, as in
    // "[::1]:6000".
    return "[" + std::string(text) + "]";
  }
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&local)->sin_addr, text, sizeof text);
  return text;
}

} // namespace

ServerClient::ServerClient(ServerAddress address, int origin, uint64_t instance, std::string hostId)
    : address_(std::move(address))
    , origin_(origin)
    , instance_(instance)
    , hostId_(std::move(hostId)) {}

ServerClient::~ServerClient() {
  if (fd_ >= 0)
    close(fd_); // the server withdraws our sources when the connection ends
}

short ServerClient::events() const {
  // A non-blocking connect reports its end as writability, and output_ is empty until then.
  if (connecting_)
    return POLLOUT;
  // Asking for POLLOUT with nothing to send would make poll return at once, over and over.
  return short(POLLIN | (output_.empty() ? 0 : POLLOUT));
}

void ServerClient::queue(const ServerFrame& frame) {
  if (fd_ < 0 || connecting_)
    return; // everything is sent again once connected
  // A frame that fails its field checks encodes to no bytes, so it is dropped here without notice.
  const auto bytes = encodeServerFrame(frame);
  output_.insert(output_.end(), bytes.begin(), bytes.end());
}

void ServerClient::queueRegister(uint32_t sourceId) {
  // at() throws for an unknown id, so the source must be in own_ before this is called.
  const auto& [name, port] = own_.at(sourceId);
  ServerFrame f;
  f.type = ServerFrameType::Register;
  f.instance = instance_;
  f.sourceId = sourceId;
  f.name = name;
  f.url = urlHost_ + ":" + std::to_string(port);
  f.hostId = hostId_;
  queue(f);
}

void ServerClient::registerSource(uint32_t sourceId, const std::string& fullName, uint16_t port) {
  own_[sourceId] = {fullName, port};
  queueRegister(sourceId);
}

void ServerClient::unregisterSource(uint32_t sourceId) {
  // Erasing first keeps a later reconnect from announcing the source again; an unknown id sends
  // nothing.
  if (!own_.erase(sourceId))
    return;
  ServerFrame f;
  f.type = ServerFrameType::Unregister;
  f.sourceId = sourceId;
  queue(f);
  flush(); // a withdrawing sender may be about to end the process
}

void ServerClient::resolve(Clock::time_point now) {
  // One lookup per attempt: resolveTried_ stays set until tick() uses the result.
  if (fd_ >= 0 || now < retryAt_ || resolveTried_)
    return;
  resolveTried_ = true;
  resolvedLength_ = 0;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address_.port);
  // Takes the first address found; on failure resolvedLength_ stays 0, which connectNow() reads as
  // not found.
  if (getaddrinfo(address_.host.c_str(), port.c_str(), &hints, &found) == 0 && found &&
      found->ai_addrlen <= sizeof resolved_) {
    std::memcpy(&resolved_, found->ai_addr, found->ai_addrlen);
    resolvedLength_ = found->ai_addrlen;
  }
  if (found)
    freeaddrinfo(found);
}

void ServerClient::connectNow() {
  if (resolvedLength_ == 0)
    return;                                 // not found this time; tried again after kRetryInterval
  const socklen_t length = resolvedLength_; // looked up again before every attempt
  fd_ = platform::openSocket(resolved_.ss_family, SOCK_STREAM, true);
  if (fd_ < 0)
    return;
  const int on = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&resolved_), length) == 0) {
    established();
  } else if (errno == EINPROGRESS) {
    connecting_ = true;
  } else {
    close(fd_);
    fd_ = -1;
  }
}

void ServerClient::established() {
  // Cleared first, because queue() discards frames while it is set.
  connecting_ = false;
  // A silent server is given up after about 25 seconds: 10 idle, then three probes 5 seconds
  // apart.
  platform::setKeepAlive(fd_, 10, 5, 3);
  // Must be set before queueRegister(), which builds each source's URL from it.
  urlHost_ = localAddressOf(fd_);
  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  serverOnThisHost_ =
      getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 && isLoopback(peer);
  ServerFrame f;
  f.type = ServerFrameType::Hello;
  queue(f);
  for (const auto& [id, source] : own_)
    queueRegister(id);
  f.type = ServerFrameType::Subscribe;
  queue(f);
}

// serverLost() stands for the removal of all this server's entries at once. It is also called when
// a pending connect fails, so the listener may hear it with nothing listed.
void ServerClient::disconnect(Listener& listener) {
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
  connecting_ = false;
  input_.clear();
  output_.clear();
  entries_.clear();
  retryAt_ = Clock::now() + kRetryInterval;
  listener.serverLost(origin_);
}

void ServerClient::tick(Clock::time_point now, Listener& listener) {
  (void)listener;
  if (fd_ < 0 && now >= retryAt_ && resolveTried_) {
    resolveTried_ = false;
    // Moved on before connecting, so an attempt that fails at once also waits kRetryInterval.
    retryAt_ = now + kRetryInterval;
    connectNow();
  }
}

bool ServerClient::flush() {
  while (!output_.empty()) {
    const long n = platform::sendNoSignal(fd_, output_.data(), output_.size());
    // A full socket buffer is not a failure: the rest stays in output_ and events() asks for
    // POLLOUT.
    if (n < 0)
      return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    output_.erase(output_.begin(), output_.begin() + n);
  }
  return true;
}

bool ServerClient::readAll(Listener& listener) {
  uint8_t buffer[16384];
  // At most 8 reads of 16384 bytes, 131072 in all, so a busy server cannot hold the thread; poll
  // reports what remains.
  for (int i = 0; i < 8; ++i) {
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n == 0)
      return false;
    if (n < 0)
      return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    input_.insert(input_.end(), buffer, buffer + n);
    size_t offset = 0;
    for (;;) {
      ServerFrame f;
      size_t used = 0;
      const FrameStatus status = parseServerFrame(input_.data() + offset, input_.size() - offset, &f, &used);
      if (status == FrameStatus::Malformed)
        return false;
      if (status == FrameStatus::NeedMore)
        break;
      offset += used;
      switch (f.type) {
      case ServerFrameType::Welcome:
      case ServerFrameType::Refused: // nothing to do but stay unlisted there
        break;
      case ServerFrameType::Added: {
        // A server elsewhere listing an address of this machine would steer
        // our receivers to its own services: such an entry is not listed
        // (this host's own sources are listed through loopback anyway).
        auto known = entries_.find(f.entry);
        if (!serverOnThisHost_) {
          auto url = checkedRemoteUrl(f.url, thisHostAddresses());
          if (!url) {
            // An entry listed earlier whose new URL fails the check must go, or the listener would
            // keep the old one.
            if (known != entries_.end()) {
              listener.serverRemoved(origin_, known->second.first, known->second.second);
              entries_.erase(known);
            }
            break;
          }
          f.url = *url;
        }
        // A known entry can still be updated when the table is full.
        if (known == entries_.end() && entries_.size() >= kMaxEntries)
          return false;
        // If entry 7 stood for source 1 and now names source 2, source 1 is removed before source
        // 2 is added. With an unchanged key, serverAdded() alone carries the new details.
        if (known != entries_.end() && known->second != std::make_pair(f.instance, f.sourceId))
          listener.serverRemoved(origin_, known->second.first, known->second.second);
        entries_[f.entry] = {f.instance, f.sourceId};
        listener.serverAdded(origin_, f);
        break;
      }
      case ServerFrameType::Removed: {
        auto known = entries_.find(f.entry);
        if (known != entries_.end()) {
          listener.serverRemoved(origin_, known->second.first, known->second.second);
          entries_.erase(known);
        }
        break;
      }
      default:
        return false; // frames only clients send
      }
    }
    // The start of an unfinished frame stays in input_ for the next read to complete.
    input_.erase(input_.begin(), input_.begin() + long(offset));
  }
  return true;
}

void ServerClient::handle(short revents, Listener& listener) {
  if (fd_ < 0)
    return;
  if (connecting_) {
    if (!(revents & (POLLOUT | POLLERR | POLLHUP)))
      return;
    // Writability does not tell a made connection from a failed one; SO_ERROR does.
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
      disconnect(listener);
      return;
    }
    established();
  }
  if ((revents & (POLLIN | POLLHUP | POLLERR)) && !readAll(listener)) {
    disconnect(listener);
    return;
  }
  // Checked after flush(), so what counts is what the socket would not take. Right after
  // established(), this call also sends the Hello without another poll.
  if (!flush() || output_.size() > kMaxOutput)
    disconnect(listener);
}

} // namespace tavo::builtin
