/*
 * Logs the runtime's backend report, asking for it only when info messages are on.
 */
#include "runtimelog.h"

#include "tavo_ndi_ext.h"

Q_LOGGING_CATEGORY(lcRuntime, "tavo.runtime", QtWarningMsg)

void logRuntimeBackend() {
  if (lcRuntime().isInfoEnabled())
    qCInfo(lcRuntime) << "NDI runtime:" << tavo_ndi_backend_report();
}
