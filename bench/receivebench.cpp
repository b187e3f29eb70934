// tavo-bench-receive: N receivers in one process on test sources of
// tavo-source; prints one line of figures (key=value) for the bench scripts.
//   --name NAME        receive the sources "HOST (NAME)" or "HOST (NAME k)"
//   --sources K        wait for K such sources (default 1); receivers are
//                      spread over them round-robin
//   --receivers N      receivers (default 1)
//   --warmup SEC       seconds before measuring (default 3)
//   --seconds SEC      measured seconds (default 10)
//   --sender-pid PID   also report that process's CPU over the measurement
#include "patternrenderer.h"

#include "tavo_ndi_ext.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  std::string name = "Tavo Bench";
  int sources = 1;
  int receivers = 1;
  double warmup = 3;
  double seconds = 10;
  long senderPid = 0;
};

// One receiver's tallies. Its own thread alone writes them while it runs, and main() reads them
// after the join, so they need no lock.
struct Counted {
  int64_t frames = 0;
  int64_t bytes = 0;
  int64_t errors = 0;
  int xres = 0, yres = 0, rateN = 0, rateD = 0;
  std::vector<int64_t> counters;
  // The runtime's counts over the measurement: frames the sender's queue
  // dropped for this receiver (sequence gaps) and frames it dropped itself.
  int64_t lostBefore = 0, droppedInside = 0;
};

// Adds (sign 1) or takes away (sign -1) the runtime's drop counts now.
void countDrops(NDIlib_recv_instance_t receiver, int sign, Counted* out) {
  int64_t before = 0, inside = 0;
  if (tavo_ndi_recv_get_video_drops(receiver, &before, &inside)) {
    // Called with -1 when measuring begins and with 1 at its end, so the field keeps the
    // difference: 5 drops at the start and 12 at the end leave 7.
    out->lostBefore += sign * before;
    out->droppedInside += sign * inside;
  }
}

