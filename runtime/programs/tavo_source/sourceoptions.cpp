/*
 * Turns the argument list of tavo-source into a ParsedOptions and supplies the help text and
 * source names. parseSourceOptions walks the arguments once, hands each value to a small strict
 * parser that refuses trailing text and out-of-range values, and returns at the first error. The
 * faults collected on the way are sorted by time at the end, which SendSchedule relies on. Nothing
 * here prints or exits; the outcome is in ok, error and options.
 */
#include "sourceoptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tavo::source {

namespace {

// Whole-string decimal parse with inclusive bounds. The first check refuses what strtoll would let
// through: leading blanks, a plus sign, and the empty string, which would otherwise read as 0.
bool parseInt(const std::string& text, int64_t min, int64_t max, int64_t* value) {
  if (text.empty() || text[0] == '+' || std::isspace(static_cast<unsigned char>(text[0])))
    return false;
  // strtoll reports overflow only through errno and never clears it, so a stale error would reject
  // a good number.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // "12ms" stops at 'm' and fails here, as does a lone "-", where nothing is converted.
  if (errno != 0 || *end != '\0' || parsed < min || parsed > max)
    return false;
  *value = parsed;
  return true;
}

// Chosen when the target is an int. The bounds are ints too, so the narrowing below cannot lose
// anything.
bool parseInt(const std::string& text, int min, int max, int* value) {
  int64_t parsed = 0;
  if (!parseInt(text, int64_t{min}, int64_t{max}, &parsed))
    return false;
  *value = static_cast<int>(parsed);
  return true;
}

// Decimal seconds ("2", "1.5") to milliseconds.
bool parseSeconds(const std::string& text, int64_t* ms) {
  // Requiring a digit or a dot first keeps out signs, blanks and the words "inf" and "nan", all of
  // which strtod accepts.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
    return false;
  errno = 0;
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // The 1e7 second ceiling also keeps later arithmetic in range: it is 1e10 ms, or 1e16 ns, well
  // inside int64_t. Rounding is to the nearest millisecond, so "0.0004" becomes 0.
  if (errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 1e7)
    return false;
  *ms = static_cast<int64_t>(std::llround(seconds * 1000.0));
  return true;
}

// Splits at the first 'x', so "1920x1080x2" fails on "1080x2". The width must be even because UYVY
// stores pixels in pairs that share their chroma. Outputs may be partly written on failure.
bool parseSize(const std::string& text, int* width, int* height) {
  const auto x = text.find('x');
  if (x == std::string::npos)
    return false;
  return parseInt(text.substr(0, x), kMinWidth, kMaxWidth, width) &&
         parseInt(text.substr(x + 1), kMinHeight, kMaxHeight, height) && *width % 2 == 0;
}

// "SEC:REST"
bool splitAt(const std::string& text, int64_t* atMs, std::string* rest) {
  // "5:200" gives atMs 5000 and rest "200". The rest is not checked here; each caller parses it in
  // its own way.
  const auto colon = text.find(':');
  if (colon == std::string::npos)
    return false;
  *rest = text.substr(colon + 1);
  return parseSeconds(text.substr(0, colon), atMs);
}

} // namespace

// A plain "N" keeps the denominator 1 and is limited to 1000. *rate is written only on success.
bool parseFrameRate(const std::string& text, FrameRate* rate) {
  FrameRate parsed{0, 1};
  const auto slash = text.find('/');
  if (slash == std::string::npos) {
    if (!parseInt(text, 1, 1000, &parsed.n))
      return false;
  } else if (!parseInt(text.substr(0, slash), 1, 1000000000, &parsed.n) ||
             !parseInt(text.substr(slash + 1), 1, 1000000000, &parsed.d)) {
    return false;
  }
  // Each part of N/D may be large, so the quotient needs its own check: "60000/1001" is about
  // 59.94 and passes, "1/2" is 0.5 and fails. The lower bound guarantees d <= n, which the time
  // arithmetic in SendSchedule depends on.
  const double fps = double(parsed.n) / parsed.d;
  if (fps < 1.0 || fps > 1000.0)
    return false;
  *rate = parsed;
  return true;
}

