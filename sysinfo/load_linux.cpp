// The machine's load on Linux: /proc/stat for the CPUs, the GPU drivers'
// sysfs figures and NVIDIA's management library, loaded when present.
#include "linuxsources.h"
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <dlfcn.h>

namespace linuxsources {

bool parseProcStat(const QByteArray& text, platform::CpuTimes& times) {
  for (const QByteArray& line : text.split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.isEmpty() || fields.first() != "cpu")
      continue;
    // user nice system idle iowait irq softirq steal; guest time is already
    // counted in user and nice.
    if (fields.size() < 5)
      return false;
    uint64_t values[8] = {};
    for (int i = 0; i < 8 && i + 1 < fields.size(); ++i) {
      bool ok = false;
      values[i] = fields.at(i + 1).toULongLong(&ok);
      if (!ok)
        return false;
    }
    uint64_t total = 0;
    for (uint64_t v : values)
      total += v;
    times.total = total;
    times.busy = total - values[3] - values[4];
    return true;
  }
  return false;
}

namespace {

int readPercent(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return 0;
  // "37", "37 %" or devfreq's "37@600000000Hz": the leading number.
  const QByteArray text = file.read(64).trimmed();
  int end = 0;
  while (end < text.size() && text.at(end) >= '0' && text.at(end) <= '9')
    ++end;
  return text.left(end).toInt();
}

QStringList entries(const QString& folder, const QStringList& filters = {}) {
  return QDir(folder).entryList(filters, QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

} // namespace

int sysfsGpuBusy(const QString& root) {
  int sum = 0;
  static const QRegularExpression card(QStringLiteral("^card[0-9]+$"));
  for (const QString& name : entries(root + QStringLiteral("/class/drm")))
    if (card.match(name).hasMatch())
      sum += readPercent(QStringLiteral("%1/class/drm/%2/device/gpu_busy_percent").arg(root, name));
  for (const QString& name : entries(root + QStringLiteral("/class/kgsl")))
    sum += readPercent(QStringLiteral("%1/class/kgsl/%2/gpu_busy_percentage").arg(root, name));
  // devfreq also governs memory buses and other blocks: GPUs only.
  static const QRegularExpression gpu(QStringLiteral("gpu|mali"), QRegularExpression::CaseInsensitiveOption);
  for (const QString& name : entries(root + QStringLiteral("/class/devfreq")))
    if (gpu.match(name).hasMatch())
      sum += readPercent(QStringLiteral("%1/class/devfreq/%2/load").arg(root, name));
  return sum;
}

} // namespace linuxsources

namespace platform {

bool readCpuTimes(CpuTimes& times) {
  QFile file(QStringLiteral("/proc/stat"));
  if (!file.open(QIODevice::ReadOnly))
    return false;
  return linuxsources::parseProcStat(file.readLine(4096), times);
}

namespace {

// The few calls of NVIDIA's management library that the busy figure needs,
// bound by name when the driver installed the library. It stays loaded for
// the program's life.
class Nvml {
public:
  Nvml() {
    library = dlopen("libnvidia-ml.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library)
      return;
    auto init = reinterpret_cast<int (*)()>(dlsym(library, "nvmlInit_v2"));
    count = reinterpret_cast<int (*)(unsigned*)>(dlsym(library, "nvmlDeviceGetCount_v2"));
    handle = reinterpret_cast<int (*)(unsigned, void**)>(dlsym(library, "nvmlDeviceGetHandleByIndex_v2"));
    utilization =
        reinterpret_cast<int (*)(void*, Utilization*)>(dlsym(library, "nvmlDeviceGetUtilizationRates"));
    ready = init && count && handle && utilization && init() == 0;
  }
  Nvml(const Nvml&) = delete;
  Nvml& operator=(const Nvml&) = delete;

  int busy() const {
    unsigned devices = 0;
    if (!ready || count(&devices) != 0)
      return 0;
    int sum = 0;
    for (unsigned i = 0; i < devices; ++i) {
      void* device = nullptr;
      Utilization rates{};
      if (handle(i, &device) == 0 && utilization(device, &rates) == 0)
        sum += static_cast<int>(rates.gpu);
    }
    return sum;
  }

private:
  struct Utilization {
    unsigned gpu, memory;
  };
  void* library = nullptr;
  bool ready = false;
  int (*count)(unsigned*) = nullptr;
  int (*handle)(unsigned, void**) = nullptr;
  int (*utilization)(void*, Utilization*) = nullptr;
};

} // namespace

int gpuLoad() {
  static const Nvml nvml;
  return linuxsources::sysfsGpuBusy(QStringLiteral("/sys")) + nvml.busy();
}

} // namespace platform
