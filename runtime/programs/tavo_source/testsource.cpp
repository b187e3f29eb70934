/*
 * Sends one NDI test source: it encodes a loop of pictures ahead of time if it can, then a thread
 * of its own sends frames and tone at the times SendSchedule gives. The calls go create, prepare,
 * start, because preparing needs the sender and the thread needs both. Each slot is either skipped
 * or sent, and with a truth log the outcome is recorded. The picture counter, audio clock and
 * schedule advance through skipped slots too, so a fault never shifts what follows.
 */
#include "testsource.h"

#include "sendschedule.h"

#include <cmath>
#include <cstdio>

namespace tavo::source {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAudioRate = 48000;
constexpr int kAudioChannels = 2;

// Rounded down to whole nanoseconds: 60000/1001 gives 16683333. The product is at most 1e18 for a
// parsed rate, which fits.
int64_t periodNs(const FrameRate& rate) {
  return int64_t(1000000000) * rate.d / rate.n;
}

// The nominal rates of a run in the order the schedule reports them.
std::vector<FrameRate> ratesOf(const SourceOptions& options) {
  // Entry 0 is the starting rate and entry i the i-th change, matching FrameSlot::rateIndex.
  std::vector<FrameRate> rates{options.rate};
  for (const RateChange& change : options.rateChanges)
    rates.push_back(change.rate);
  return rates;
}

// Only points at the pixels; data must stay valid while the frame is in use.
NDIlib_video_frame_v2_t videoFrame(const SourceOptions& options, const FrameRate& rate, uint8_t* data) {
  NDIlib_video_frame_v2_t frame;
  frame.xres = options.width;
  frame.yres = options.height;
  frame.FourCC = NDIlib_FourCC_video_type_UYVY;
  frame.frame_rate_N = rate.n;
  frame.frame_rate_D = rate.d;
  frame.picture_aspect_ratio = float(options.width) / float(options.height);
  frame.frame_format_type = NDIlib_frame_format_type_progressive;
  frame.timecode = NDIlib_send_timecode_synthesize;
  frame.p_data = data;
  frame.line_stride_in_bytes = options.width * 2;
  return frame;
}

} // namespace

// The loop length in frames is rounded down, with a minimum of one: 2000 ms at 60000/1001 gives
// 119. It comes from the starting rate and is used for every rate's loop. stop and truth are
// borrowed, not owned.
TestSource::TestSource(const SourceOptions& options, int index, const std::atomic<bool>* stop,
                       TruthLog* truth)
    : options_(options)
    , index_(index)
    , stop_(stop)
    , truth_(truth)
    , name_(sourceName(options, index))
    , renderer_(options.width, options.height, index)
    , loopLength_(std::max<int64_t>(1, options.loopMs * options.rate.n / (int64_t(1000) * options.rate.d))) {}

TestSource::~TestSource() {
  // The thread uses both the loops and the sender, so it must end before either is released. This
  // blocks until run sees the stop flag or reaches the duration.
  if (thread_.joinable())
    thread_.join();
  for (auto& loop : loops_)
    for (tavo_ndi_prepared_video_t* frame : loop)
      tavo_ndi_prepared_video_free(frame);
  if (sender_)
    NDIlib_send_destroy(sender_);
}

bool TestSource::create() {
  NDIlib_send_create_t settings;
  settings.p_ndi_name = name_.c_str();
  // We pace ourselves: the faults need exact control of every send time.
  settings.clock_video = false;
  settings.clock_audio = false;
  sender_ = NDIlib_send_create(&settings);
  // The observer is installed only with a truth log, which is why observe can use truth_ without a
  // check.
  if (sender_ && truth_)
    tavo_ndi_send_set_observer(sender_, &TestSource::observe, this);
  return sender_ != nullptr;
}

