/*
 * Computes and draws a face whose jaw movement follows from the settings and the seed alone. The
 * constructor draws every random number once, so the later calls are const and frames can be asked
 * for in any order. Marker positions start as unrounded centres from HeadOffset and Opening; they
 * are then rounded unless `subpixel` is set, and mirrored last. The drawing takes the same centres
 * before mirroring and flips the finished picture, which keeps the reported positions and the
 * pixels in agreement.
 */
#include "demo_scene.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Parts of a cycle: opening, closing, then a rest with the mouth closed.
constexpr double kOpenPart = 0.42;
constexpr double kClosePart = 0.42;

// Pixels outside the picture are dropped, so shapes may reach over an edge. The stride is in bytes
// and may be larger than 3 * w.
void Put(uint8_t* rgb, int stride, int w, int h, int x, int y, const uint8_t c[3]) {
    if (x >= 0 && x < w && y >= 0 && y < h) {
        uint8_t* p = rgb + static_cast<ptrdiff_t>(y) * stride + 3 * x;
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
    }
}

// Fills the ellipse of centre (cx, cy) and radii (rx, ry).
void Ellipse(uint8_t* rgb, int stride, int w, int h, double cx, double cy, double rx, double ry,
             const uint8_t c[3]) {
    // The cast cuts towards zero, so the box is one pixel wider on each side and the test inside
    // decides. Both radii must be above 0, as they are divided by.
    for (int y = static_cast<int>(cy - ry) - 1; y <= static_cast<int>(cy + ry) + 1; ++y) {
        for (int x = static_cast<int>(cx - rx) - 1; x <= static_cast<int>(cx + rx) + 1; ++x) {
            const double u = (x - cx) / rx;
            const double v = (y - cy) / ry;
            if (u * u + v * v <= 1.0) {
                Put(rgb, stride, w, h, x, y, c);
            }
        }
    }
}

} // namespace

DemoScene::DemoScene(const DemoSettings& settings) : m_s(settings) {
    // At least one frame, however short the length; 20 seconds at 30 fps give 600.
    m_frameCount = std::max(1, static_cast<int>(std::lround(m_s.seconds * m_s.fps)));
    const int cycles = std::max(1, m_s.cycles);
    // Whole frames only: 600 frames in 8 cycles give 75 each, while 610 give 76 and leave 2 frames
    // over at the end.
    m_cycleFrames = std::max(4, m_frameCount / cycles);
    // The order of the draws is part of what a seed means: amplitude and lateral for each cycle,
    // then the two head phases. Moving or adding a draw changes the movie of an existing seed.
    std::mt19937 random(m_s.seed);
    std::uniform_real_distribution<double> spread(0.85, 1.15);
    std::uniform_real_distribution<double> side(-1.0, 1.0);
    for (int c = 0; c < cycles; ++c) {
        // At a height of 480 the drop is 43.2 pixels give or take 15%, about 36.7 to 49.7. Cycles
        // left out of the list below get their values too, so the index stays the cycle number.
        m_amplitude.push_back(0.09 * m_s.height * spread(random));
        m_lateral.push_back(0.012 * m_s.width * side(random));
        DemoCycle cycle;
        cycle.start = c * m_cycleFrames;
        cycle.peak =
            std::min(m_frameCount - 1,
                     cycle.start + static_cast<int>(std::lround(kOpenPart * m_cycleFrames)));
        // With 75 frames per cycle the mouth closes 63 frames after the start. With 10 frames and
        // 8 cycles, each takes 4 frames, the starts 0, 4 and 8 are listed, and the last one's peak
        // and end are both held at 9.
        cycle.end = std::min(
            m_frameCount - 1,
            cycle.start + static_cast<int>(std::lround((kOpenPart + kClosePart) * m_cycleFrames)));
        // Too many cycles for the frames: those starting past the last frame are not listed.
        if (cycle.start < m_frameCount) {
            m_cycles.push_back(cycle);
        }
    }
    std::uniform_real_distribution<double> phase(0.0, 2.0 * kPi);
    m_headPhaseX = phase(random);
    m_headPhaseY = phase(random);
}

