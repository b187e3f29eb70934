// The sources a process knows of, merged from every road they arrive by
// (loopback, LAN interfaces, discovery servers). Pure bookkeeping: the caller
// passes the time, so expiry is testable without waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavo::builtin {

struct DiscoveredSource {
  std::string name;
  std::string url;
  bool operator==(const DiscoveredSource& o) const { return name == o.name && url == o.url; }
  bool operator!=(const DiscoveredSource& o) const { return !(*this == o); }
};

class SourceTable {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kDefaultMaxEntries = 4096;

  explicit SourceTable(std::string localHostId, size_t maxEntries = kDefaultMaxEntries);

  // Records that source (instance, sourceId) is reachable at url by road
  // `origin` until `expires`, as announced from address `from` (empty for a
  // server's entry). Lower origins are preferred when a source arrives by
  // several roads. A road's route belongs to the address that announced it
  // first until it expires or says goodbye: announces of the same source
  // from elsewhere on that road are ignored. False when the table is full.
  bool update(uint64_t instance, uint32_t sourceId, int origin, const std::string& name,
              const std::string& url, const std::string& hostId, Clock::time_point expires,
              const std::string& from = std::string());
  // The source said goodbye on road `origin` from address `from`: its route
  // there goes if it was announced from there; a goodbye from anywhere else
  // is no one's to give.
  void goodbye(uint64_t instance, uint32_t sourceId, int origin, const std::string& from);
  // One road to it closed (a server says it left there).
  void removeRoute(uint64_t instance, uint32_t sourceId, int origin);
  // A road closed (a server connection ended).
  void removeOrigin(int origin);
  void expire(Clock::time_point now);
  // The earliest expiry of any road, or time_point::max().
  Clock::time_point nextExpiry() const;

  // In order of first appearance; local ones only when asked for.
  std::vector<DiscoveredSource> list(bool includeLocal) const;
  size_t size() const { return entries_.size(); }
  // Grows whenever list() may have changed; refreshes that change nothing
  // leave it alone, so waiting finders wake only for real changes.
  uint64_t revision() const { return revision_; }

private:
  struct Route {
    int origin;
    std::string url;
    Clock::time_point expires;
    std::string from;
  };
  struct Entry {
    std::string name;
    bool local = false;
    uint64_t order = 0;
    std::vector<Route> routes;
  };
  using Key = std::pair<uint64_t, uint32_t>;

  // Drops the routes `gone` selects; counts a change when that removes an
  // entry or moves its preferred route.
  template <typename Pred> void dropRoutes(Pred gone);

  std::string localHostId_;
  size_t maxEntries_;
  uint64_t nextOrder_ = 0;
  uint64_t revision_ = 0;
  std::map<Key, Entry> entries_;
};

} // namespace tavo::builtin
