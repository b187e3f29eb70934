// The built-in backend's side of our C API extensions (tavo_ndi_ext.h).
#pragma once

#include "tavo_ndi_ext.h"

namespace tavo::builtin {

const char* sendGetUrl(NDIlib_send_instance_t sender);
tavo_ndi_prepared_video_t* sendPrepareVideo(NDIlib_send_instance_t sender,
                                            const NDIlib_video_frame_v2_t* video);
void sendSendPrepared(NDIlib_send_instance_t sender, const tavo_ndi_prepared_video_t* prepared);
void preparedVideoFree(tavo_ndi_prepared_video_t* prepared);

} // namespace tavo::builtin