// Single values given twice keep the last one, while stalls and rate changes accumulate. --help
// does not end the walk, so a bad argument after it still fails.
ParsedOptions parseSourceOptions(const std::vector<std::string>& args) {
  ParsedOptions result;
  SourceOptions& o = result.options;
  // Returns a copy of the result as it stands, so the options of a failed parse may be half filled
  // and hold the rejected value.
  auto fail = [&result](const std::string& message) {
    result.ok = false;
    result.error = message;
    return result;
  };

  for (size_t i = 0; i < args.size(); ++i) {
    std::string option = args[i];
    std::string value;
    bool hasValue = false;
    const auto equals = option.find('=');
    // Only long options are split, and at the first '=', so "--name=a=b" sets the name to "a=b".
    // "-h=1" stays whole and ends up as an unknown argument.
    if (option.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = option.substr(equals + 1);
      option.resize(equals);
      hasValue = true;
    }
    // Uses the text after '=' or else consumes the next argument by advancing the loop index. That
    // argument is taken as it is, even when it begins with "--".
    auto takeValue = [&]() {
      if (hasValue)
        return true;
      if (i + 1 >= args.size())
        return false;
      value = args[++i];
      return true;
    };
    // Switches refuse an attached value, so "--audio=yes" is an error rather than being silently
    // accepted.
    auto flag = [&](bool* target) {
      if (hasValue)
        return false;
      *target = true;
      return true;
    };
    const std::string bad = "invalid value for " + option + ": \"";

    if (option == "--help" || option == "-h") {
      if (!flag(&o.help))
        return fail(option + " takes no value");
    } else if (option == "--audio") {
      if (!flag(&o.audio))
        return fail(option + " takes no value");
    } else if (option == "--live") {
      if (!flag(&o.live))
        return fail(option + " takes no value");
    } else if (option == "--name" || option == "--count" || option == "--size" || option == "--rate" ||
               option == "--codec" || option == "--duration" || option == "--loop" ||
               option == "--drop-every" || option == "--jitter" || option == "--stall-at" ||
               option == "--rate-change-at" || option == "--truth") {
      if (!takeValue())
        return fail(option + " needs a value");
      bool good = false;
      if (option == "--name") {
        // NDI shows sources as "HOST (NAME)", so parentheses inside the name would make the full
        // name ambiguous. The length is counted in bytes.
        good = !value.empty() && value.size() <= 200 && value.find_first_of("()") == std::string::npos;
        o.name = value;
      } else if (option == "--count") {
        good = parseInt(value, 1, kMaxCount, &o.count);
      } else if (option == "--size") {
        good = parseSize(value, &o.width, &o.height);
      } else if (option == "--rate") {
        good = parseFrameRate(value, &o.rate);
      } else if (option == "--codec") {
        // Leaving the option out keeps Codec::RuntimeDefault, a third state that no value selects.
        good = value == "speedhq" || value == "raw";
        o.codec = value == "raw" ? Codec::Raw : Codec::SpeedHq;
      } else if (option == "--duration") {
        good = parseSeconds(value, &o.durationMs);
      } else if (option == "--loop") {
        good = parseSeconds(value, &o.loopMs) && o.loopMs >= 100 && o.loopMs <= 60000;
      } else if (option == "--drop-every") {
        // Starts at 2 because 1 would drop every frame. The default 0, meaning no drops, cannot be
        // given explicitly.
        good = parseInt(value, 2, 1000000, &o.dropEvery);
      } else if (option == "--jitter") {
        good = parseInt(value, 0, 10000, &o.jitterMs);
      } else if (option == "--stall-at") {
        Stall stall;
        std::string rest;
        // splitAt must run first, since it fills rest. The int64_t bounds match the type of
        // lengthMs and pick the wider parseInt.
        good = splitAt(value, &stall.atMs, &rest) &&
               parseInt(rest, int64_t{1}, int64_t{3600000}, &stall.lengthMs);
        o.stalls.push_back(stall);
      } else if (option == "--truth") {
        good = !value.empty();
        o.truthPath = value;
      } else if (option == "--rate-change-at") {
        RateChange change;
        std::string rest;
        good = splitAt(value, &change.atMs, &rest) && parseFrameRate(rest, &change.rate);
        o.rateChanges.push_back(change);
      }
      // Values are stored before this check, which is harmless only because a bad one ends the
      // parse here.
      if (!good)
        return fail(bad + value + "\"");
    } else {
      return fail("unknown argument: \"" + args[i] + "\"");
    }
  }

  // Stable, so entries with equal times keep their command-line order.
  std::stable_sort(o.stalls.begin(), o.stalls.end(),
                   [](const Stall& a, const Stall& b) { return a.atMs < b.atMs; });
  // SendSchedule::next steps through the changes with an index that only moves forward, so they
  // must be in time order. Of two changes at the same time, the one given last takes effect.
  std::stable_sort(o.rateChanges.begin(), o.rateChanges.end(),
                   [](const RateChange& a, const RateChange& b) { return a.atMs < b.atMs; });
  result.ok = true;
  return result;
}

