// Test helper: announces sources until SIGTERM/SIGINT (then says goodbye and
// exits) or SIGKILL (then says nothing).
//   discovery_announcer NAME...          announces "HOST (NAME)" directly
//   discovery_announcer --senders NAME... creates real NDI senders instead
// Prints one full source name per line, then "ready".
#include "finder.h"
#include "tavo_ndi.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  int first = 1;
  const bool senders = argc > 1 && std::strcmp(argv[1], "--senders") == 0;
  if (senders)
    ++first;
  std::vector<uint64_t> ids;
  std::vector<NDIlib_send_instance_t> instances;
  for (int i = first; i < argc; ++i) {
    if (senders) {
      NDIlib_send_create_t settings;
      settings.p_ndi_name = argv[i];
      NDIlib_send_instance_t sender = NDIlib_send_create(&settings);
      if (!sender) {
        std::fprintf(stderr, "cannot create sender %s\n", argv[i]);
        return 2;
      }
      instances.push_back(sender);
      std::printf("%s (%s)\n", tavo::builtin::localHostName().c_str(), argv[i]);
    } else {
      const std::string full = tavo::builtin::localHostName() + " (" + argv[i] + ")";
      const uint64_t id = tavo::builtin::announceSource(full, uint16_t(40000 + i));
      if (!id) {
        std::fprintf(stderr, "cannot announce %s\n", full.c_str());
        return 2;
      }
      ids.push_back(id);
      std::printf("%s\n", full.c_str());
    }
  }
  std::printf("ready\n");
  std::fflush(stdout);

  int signal = 0;
  sigwait(&signals, &signal);
  for (uint64_t id : ids)
    tavo::builtin::withdrawSource(id);
  for (NDIlib_send_instance_t sender : instances)
    NDIlib_send_destroy(sender);
  return 0;
}
