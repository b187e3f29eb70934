// Finders and sender announcements of the built-in backend, on top of the
// process-wide DiscoveryEngine.
#include "finder.h"
#include "discoveryengine.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

namespace tavo::builtin {

namespace {

// Holds one engine reference per announced id, so the engine stays alive while a source is
// announced, even if no finder exists. Ids start at 1 because 0 is what announceSource returns on
// failure.
struct Announcements {
  std::mutex mutex;
  uint32_t nextId = 1;
  std::map<uint32_t, std::shared_ptr<DiscoveryEngine>> engines;
};

Announcements& announcements() {
  static Announcements a;
  return a;
}

} // namespace

std::shared_ptr<Finder> Finder::create(const NDIlib_find_create_t* settings) {
  auto engine = DiscoveryEngine::acquire();
  if (!engine->usable())
    return nullptr;
  return std::make_shared<Finder>(std::move(engine), settings ? settings->show_local_sources : true);
}

Finder::Finder(std::shared_ptr<DiscoveryEngine> engine, bool showLocal)
    : engine_(std::move(engine))
    , showLocal_(showLocal) {}

Finder::~Finder() = default;

bool Finder::waitForSources(uint32_t timeoutMs) {
  std::vector<DiscoveredSource> delivered;
  {
    // The list is copied under the mutex but the wait runs without it, so currentSources in
    // another thread is not held up by a sleeping waiter.
    std::lock_guard<std::mutex> lock(mutex_);
    delivered = delivered_;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  return engine_->waitForChange(delivered, showLocal_, deadline, closed_);
}

const NDIlib_source_t* Finder::currentSources(uint32_t* count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // This frees the strings the previous array_ points into, so array_ is rebuilt under the same
  // lock. The new list is also what the next waitForSources compares against.
  delivered_ = engine_->sources(showLocal_);
  array_.reset(new NDIlib_source_t[std::max<size_t>(delivered_.size(), 1)]);
  for (size_t i = 0; i < delivered_.size(); ++i) {
    array_[i].p_ndi_name = delivered_[i].name.c_str();
    array_[i].p_url_address = delivered_[i].url.c_str();
  }
  if (count)
    *count = uint32_t(delivered_.size());
  return array_.get();
}

void Finder::close() {
  // Set before the wake-up, so that a waiter roused by it finds the flag already up.
  closed_ = true;
  engine_->wakeWaiters();
}

std::string localHostName() {
  // The zero-filled buffer and the byte held back keep the name terminated even when it is cut
  // off.
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  std::string host = name;
  // Only the first label counts: "studio-1.example" becomes "STUDIO-1". Without a dot, find
  // returns npos and the whole name stays.
  host = host.substr(0, host.find('.'));
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return host.empty() ? "LOCALHOST" : host;
}

uint64_t announceSource(const std::string& fullName, uint16_t tcpPort) {
  if (!isValidDiscoveryText(fullName, kMaxSourceNameBytes) || tcpPort == 0)
    return 0;
  try {
    auto engine = DiscoveryEngine::acquire();
    Announcements& a = announcements();
    std::lock_guard<std::mutex> lock(a.mutex);
    const uint32_t id = a.nextId++;
    engine->announce(id, fullName, tcpPort);
    a.engines.emplace(id, std::move(engine));
    return id;
  } catch (...) {
    return 0;
  }
}

void withdrawSource(uint64_t id) {
  std::shared_ptr<DiscoveryEngine> engine;
  {
    Announcements& a = announcements();
    std::lock_guard<std::mutex> lock(a.mutex);
    auto it = a.engines.find(uint32_t(id));
    // The lookup cuts the id to 32 bits, so 4294967297 would find source 1; the range check
    // refuses it.
    if (id == 0 || id > UINT32_MAX || it == a.engines.end())
      return;
    engine = std::move(it->second);
    a.engines.erase(it);
  }
  engine->withdraw(uint32_t(id));
  // The last user gone, the engine stops here, outside the lock.
}

} // namespace tavo::builtin
