#pragma once

// What the window knows about one discovered source; the numbers stay 0 until
// the source's info probe has answered.
struct SourceInfo {
  const char* name = nullptr;
  const char* url = nullptr;
  int format = 0;
  int width = 0;
  int height = 0;
  double fps = 0.0; // the exact nominal rate N / D
  int codec = 0;    // how the video crosses the network (tavo_ndi_video_codec_e); 0 unknown
  int index = 0;
};
