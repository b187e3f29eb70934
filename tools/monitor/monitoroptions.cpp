/*
 * Turns the command line into MonitorOptions, or into one sentence saying what is wrong with it.
 * parseMonitorOptions() first walks the arguments, checking each value as it is read through
 * parseListen() or parseDuration(), and stops at the first error. The rules about combinations
 * come after the walk, because options may stand in any order.
 */
#include "monitoroptions.h"

#include <QRegularExpression>

namespace {

constexpr qint64 MaxRotateSeconds = 24 * 3600;

const char* const Usage =
    "Usage: tavo-monitor (--source NAME ... | --all) [--listen HOST:PORT] [--record-dir DIR [--rotate "
    "TIME]]\n"
    "Receives NDI sources around the clock and serves their frame rates, drops and silences as Prometheus\n"
    "metrics at http://HOST:PORT/metrics; with --record-dir it also keeps every frame in rotated test\n"
    "records that tavo-report reads.\n"
    "\n"
    "  --source NAME     a source to receive, its full name \"HOST (name)\" (repeatable)\n"
    "  --all             every source discovery lists, including those that appear later\n"
    "  --listen H:P      the address to serve the metrics on (default 127.0.0.1:9777, this\n"
    "                    machine only); the endpoint has no authentication: open it to other\n"
    "                    hosts only behind the network's own controls\n"
    "  --record-dir DIR  write each source's records and summaries to DIR\n"
    "  --rotate TIME     close, summarise and start the records every TIME, 1 s to 24 h\n"
    "                    (default 1h; 90s, 30m, 2h, 1h30m, or seconds)\n"
    "  --help            show this help\n"
    "\n"
    "A source that goes away is kept, marked down, and received again when it returns. Runs until\n"
    "SIGTERM or SIGINT, then closes its records and exits with status 0. Invalid arguments: status 2;\n"
    "an address it cannot listen on or a record folder it cannot write: status 1.\n"
    "See docs/monitor.md.\n";

// An IPv4 address in dotted decimal, each part 0..255 without a leading 0.
bool isIpv4(const QString& text) {
  static const QRegularExpression part(QStringLiteral("^(0|[1-9][0-9]{0,2})$"));
  const QStringList parts = text.split('.');
  // The split keeps empty parts, so "1..2.3" has four parts and is refused by the pattern below,
  // while "1.2.3" is refused here.
  if (parts.size() != 4)
    return false;
  for (const QString& p : parts)
    if (!part.match(p).hasMatch() || p.toInt() > 255)
      return false;
  return true;
}

bool parseListen(const QString& text, MonitorOptions& options) {
  const int colon = text.lastIndexOf(':');
  bool ok = false;
  const int port = text.mid(colon + 1).toInt(&ok);
  // IPv4 only: the exposer's server is built without IPv6.
  if (colon <= 0 || !ok || port < 0 || port > 65535 || !isIpv4(text.left(colon)))
    return false;
  options.listenHost = text.left(colon);
  options.listenPort = port;
  return true;
}

} // namespace

qint64 parseDuration(const QString& text) {
  // The range is checked in seconds before the conversion to milliseconds, so the product is at
  // most 86400000 and cannot overflow.
  auto inRange = [](qint64 seconds) {
    return seconds >= 1 && seconds <= MaxRotateSeconds ? seconds * 1000 : -1;
  };
  bool plain = false;
  // Plain numbers go first because the pattern below demands a unit. A negative number also parses
  // here and is then refused by the range.
  const qint64 seconds = text.toLongLong(&plain);
  if (plain)
    return inRange(seconds);
  // Units must come in the order h, m, s, and each may be left out; a missing one counts as 0.
  // "1h30m" gives 3600 + 1800 = 5400 s, returned as 5400000 ms.
  static const QRegularExpression form(QStringLiteral("^(?:(\\d+)h)?(?:(\\d+)m)?(?:(\\d+)s)?$"));
  const QRegularExpressionMatch match = form.match(text);
  // With every unit optional the pattern matches an empty text too, hence the separate test.
  if (text.isEmpty() || !match.hasMatch())
    return -1;
  const qint64 total = match.captured(1).toLongLong() * 3600 + match.captured(2).toLongLong() * 60 +
                       match.captured(3).toLongLong();
  return inRange(total);
}

QString monitorUsage() {
  return QString::fromUtf8(Usage);
}

MonitorOptionsResult parseMonitorOptions(const QStringList& arguments) {
  MonitorOptionsResult result;
  MonitorOptions& o = result.options;
  // rotateMs starts with a valid default, so its value cannot tell whether --rotate was given.
  bool rotateGiven = false;
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& arg = arguments.at(i);
    const bool takesValue =
        arg == "--source" || arg == "--listen" || arg == "--record-dir" || arg == "--rotate";
    // Checked once for all options with a value, so that each arguments.at(++i) below stays within
    // the list.
    if (takesValue && i + 1 >= arguments.size()) {
      result.error = arg + " needs a value";
      return result;
    }
    if (arg == "--help") {
      o.help = true;
    } else if (arg == "--all") {
      o.all = true;
    } else if (arg == "--source") {
      const QString name = arguments.at(++i);
      if (name.isEmpty()) {
        result.error = "--source needs a name";
        return result;
      }
      // A name given twice is kept once, in its first place.
      if (!o.sources.contains(name))
        o.sources.append(name);
    } else if (arg == "--listen") {
      if (!parseListen(arguments.at(++i), o)) {
        result.error = "--listen takes an IPv4 address and a port, such as 127.0.0.1:9777";
        return result;
      }
    } else if (arg == "--record-dir") {
      o.recordDir = arguments.at(++i);
      if (o.recordDir.isEmpty()) {
        result.error = "--record-dir needs a folder";
        return result;
      }
    } else if (arg == "--rotate") {
      o.rotateMs = parseDuration(arguments.at(++i));
      rotateGiven = true;
      if (o.rotateMs < 0) {
        result.error = "--rotate takes a time from one second to 24 hours, such as 1h, 30m or 90s";
        return result;
      }
    } else {
      result.error = "unknown argument " + arg;
      return result;
    }
  }
  // Help needs no sources, so it skips the checks on combinations; a bad argument before or after
  // --help has already been reported by the loop.
  if (o.help)
    return result;
  if (o.sources.isEmpty() && !o.all)
    result.error = "name the sources with --source NAME, or take every source with --all";
  else if (!o.sources.isEmpty() && o.all)
    result.error = "--source and --all exclude each other";
  else if (rotateGiven && o.recordDir.isEmpty())
    result.error = "--rotate needs --record-dir";
  return result;
}
