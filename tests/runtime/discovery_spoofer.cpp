// Test helper: a hostile host's announces, each NAME=URL as given, verbatim,
// until killed.
//   discovery_spoofer INTERFACE NAME=URL...     joins our multicast group on
//       one LAN interface and announces whenever a query arrives (every
//       finder starting sends one)
//   discovery_spoofer --server ADDRESS:PORT NAME=URL...   registers them
//       with a discovery server
// Prints "ready" once joined or registered.
#include "discoverymessage.h"
#include "multicastlink.h"
#include "serverprotocol.h"
#include "tcpsocket.h"

#include <poll.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace tavo::builtin;

namespace {

int registerWithServer(const std::string& address, int count, char** items) {
  std::string host;
  uint16_t port = 0;
  TcpSocket server;
  if (TcpSocket::splitAddress(address, host, port))
    server = TcpSocket::connectTo(host, port, 30000);
  if (!server.valid()) {
    std::fprintf(stderr, "cannot reach the server %s\n", address.c_str());
    return 1;
  }
  std::vector<uint8_t> out = encodeServerFrame(ServerFrame{});
  for (int i = 0; i < count; ++i) {
    const std::string item = items[i];
    ServerFrame f;
    f.type = ServerFrameType::Register;
    f.instance = 0x5bf0f0f1u;
    f.sourceId = uint32_t(i + 1);
    f.name = item.substr(0, item.find('='));
    f.url = item.substr(item.find('=') + 1);
    f.hostId = "spoofer";
    const auto frame = encodeServerFrame(f);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  if (!server.writeAll(out.data(), out.size(), nullptr, 0))
    return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  uint8_t scratch[1];
  server.readFull(scratch, sizeof scratch); // the Welcome
  while (server.skip(1)) {
  } // registered as long as the connection lives
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: discovery_spoofer INTERFACE|--server ADDRESS:PORT NAME=URL...\n");
    return 2;
  }
  if (std::string(argv[1]) == "--server")
    return registerWithServer(argv[2], argc - 3, argv + 3);
  MulticastSetting setting;
  setting.names = {argv[1]};
  const auto interfaces = selectMulticastInterfaces(setting, nullptr);
  std::string error;
  auto link = interfaces.empty() ? nullptr : MulticastLink::open(interfaces.front(), &error);
  if (!link) {
    std::fprintf(stderr, "cannot join on %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<std::vector<uint8_t>> announces;
  for (int i = 2; i < argc; ++i) {
    const std::string item = argv[i];
    DiscoveryMessage m;
    m.type = DiscoveryType::Announce;
    m.instance = 0x5bf0f0f0u;
    m.sourceId = uint32_t(i);
    m.ttlSeconds = 600;
    m.name = item.substr(0, item.find('='));
    m.url = item.substr(item.find('=') + 1);
    m.hostId = "spoofer";
    announces.push_back(encodeDiscoveryMessage(m));
    if (announces.back().empty()) {
      std::fprintf(stderr, "cannot encode %s\n", argv[i]);
      return 1;
    }
  }
  std::printf("ready\n");
  std::fflush(stdout);
  uint8_t buffer[kMaxDiscoveryDatagram + 1];
  for (;;) {
    pollfd wait{link->fd(), POLLIN, 0};
    if (poll(&wait, 1, -1) < 0)
      continue;
    std::string from;
    for (long n; (n = link->receive(buffer, sizeof buffer, &from)) >= 0;) {
      const auto message = parseDiscoveryMessage(buffer, size_t(n));
      if (message && message->type == DiscoveryType::Query)
        for (const auto& datagram : announces)
          link->send(datagram);
    }
  }
}