double cpuSeconds(bool system = false) {
  rusage usage{};
  // RUSAGE_SELF adds up all threads of the process, so the receivers and whatever threads the
  // runtime runs in here are counted together.
  getrusage(RUSAGE_SELF, &usage);
  const timeval& t = system ? usage.ru_stime : usage.ru_utime;
  return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// utime + stime of another process, in seconds; < 0 when unreadable.
double processCpuSeconds(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The second field is the command name in brackets, which may itself hold spaces and brackets,
  // so counting starts after the last one. A process that cannot be read gives an empty text and
  // ends here with -1.
  const auto close = text.rfind(')');
  if (close == std::string::npos)
    return -1;
  // Skipping the bracket and the space puts the stream at field 3, which is why the loop counts
  // from 3. Fields 14 and 15 are utime and stime in clock ticks, and _SC_CLK_TCK turns them into
  // seconds.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15)
      ticks += std::atof(field.c_str());
  return ticks / double(sysconf(_SC_CLK_TCK));
}

bool isWanted(const char* fullName, const std::string& name) {
  if (!fullName)
    return false;
  const std::string full = fullName;
  // Searching from the end keeps a " (" in the host's part from being taken for the start of the
  // name. The 3 taken off below are the space and the two brackets.
  const auto open = full.rfind(" (");
  if (open == std::string::npos || full.back() != ')')
    return false;
  const std::string inner = full.substr(open + 2, full.size() - open - 3);
  if (inner == name)
    return true;
  // With the name "Tavo Bench", "Tavo Bench 12" passes, while "Tavo Benchmark", "Tavo Bench x" and
  // a name ending in the bare space do not.
  if (inner.rfind(name + " ", 0) != 0)
    return false;
  const std::string index = inner.substr(name.size() + 1);
  return !index.empty() && std::all_of(index.begin(), index.end(), ::isdigit);
}

// The body of one receiver thread: it connects, captures until phase 2 and counts during phase 1
// only. The source holds bare pointers into main()'s list of names, which has to stay unchanged
// while the threads run.
void receive(NDIlib_source_t source, const std::atomic<int>* phase, Counted* out) {
  NDIlib_recv_create_v3_t settings;
  settings.source_to_connect_to = source;
  settings.color_format = NDIlib_recv_color_format_UYVY_BGRA;
  settings.bandwidth = NDIlib_recv_bandwidth_highest;
  settings.allow_video_fields = true;
  settings.p_ndi_recv_name = "tavo-bench-receive";
  NDIlib_recv_instance_t receiver = NDIlib_recv_create_v3(&settings);
  bool started = false;
  while (phase->load() < 2) {
    NDIlib_video_frame_v2_t video;
    // The timeout of 1000 ms also bounds the stop: with a silent source the thread sees phase 2
    // after about a second at the latest.
    const NDIlib_frame_type_e type = NDIlib_recv_capture_v2(receiver, &video, nullptr, nullptr, 1000);
    // Read again after the capture, which may have waited across a change of phase. A frame that
    // comes back once phase 2 is set is freed but not counted.
    const bool measuring = phase->load() == 1;
    // The first capture to return while measuring sets the baseline, even if it brought no frame,
    // so that drops from the warm-up are subtracted.
    if (measuring && !started) {
      countDrops(receiver, -1, out);
      started = true;
    }
    if (type == NDIlib_frame_type_video) {
      if (measuring) {
        ++out->frames;
        out->bytes += int64_t(video.line_stride_in_bytes) * video.yres;
        out->xres = video.xres;
        out->yres = video.yres;
        out->rateN = video.frame_rate_N;
        out->rateD = video.frame_rate_D;
        out->counters.push_back(tavo::source::readPatternCounter(video.p_data, video.xres, video.yres,
                                                                 video.line_stride_in_bytes));
      }
      // Outside the test for measuring, because warm-up frames have to go back to the runtime as
      // well.
      NDIlib_recv_free_video_v2(receiver, &video);
    } else if (type == NDIlib_frame_type_error) {
      if (measuring)
        ++out->errors;
      // Without the pause, a capture that fails at once would spin here and add to the CPU time
      // being measured.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // Without a baseline the final counts would include the warm-up, so they are left out.
  if (started)
    countDrops(receiver, 1, out);
  NDIlib_recv_destroy(receiver);
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--name")
      o->name = value;
    else if (key == "--sources")
      o->sources = std::atoi(value.c_str());
    else if (key == "--receivers")
      o->receivers = std::atoi(value.c_str());
    else if (key == "--warmup")
      o->warmup = std::atof(value.c_str());
    else if (key == "--seconds")
      o->seconds = std::atof(value.c_str());
    else if (key == "--sender-pid")
      o->senderPid = std::atol(value.c_str());
    else
      return false;
  }
  // Options come in pairs, so with the program name argc is odd. A lone "--sources" makes it 2:
  // the loop skips the key and this test refuses it. Text that is no number reads as 0, which the
  // source, receiver and seconds limits refuse too.
  return argc % 2 == 1 && o->sources >= 1 && o->receivers >= 1 && o->seconds > 0 && o->warmup >= 0;
}

} // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, &options)) {
    std::fprintf(stderr, "usage: tavo-bench-receive [--name NAME] [--sources K] [--receivers N] "
                         "[--warmup SEC] [--seconds SEC] [--sender-pid PID]\n");
    return 2;
  }

  // Find the sources, keeping copies of their names beyond the finder's array.
  std::vector<std::pair<std::string, std::string>> found;
  NDIlib_find_create_t findSettings;
  NDIlib_find_instance_t finder = NDIlib_find_create_v2(&findSettings);
  const auto findDeadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < findDeadline && int(found.size()) < options.sources) {
    NDIlib_find_wait_for_sources(finder, 500);
    uint32_t count = 0;
    const NDIlib_source_t* sources = NDIlib_find_get_current_sources(finder, &count);
    // Each round replaces the list instead of adding to it, so a source seen twice is not counted
    // twice and one that has gone does not linger.
    found.clear();
    for (uint32_t i = 0; sources && i < count; ++i)
      if (isWanted(sources[i].p_ndi_name, options.name))
        found.emplace_back(sources[i].p_ndi_name, sources[i].p_url_address ? sources[i].p_url_address : "");
  }
  NDIlib_find_destroy(finder);
  if (int(found.size()) < options.sources) {
    std::fprintf(stderr, "tavo-bench-receive: found %zu of %d sources named \"%s\"\n", found.size(),
                 options.sources, options.name.c_str());
    return 1;
  }
  // When more sources match than were asked for, sorting makes the choice independent of the order
  // of discovery. The order is that of text: "NAME 10" comes before "NAME 2".
  std::sort(found.begin(), found.end());
  found.resize(size_t(options.sources));

  std::atomic<int> phase{0}; // 0 warm-up, 1 measuring, 2 stop
  // Sized before the first thread starts: every thread keeps a pointer to its element, and growing
  // the vector would move them.
  std::vector<Counted> counted(size_t(options.receivers));
  std::vector<std::thread> threads;
  for (int i = 0; i < options.receivers; ++i) {
    // Five receivers on two sources get sources 0, 1, 0, 1, 0. The sums below use the same
    // remainder to find a receiver's source again.
    const auto& source = found[size_t(i % options.sources)];
    NDIlib_source_t ndi;
    ndi.p_ndi_name = source.first.c_str();
    ndi.p_url_address = source.second.c_str();
    threads.emplace_back(receive, ndi, &phase, &counted[size_t(i)]);
  }

  std::this_thread::sleep_for(std::chrono::duration<double>(options.warmup));
  const double user0 = cpuSeconds(), system0 = cpuSeconds(true);
  const double sender0 = options.senderPid ? processCpuSeconds(options.senderPid) : -1;
  const auto t0 = Clock::now();
  phase = 1;
  std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
  phase = 2;
  const auto t1 = Clock::now();
  // Read before the joins, so that waiting for the last captures and destroying the receivers is
  // not charged to the measurement.
  const double user1 = cpuSeconds(), system1 = cpuSeconds(true);
  const double sender1 = options.senderPid ? processCpuSeconds(options.senderPid) : -1;
  for (auto& thread : threads)
    thread.join();

  const double elapsed = std::chrono::duration<double>(t1 - t0).count();
  // Frames any receiver of a source saw were sent; a receiver missing some of
  // them lost them on its own way.
  std::vector<std::set<int64_t>> sent(size_t(options.sources));
  for (int i = 0; i < options.receivers; ++i)
    for (int64_t c : counted[size_t(i)].counters)
      if (c >= 0)
        sent[size_t(i % options.sources)].insert(c);

  double fpsMin = 1e9, fpsSum = 0, completeMin = 1, sentMin = 1;
  int64_t bytes = 0, errors = 0, lostBefore = 0, droppedInside = 0;
  double nominal = 0;
  for (int i = 0; i < options.receivers; ++i) {
    const Counted& c = counted[size_t(i)];
    const double fps = c.frames / elapsed;
    fpsMin = std::min(fpsMin, fps);
    fpsSum += fps;
    bytes += c.bytes;
    errors += c.errors;
    lostBefore += c.lostBefore;
    droppedInside += c.droppedInside;
    // A receiver without a measured frame still has rateD 0 and is passed over. With differing
    // sources the last receiver's rate is the one printed.
    if (c.rateD > 0)
      nominal = double(c.rateN) / c.rateD;
    const auto& union_ = sent[size_t(i % options.sources)];
    // The set drops repeated counters, and -1 is no frame number. With 600 frames seen by the
    // source's receivers together and 597 here, the share is 0.995; if none of them read a counter
    // it is 0.
    std::set<int64_t> mine(c.counters.begin(), c.counters.end());
    mine.erase(-1);
    completeMin = std::min(completeMin, union_.empty() ? 0.0 : double(mine.size()) / double(union_.size()));
  }
  for (const auto& union_ : sent) {
    // The counters' span is compared with how many were seen: 100 to 699 is 600 frames, so 594
    // seen give 0.99. The gaps are frames that reached none of the source's receivers.
    if (!union_.empty())
      sentMin = std::min(sentMin, double(union_.size()) / double(*union_.rbegin() - *union_.begin() + 1));
  }

  // In cores: 1.5 means one and a half cores busy throughout.
  const double cpu = (user1 - user0 + system1 - system0) / elapsed;
  const double cpuSystem = (system1 - system0) / elapsed;
  std::printf("receivers=%d sources=%d seconds=%.2f size=%dx%d nominal_fps=%.2f fps_min=%.2f fps_mean=%.2f "
              "complete_min=%.4f sent=%.4f errors=%lld lost_before=%lld dropped_inside=%lld cpu_total=%.3f "
              "cpu_system=%.3f cpu_per_stream=%.4f gbit_per_stream=%.3f gbit_total=%.3f",
              options.receivers, options.sources, elapsed, counted[0].xres, counted[0].yres, nominal, fpsMin,
              fpsSum / options.receivers, completeMin, sentMin, static_cast<long long>(errors),
              static_cast<long long>(lostBefore), static_cast<long long>(droppedInside), cpu, cpuSystem,
              cpu / options.receivers, bytes * 8 / elapsed / 1e9 / options.receivers,
              bytes * 8 / elapsed / 1e9);
  // Both readings are needed, so the figure is left out when no process was named or it could not
  // be read at either end.
  if (sender0 >= 0 && sender1 >= 0)
    std::printf(" sender_cpu=%.3f", (sender1 - sender0) / elapsed);
  std::printf("\n");
  return 0;
}
