// One test source of tavo-source: an NDI sender, its pictures and the thread
// that sends them on the schedule of the options.
#pragma once

#include "patternrenderer.h"
#include "sourceoptions.h"
#include "truthlog.h"

#include "tavo_ndi_ext.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tavo::source {

class TestSource {
public:
  // truth, when not null, receives this source's events and outlives it.
  TestSource(const SourceOptions& options, int index, const std::atomic<bool>* stop,
             TruthLog* truth = nullptr);
  ~TestSource(); // joins the thread, then destroys the sender (its goodbye)
  TestSource(const TestSource&) = delete;
  TestSource& operator=(const TestSource&) = delete;

  bool create();
  // Renders and compresses the loop of frames; touches only this source's
  // sender, so the sources of a process may prepare in parallel.
  void prepare();
  void start(std::chrono::steady_clock::time_point startTime);

  const std::string& name() const { return name_; }
  const char* url() const; // NULL with a backend that does not tell
  bool finished() const { return finished_.load(); }
  bool usesLoop() const { return !loops_.empty(); }
  int64_t framesSent() const { return framesSent_.load(); }
  int64_t framesLate() const { return framesLate_.load(); }

private:
  void run(std::chrono::steady_clock::time_point startTime);
  void sendAudio(int64_t samples);
  static void observe(void* self, uint32_t connection, tavo_ndi_send_event_e event, int64_t sequence);
  bool waitUntil(std::chrono::steady_clock::time_point when) const;

  SourceOptions options_;
  int index_;
  const std::atomic<bool>* stop_;
  TruthLog* truth_;
  std::string name_;
  NDIlib_send_instance_t sender_ = nullptr;
  PatternRenderer renderer_;
  int64_t loopLength_;
  std::vector<std::vector<tavo_ndi_prepared_video_t*>> loops_; // one loop per nominal rate
  std::vector<uint8_t> picture_;                               // live frames when the sender lends no buffer
  std::vector<float> audio_;
  int64_t audioSamplesSent_ = 0;
  std::thread thread_;
  std::atomic<bool> finished_{false};
  std::atomic<int64_t> framesSent_{0};
  std::atomic<int64_t> framesLate_{0};
};

} // namespace tavo::source
