// Test helper: a stranger that tries to take every connection slot of a
// sender, until killed.
//   slot_taker HOST:PORT COUNT bare|hello|quiet
//     bare   connects and says nothing
//     hello  sends a hello asking for everything, then reads nothing
//     quiet  sends a hello asking for metadata only, then reads nothing
//            more (nothing ever waits for it: the sender has no cause to
//            drop it)
// Keeps COUNT connections open, connecting again as soon as the sender
// hangs up on one it can see end (bare and quiet read; hello reads only the
// reply), and a refused one 100 ms later. Prints "accepted N" whenever the
// replies accepting it reach a new high, and "refused STATUS" the first
// time each refusal status arrives.
#include "tcpsocket.h"
#include "wireformat.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace tavo::builtin;
using Clock = std::chrono::steady_clock;

namespace {

struct Slot {
  TcpSocket socket;
  uint8_t reply[wire::kCommonHeaderSize + wire::kHelloReplyHeaderSize];
  size_t replied = 0;    // bytes of the reply read so far
  bool accepted = false; // its reply said so
  Clock::time_point retryAt{};
};

} // namespace

int main(int argc, char** argv) {
  std::string host;
  uint16_t port = 0;
  const int count = argc == 4 ? std::atoi(argv[2]) : 0;
  const std::string mode = argc == 4 ? argv[3] : "";
  if (count < 1 || !TcpSocket::splitAddress(argc == 4 ? argv[1] : "", host, port) ||
      (mode != "bare" && mode != "hello" && mode != "quiet")) {
    std::fprintf(stderr, "usage: slot_taker HOST:PORT COUNT bare|hello|quiet\n");
    return 2;
  }
  uint8_t hello[wire::kMaxMessageHeaderSize];
  wire::Hello settings;
  settings.bandwidth = mode == "quiet" ? -10 : 100; // metadata only, or everything
  const size_t helloSize = wire::writeHello(hello, settings, 0);

  std::vector<Slot> slots(static_cast<size_t>(count));
  std::set<uint32_t> refusals;
  int mostAccepted = 0;
  std::vector<pollfd> fds;
  std::vector<Slot*> polled;
  for (;;) {
    const auto now = Clock::now();
    for (Slot& s : slots) {
      if (s.socket.valid() || now < s.retryAt)
        continue;
      s = Slot{};
      s.socket = TcpSocket::connectTo(host, port, 5000);
      if (!s.socket.valid() || (mode != "bare" && !s.socket.writeAll(hello, helloSize, nullptr, 0)))
        s = Slot{TcpSocket(), {}, 0, false, now + std::chrono::milliseconds(100)};
    }
    fds.clear();
    polled.clear();
    for (Slot& s : slots)
      if (s.socket.valid() && !(mode == "hello" && s.accepted)) { // hello: the reply alone is read
        fds.push_back(pollfd{s.socket.fd(), POLLIN, 0});
        polled.push_back(&s);
      }
    ::poll(fds.data(), fds.size(), 100);
    for (size_t i = 0; i < fds.size(); ++i) {
      if (!fds[i].revents)
        continue;
      Slot& s = *polled[i];
      uint8_t scratch[4096];
      const size_t want = s.replied < sizeof s.reply ? sizeof s.reply - s.replied : sizeof scratch;
      const ssize_t n =
          ::recv(s.socket.fd(), s.replied < sizeof s.reply ? s.reply + s.replied : scratch, want, 0);
      if (n <= 0) { // hung up on: at once again
        s.socket.close();
        continue;
      }
      if (s.replied >= sizeof s.reply)
        continue; // metadata, if any
      s.replied += size_t(n);
      if (s.replied < sizeof s.reply)
        continue;
      wire::MessageHeader common;
      wire::HelloReply reply;
      wire::Error error = wire::parseMessageHeader(s.reply, wire::kCommonHeaderSize, common);
      if (error == wire::Error::Ok)
        error = wire::parseHelloReply(s.reply + wire::kCommonHeaderSize, wire::kHelloReplyHeaderSize,
                                      common.payloadSize, reply);
      if (error == wire::Error::Ok) {
        s.accepted = true;
        continue;
      }
      if (error == wire::Error::BadStatus && refusals.insert(reply.status).second) {
        std::printf("refused %u\n", reply.status);
        std::fflush(stdout);
      }
      s.socket.close();
      s.retryAt = Clock::now() + std::chrono::milliseconds(100);
    }
    int accepted = 0;
    for (const Slot& s : slots)
      accepted += s.socket.valid() && s.accepted;
    if (accepted > mostAccepted) {
      mostAccepted = accepted;
      std::printf("accepted %d\n", accepted);
      std::fflush(stdout);
    }
  }
}
