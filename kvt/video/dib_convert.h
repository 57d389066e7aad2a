#pragma once
// Conversion of a packed device-independent bitmap to the 24-bit frame image.

#include "kvt/video/frame_source.h"

#include <cstdint>
#include <optional>
#include <span>

// Size of the bitmap information header that starts a packed bitmap.
constexpr size_t kBitmapInfoHeaderSize = 40;

// Converts a packed bitmap (information header, colour table, pixel rows) of 4, 8, 16, 24
// or 32 bits per pixel to the 24-bit bottom-up frame image. 4- and 8-bit bitmaps may be
// run-length encoded (compression 2 and 1); the others must be uncompressed. A height of 0
// is derived from the image size; a negative height marks top-down rows. 16-bit pixels
// carry 5 bits per component, blue lowest, each scaled by 255 / 31; 32-bit pixels give
// their first three bytes. Pixels a run-length bitmap skips stay black. Nothing for any
// other depth or compression, or a bitmap whose data is shorter than its header declares.
std::optional<FrameImage> DibToFrameImage(std::span<const uint8_t> dib);