double DemoScene::Opening(int frame, double* phaseOut, int* cycleOut) const {
    const int cycle = frame / m_cycleFrames;
    if (cycle >= static_cast<int>(m_amplitude.size())) {
        // The out parameters are left untouched here, so callers must set them beforehand.
        return 0.0; // frames left over after the last cycle: closed
    }
    const double p = static_cast<double>(frame % m_cycleFrames) / m_cycleFrames;
    if (phaseOut != nullptr) {
        *phaseOut = p;
    }
    if (cycleOut != nullptr) {
        *cycleOut = cycle;
    }
    if (p < kOpenPart) {
        // Half a cosine wave: 0 at p = 0, 0.5 at 0.21 and 1 at 0.42, where the closing branch
        // takes over at 1. The speed is zero at both ends, so the jaw does not jerk.
        return (1.0 - std::cos(kPi * p / kOpenPart)) / 2.0;
    }
    if (p < kOpenPart + kClosePart) {
        return (1.0 + std::cos(kPi * (p - kOpenPart) / kClosePart)) / 2.0;
    }
    return 0.0;
}

void DemoScene::HeadOffset(int frame, double& dx, double& dy) const {
    // Time in seconds keeps the sway's speed the same at any frame rate: one swing in 6.7 seconds
    // across and 4.3 down, at most 3.84 and 2.4 pixels at 640x480.
    const double t = static_cast<double>(frame) / m_s.fps;
    dx = 0.006 * m_s.width * std::sin(2.0 * kPi * t / 6.7 + m_headPhaseX);
    dy = 0.005 * m_s.height * std::sin(2.0 * kPi * t / 4.3 + m_headPhaseY);
}

DemoPoint DemoScene::Upper(int frame) const {
    DemoPoint p = UpperUnmirrored(frame);
    // Mirrored after rounding, so the result is the very pixel the flipped picture shows: at width
    // 640, x = 100 becomes 539.
    if (m_s.mirror)
        p.x = m_s.width - 1 - p.x;
    return p;
}

DemoPoint DemoScene::Lower(int frame) const {
    DemoPoint p = LowerUnmirrored(frame);
    if (m_s.mirror)
        p.x = m_s.width - 1 - p.x;
    return p;
}

void DemoScene::Render(int frame, uint8_t* rgb, int stride) const {
    RenderUnmirrored(frame, rgb, stride);
    if (!m_s.mirror)
        return;
    // Swaps whole pixels, not bytes, so red, green and blue keep their order. With an odd width
    // the middle column stays where it is.
    for (int y = 0; y < m_s.height; ++y) {
        uint8_t* row = rgb + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < m_s.width / 2; ++x)
            for (int c = 0; c < 3; ++c)
                std::swap(row[3 * x + c], row[3 * (m_s.width - 1 - x) + c]);
    }
}

namespace {

DemoPoint Rounded(DemoPointF p) {
    return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
}

// Share of pixel (x, y)'s area inside the disc of centre (cx, cy) and radius r, from a
// grid of 16 x 16 points.
double Coverage(int x, int y, double cx, double cy, double r) {
    // The points sit at the middles of 16 x 16 cells, from x - 0.46875 to x + 0.46875, so the
    // share comes in steps of 1/256 and a pixel wholly inside gives exactly 1.
    constexpr int kGrid = 16;
    int inside = 0;
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            const double u = x - 0.5 + (i + 0.5) / kGrid - cx;
            const double v = y - 0.5 + (j + 0.5) / kGrid - cy;
            inside += u * u + v * v <= r * r ? 1 : 0;
        }
    return static_cast<double>(inside) / (kGrid * kGrid);
}

} // namespace

DemoPointF DemoScene::Mirrored(DemoPointF p) const {
    if (m_s.mirror)
        p.x = m_s.width - 1 - p.x;
    return p;
}

