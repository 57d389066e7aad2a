/*
 * Turns the points of each cycle into smooth opening and closing curves for path and speed, and
 * averages them over the valid cycles. A cycle is split at its deepest point, the largest y; each
 * half is smoothed by a spline and resampled in 120 equal steps of y. Because level i is then the
 * same fraction of the depth in each cycle, the averages can be taken level by level. The
 * per-cycle curves must therefore exist before ComputeMeanPath or ComputeMeanVelocity is called.
 */
#include "cycle_curves.h"

#include "cycle_spline.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

struct CycleExtremes {
    int32_t ymin = 0, ymax = 0;
    std::size_t imin = 0, imax = 0; // first indices of ymin and ymax
};

// Needs at least one point. The strict comparisons keep the first of equal values: y = 4, 2, 7, 7,
// 2 gives imin 1 and imax 2.
CycleExtremes FindExtremes(std::span<const PointI> points) {
    CycleExtremes e;
    e.ymin = e.ymax = points[0].y;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].y < e.ymin) {
            e.ymin = points[i].y;
            e.imin = i;
        }
        if (points[i].y > e.ymax) {
            e.ymax = points[i].y;
            e.imax = i;
        }
    }
    return e;
}

CPointD Doubled(const PointI& p) {
    return {2.0 * p.x, 2.0 * p.y};
}

// Needs a non-empty list.
double SmallestY(const std::vector<CPointD>& points) {
    double d = points[0].y;
    for (const CPointD& p : points)
        d = std::min(d, p.y);
    return d;
}

// `mean` may be element m_nCycleCount of `lists` itself. That works because the loop reads only
// elements below that index and `mean` is cleared after the sums are complete. Without a valid
// cycle it ends up empty.
void AverageValidCycles(const std::vector<std::vector<CPointD>>& lists, const CAnalysisResults& r,
                        std::vector<CPointD>& mean) {
    // Cycle by cycle, so that each list is read once; every level still adds its cycles in
    // ascending order.
    std::array<double, kCycleLevels> sx{}, sy{};
    int count = 0;
    const std::size_t n = static_cast<std::size_t>(r.m_nCycleCount);
    for (std::size_t c = 0; c < n && c < lists.size(); ++c) {
        // An excluded or empty cycle adds neither to the sums nor to the count, so it does not
        // pull the mean towards 0.
        if (c >= r.m_arrCycleEnabled.size() || r.m_arrCycleEnabled[c] != 1 || lists[c].empty())
            continue;
        for (std::size_t i = 0; i < kCycleLevels; ++i) {
            // A list shorter than kCycleLevels repeats its last point for the remaining levels.
            const CPointD& q = lists[c][std::min(i, lists[c].size() - 1)];
            sx[i] += q.x;
            sy[i] += q.y;
        }
        ++count;
    }
    mean.clear();
    if (count > 0)
        for (std::size_t i = 0; i < kCycleLevels; ++i)
            mean.emplace_back(sx[i] / count, sy[i] / count);
}

} // namespace

void ComputeCyclePath(std::span<const PointI> points, std::vector<CPointD>& open,
                      std::vector<CPointD>& close) {
    open.clear();
    close.clear();
    if (points.empty())
        return;
    const CycleExtremes e = FindExtremes(points);
    // The closed position is the start of the opening and the end of the closing, wherever in the
    // cycle it was recorded. For y = 3, 10, 1 the doubled control depths are 2, 6, 20 for the
    // opening and 20, 2, 2 for the closing.
    const PointI closed(points[e.imin].x, e.ymin);

    std::vector<CPointD> control;
    control.push_back(Doubled(closed));
    for (std::size_t i = 0; i <= e.imax; ++i)
        control.push_back(Doubled(points[i]));
    const std::vector<CPointD> smoothOpen = SmoothSpline(control);

    control.clear();
    // The deepest point belongs to both halves, so the two curves meet there.
    for (std::size_t i = e.imax; i < points.size(); ++i)
        control.push_back(Doubled(points[i]));
    control.push_back(Doubled(closed));
    const std::vector<CPointD> smoothClose = SmoothSpline(control);

    // Uses doubled units like the control points: ymin 1 and ymax 10 give h = (20 - 2) / 120 =
    // 0.15. A cycle without vertical movement gives h = 0.
    const double h = (2.0 * e.ymax - 2.0 * e.ymin) / 120;
    open = ResampleRising(smoothOpen, 2.0 * e.ymin, h, true);
    close = ResampleFalling(smoothClose, 2.0 * e.ymax, h, true);
}

