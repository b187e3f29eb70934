/*
 * Runs a TCP server that moves bytes between sockets and a ServerRegistry, which keeps the
 * protocol state. listen() must succeed before run(), whose loop polls, then reads, accepts,
 * writes and drops. What readFrom() takes from one client can fill the output of others, and the
 * writes later in the same pass send it on. Connections and registry use the same client ids:
 * accept() adds to both and drop() removes from both.
 */
#include "discoveryserver.h"
#include "remoteurl.h"
#include "socketplatform.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace tavo::discovery {

namespace {

using Clock = std::chrono::steady_clock;

// The client's address as text when it is another host's; nothing for
// this host's own clients.
std::optional<std::string> otherHostAddress(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
    return std::string(); // gone: treated as a stranger, and dropped soon
  const auto address = tavo::builtin::ipAddressOf(reinterpret_cast<const sockaddr*>(&peer));
  if (!address)
    return std::string();
  if (tavo::builtin::isThisHost(*address, tavo::builtin::thisHostAddresses()))
    return std::nullopt;
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(address->v6 ? AF_INET6 : AF_INET, address->bytes.data(), text, sizeof text);
  return std::string(text);
}

// A peer host that vanishes without closing (power, cable) is noticed by
// TCP keepalive after about 10 + 3 x 5 s; a dead process at once.
void keepAlive(int fd) {
  const int on = 1;
  tavo::builtin::platform::setKeepAlive(fd, 10, 5, 3);
  // Without this, Nagle's algorithm could hold a short frame back until earlier data is
  // acknowledged.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace

// Splits at the last colon, so the colons of an IPv6 host stay in the host: "[::]:5959" gives "::"
// and 5959. The outputs are written only on success.
bool parseListenAddress(const std::string& text, std::string* address, uint16_t* port) {
  const size_t colon = text.rfind(':');
  // Colon and port together may take 6 characters, so at most five digits are read and value
  // cannot pass 99999 before the range check.
  if (colon == std::string::npos || colon + 1 >= text.size() || text.size() - colon > 6)
    return false;
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  unsigned long value = 0;
  for (size_t i = colon + 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    value = value * 10 + unsigned(text[i] - '0');
  }
  if (value < 1 || value > 65535)
    return false;
  if (host.empty())
    host = "0.0.0.0";
  in_addr v4;
  in6_addr v6;
  if (inet_pton(AF_INET, host.c_str(), &v4) != 1 && inet_pton(AF_INET6, host.c_str(), &v6) != 1)
    return false;
  *address = host;
  *port = uint16_t(value);
  return true;
}

DiscoveryServer::DiscoveryServer(ServerRegistry::Limits limits)
    : registry_(limits) {}

DiscoveryServer::~DiscoveryServer() {
  for (auto& [id, c] : connections_)
    close(c.fd);
  if (listenFd_ >= 0)
    close(listenFd_);
}

bool DiscoveryServer::listen(const std::string& address, uint16_t port, std::string* error) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
  } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
  } else {
    *error = "not an IP address: " + address;
    return false;
  }
  listenFd_ = tavo::builtin::platform::openSocket(storage.ss_family, SOCK_STREAM, true);
  const int on = 1;
  // SO_REUSEADDR has to be set before bind, so that a restarted server can take the port while old
  // connections linger in TIME_WAIT.
  if (listenFd_ < 0 || setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(listenFd_, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(listenFd_, 64) != 0) {
    *error = std::string(std::strerror(errno));
    return false;
  }
  return true;
}

std::string DiscoveryServer::boundAddress() const {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&storage), &length);
  char text[INET6_ADDRSTRLEN] = {};
  if (storage.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6->sin6_port));
  }
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(v4->sin_port));
}

