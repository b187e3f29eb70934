// What a source's url heard from another host may be. Its host part is
// resolved once, here, by the resolver the receiver connects with
// (getaddrinfo, numeric addresses only), checked, and listed as that address
// in its one plain spelling, so the receiver connects to exactly the address
// that was checked: "127.1", "2130706433", "0x7f000001" or "0177.0.0.1" are
// this machine however they are written.
#pragma once

#include "socketplatform.h"

#include <optional>
#include <string>
#include <vector>

namespace tavo::builtin {

// The url to list for `url` ("host:port" or "[v6]:port") from another host:
// "a.b.c.d:port" or "[v6]:port". Nothing when the host is not a numeric
// address (a name would be looked up on a stranger's behalf, and could
// resolve otherwise by the time a receiver connects) or is this machine
// itself: loopback, unspecified, or one of `ownAddresses`.
std::optional<std::string> checkedRemoteUrl(const std::string& url,
                                            const std::vector<platform::IpAddress>& ownAddresses);

// This host's interface addresses, looked up at most once a second.
std::vector<platform::IpAddress> thisHostAddresses();

// The address of a socket address (an IPv4-mapped IPv6 one as the IPv4
// address it is); nothing for another family.
std::optional<platform::IpAddress> ipAddressOf(const sockaddr* address);
// Loopback, unspecified, or one of `ownAddresses`.
bool isThisHost(const platform::IpAddress& address, const std::vector<platform::IpAddress>& ownAddresses);

} // namespace tavo::builtin
