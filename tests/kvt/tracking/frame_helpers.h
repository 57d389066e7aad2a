#pragma once
// Small in-memory frames and samples for the tracking tests.

#include "kvt/tracking/colour_model.h"
#include "kvt/tracking/sample_view.h"
#include "kvt/video/frame_source.h"

#include <cstdint>
#include <ostream>

// Readable test output for points and rectangles.
inline void PrintTo(const PointI& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}
inline void PrintTo(const RectI& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

struct Bgr {
    uint8_t b = 0, g = 0, r = 0;
};

// The red of the tests' upper-jaw markers.
inline constexpr Bgr kRed{30, 30, 220};

inline FrameImage MakeFrame(int32_t w, int32_t h, Bgr fill = {}) {
    FrameImage f;
    f.width = w;
    f.height = h;
    f.stride = FrameImage::strideFor(w);
    f.bits.assign(static_cast<size_t>(f.stride) * h, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = f.bits.data() + static_cast<size_t>(h - 1 - y) * f.stride + x * 3;
            p[0] = fill.b;
            p[1] = fill.g;
            p[2] = fill.r;
        }
    return f;
}

// Pixel (x, y) counted from the top-left corner.
inline uint8_t* PixelAt(FrameImage& f, int32_t x, int32_t y) {
    return f.bits.data() + static_cast<size_t>(f.height - 1 - y) * f.stride + x * 3;
}

inline void SetPixel(FrameImage& f, int32_t x, int32_t y, Bgr c) {
    uint8_t* p = PixelAt(f, x, y);
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

// A filled disc of radius `radius` around (cx, cy), clipped to the frame.
inline void FillDisc(FrameImage& f, int32_t cx, int32_t cy, int32_t radius, Bgr c) {
    for (int32_t y = cy - radius; y <= cy + radius; ++y)
        for (int32_t x = cx - radius; x <= cx + radius; ++x)
            if (x >= 0 && y >= 0 && x < f.width && y < f.height &&
                (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                SetPixel(f, x, y, c);
}

inline SampleView ViewOf(const CapturedSample& s, const RectI& rc) {
    SampleView v;
    v.nWidth = s.nWidth;
    v.nHeight = s.nHeight;
    v.nStride = s.nStride;
    v.bits = s.image.data();
    v.size = s.image.size();
    v.rcSample = rc;
    v.nLimit = s.nLimit;
    return v;
}
