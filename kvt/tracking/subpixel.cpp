#include "kvt/tracking/subpixel.h"

#include "kvt/tracking/colour_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

using Rgb = std::array<double, 3>;

// Pixel (x, y) counted from the top-left corner; the caller keeps (x, y) inside the frame.
const uint8_t* FramePixel(const FrameImage& f, int x, int y) {
    return f.bits.data() + static_cast<size_t>(f.height - 1 - y) * f.stride +
           static_cast<size_t>(x) * 3;
}

constexpr int kCentroidPasses = 8;
constexpr double kWeightFloor = 0.2;
// Weights of blue, green and red in the brightness, and the least brightness step to use it.
constexpr double kLuma[3] = {0.114, 0.587, 0.299};
constexpr double kLumaStepMin = 24;

// Radius of the sample circle in pixels.
double CircleRadius(const SampleView& s) {
    return std::min(s.nWidth, s.nHeight) / 2.0;
}

bool Inside(const FrameImage& f, double cx, double cy, double r) {
    return cx - r >= 0 && cy - r >= 0 && cx + r <= f.width - 1 && cy + r <= f.height - 1;
}

// Mean colour of the pixels whose distance from (cx, cy) lies in [r0, r1].
Rgb MeanColour(const FrameImage& f, double cx, double cy, double r0, double r1) {
    Rgb sum{0, 0, 0};
    int n = 0;
    for (int y = static_cast<int>(std::floor(cy - r1)); y <= static_cast<int>(std::ceil(cy + r1)); ++y)
        for (int x = static_cast<int>(std::floor(cx - r1)); x <= static_cast<int>(std::ceil(cx + r1));
             ++x) {
            const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d2 < r0 * r0 || d2 > r1 * r1)
                continue;
            const uint8_t* p = FramePixel(f, x, y);
            for (int c = 0; c < 3; ++c)
                sum[static_cast<size_t>(c)] += p[c];
            ++n;
        }
    if (n > 0)
        for (double& v : sum)
            v /= n;
    return sum;
}

} // namespace

PointD RefineCentroid(const FrameImage& frame, PointI found, const SampleView& sample) {
    const PointD unchanged(found);
    const double r = CircleRadius(sample);
    const double reach = r + 2.5;     // pixels weighed around the centre
    const double ringInner = r + 1.5; // the background ring
    const double ringOuter = r + 3.5;
    if (!found.isSet() || r < 1 || !frame.IsValid() ||
        !Inside(frame, found.x, found.y, ringOuter + 2))
        return unchanged;
    const Rgb marker = MeanColour(frame, found.x, found.y, 0, std::max(1.0, 0.4 * r));
    double cx = found.x, cy = found.y;
    // Each pass weighs the pixels around the last pass's centre; the weights of background
    // pixels then fall evenly on both sides, so the passes converge on the marker's centre
    // instead of staying near the integer one.
    for (int pass = 0; pass < kCentroidPasses; ++pass) {
        const Rgb background = MeanColour(frame, cx, cy, ringInner, ringOuter);
        Rgb axis{marker[0] - background[0], marker[1] - background[1],
                 marker[2] - background[2]};
        // Movies keep brightness at full resolution and colour at a quarter of it: the
        // brightness alone places the edge better whenever it tells marker and background apart.
        const double lumaStep = kLuma[0] * axis[0] + kLuma[1] * axis[1] + kLuma[2] * axis[2];
        if (std::abs(lumaStep) >= kLumaStepMin)
            for (size_t c = 0; c < 3; ++c)
                axis[c] = kLuma[c] * lumaStep;
        const double norm2 = axis[0] * (marker[0] - background[0]) +
                             axis[1] * (marker[1] - background[1]) +
                             axis[2] * (marker[2] - background[2]);
        // Less than 12 levels between marker and background: the weights would be noise.
        if (norm2 < 144)
            return unchanged;
        double sx = 0, sy = 0, sw = 0;
        for (int y = static_cast<int>(std::floor(cy - reach));
             y <= static_cast<int>(std::ceil(cy + reach)); ++y)
            for (int x = static_cast<int>(std::floor(cx - reach));
                 x <= static_cast<int>(std::ceil(cx + reach)); ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > reach * reach)
                    continue;
                const uint8_t* p = FramePixel(frame, x, y);
                double a = 0;
                for (size_t c = 0; c < 3; ++c)
                    a += (p[c] - background[c]) * axis[c];
                // Noise and compression leave a little weight on background pixels and take
                // a little off marker pixels; the ends of the scale are cut off evenly.
                a = std::clamp((a / norm2 - kWeightFloor) / (1 - 2 * kWeightFloor), 0.0, 1.0);
                sx += a * x;
                sy += a * y;
                sw += a;
            }
        if (sw <= 0)
            return unchanged;
        const double nx = sx / sw, ny = sy / sw;
        if (std::abs(nx - found.x) > 1.5 || std::abs(ny - found.y) > 1.5 ||
            !Inside(frame, nx, ny, ringOuter + 1))
            return unchanged;
        const bool settled = std::abs(nx - cx) < 0.002 && std::abs(ny - cy) < 0.002;
        cx = nx;
        cy = ny;
        if (settled)
            break;
    }
    return PointD(cx, cy);
}

