/*
 * Keeps a map of sources, each with at most one route per origin, sorted so that the front route
 * has the lowest origin and supplies the URL list() reports. update() adds or refreshes routes;
 * every removal goes through dropRoutes with a predicate that selects what to erase. Between calls
 * no entry is left without a route, and the code that reads routes.front() depends on that.
 */
#include "sourcetable.h"

#include <algorithm>

namespace tavo::builtin {

SourceTable::SourceTable(std::string localHostId, size_t maxEntries)
    : localHostId_(std::move(localHostId))
    , maxEntries_(maxEntries) {}

bool SourceTable::update(uint64_t instance, uint32_t sourceId, int origin, const std::string& name,
                         const std::string& url, const std::string& hostId, Clock::time_point expires,
                         const std::string& from) {
  const Key key{instance, sourceId};
  auto it = entries_.find(key);
  // The holder keeps its route until it is dropped, so even past its expiry it blocks other
  // addresses until expire() runs. A refused announce still returns true and leaves the name
  // untouched too.
  if (it != entries_.end() &&
      std::any_of(it->second.routes.begin(), it->second.routes.end(),
                  [&](const Route& r) { return r.origin == origin && r.from != from; }))
    return true; // another address's claim to a route that is not its own
  if (it == entries_.end()) {
    // The limit counts entries, not routes, so a full table still takes refreshes and further
    // origins for a source it knows.
    if (entries_.size() >= maxEntries_)
      return false;
    it = entries_.emplace(key, Entry{}).first;
    it->second.order = nextOrder_++;
    ++revision_;
  }
  Entry& entry = it->second;
  const std::string before = entry.routes.empty() ? std::string() : entry.routes.front().url;
  const bool local = hostId == localHostId_;
  if (entry.name != name || entry.local != local)
    ++revision_;
  entry.name = name;
  entry.local = local;
  auto route = std::find_if(entry.routes.begin(), entry.routes.end(),
                            [origin](const Route& r) { return r.origin == origin; });
  if (route == entry.routes.end()) {
    entry.routes.push_back(Route{origin, url, expires, from});
    std::sort(entry.routes.begin(), entry.routes.end(),
              [](const Route& a, const Route& b) { return a.origin < b.origin; });
  } else {
    route->url = url;
    route->expires = expires;
  }
  // Only the preferred URL counts: with a route at origin 0, adding one at origin 2 leaves the
  // front and the revision alone.
  if (entry.routes.front().url != before)
    ++revision_;
  return true;
}

template <typename Pred> void SourceTable::dropRoutes(Pred gone) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto& routes = it->second.routes;
    // A copy, because the erase below moves or destroys the original string.
    const std::string before = routes.front().url;
    const Key& key = it->first;
    routes.erase(std::remove_if(routes.begin(), routes.end(), [&](const Route& r) { return gone(key, r); }),
                 routes.end());
    if (routes.empty() || routes.front().url != before)
      ++revision_;
    it = routes.empty() ? entries_.erase(it) : std::next(it);
  }
}

void SourceTable::goodbye(uint64_t instance, uint32_t sourceId, int origin, const std::string& from) {
  const Key key{instance, sourceId};
  dropRoutes([&](const Key& k, const Route& r) { return k == key && r.origin == origin && r.from == from; });
}

void SourceTable::removeRoute(uint64_t instance, uint32_t sourceId, int origin) {
  const Key key{instance, sourceId};
  dropRoutes([&](const Key& k, const Route& r) { return k == key && r.origin == origin; });
}

void SourceTable::removeOrigin(int origin) {
  dropRoutes([origin](const Key&, const Route& r) { return r.origin == origin; });
}

void SourceTable::expire(Clock::time_point now) {
  // A route that expires exactly at now goes too, so waking at nextExpiry() and passing that time
  // removes it.
  dropRoutes([now](const Key&, const Route& r) { return r.expires <= now; });
}

SourceTable::Clock::time_point SourceTable::nextExpiry() const {
  auto next = Clock::time_point::max();
  for (const auto& [key, entry] : entries_)
    for (const Route& r : entry.routes)
      next = std::min(next, r.expires);
  return next;
}

std::vector<DiscoveredSource> SourceTable::list(bool includeLocal) const {
  std::vector<const Entry*> shown;
  for (const auto& [key, entry] : entries_)
    if (includeLocal || !entry.local)
      shown.push_back(&entry);
  // The map iterates by key, so the order of first appearance is restored from the counter stored
  // at insertion.
  std::sort(shown.begin(), shown.end(), [](const Entry* a, const Entry* b) { return a->order < b->order; });
  std::vector<DiscoveredSource> out;
  out.reserve(shown.size());
  for (const Entry* e : shown)
    out.push_back(DiscoveredSource{e->name, e->routes.front().url});
  return out;
}

} // namespace tavo::builtin