void TestSource::observe(void* self, uint32_t connection, tavo_ndi_send_event_e event, int64_t sequence) {
  auto* source = static_cast<TestSource*>(self);
  if (event == tavo_ndi_send_event_first_video)
    source->truth_->connection(source->index_, connection, sequence);
  else
    source->truth_->queueDrop(source->index_, connection, sequence);
}

const char* TestSource::url() const {
  return sender_ ? tavo_ndi_send_get_url(sender_) : nullptr;
}

void TestSource::prepare() {
  // Two bytes per pixel. Needed in live mode too, as the fallback when the sender lends no buffer.
  picture_.resize(size_t(options_.width) * options_.height * 2);
  if (options_.live)
    return;
  // The same pictures are encoded again for each rate because a prepared frame carries its rate.
  for (const FrameRate& rate : ratesOf(options_)) {
    std::vector<tavo_ndi_prepared_video_t*> loop;
    // A stop can cut the loop short, so run takes the modulus from the loop's real size, not from
    // loopLength_.
    for (int64_t i = 0; i < loopLength_ && !stop_->load(); ++i) {
      renderer_.render(i, picture_.data(), options_.width * 2);
      const NDIlib_video_frame_v2_t frame = videoFrame(options_, rate, picture_.data());
      tavo_ndi_prepared_video_t* prepared = tavo_ndi_send_prepare_video(sender_, &frame);
      if (!prepared) {
        // Not the built-in runtime: fall back to encoding every frame.
        for (auto& done : loops_)
          for (tavo_ndi_prepared_video_t* p : done)
            tavo_ndi_prepared_video_free(p);
        for (tavo_ndi_prepared_video_t* p : loop)
          tavo_ndi_prepared_video_free(p);
        // The destructor frees whatever is in loops_, so the handles just freed must leave it.
        loops_.clear();
        options_.live = true;
        return;
      }
      loop.push_back(prepared);
    }
    // An empty loop is never stored, since run divides by the loop size.
    if (loop.empty()) // stopped while preparing
      break;
    loops_.push_back(std::move(loop));
  }
}

void TestSource::start(Clock::time_point startTime) {
  thread_ = std::thread([this, startTime] { run(startTime); });
}

// True once the time has come, at once if it is already past; false when stopped.
bool TestSource::waitUntil(Clock::time_point when) const {
  // Short naps so that a stop request is seen within 50 ms even in a stall.
  while (!stop_->load()) {
    const auto now = Clock::now();
    if (now >= when)
      return true;
    std::this_thread::sleep_until(std::min(when, now + std::chrono::milliseconds(50)));
  }
  return false;
}

void TestSource::sendAudio(int64_t samples) {
  if (samples <= 0)
    return;
  // Planar layout: all samples of the first channel, then all of the second. With 800 samples the
  // second starts at index 800.
  audio_.resize(size_t(samples) * kAudioChannels);
  for (int64_t i = 0; i < samples; ++i) {
    // The phase continues from the running total, so the tone has no jump between blocks. The
    // caller advances that total afterwards.
    const double t = double(audioSamplesSent_ + i) / kAudioRate;
    audio_[size_t(i)] = float(0.25 * std::sin(2 * M_PI * 1000.0 * t));
    audio_[size_t(samples + i)] = float(0.25 * std::sin(2 * M_PI * 500.0 * t));
  }
  NDIlib_audio_frame_v2_t frame;
  frame.sample_rate = kAudioRate;
  frame.no_channels = kAudioChannels;
  frame.no_samples = int(samples);
  frame.p_data = audio_.data();
  frame.channel_stride_in_bytes = int(samples * sizeof(float));
  NDIlib_send_send_audio_v2(sender_, &frame);
}

namespace {
int64_t nsOf(Clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}
} // namespace

