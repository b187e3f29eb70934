#include "discoveryengine.h"
#include "remoteurl.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

namespace tavo::builtin {

namespace {

using Clock = std::chrono::steady_clock;

// Coalesces the answers to a burst of queries (many finders starting).
constexpr std::chrono::milliseconds kReplyDelay{20};
// Datagrams read per road and wake-up, so one flooding road cannot starve
// the others or the periodic announce.
constexpr int kReadsPerWake = 64;

uint64_t randomInstance() {
  std::random_device device;
  std::mt19937_64 generator((uint64_t(device()) << 32) ^ device() ^
                            uint64_t(Clock::now().time_since_epoch().count()) ^ uint64_t(getpid()));
  uint64_t id = 0;
  while (id == 0)
    id = generator();
  return id;
}

void warn(const std::string& text) {
  std::fprintf(stderr, "tavo-ndi: discovery: %s\n", text.c_str());
}

std::mutex& engineMutex() {
  static std::mutex m;
  return m;
}

std::weak_ptr<DiscoveryEngine>& engineSlot() {
  static std::weak_ptr<DiscoveryEngine> slot;
  return slot;
}

} // namespace

std::string DiscoveryEngine::hostIdentity() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  std::string id = name;
  // The host name alone is not unique between machines, the machine id alone
  // not between containers; together they tell this host apart.
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream file(path);
    std::string machine;
    if (file >> machine) {
      id += " " + machine;
      break;
    }
  }
  if (!isValidDiscoveryText(id, kMaxHostIdBytes))
    id = "unknown";
  return id;
}

std::shared_ptr<DiscoveryEngine> DiscoveryEngine::acquire() {
  std::lock_guard<std::mutex> lock(engineMutex());
  auto engine = engineSlot().lock();
  // A child forked from a process using discovery inherits the engine but
  // not its thread: it starts one of its own (the parent's copy is left be).
  if (engine && engine->pid_ != getpid()) {
    new std::shared_ptr<DiscoveryEngine>(std::move(engine)); // never destroyed: its thread is not ours
    engine.reset();
  }
  if (!engine) {
    engine.reset(new DiscoveryEngine());
    engineSlot() = engine;
  }
  return engine;
}

DiscoveryEngine::DiscoveryEngine()
    : pid_(getpid())
    , instance_(randomInstance())
    , hostId_(hostIdentity())
    , table_(hostId_) {
  std::string error;
  if (auto lo = MulticastLink::openLoopback(&error))
    links_.push_back(std::move(lo));
  else
    warn("loopback multicast unavailable (" + error + ")");

  std::vector<std::string> missing;
  const auto lan =
      selectMulticastInterfaces(parseMulticastSetting(std::getenv("TAVO_NDI_MULTICAST")), &missing);
  for (const std::string& name : missing)
    warn("no multicast-capable IPv4 interface " + name);
  for (const MulticastInterface& interface : lan) {
    if (auto link = MulticastLink::open(interface, &error))
      links_.push_back(std::move(link));
    else
      warn(interface.name + ": " + error);
  }

  for (const ServerAddress& address : parseServerList(std::getenv("TAVO_NDI_DISCOVERY")))
    servers_.push_back(
        std::make_unique<ServerClient>(address, kServerOrigin + int(servers_.size()), instance_, hostId_));

  thread_ = std::thread([this] { run(); });
}

DiscoveryEngine::~DiscoveryEngine() {
  stop_ = true;
  wake();
  if (thread_.joinable())
    thread_.join();
  for (const auto& [id, source] : own_) {
    DiscoveryMessage bye;
    bye.type = DiscoveryType::Goodbye;
    bye.instance = instance_;
    bye.sourceId = id;
    sendAll(encodeDiscoveryMessage(bye));
  }
}

void DiscoveryEngine::wake() {
  wakeSignal_.signal();
}

void DiscoveryEngine::sendAll(const std::vector<uint8_t>& datagram) {
  for (const auto& link : links_)
    link->send(datagram);
}

void DiscoveryEngine::announce(uint32_t sourceId, const std::string& fullName, uint16_t tcpPort) {
  std::lock_guard<std::mutex> lock(mutex_);
  own_[sourceId] = OwnSource{fullName, tcpPort};
  for (const auto& server : servers_)
    server->registerSource(sourceId, fullName, tcpPort);
  // Announce at once instead of at the next period: the thread does it.
  replyAt_ = Clock::now();
  wake();
}

void DiscoveryEngine::withdraw(uint32_t sourceId) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!own_.erase(sourceId))
    return;
  for (const auto& server : servers_)
    server->unregisterSource(sourceId);
  DiscoveryMessage bye;
  bye.type = DiscoveryType::Goodbye;
  bye.instance = instance_;
  bye.sourceId = sourceId;
  sendAll(encodeDiscoveryMessage(bye));
}

void DiscoveryEngine::announceAll() {
  DiscoveryMessage m;
  m.type = DiscoveryType::Announce;
  m.instance = instance_;
  m.ttlSeconds = kTtlSeconds;
  m.hostId = hostId_;
  for (const auto& [id, source] : own_) {
    m.sourceId = id;
    m.name = source.fullName;
    for (const auto& link : links_) {
      m.url = link->interface().address + ":" + std::to_string(source.port);
      link->send(encodeDiscoveryMessage(m));
    }
  }
}

