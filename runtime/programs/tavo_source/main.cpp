// tavo-source: sends a moving test pattern as NDI sources, for Tavo and its
// tests to receive. See sourceUsage() for the command line and output.
#include "sourceoptions.h"
#include "testsource.h"

#include "tavo_ndi_ext.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace tavo::source;
using Clock = std::chrono::steady_clock;

namespace {

// Set by the signal handler or at the end of main, and read by the loop there; each TestSource
// gets a pointer to it.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onSignal(int) {
  stopRequested = true;
}

// The text after the last colon, so "host:5961" gives "5961". A null url or one without a colon
// gives an empty string; if that is our own port, isOurs() goes by the name alone.
std::string portOf(const char* url) {
  if (!url)
    return {};
  const char* colon = std::strrchr(url, ':');
  return colon ? std::string(colon + 1) : std::string();
}

// The size test must come first: with a longer tail the subtraction would wrap round.
bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether a discovered source is ours: the runtime forms "HOST (name)"; the
// port tells apart another process's source of the same name.
bool isOurs(const NDIlib_source_t& found, const TestSource& source) {
  // The space and brackets belong to the match, so a source named "cam" is not taken for "HOST (my
  // cam)".
  if (!found.p_ndi_name || !endsWith(found.p_ndi_name, " (" + source.name() + ")"))
    return false;
  const std::string ourPort = portOf(source.url());
  return ourPort.empty() || portOf(found.p_url_address) == ourPort;
}

} // namespace

// Exits with 2 for a bad command line, 1 when the runtime, the truth file or a sender fails, and 0
// otherwise. The order matters: codec, runtime, senders, preparation, then a common start.
int main(int argc, char** argv) {
  const ParsedOptions parsed = parseSourceOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.ok) {
    std::fprintf(stderr, "tavo-source: %s\n\n%s", parsed.error.c_str(), sourceUsage().c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(sourceUsage().c_str(), stdout);
    return 0;
  }
  SourceOptions options = parsed.options;

  // The runtime reads the codec when it first runs, so set it before any call.
  if (options.codec != Codec::RuntimeDefault)
    setenv("TAVO_NDI_CODEC", options.codec == Codec::Raw ? "raw" : "speedhq", 1);
  // Read back from the environment, so a raw setting inherited from the caller turns live on just
  // as the option does.
  const char* codec = std::getenv("TAVO_NDI_CODEC");
  // Raw frames cost nothing to encode and much memory to keep: render them live.
  if (codec && std::strcmp(codec, "raw") == 0)
    options.live = true;

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  // Line buffering passes each report on at once even when stdout is a pipe, where it would
  // otherwise wait for a full buffer.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  std::printf("backend: %s\n", tavo_ndi_backend_report());
  if (!NDIlib_initialize()) {
    std::fprintf(stderr, "tavo-source: the NDI runtime cannot run on this machine\n");
    return 1;
  }

  {
    TruthLog truth; // outlives the sources, whose threads write to it
    if (!options.truthPath.empty() && !truth.open(options.truthPath)) {
      std::fprintf(stderr, "tavo-source: cannot write the truth file \"%s\"\n", options.truthPath.c_str());
      NDIlib_destroy();
      return 1;
    }
    // Once filled, this vector must not change until the end: the preparing threads refer to its
    // elements, and announced keeps raw pointers to the sources.
    std::vector<std::unique_ptr<TestSource>> sources;
    for (int i = 0; i < options.count; ++i) {
      sources.push_back(
          std::make_unique<TestSource>(options, i, &stopRequested, truth.isOpen() ? &truth : nullptr));
      if (!sources.back()->create()) {
        std::fprintf(stderr, "tavo-source: cannot create the sender \"%s\"\n",
                     sources.back()->name().c_str());
        // The return would destroy the senders only after NDIlib_destroy(), so they are cleared by
        // hand first.
        sources.clear();
        NDIlib_destroy();
        return 1;
      }
    }

    if (!options.live)
      std::fprintf(stderr, "tavo-source: encoding %d x %lld ms of frames...\n", options.count,
                   static_cast<long long>(options.loopMs));
    {
      std::vector<std::thread> preparing;
      for (auto& source : sources)
        preparing.emplace_back([&source] { source->prepare(); });
      for (auto& thread : preparing)
        thread.join();
    }

    // One time for all, taken after the preparation is done, so sources started later in the loop
    // get the same origin as the first.
    const auto startTime = Clock::now() + std::chrono::milliseconds(20);
    for (auto& source : sources)
      source->start(startTime);

    NDIlib_find_create_t findSettings;
    findSettings.show_local_sources = true;
    NDIlib_find_instance_t finder = NDIlib_find_create_v2(&findSettings);
    if (!finder)
      std::fprintf(stderr, "tavo-source: no finder, cannot confirm the announcements\n");
    std::set<const TestSource*> announced;
    bool warned = false;

    auto allFinished = [&sources] {
      for (const auto& source : sources)
        if (!source->finished())
          return false;
      return true;
    };
    // Ends on a signal or when all sources have finished. With nothing left to look for it only
    // sleeps; otherwise the finder's wait of up to 100 ms paces it, so a stop is noticed soon.
    while (!stopRequested && !allFinished()) {
      if (!finder || announced.size() == sources.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      NDIlib_find_wait_for_sources(finder, 100);
      uint32_t count = 0;
      const NDIlib_source_t* found = NDIlib_find_get_current_sources(finder, &count);
      for (uint32_t i = 0; found && i < count; ++i) {
        for (const auto& source : sources) {
          if (!announced.count(source.get()) && isOurs(found[i], *source)) {
            announced.insert(source.get());
            std::printf("announced: %s at %s\n", found[i].p_ndi_name,
                        found[i].p_url_address ? found[i].p_url_address : "?");
          }
        }
      }
      if (!warned && announced.size() < sources.size() &&
          Clock::now() - startTime > std::chrono::seconds(15)) {
        std::fprintf(stderr, "tavo-source: not all sources seen by discovery after 15 s, still looking\n");
        warned = true;
      }
    }
    stopRequested = true;
    if (finder)
      NDIlib_find_destroy(finder);

    for (const auto& source : sources) {
      std::fprintf(stderr, "tavo-source: %s: %lld frames sent, %lld skipped late\n", source->name().c_str(),
                   static_cast<long long>(source->framesSent()),
                   static_cast<long long>(source->framesLate()));
    }
    // Must come before NDIlib_destroy(), and after the counts above have been read.
    sources.clear(); // senders say goodbye
  }
  NDIlib_destroy();
  return 0;
}
