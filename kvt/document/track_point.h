#pragma once
// The marker sample of one slot: the sample image cut from a frame and where the marker
// was found. The pixel block is owned by the record.

#include "common/geometry.h"

#include <cstdint>
#include <vector>

struct tagTrackPoint {
    int32_t nWidth = 0;  // sample width in pixels
    int32_t nStride = 0; // bytes per row: nWidth * 3 rounded up to a multiple of 4
    int32_t nHeight = 0; // rows
    RectI rcSample;      // frame region the sample came from; empty = no sample
    PointI ptPos{-1, -1};
    std::vector<uint8_t> hImage; // nStride * nHeight bytes, 24-bit rows bottom-up
    int32_t nLimit = 0;          // pixels inside the sample circle

    // A cleared slot: all numbers 0, position (-1, -1), empty rectangle, no image.
    void Clear() { *this = tagTrackPoint(); }
    bool operator==(const tagTrackPoint&) const = default;
};
