// Test helper: a hostile host's announces, each NAME=URL as given, verbatim,
// until killed.
//   discovery_spoofer INTERFACE NAME=URL...     joins our multicast group on
//       one LAN interface and announces whenever a query arrives (every
//       finder starting sends one)
//   discovery_spoofer --server ADDRESS:PORT NAME=URL...   registers them
//       with a discovery server
//   discovery_spoofer --forge INTERFACE   for every announce another host
//       makes there, sends from this host an announce of the same source
//       pointing here (to take its listing over) and its goodbye, then
//       announces "MARK (N)" itself for the N-th such round: a finder that
//       lists MARK (N) has heard N forgeries before it
// Prints "ready" once joined or registered.
#include "discoverymessage.h"
#include "multicastlink.h"
#include "serverprotocol.h"
#include "tcpsocket.h"

#include <poll.h>

#include <cstdio>
#include <memory>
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

std::unique_ptr<MulticastLink> joinOn(const char* interface) {
  MulticastSetting setting;
  setting.names = {interface};
  const auto interfaces = selectMulticastInterfaces(setting, nullptr);
  std::string error;
  auto link = interfaces.empty() ? nullptr : MulticastLink::open(interfaces.front(), &error);
  if (!link)
    std::fprintf(stderr, "cannot join on %s: %s\n", interface, error.c_str());
  return link;
}

// Announces whenever a query arrives, or forges goodbyes as above.
int listen(const MulticastLink& link, const std::vector<std::vector<uint8_t>>& announces, bool forge) {
  constexpr uint64_t kOwnInstance = 0x5bf0f0f2u;
  std::printf("ready\n");
  std::fflush(stdout);
  uint8_t buffer[kMaxDiscoveryDatagram + 1];
  int round = 0;
  for (;;) {
    pollfd wait{link.fd(), POLLIN, 0};
    if (poll(&wait, 1, -1) < 0)
      continue;
    std::string from;
    for (long n; (n = link.receive(buffer, sizeof buffer, &from)) >= 0;) {
      const auto message = parseDiscoveryMessage(buffer, size_t(n));
      if (message && message->type == DiscoveryType::Query && !forge)
        for (const auto& datagram : announces)
          link.send(datagram);
      if (!message || message->type != DiscoveryType::Announce || !forge || message->instance == kOwnInstance)
        continue;
      DiscoveryMessage forged = *message;
      forged.url = link.interface().address + ":22";
      link.send(encodeDiscoveryMessage(forged));
      forged.type = DiscoveryType::Goodbye;
      link.send(encodeDiscoveryMessage(forged));
      DiscoveryMessage mark;
      mark.type = DiscoveryType::Announce;
      mark.instance = kOwnInstance;
      mark.sourceId = 1;
      mark.ttlSeconds = 600;
      mark.name = "MARK (" + std::to_string(++round) + ")";
      mark.url = link.interface().address + ":1";
      mark.hostId = "spoofer";
      link.send(encodeDiscoveryMessage(mark));
    }
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(
        stderr, "usage: discovery_spoofer INTERFACE|--server ADDRESS:PORT NAME=URL... | --forge INTERFACE\n");
    return 2;
  }
  if (std::string(argv[1]) == "--server")
    return registerWithServer(argv[2], argc - 3, argv + 3);
  const bool forge = std::string(argv[1]) == "--forge";
  auto link = joinOn(argv[forge ? 2 : 1]);
  if (!link)
    return 1;
  if (forge)
    return listen(*link, {}, true);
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
  return listen(*link, announces, false);
}
