#pragma once

#include <cstdint>

// The frame copy for the preview: one packed picture without row padding,
// whatever stride the runtime delivered it with. No conversion: the preview
// converts from the format it is given.

// Bytes per pixel of the formats a receiver delivers (UYVY 2, BGRA 4); 0 for
// any other FourCC.
int bytesPerPixel(int fourCC);

// A new[]-allocated copy of a width x height frame whose rows start `stride`
// bytes apart in data (0: packed): height rows of width x bytesPerPixel bytes.
// Null for another format, no data, no pixels, or a stride shorter than a row.
uint8_t* copyPackedFrame(const uint8_t* data, int stride, int fourCC, int width, int height);
