// Colour conversion of received raw frames into what the receiver asked for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo::builtin {

// The FourCC a frame of `source` FourCC is delivered in under this receiver
// colour format (NDIlib_recv_color_format_e).
uint32_t deliveredFourCC(int colorFormat, uint32_t source);

// Converts a packed frame (lines tight, as on the wire) of `source` FourCC
// into `target` (UYVY, BGRA, BGRX, RGBA or RGBX), lines tight; false when
// this pair is not supported.
bool convertFrame(uint32_t source, const uint8_t* in, int xres, int yres, uint32_t target, uint8_t* out);

} // namespace tavo::builtin