// With --count 3, index 0 gives "Tavo Test 1"; a single source gets no number.
std::string sourceName(const SourceOptions& options, int index) {
  return options.count == 1 ? options.name : options.name + " " + std::to_string(index + 1);
}

// The limits and defaults in this text are typed in by hand, so a change to the constants, the
// defaults or the checks above has to be repeated here.
std::string sourceUsage() {
  return "Usage: tavo-source [OPTION]...\n"
         "Sends a moving test pattern with a frame counter as one or more NDI sources.\n"
         "\n"
         "  --name NAME            source name (default \"Tavo Test\"); with --count N the\n"
         "                         sources are \"NAME 1\" .. \"NAME N\"\n"
         "  --count N              number of sources in this process (1-64, default 1)\n"
         "  --size WxH             picture size (even width, 96x54 to 7680x4320,\n"
         "                         default 1920x1080)\n"
         "  --rate N/D             frame rate, N/D or N (1-1000 fps, default 60000/1001)\n"
         "  --codec speedhq|raw    video codec of the senders (default: the runtime's,\n"
         "                         TAVO_NDI_CODEC or SpeedHQ)\n"
         "  --audio                also send a 48 kHz stereo tone\n"
         "  --duration SEC         stop after SEC seconds (default: until SIGINT/SIGTERM)\n"
         "  --live                 encode every frame instead of looping pre-encoded ones\n"
         "  --loop SEC             length of the pre-encoded loop (0.1-60, default 2)\n"
         "\n"
         "Faults, for accuracy tests (the frame counter and time base keep running):\n"
         "  --drop-every K         do not send every K-th frame (K >= 2)\n"
         "  --jitter MS            send each frame up to MS ms early or late at random\n"
         "  --stall-at SEC:MS      at SEC seconds send nothing for MS ms (repeatable)\n"
         "  --rate-change-at SEC:N/D  from SEC seconds on, send at N/D (repeatable)\n"
         "  --truth FILE           write every frame sent (sequence, slot, monotonic\n"
         "                         send time), every slot not sent and every frame a\n"
         "                         receiver connection's queue dropped to FILE, one\n"
         "                         line each as it happens (see docs/accuracy.md)\n"
         "\n"
         "  --help                 show this help\n"
         "\n"
         "The frame counter in the picture is the frame number; in the pre-encoded\n"
         "loop it restarts with every loop. A frame that falls more than two frame\n"
         "periods behind (the process did not get to run) is skipped, not sent in a\n"
         "burst; the totals on stderr at the end count them.\n"
         "\n"
         "Prints \"backend: \" and the runtime backend in use, then one line per source\n"
         "once it is discoverable and sending:\n"
         "  announced: FULL NAME at HOST:PORT\n"
         "Invalid arguments print this help on stderr and exit with status 2.\n";
}

} // namespace tavo::source
