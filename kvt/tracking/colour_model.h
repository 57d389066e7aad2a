#pragma once
// Marker colour model: the hue-lightness-saturation conversion (components 0-240), the
// sample circle of a marker rectangle, and sample capture from a frame image.

#include "common/geometry.h"
#include "kvt/tracking/sample_view.h"
#include "kvt/video/frame_source.h"

#include <cstdint>
#include <vector>

// One colour in hue-lightness-saturation form; a grey has hue 160 and saturation 0.
struct HlsInt {
    int32_t hue = 0;
    int32_t lightness = 0;
    int32_t saturation = 0;
};
struct HlsReal {
    double hue = 0;
    double lightness = 0;
    double saturation = 0;
};

// Integer conversion, every division truncating toward zero. Hue 0-239, lightness and
// saturation 0-240.
HlsInt RGBtoHLS(uint8_t red, uint8_t green, uint8_t blue);
// The same steps in real arithmetic without truncation.
HlsReal RGBtoHLSReal(uint8_t red, uint8_t green, uint8_t blue);

// The bounding square of the circle inscribed in a marker rectangle: the largest square
// centred in it, grown by one pixel on every side.
RectI SampleCircleSquare(const RectI& rc);

// True when pixel (x, y) lies inside the ellipse inscribed in `box`: the pixel's centre
// lies on or inside the ellipse. The test only depends on the position relative to `box`,
// so a sample image and the frame square it came from hold the same pixels.
inline bool InEllipse(const RectI& box, int32_t x, int32_t y) {
    const int64_t w = box.right - box.left;
    const int64_t h = box.bottom - box.top;
    if (w <= 0 || h <= 0)
        return false;
    const int64_t u = 2 * int64_t{x} + 1 - (int64_t{box.left} + box.right);
    const int64_t v = 2 * int64_t{y} + 1 - (int64_t{box.top} + box.bottom);
    return u * u * h * h + v * v * w * w <= w * w * h * h;
}

// A sample image as taken by CaptureSample: bottom-up 24-bit rows, white outside the
// circle, and the number of pixels inside it.
struct CapturedSample {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nStride = 0;
    std::vector<uint8_t> image;
    int32_t nLimit = 0;
};

// Takes the pixels of `frame` inside the circle of `rcSample` into `out`. Returns false and
// leaves `out` alone when the rectangle is empty or the circle's square does not lie inside
// the frame, so the caller keeps its previous sample.
bool CaptureSampleImage(const FrameImage& frame, const RectI& rcSample, CapturedSample& out);
