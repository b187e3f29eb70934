// tavo-discovery: a discovery server for networks without multicast.
// Senders register with it and stay listed while connected; finders get the
// list and its changes. Point both at it with TAVO_NDI_DISCOVERY=host[:port].
#include "discoveryserver.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// Loopback by default: a server that lists this network's sources to anyone
// who asks is opened to the network only on purpose.
constexpr const char* kDefaultListen = "127.0.0.1:5959";

const char* const kUsage =
    "Usage: tavo-discovery [--listen ADDR:PORT]\n"
    "  --listen ADDR:PORT  address to serve on (default 127.0.0.1:5959, this machine only;\n"
    "                      0.0.0.0:5959 serves every interface)\n";

} // namespace

int main(int argc, char** argv) {
  std::string listen = kDefaultListen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--listen" && i + 1 < argc) {
      listen = argv[++i];
    } else if (arg.rfind("--listen=", 0) == 0) {
      listen = arg.substr(9);
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "tavo-discovery: unknown argument %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  std::string address;
  uint16_t port = 0;
  if (!tavo::discovery::parseListenAddress(listen, &address, &port)) {
    std::fprintf(stderr, "tavo-discovery: --listen wants ADDR:PORT, not %s\n", listen.c_str());
    return 2;
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  const int stopFd = signalfd(-1, &signals, SFD_CLOEXEC);

  tavo::discovery::DiscoveryServer server;
  std::string error;
  if (!server.listen(address, port, &error)) {
    std::fprintf(stderr, "tavo-discovery: cannot listen on %s: %s\n", listen.c_str(), error.c_str());
    return 1;
  }
  std::printf("tavo-discovery: listening on %s\n", server.boundAddress().c_str());
  std::fflush(stdout);
  server.run(stopFd);
  std::printf("tavo-discovery: stopped\n");
  return 0;
}