// Takes at most 64 waiting connections a pass, so a burst of them cannot keep run() from its
// existing clients; the rest wait for the next poll.
void DiscoveryServer::accept() {
  for (int i = 0; i < 64; ++i) {
    const int fd = tavo::builtin::platform::acceptConnection(listenFd_, true);
    if (fd < 0)
      return;
    // Ids count up, while the kernel hands out closed descriptor numbers again, so clients are
    // keyed by id and not by fd.
    const ServerRegistry::ClientId id = nextId_++;
    const std::optional<std::string> stranger = otherHostAddress(fd);
    if (!registry_.addClient(id, stranger.has_value(), stranger.value_or(std::string()))) {
      close(fd); // full, or full for its host: the client retries later
      continue;
    }
    keepAlive(fd);
    connections_.emplace(id, Connection{fd, Clock::now()});
  }
}

void DiscoveryServer::drop(ServerRegistry::ClientId id) {
  auto it = connections_.find(id);
  if (it == connections_.end())
    return;
  close(it->second.fd);
  connections_.erase(it);
  registry_.removeClient(id);
}

// False means the connection is finished: closed by the peer, failed, or refused by the registry.
// At most 4 reads of 16384 bytes are made per call, so one busy client cannot starve the others;
// poll reports what is left over.
bool DiscoveryServer::readFrom(ServerRegistry::ClientId id) {
  uint8_t buffer[16384];
  const int fd = connections_.at(id).fd;
  for (int i = 0; i < 4; ++i) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n == 0)
      return false;
    if (n < 0)
      return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    registry_.setHostAddresses(tavo::builtin::thisHostAddresses());
    if (!registry_.receive(id, buffer, size_t(n)))
      return false;
  }
  return true;
}

bool DiscoveryServer::writeTo(ServerRegistry::ClientId id) {
  std::vector<uint8_t>* out = registry_.output(id);
  if (!out || out->empty())
    return true;
  const long n = tavo::builtin::platform::sendNoSignal(connections_.at(id).fd, out->data(), out->size());
  if (n < 0)
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  // A send may take only part, say 1000 of 3000 bytes; the 2000 left move to the front and wait
  // for POLLOUT.
  out->erase(out->begin(), out->begin() + n);
  return true;
}

void DiscoveryServer::run(int stopFd) {
  std::vector<pollfd> fds;
  std::vector<ServerRegistry::ClientId> ids;
  for (;;) {
    fds.clear();
    ids.clear();
    // The first two slots are fixed, so client ids[i] is found at fds[i + 2]; the pushes must keep
    // this order.
    fds.push_back(pollfd{listenFd_, POLLIN, 0});
    fds.push_back(pollfd{stopFd, POLLIN, 0});
    for (const auto& [id, c] : connections_) {
      // POLLOUT is asked for only while bytes are owed: a socket with room counts as writable, and
      // poll would return at once on every pass.
      const std::vector<uint8_t>* out = registry_.output(id);
      fds.push_back(pollfd{c.fd, short(POLLIN | (out && !out->empty() ? POLLOUT : 0)), 0});
      ids.push_back(id);
    }
    // The 1000 ms limit makes the idle check below run even without traffic.
    if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
      return;
    if (fds[1].revents)
      return;
    std::vector<ServerRegistry::ClientId> gone;
    for (size_t i = 0; i < ids.size(); ++i) {
      const short ev = fds[i + 2].revents;
      if ((ev & (POLLIN | POLLHUP | POLLERR)) && !readFrom(ids[i]))
        gone.push_back(ids[i]);
    }
    for (auto id : gone)
      drop(id);
    // Accepting after the drops lets a new client have a slot freed in this pass.
    if (fds[0].revents & POLLIN)
      accept();

    // Write what is owed (also to clients that only now got something), and
    // drop the slow and the idle.
    const auto now = Clock::now();
    // Ids are collected first because drop() erases from connections_, which the loop is walking.
    // An inactive client goes after 5.2 s, while a registered one may stay quiet for longer.
    gone.clear();
    for (const auto& [id, c] : connections_)
      if (!writeTo(id) || registry_.overflowing(id) ||
          (!registry_.active(id) && now - c.since > kIdleTimeout))
        gone.push_back(id);
    for (auto id : gone)
      drop(id);
  }
}

} // namespace tavo::discovery