DemoPointF DemoScene::UpperExact(int frame) const {
    // Without `subpixel` the disc is drawn on the rounded centre, so that is the exact one; the
    // unrounded value would be up to half a pixel off the picture.
    if (!m_s.subpixel) {
        const DemoPoint p = Upper(frame);
        return {static_cast<double>(p.x), static_cast<double>(p.y)};
    }
    return Mirrored(UpperUnrounded(frame));
}

DemoPointF DemoScene::LowerExact(int frame) const {
    if (!m_s.subpixel) {
        const DemoPoint p = Lower(frame);
        return {static_cast<double>(p.x), static_cast<double>(p.y)};
    }
    return Mirrored(LowerUnrounded(frame));
}

DemoPointF DemoScene::UpperUnrounded(int frame) const {
    double dx = 0.0;
    double dy = 0.0;
    HeadOffset(frame, dx, dy);
    return {0.5 * m_s.width + dx, 0.52 * m_s.height + dy};
}

DemoPoint DemoScene::UpperUnmirrored(int frame) const {
    return Rounded(UpperUnrounded(frame));
}

DemoPoint DemoScene::LowerUnmirrored(int frame) const {
    return Rounded(LowerUnrounded(frame));
}

DemoPointF DemoScene::LowerUnrounded(int frame) const {
    double dx = 0.0;
    double dy = 0.0;
    HeadOffset(frame, dx, dy);
    // These starting values count: on frames after the last cycle Opening does not set them, and
    // phase 0 makes the sideways part zero.
    double phase = 0.0;
    int cycle = 0;
    const double open = Opening(frame, &phase, &cycle);
    // The chin swings a little sideways, one way while opening and back while closing, so
    // opening and closing paths differ.
    const double lateral = phase < kOpenPart + kClosePart
                               ? m_lateral[cycle] * std::sin(kPi * phase / (kOpenPart + kClosePart))
                               : 0.0;
    const double amplitude = open > 0.0 ? m_amplitude[cycle] : 0.0;
    // The sagittal view takes no sideways swing; x moves by 0.45 of the drop, so a drop of 40
    // pixels goes with 18 towards +x.
    if (m_s.sagittal) {
        // Seen from the side the chin swings down and back, towards +x (the face looks left).
        return {0.5 * m_s.width + dx + 0.45 * amplitude * open,
                0.70 * m_s.height + dy + amplitude * open};
    }
    return {0.5 * m_s.width + dx + lateral * open, 0.70 * m_s.height + dy + amplitude * open};
}