namespace {

// Sum of squared differences between the sample's circle pixels and the frame with the
// sample's top-left corner at (left, top); the caller keeps the square inside the frame.
double Ssd(const FrameImage& f, const SampleView& s, int left, int top) {
    const RectI box(0, 0, s.nWidth, s.nHeight);
    double sum = 0;
    for (int y = 0; y < s.nHeight; ++y)
        for (int x = 0; x < s.nWidth; ++x) {
            if (!InEllipse(box, x, y))
                continue;
            const uint8_t* a = s.pixel(x, y);
            const uint8_t* b = FramePixel(f, left + x, top + y);
            for (int c = 0; c < 3; ++c) {
                const double d = static_cast<double>(a[c]) - b[c];
                sum += d * d;
            }
        }
    return sum;
}

// Vertex of the parabola through (-1, a), (0, b), (1, c), within half a step.
double Vertex(double a, double b, double c) {
    const double curve = a - 2 * b + c;
    if (curve <= 0)
        return 0;
    return std::clamp(0.5 * (a - c) / curve, -0.5, 0.5);
}

} // namespace

PointD RefineScoreFit(const FrameImage& frame, PointI found, const SampleView& sample) {
    const PointD unchanged(found);
    constexpr int kReach = 2; // offsets searched around the found point
    if (!found.isSet() || !sample.hasImage() || !frame.IsValid())
        return unchanged;
    const int left = found.x - sample.nWidth / 2, top = found.y - sample.nHeight / 2;
    if (left - kReach - 1 < 0 || top - kReach - 1 < 0 ||
        left + sample.nWidth + kReach + 1 > frame.width ||
        top + sample.nHeight + kReach + 1 > frame.height)
        return unchanged;
    constexpr int kSide = 2 * kReach + 3; // one more offset on each side for the parabola
    std::array<double, kSide * kSide> score{};
    for (int dy = -kReach - 1; dy <= kReach + 1; ++dy)
        for (int dx = -kReach - 1; dx <= kReach + 1; ++dx)
            score[static_cast<size_t>((dy + kReach + 1) * kSide + dx + kReach + 1)] =
                Ssd(frame, sample, left + dx, top + dy);
    const auto at = [&](int dx, int dy) {
        return score[static_cast<size_t>((dy + kReach + 1) * kSide + dx + kReach + 1)];
    };
    int bx = 0, by = 0;
    double best = std::numeric_limits<double>::max();
    for (int dy = -kReach; dy <= kReach; ++dy)
        for (int dx = -kReach; dx <= kReach; ++dx)
            if (at(dx, dy) < best) {
                best = at(dx, dy);
                bx = dx;
                by = dy;
            }
    const double ox = Vertex(at(bx - 1, by), best, at(bx + 1, by));
    const double oy = Vertex(at(bx, by - 1), best, at(bx, by + 1));
    return PointD(found.x + bx + ox, found.y + by + oy);
}
