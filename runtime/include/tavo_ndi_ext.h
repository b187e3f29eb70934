/* Tavo's own additions to the NDI C API. */
#ifndef TAVO_NDI_EXT_H
#define TAVO_NDI_EXT_H

#ifdef __cplusplus
extern "C" {
#endif

/* One line naming the backend in use and its version, for example
 * "builtin 1.0 (protocol 1, SpeedHQ)". Chooses the backend if no NDIlib_*
 * call has done so yet. The text stays valid for the life of the process. */
const char* tavo_ndi_backend_report(void);

#ifdef __cplusplus
}
#endif

#endif /* TAVO_NDI_EXT_H */