void DemoScene::RenderUnmirrored(int frame, uint8_t* rgb, int stride) const {
    const int w = m_s.width;
    const int h = m_s.height;
    // Covers every pixel, so a buffer still holding the previous frame, noise included, can be
    // passed in again. From here on later shapes cover earlier ones, and the markers come last so
    // that nothing hides them.
    for (int y = 0; y < h; ++y) {
        const auto shade = static_cast<uint8_t>(70 + 40 * y / h);
        const uint8_t background[3] = {shade, static_cast<uint8_t>(shade - 6),
                                       static_cast<uint8_t>(shade - 14)};
        for (int x = 0; x < w; ++x) {
            Put(rgb, stride, w, h, x, y, background);
        }
    }
    double dx = 0.0;
    double dy = 0.0;
    HeadOffset(frame, dx, dy);
    const DemoPoint lower = LowerUnmirrored(frame);
    const double cx = 0.5 * w + dx;
    const double cy = 0.45 * h + dy;
    const uint8_t skin[3] = {226, 184, 152};
    const uint8_t shadow[3] = {196, 150, 120};
    const uint8_t dark[3] = {60, 40, 36};
    const uint8_t lips[3] = {170, 70, 72};
    const uint8_t mouth[3] = {70, 20, 24};
    // Head, then the jaw drawn down to the lower marker.
    Ellipse(rgb, stride, w, h, cx, cy, 0.20 * w, 0.33 * h, skin);
    // Works out to reach from 0.04 h below the head's centre to 0.08 h below the marker, so the
    // jaw joins the head and stretches as the marker drops.
    Ellipse(rgb, stride, w, h, 0.5 * (cx + lower.x), 0.5 * (cy + 0.12 * h + lower.y), 0.13 * w,
            0.5 * (lower.y - cy) + 0.02 * h, skin);
    // Eyes, brows and nose; a profile has one eye and the nose at the front (left).
    if (m_s.sagittal) {
        Ellipse(rgb, stride, w, h, cx - 0.06 * w, cy - 0.08 * h, 0.02 * w, 0.018 * h, dark);
        Ellipse(rgb, stride, w, h, cx - 0.20 * w, cy, 0.04 * w, 0.05 * h, skin);
    }
    for (int side : {-1, 1}) {
        if (m_s.sagittal)
            break;
        Ellipse(rgb, stride, w, h, cx + side * 0.075 * w, cy - 0.08 * h, 0.03 * w, 0.018 * h, dark);
        Ellipse(rgb, stride, w, h, cx + side * 0.075 * w, cy - 0.125 * h, 0.04 * w, 0.008 * h,
                dark);
    }
    if (!m_s.sagittal)
        Ellipse(rgb, stride, w, h, cx, cy - 0.005 * h, 0.02 * w, 0.04 * h, shadow);
    // Mouth between the markers: lips, and the dark opening growing with the jaw.
    const double open = Opening(frame);
    // Halfway between the rounded marker heights, so the mouth sinks by half of the jaw's drop.
    const double mouthY = 0.5 * (UpperUnmirrored(frame).y + lower.y);
    Ellipse(rgb, stride, w, h, 0.5 * (cx + lower.x), mouthY, 0.06 * w, 0.012 * h + 0.035 * h * open,
            lips);
    // Also keeps the vertical radius above zero, which Ellipse divides by.
    if (open > 0.05) {
        Ellipse(rgb, stride, w, h, 0.5 * (cx + lower.x), mouthY, 0.045 * w, 0.03 * h * open, mouth);
    }
    if (m_s.subpixel) {
        // The markers: discs 15 pixels across at their exact centres, edge pixels blended.
        const double radius = kMarkerRadius + 0.5;
        for (const auto& [centre, colour] : {std::pair{UpperUnrounded(frame), kUpperRgb},
                                             std::pair{LowerUnrounded(frame), kLowerRgb}}) {
            for (int y = static_cast<int>(centre.y - radius) - 1;
                 y <= static_cast<int>(centre.y + radius) + 1; ++y) {
                for (int x = static_cast<int>(centre.x - radius) - 1;
                     x <= static_cast<int>(centre.x + radius) + 1; ++x) {
                    const double a = Coverage(x, y, centre.x, centre.y, radius);
                    // The bounds are tested here because blending reads the pixel first, which Put
                    // does not do.
                    if (a <= 0.0 || x < 0 || x >= w || y < 0 || y >= h)
                        continue;
                    uint8_t* p = rgb + static_cast<ptrdiff_t>(y) * stride + 3 * x;
                    // Half covered, a red of 20 over skin of 226 gives 123; fully covered, the
                    // marker colour replaces the pixel.
                    for (int c = 0; c < 3; ++c)
                        p[c] = static_cast<uint8_t>(std::lround(a * colour[c] + (1.0 - a) * p[c]));
                }
            }
        }
        return;
    }
    // The markers: solid discs centred on whole pixels.
    const int r = kMarkerRadius;
    for (const auto& [centre, colour] :
         {std::pair{UpperUnmirrored(frame), kUpperRgb}, std::pair{lower, kLowerRgb}}) {
        for (int y = -r; y <= r; ++y) {
            for (int x = -r; x <= r; ++x) {
                // The test is symmetric about the centre, so the mean of the disc's pixels is the
                // centre itself; the middle row runs from -7 to 7, 15 pixels.
                if (x * x + y * y <= r * r) {
                    Put(rgb, stride, w, h, centre.x + x, centre.y + y, colour);
                }
            }
        }
    }
}
