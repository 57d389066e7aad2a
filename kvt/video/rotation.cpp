/*
 * Reorders the 3-byte pixels of a frame image: a mirror swaps them within each row, while a
 * quarter turn builds a second image, because the row length changes and source pixels are still
 * needed while the target is written.
 */
#include "kvt/video/rotation.h"

#include <algorithm>
#include <cstddef>
#include <utility>

void MirrorRows(uint8_t* bits, int32_t width, int32_t height, int32_t stride) {
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* p = bits + static_cast<ptrdiff_t>(row) * stride;
        for (int32_t j = 0, k = width - 1; j < k; ++j, --k) {
            std::swap_ranges(p + 3 * j, p + 3 * j + 3, p + 3 * k);
        }
    }
}

void RotateFrameImage(FrameImage& image, int32_t code) {
    if (code == 2) {
        MirrorRows(image.bits.data(), image.width, image.height, image.stride);
        return;
    }
    if (code != 1 && code != -1) {
        return;
    }
    const int32_t w = image.width;
    const int32_t h = image.height;
    FrameImage out;
    out.width = h;
    out.height = w;
    out.stride = FrameImage::strideFor(h);
    out.bits.assign(static_cast<size_t>(out.stride) * w, 0);
    // Rows are bottom-up: row 0 is the bottom row of the picture.
    for (int32_t i = 0; i < out.height; ++i) {
        uint8_t* dst = &out.bits[static_cast<size_t>(i) * out.stride];
        for (int32_t j = 0; j < out.width; ++j, dst += 3) {
            // For the bottom-left target pixel (i = j = 0), code 1 takes the source's bottom-right
            // pixel and code -1 its top-left one, as a clockwise and a counter-clockwise turn
            // require.
            const int32_t row = code == -1 ? h - 1 - j : j;
            const int32_t col = code == -1 ? i : w - 1 - i;
            const uint8_t* src = &image.bits[static_cast<size_t>(row) * image.stride + 3 * col];
            std::copy(src, src + 3, dst);
        }
    }
    image = std::move(out);
}
