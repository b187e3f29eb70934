// One road of the multicast discovery: a UDP socket joined to our group on
// one interface (loopback, or a LAN interface when TAVO_NDI_MULTICAST asks),
// sending with TTL 1 out of that interface only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavo::builtin {

struct MulticastInterface {
  std::string name;    // "lo", "eth0"
  std::string address; // its IPv4 address, dotted; what our URLs carry there
  unsigned index = 0;
  bool loopback = false;
};

// TAVO_NDI_MULTICAST's value: "" / "0" off, "1" every interface, else a
// comma-separated list of interface names.
struct MulticastSetting {
  bool all = false;
  std::vector<std::string> names;
};
MulticastSetting parseMulticastSetting(const char* value);

// The LAN interfaces the setting selects: up, multicast-capable, not
// loopback, with an IPv4 address. Names not found are reported in `missing`.
std::vector<MulticastInterface> selectMulticastInterfaces(const MulticastSetting& setting,
                                                          std::vector<std::string>* missing);

class MulticastLink {
public:
  // The loopback road: membership and sending on 127.0.0.1. Works without
  // privilege and whether or not `lo` carries the MULTICAST flag.
  static std::unique_ptr<MulticastLink> openLoopback(std::string* error);
  static std::unique_ptr<MulticastLink> open(const MulticastInterface& interface, std::string* error);
  ~MulticastLink();
  MulticastLink(const MulticastLink&) = delete;
  MulticastLink& operator=(const MulticastLink&) = delete;

  int fd() const { return fd_; }
  const MulticastInterface& interface() const { return interface_; }
  void send(const std::vector<uint8_t>& datagram) const;
  // One datagram into buffer, and the address it came from; -1 when none is
  // waiting.
  long receive(uint8_t* buffer, size_t capacity, std::string* from) const;

private:
  MulticastLink(int fd, MulticastInterface interface);
  int fd_;
  MulticastInterface interface_;
};

} // namespace tavo::builtin