// Changes the y values of `points` while it measures, so whatever needs the original points must
// run first. The caller must pass a non-zero pixelsPerMM and a positive frameRate, since both are
// used as divisors.
void ComputeCycleVelocity(std::vector<PointI>& points, double pixelsPerMM, double frameRate,
                          std::vector<CPointD>& velOpen, std::vector<CPointD>& velClose,
                          std::vector<CPointD>& velOpenMean, std::vector<CPointD>& velCloseMean) {
    velOpen.clear();
    velClose.clear();
    velOpenMean.clear();
    velCloseMean.clear();
    if (points.empty())
        return;
    const CycleExtremes e = FindExtremes(points);
    const double tau = 1.0 / frameRate;
    const std::size_t last = points.size() - 1;

    // Holds the y of the previous step, starting at the closed position. It is 64 bits wide so
    // that the differences and sums below cannot overflow.
    int64_t g = e.ymin;
    auto stepTo = [&](std::size_t i, std::size_t j, std::vector<CPointD>& out) {
        const int64_t delta = std::llabs(points[i].y - g);
        double step = static_cast<double>(delta);
        // Steps of up to 5 pixels are smoothed: y becomes the mean of the previous and next y, and
        // the step is measured again. With g = 100, y = 103 and next y = 108, y becomes 104 and
        // the step 4; at 10 pixels per mm and 30 frames per second that is 12 mm/s. Larger steps
        // are kept as measured.
        if (delta <= 5) {
            points[i].y = static_cast<int32_t>((g + points[j].y) / 2);
            step = static_cast<double>(std::llabs(points[i].y - g));
        }
        out.emplace_back(step / pixelsPerMM / tau,
                         static_cast<double>(std::llabs(int64_t{points[i].y} - e.ymin)) /
                             pixelsPerMM);
        g = points[i].y;
    };
    // The neighbour index stops at imax, so the opening does not look ahead into the closing; the
    // deepest point is averaged with itself.
    for (std::size_t i = 0; i <= e.imax; ++i)
        stepTo(i, std::min(e.imax, i + 1), velOpen);
    // Starts at the deepest point again with g already equal to its y, so its step is 0 and it is
    // smoothed towards the next point. From 110 with next 104 it moves to 107.
    for (std::size_t i = e.imax; i <= last; ++i)
        stepTo(i, std::min(last, i + 1), velClose);

    const std::vector<CPointD> smoothOpen = SmoothSpline(velOpen);
    if (!smoothOpen.empty()) {
        // The range runs from the smallest measured depth to the end of the smoothed curve; the
        // closing below starts at its smoothed front depth instead and falls.
        const double d0 = SmallestY(velOpen);
        const double d1 = smoothOpen.back().y;
        velOpenMean = ResampleRising(smoothOpen, d0, std::abs(d1 - d0) / 120, false);
    }
    const std::vector<CPointD> smoothClose = SmoothSpline(velClose);
    if (!smoothClose.empty()) {
        const double d0 = SmallestY(velClose);
        const double d1 = smoothClose.front().y;
        velCloseMean = ResampleFalling(smoothClose, d1, std::abs(d1 - d0) / 120, false);
    }
}

void ComputeCyclePaths(CAnalysisResults& r) {
    const std::size_t n = static_cast<std::size_t>(std::max(r.m_nCycleCount, 0));
    r.m_pPathOpen.resize(n + 1);
    r.m_pPathClose.resize(n + 1);
    for (std::size_t c = 0; c < n && c < r.m_pCyclePoints.size(); ++c)
        ComputeCyclePath(r.m_pCyclePoints[c], r.m_pPathOpen[c], r.m_pPathClose[c]);
}

// Empties the old curves first, the mean included, so none from an earlier calibration survive.
// The lists are sized even when no speeds can be computed, which keeps each cycle index valid with
// an empty curve behind it.
void ComputeCycleVelocities(CAnalysisResults& r, double pixelsPerMM, double frameRate) {
    const std::size_t n = static_cast<std::size_t>(std::max(r.m_nCycleCount, 0));
    for (auto* lists : {&r.m_pVelOpen, &r.m_pVelClose, &r.m_pVelOpenMean, &r.m_pVelCloseMean})
        for (auto& list : *lists)
            list.clear();
    if (n == 0)
        return;
    r.m_pVelOpen.resize(n);
    r.m_pVelClose.resize(n);
    r.m_pVelOpenMean.resize(n + 1);
    r.m_pVelCloseMean.resize(n + 1);
    // Speeds need millimetres and a frame time.
    if (pixelsPerMM == 0 || !(frameRate > 0))
        return;
    for (std::size_t c = 0; c < n && c < r.m_pCyclePoints.size(); ++c)
        ComputeCycleVelocity(r.m_pCyclePoints[c], pixelsPerMM, frameRate, r.m_pVelOpen[c],
                             r.m_pVelClose[c], r.m_pVelOpenMean[c], r.m_pVelCloseMean[c]);
}

void ComputeMeanPath(CAnalysisResults& r) {
    if (r.m_nCycleCount <= 0)
        return;
    const std::size_t n = static_cast<std::size_t>(r.m_nCycleCount);
    // Grows the list before a reference to element n is taken, as resizing may move the elements.
    // The maximum ensures that it never shrinks.
    r.m_pPathOpen.resize(std::max(r.m_pPathOpen.size(), n + 1));
    r.m_pPathClose.resize(std::max(r.m_pPathClose.size(), n + 1));
    AverageValidCycles(r.m_pPathOpen, r, r.m_pPathOpen[n]);
    AverageValidCycles(r.m_pPathClose, r, r.m_pPathClose[n]);
}

// Averages the resampled curves, not m_pVelOpen and m_pVelClose, whose lengths follow the number
// of frames in each cycle and so have no common levels.
void ComputeMeanVelocity(CAnalysisResults& r) {
    if (r.m_nCycleCount <= 0)
        return;
    const std::size_t n = static_cast<std::size_t>(r.m_nCycleCount);
    r.m_pVelOpenMean.resize(std::max(r.m_pVelOpenMean.size(), n + 1));
    r.m_pVelCloseMean.resize(std::max(r.m_pVelCloseMean.size(), n + 1));
    AverageValidCycles(r.m_pVelOpenMean, r, r.m_pVelOpenMean[n]);
    AverageValidCycles(r.m_pVelCloseMean, r, r.m_pVelCloseMean[n]);
}
