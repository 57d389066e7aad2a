#include "cycle_spline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Coordinates of a corrupt file can be huge, and so the number of steps: the curve stops
// growing at this many points (4 MB). A real cycle's curve has a few thousand.
constexpr std::size_t kMaxSplinePoints = 1 << 18;
// Points one segment can add: 2^16 covers a segment of 16,384 units (doubled pixels, or
// millimetres per second); only the huge coordinates of a corrupt file reach it, and their
// segment is cut there.
constexpr std::size_t kRowPoints = 1 << 16;

double Distance(const CPointD& a, const CPointD& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Distance(a, b) >= 0.5 without the square root: a correctly rounded root is monotonic and
// sqrt(0.25) is exactly 0.5, so both tests agree for every input.
bool AtLeastHalfApart(const CPointD& a, const CPointD& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy >= 0.25;
}

// One coordinate of a Catmull-Rom segment:
// 0.5 * (2 P1 + (P2 - P0) t + (2 P0 - 5 P1 + 4 P2 - P3) t^2 + (3 P1 - P0 - 3 P2 + P3) t^3),
// with the bracketed factors computed once per segment (the same operations in the same order).
struct CatmullRom {
    double a, b, c, d;
    CatmullRom(double p0, double p1, double p2, double p3)
        : a(2 * p1), b(p2 - p0), c(2 * p0 - 5 * p1 + 4 * p2 - p3), d(3 * p1 - p0 - 3 * p2 + p3) {}
    double operator()(double t) const { return 0.5 * (a + b * t + c * t * t + d * t * t * t); }
};

// The targets only move one way, so the first point that reaches target k + 1 is never
// before the one that reached target k: each walk resumes where the previous one stopped.
template <typename Reaches>
std::vector<CPointD> Resample(std::span<const CPointD> poly, double base, double step, bool rising,
                              bool skipZero, Reaches reaches) {
    std::vector<CPointD> out;
    if (poly.empty())
        return out;
    std::size_t i = 0;
    for (int k = 0; k < kCycleLevels; ++k) {
        const double target = rising ? base + k * step : base - k * step;
        while (i < poly.size() && !reaches(poly[i].y, target))
            ++i;
        CPointD taken;
        if (i == poly.size())
            taken = poly.back();
        else if (poly[i].y == target || poly[i].x != 0)
            taken = poly[i];
        else
            taken = i > 0 ? poly[i - 1] : CPointD(0, 0);
        if (skipZero && taken.x == 0 && taken.y == 0)
            continue;
        out.push_back(taken);
    }
    return out;
}

} // namespace

std::vector<CPointD> SmoothSpline(std::span<const CPointD> p) {
    std::vector<CPointD> out;
    const std::size_t m = p.size();
    if (m < 3)
        return out;
    std::vector<double> steps(m - 1);
    double longest = 0;
    for (std::size_t seg = 0; seg + 1 < m; ++seg) {
        steps[seg] = 1.0 / std::max(10.0, 4 * Distance(p[seg], p[seg + 1]));
        longest = std::max(longest, 1 / steps[seg]);
    }
    // Steps are collected in a row sized for the longest segment (at most kRowPoints), so
    // that the hot loop below calls nothing and keeps t in a register.
    std::vector<CPointD> row(static_cast<std::size_t>(std::min(longest + 3, double(kRowPoints))));
    CPointD* const end = row.data() + row.size();
    for (std::size_t seg = 0; seg + 1 < m && out.size() < kMaxSplinePoints; ++seg) {
        const CPointD& p0 = seg == 0 ? p[0] : p[seg - 1];
        const CPointD& p1 = p[seg];
        const CPointD& p2 = p[seg + 1];
        const CPointD& p3 = seg + 2 == m ? p[m - 1] : p[seg + 2];
        if (seg > 0)
            out.push_back(p1);
        CPointD last = p1;
        const CatmullRom qx(p0.x, p1.x, p2.x, p3.x), qy(p0.y, p1.y, p2.y, p3.y);
        const double dt = steps[seg];
        // An infinite control point gives a step of 0 and no point to output: the segment
        // is skipped instead of stepped without end.
        if (!(dt > 0))
            continue;
        CPointD* kept = row.data();
        // Bounded: a normal segment takes at most 4 × its length steps (the row holds its
        // length + 3 points), and a step too small to move t ends the segment.
        const std::size_t maxSteps = 4 * row.size() + 16;
        std::size_t stepsTaken = 0;
        for (double t = 0; t <= 1 && kept != end && stepsTaken < maxSteps; t += dt, ++stepsTaken) {
            const CPointD q(qx(t), qy(t));
            if (AtLeastHalfApart(last, q)) {
                *kept++ = q;
                last = q;
            }
            if (t + dt == t)
                break;
        }
        out.insert(out.end(), row.data(), kept);
    }
    out.push_back(p[m - 1]);
    return out;
}

std::vector<CPointD> ResampleRising(std::span<const CPointD> poly, double base, double step,
                                    bool skipZero) {
    return Resample(poly, base, step, true, skipZero,
                    [](double y, double target) { return y >= target; });
}

std::vector<CPointD> ResampleFalling(std::span<const CPointD> poly, double base, double step,
                                     bool skipZero) {
    return Resample(poly, base, step, false, skipZero,
                    [](double y, double target) { return y <= target; });
}