std::vector<DiscoveredSource> DiscoveryEngine::sources(bool includeLocal) {
  std::lock_guard<std::mutex> lock(mutex_);
  return table_.list(includeLocal);
}

bool DiscoveryEngine::waitForChange(const std::vector<DiscoveredSource>& delivered, bool includeLocal,
                                    Clock::time_point deadline, const std::atomic<bool>& cancelled) {
  std::unique_lock<std::mutex> lock(mutex_);
  uint64_t seen = ~uint64_t(0);
  for (;;) {
    if (cancelled)
      return false;
    if (table_.revision() != seen) {
      seen = table_.revision();
      if (table_.list(includeLocal) != delivered)
        return true;
    }
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && table_.revision() == seen)
      return false;
  }
}

void DiscoveryEngine::wakeWaiters() {
  { std::lock_guard<std::mutex> lock(mutex_); } // a waiter checks its flag under the lock
  changed_.notify_all();
}

void DiscoveryEngine::handle(const DiscoveryMessage& m, int origin, const std::string& from) {
  const auto now = Clock::now();
  switch (m.type) {
  case DiscoveryType::Announce:
    table_.update(m.instance, m.sourceId, origin, m.name, m.url, m.hostId,
                  now + std::chrono::seconds(m.ttlSeconds), from);
    break;
  case DiscoveryType::Goodbye:
    // Only from where it was announced: any host on the road hears a
    // source's instance and id, and could otherwise hide it.
    table_.goodbye(m.instance, m.sourceId, origin, from);
    break;
  case DiscoveryType::Query:
    if (!own_.empty() && replyAt_ == Clock::time_point::max())
      replyAt_ = now + kReplyDelay;
    break;
  }
}

void DiscoveryEngine::receiveFrom(const MulticastLink& link, int origin) {
  uint8_t buffer[kMaxDiscoveryDatagram + 1];
  std::string from;
  for (int i = 0; i < kReadsPerWake; ++i) {
    const long n = link.receive(buffer, sizeof buffer, &from);
    if (n < 0)
      return;
    if (size_t(n) > kMaxDiscoveryDatagram)
      continue;
    auto message = parseDiscoveryMessage(buffer, size_t(n));
    if (!message)
      continue;
    // Heard from another host, a url naming this machine would steer our
    // receivers to its own services: dropped; any other is listed as the
    // address it was checked as.
    if (message->type == DiscoveryType::Announce && !link.interface().loopback) {
      auto url = checkedRemoteUrl(message->url, thisHostAddresses());
      if (!url)
        continue;
      message->url = *url;
    }
    handle(*message, origin, from);
  }
}

void DiscoveryEngine::run() {
  {
    DiscoveryMessage query;
    query.type = DiscoveryType::Query;
    query.instance = instance_;
    std::lock_guard<std::mutex> lock(mutex_);
    sendAll(encodeDiscoveryMessage(query));
  }
  auto nextAnnounce = Clock::now();
  std::vector<pollfd> fds;
  std::vector<ServerClient*> polled; // the server behind each fd after the links

  while (!stop_) {
    for (const auto& server : servers_)
      server->resolve(Clock::now());
    int timeoutMs;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto now = Clock::now();
      auto next = std::min(std::min(nextAnnounce, replyAt_), table_.nextExpiry());
      fds.clear();
      polled.clear();
      for (const auto& link : links_)
        fds.push_back(pollfd{link->fd(), POLLIN, 0});
      fds.push_back(pollfd{wakeSignal_.fd(), POLLIN, 0});
      for (const auto& server : servers_) {
        server->tick(now, *this);
        next = std::min(next, server->nextRetry());
        if (server->fd() >= 0) {
          fds.push_back(pollfd{server->fd(), server->events(), 0});
          polled.push_back(server.get());
        }
      }
      const auto wait =
          next <= now ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
      timeoutMs = int(std::min<long long>(wait, 1000));
    }
    if (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
      break;
    const size_t wakeIndex = links_.size();
    if (fds[wakeIndex].revents & POLLIN)
      wakeSignal_.clear();

    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t before = table_.revision();
    for (size_t i = 0; i < links_.size(); ++i)
      if (fds[i].revents & POLLIN)
        receiveFrom(*links_[i], int(i));
    for (size_t i = 0; i < polled.size(); ++i)
      polled[i]->handle(fds[wakeIndex + 1 + i].revents, *this);
    const auto now = Clock::now();
    if (now >= nextAnnounce || now >= replyAt_) {
      announceAll();
      replyAt_ = Clock::time_point::max();
      nextAnnounce = now + kAnnounceInterval;
    }
    table_.expire(now);
    if (table_.revision() != before)
      changed_.notify_all();
  }
}

// Server roads: entries stay until the server says otherwise or the
// connection ends. Called on the engine thread with mutex_ held.
void DiscoveryEngine::serverAdded(int origin, const ServerFrame& f) {
  table_.update(f.instance, f.sourceId, origin, f.name, f.url, f.hostId, Clock::time_point::max());
}

void DiscoveryEngine::serverRemoved(int origin, uint64_t instance, uint32_t sourceId) {
  table_.removeRoute(instance, sourceId, origin);
}

void DiscoveryEngine::serverLost(int origin) {
  table_.removeOrigin(origin);
}

} // namespace tavo::builtin