void TestSource::run(Clock::time_point startTime) {
  // A different seed per source gives each its own jitter, repeatable from run to run.
  SendSchedule schedule(options_, 1 + uint32_t(index_));
  const int64_t startNs = nsOf(startTime);
  if (truth_)
    truth_->start(index_, startNs, name_);
  int64_t audioClock = 0; // samples on the time base, sent or not
  while (!stop_->load()) {
    const FrameSlot slot = schedule.next();
    if (options_.durationMs > 0 && slot.dueNs >= options_.durationMs * 1000000)
      break;
    // Audio up to the end of this slot, as a running total so that rounding does not add up. At
    // 60000/1001 the totals are 800 and 1601, so the first two slots carry 800 and 801 samples.
    const int64_t audioTarget = (slot.dueNs + periodNs(slot.rate)) * kAudioRate / 1000000000;
    const int64_t audioSamples = audioTarget - audioClock;
    audioClock = audioTarget;
    if (slot.stalled) {
      audioSamplesSent_ += audioSamples; // the tone keeps its time base
      if (truth_)
        truth_->skip(index_, slot.number, startNs + slot.dueNs, "stall");
      // No waiting here: the loop runs straight through a stall, and the first slot after it does
      // the waiting.
      continue;
    }
    if (!waitUntil(startTime + std::chrono::nanoseconds(slot.sendNs)))
      break;
    // Far behind (the process was not scheduled): skip stale frames rather
    // than burst them out.
    if (Clock::now() - startTime > std::chrono::nanoseconds(slot.sendNs + 2 * periodNs(slot.rate))) {
      ++framesLate_;
      audioSamplesSent_ += audioSamples;
      if (truth_)
        truth_->skip(index_, slot.number, startNs + slot.dueNs, "late");
      continue;
    }
    // Stalled slots have already left the loop, so an unsent slot here is a --drop-every one. Its
    // audio still goes out below.
    if (!slot.send && truth_)
      truth_->skip(index_, slot.number, startNs + slot.dueNs, "drop-every");
    if (slot.send) {
      // Without a loop for this rate, as in live mode, the frame is rendered now.
      const bool prepared = size_t(slot.rateIndex) < loops_.size();
      // Live frames are rendered into the sender's own buffer where it lends
      // one, which a raw frame then leaves in without another copy.
      uint8_t* picture = nullptr;
      if (!prepared) {
        picture = tavo_ndi_send_get_video_buffer(sender_, options_.width, options_.height,
                                                 NDIlib_FourCC_video_type_UYVY);
        renderer_.render(slot.number, picture ? picture : picture_.data(), options_.width * 2);
      }
      // On record just before the runtime has it: a sender killed in between
      // leaves a frame the truth has and no receiver got, never the reverse.
      if (truth_)
        truth_->frame(index_, framesSent_.load(), slot.number, startNs + slot.dueNs, nsOf(Clock::now()),
                      slot.rate.n, slot.rate.d);
      if (prepared) {
        const auto& loop = loops_[size_t(slot.rateIndex)];
        // Frame 119 of a 119-frame loop shows picture 0 again. Using the slot number keeps the
        // picture in step across skipped frames.
        tavo_ndi_send_send_prepared(sender_, loop[size_t(slot.number % int64_t(loop.size()))]);
      } else if (picture) {
        const NDIlib_video_frame_v2_t frame = videoFrame(options_, slot.rate, picture);
        tavo_ndi_send_send_video_buffer(sender_, &frame);
      } else {
        const NDIlib_video_frame_v2_t frame = videoFrame(options_, slot.rate, picture_.data());
        NDIlib_send_send_video_v2(sender_, &frame);
      }
      // Raised after the truth record, so sequence numbers start at 0 and count only sent frames.
      ++framesSent_;
    }
    if (options_.audio)
      sendAudio(audioSamples);
    // Must follow sendAudio, which reads the old total as its phase. It advances even without
    // --audio.
    audioSamplesSent_ += audioSamples;
  }
  if (truth_)
    truth_->end(index_, framesSent_.load());
  // Set last, after the end record is written.
  finished_ = true;
}

} // namespace tavo::source
