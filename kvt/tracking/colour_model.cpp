/*
 * Turns 8-bit colours into hue, lightness and saturation on a scale up to 240, once in integers
 * and once in reals, and cuts the round sample of a marker out of a frame. CaptureSampleImage
 * derives a square from the marker rectangle with SampleCircleSquare and copies the pixels that
 * InEllipse accepts; the conversions share no state with it.
 */
#include "kvt/tracking/colour_model.h"

#include <algorithm>

HlsInt RGBtoHLS(uint8_t red, uint8_t green, uint8_t blue) {
    const int32_t r = red, g = green, b = blue;
    const int32_t mx = std::max({r, g, b});
    const int32_t mn = std::min({r, g, b});
    HlsInt out;
    // Adding 255, half of 510, makes the truncating division round to nearest: (255, 0, 0) gives
    // 61455 / 510 = 120.
    out.lightness = std::min(((mx + mn) * 240 + 255) / 510, 240);
    if (mx == mn) {
        out.saturation = 0;
        out.hue = 160;
        return out;
    }
    const int32_t d = mx - mn;
    // Neither divisor can be zero, because mx > mn keeps mx + mn between 1 and 509.
    int32_t s = out.lightness <= 120 ? (d * 240 + (mx + mn) / 2) / (mx + mn)
                                     : (d * 240 + (510 - mx - mn) / 2) / (510 - mx - mn);
    out.saturation = std::min(s, 240);
    const int32_t dr = ((mx - r) * 40 + d / 2) / d;
    const int32_t dg = ((mx - g) * 40 + d / 2) / d;
    const int32_t db = ((mx - b) * 40 + d / 2) / d;
    int32_t h;
    if (r == mx)
        h = db - dg;
    else if (g == mx)
        h = 80 + dr - db;
    else
        h = 160 + dg - dr;
    // Reds that lean to blue come out negative and wrap round the circle: (255, 0, 128) has db =
    // 20 and dg = 40, so -20 becomes 220.
    if (h < 0)
        h += 240;
    if (h > 240)
        h -= 240;
    out.hue = h;
    return out;
}

HlsReal RGBtoHLSReal(uint8_t red, uint8_t green, uint8_t blue) {
    const double r = red, g = green, b = blue;
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    HlsReal out;
    // The added half is not truncated away here, so black has lightness 0.5 where RGBtoHLS gives
    // 0. In the hue it cancels between the two subtracted terms.
    out.lightness = ((mx + mn) * 240 + 255) / 510;
    if (out.lightness >= 240)
        out.lightness = 240;
    if (mx == mn) {
        out.saturation = 0;
        out.hue = 160;
        return out;
    }
    const double d = mx - mn;
    double s = out.lightness <= 120 ? (d * 240 + (mx + mn) * 0.5) / (mx + mn)
                                    : (d * 240 + (510 - mx - mn) * 0.5) / (510 - mx - mn);
    out.saturation = s >= 240 ? 240 : s;
    const double dr = (d * 0.5 + (mx - r) * 40) / d;
    const double dg = (d * 0.5 + (mx - g) * 40) / d;
    const double db = (d * 0.5 + (mx - b) * 40) / d;
    double h;
    if (r == mx)
        h = db - dg;
    else if (g == mx)
        h = 80 + dr - db;
    else
        h = 160 + dg - dr;
    if (h < 0)
        h += 240;
    if (h > 240)
        h -= 240;
    out.hue = h;
    return out;
}

RectI SampleCircleSquare(const RectI& rc) {
    RectI sq = rc;
    const int32_t w = rc.width();
    const int32_t h = rc.height();
    // A 10 by 6 rectangle loses 2 columns on each side to become 6 by 6, and the final growth
    // makes it 8 by 8.
    if (h < w) {
        const int32_t s = (w - h) / 2;
        sq.left += s;
        sq.right -= s;
    } else {
        const int32_t s = (h - w) / 2;
        sq.top += s;
        sq.bottom -= s;
    }
    return RectI(sq.left - 1, sq.top - 1, sq.right + 1, sq.bottom + 1);
}

bool CaptureSampleImage(const FrameImage& frame, const RectI& rcSample, CapturedSample& out) {
    if (rcSample.isEmpty())
        return false;
    const RectI sq = SampleCircleSquare(rcSample);
    if (sq.left < 0 || sq.top < 0 || sq.right > frame.width || sq.bottom > frame.height)
        return false;
    if (!frame.IsValid())
        return false;
    CapturedSample s;
    s.nWidth = sq.width();
    s.nHeight = sq.height();
    s.nStride = FrameImage::strideFor(s.nWidth);
    s.image.assign(static_cast<size_t>(s.nStride) * s.nHeight, 255);
    int32_t count = 0;
    for (int32_t y = sq.top; y < sq.bottom; ++y) {
        // Both images are stored bottom-up, so row y counted from the top starts at row height - 1
        // - y of the buffer.
        const uint8_t* src =
            frame.bits.data() + static_cast<size_t>(frame.height - 1 - y) * frame.stride;
        uint8_t* dst =
            s.image.data() + static_cast<size_t>(s.nHeight - 1 - (y - sq.top)) * s.nStride;
        for (int32_t x = sq.left; x < sq.right; ++x) {
            if (!InEllipse(sq, x, y))
                continue;
            std::copy_n(src + static_cast<size_t>(x) * 3, 3,
                        dst + static_cast<size_t>(x - sq.left) * 3);
            ++count;
        }
    }
    s.nLimit = count;
    out = std::move(s);
    return true;
}
