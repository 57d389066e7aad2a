#pragma once
// A read-only view of one marker sample, as the detection reads it.

#include "common/geometry.h"

#include <cstddef>
#include <cstdint>

struct SampleView {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nStride = 0;
    const uint8_t* bits = nullptr; // nStride * nHeight bytes, rows bottom-up
    size_t size = 0;               // bytes available at `bits`
    RectI rcSample;
    int32_t nLimit = 0; // number of sample pixels (inside the circle)

    // True when the image is present and large enough for its own size fields.
    bool hasImage() const {
        return bits != nullptr && nWidth > 0 && nHeight > 0 &&
               int64_t{nStride} >= int64_t{nWidth} * 3 &&
               static_cast<int64_t>(size) >= int64_t{nStride} * nHeight;
    }
    // Pixel (x, y) of the image counted from the top-left corner: blue, green, red.
    const uint8_t* pixel(int32_t x, int32_t y) const {
        return bits + static_cast<size_t>(nHeight - 1 - y) * nStride + static_cast<size_t>(x) * 3;
    }
};
