/*
 * Turns marker records into opening-closing cycles of the lower jaw. A caller first fixes the
 * frame range, finds the upper reference in it and builds the corrected points from both. Those
 * points go either to the threshold method, which finds its own smallest y, or to the extremum
 * method, which takes the origin from the caller. The functions keep no state between calls, and
 * the searches rely on the points staying in frame order.
 */
#include "cycle_split.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

FrameRange AnalysedFrameRange(int32_t startFrame, int32_t endFrame, std::size_t recordCount) {
    // Done in 64 bits so that an endFrame of INT32_MAX does not overflow. Start -1 and end 99 with
    // 80 records give [0, 80); end may fall below begin, which the loops treat as empty.
    const int64_t end = std::min<int64_t>(int64_t{endFrame} + 1,
                                          static_cast<int64_t>(std::min<std::size_t>(
                                              recordCount, std::numeric_limits<int32_t>::max())));
    return {std::max<int32_t>(startFrame, 0), static_cast<int32_t>(end)};
}

PointI FindUpperReference(std::span<const CTrackObject> track, FrameRange range,
                          int32_t* framesWithUpper) {
    PointI ref(-1, -1);
    int32_t count = 0;
    for (int32_t f = range.begin; f < range.end; ++f) {
        const PointI& up = track[f].m_ptUpper;
        if (!up.isSet())
            continue;
        // The count test takes the first set marker unconditionally: the initial y of -1 would
        // otherwise beat every marker with a positive y.
        if (count++ == 0 || up.y < ref.y)
            ref = up;
    }
    if (framesWithUpper)
        *framesWithUpper = count;
    return ref;
}

std::vector<CorrectedPoint> CorrectedLowerPoints(std::span<const CTrackObject> track,
                                                 FrameRange range, PointI upperRef) {
    std::vector<CorrectedPoint> points;
    // A stored end far before a stored start must not overflow the difference.
    points.reserve(
        static_cast<std::size_t>(std::max<int64_t>(int64_t{range.end} - range.begin, 0)));
    for (int32_t f = range.begin; f < range.end; ++f) {
        // Frames without both markers leave gaps, so an index in this list is not a frame number;
        // each point carries its own.
        if (HasCorrectedPoint(track[f]))
            points.push_back({f, CorrectedLowerPoint(track[f], upperRef)});
    }
    return points;
}

PointI FindOrigin(std::span<const CorrectedPoint> points) {
    PointI origin(-1, -1);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0 || points[i].pt.y < origin.y)
            origin = points[i].pt;
    }
    return origin;
}

// Binary search on the frame numbers. The result is a view into `points` and is valid only as long
// as that storage is.
std::span<const CorrectedPoint> PointsInCycle(std::span<const CorrectedPoint> points,
                                              CycleSpan span) {
    auto byFrame = [](const CorrectedPoint& p, int32_t f) { return p.frame < f; };
    auto first = std::lower_bound(points.begin(), points.end(), span.first, byFrame);
    // The 64-bit bound keeps last + 1 from overflowing, hence the second comparison with an
    // int64_t.
    auto last = std::lower_bound(first, points.end(), span.last + int64_t{1},
                                 [](const CorrectedPoint& p, int64_t f) { return p.frame < f; });
    return {first, last};
}

std::vector<CycleSpan> SplitCyclesByThreshold(std::span<const CorrectedPoint> points,
                                              FrameRange range) {
    std::vector<CycleSpan> cycles;
    if (points.empty())
        return cycles;
    int32_t ymin = points[0].pt.y, ymax = points[0].pt.y;
    for (const CorrectedPoint& p : points) {
        ymin = std::min(ymin, p.pt.y);
        ymax = std::max(ymax, p.pt.y);
    }
    int64_t threshold = (int64_t{ymax} - ymin) / 2;
    // With y from 100 to 140 the threshold is 20. With 100 to 101 the half truncates to 0, and 5
    // then lies above every distance, so no cycle is found.
    if (threshold <= 0)
        threshold = 5;

    const int32_t lastFrame = range.end - 1;
    int64_t s = -2; // -2 waiting for the mouth to close, -1 armed, >= 0 open since frame s
    for (const CorrectedPoint& p : points) {
        const int32_t f = p.frame;
        const int64_t a = std::llabs(int64_t{p.pt.y} - ymin);
        // A point exactly on the threshold can arm here and open in the next test.
        if (a <= threshold && s == -2)
            s = -1;
        if (a >= threshold && s == -1) {
            // The opening starts one frame before the crossing. Frame 0 stays 0, since -1 would
            // read as "armed".
            s = f == 0 ? f : int64_t{f} - 1;
        } else if (s >= 0 && a <= threshold) {
            const int64_t e = f == lastFrame ? f : int64_t{f} + 1;
            // Too short: the state falls back to waiting, and a later closed point has to arm it
            // again.
            if (e - s < 5) {
                s = -2;
            } else {
                // Opened at frame 30 and back at 50: s = 29 and e = 51, stored as 26 to 54 if the
                // range allows.
                cycles.push_back({static_cast<int32_t>(std::max<int64_t>(s - 3, range.begin)),
                                  static_cast<int32_t>(std::min<int64_t>(e + 3, lastFrame))});
                // The next opening counts from e without arming, so neighbouring cycles can
                // overlap after widening. If the mouth stays closed, the next point gives a length
                // below 5 and resets the state.
                s = e;
            }
        }
    }
    return cycles;
}

namespace {

// `out` must be another vector than `values`, as later positions still read the unsmoothed
// neighbours. Window 6 sums the five offsets -2 to 2 but divides by 6, so a constant 60 becomes
// 50; window 3 sums three values.
void SmoothingPassInto(const std::vector<int32_t>& values, int window, std::vector<int32_t>& out) {
    const int64_t n = static_cast<int64_t>(values.size());
    const int lo = -((window - 1) / 2);
    const int hi = (window + 1) / 2 - 1;
    out.resize(values.size());
    for (int64_t j = 0; j < n; ++j) {
        int64_t sum = 0;
        for (int m = lo; m <= hi; ++m)
            sum += values[static_cast<std::size_t>(std::clamp<int64_t>(j + m, 0, n - 1))];
        out[static_cast<std::size_t>(j)] = static_cast<int32_t>(sum / window);
    }
}

} // namespace

std::vector<int32_t> DepthSmoothingPass(const std::vector<int32_t>& values, int window) {
    std::vector<int32_t> out;
    SmoothingPassInto(values, window, out);
    return out;
}

std::vector<int32_t> SmoothDepthSeries(std::vector<int32_t> values, int window) {
    const int passes = window == 6 ? 3 : 1;
    std::vector<int32_t> next;
    for (int i = 0; i < passes; ++i) {
        SmoothingPassInto(values, window, next);
        values.swap(next);
    }
    return values;
}

std::vector<std::size_t> FindClosedPositions(const std::vector<int32_t>& v, int window,
                                             int groupGap) {
    std::vector<std::size_t> closed;
    const std::size_t n = v.size();
    if (n == 0)
        return closed;
    int64_t sum = 0;
    for (int32_t x : v)
        sum += x;
    // Taken from the smoothed series itself, so the scaling by the smoothing affects both sides of
    // the comparison.
    const int64_t mean = sum / static_cast<int64_t>(n);

    auto isCandidate = [&](std::size_t j) {
        if (v[j] > mean)
            return false;
        if (window == 6) {
            // Two neighbours are needed on each side, so the first and last two positions never
            // qualify. Equal neighbours do, so a flat bottom gives several candidates.
            return j >= 2 && j + 3 <= n && v[j - 2] >= v[j - 1] && v[j - 1] >= v[j] &&
                   v[j] <= v[j + 1] && v[j + 1] <= v[j + 2];
        }
        return j >= 1 && j + 2 <= n && v[j] <= v[j + 1] && v[j - 1] >= v[j];
    };

    bool haveBest = false;
    std::size_t best = 0;
    int gap = 0;
    for (std::size_t j = 0; j < n; ++j) {
        if (isCandidate(j)) {
            // "<=" moves the choice to the later of two equal minima.
            if (!haveBest || v[j] <= v[best]) {
                best = j;
                haveBest = true;
            }
            // With groupGap 10, candidates at 20 and 25 share a group, which closes at 35 if none
            // follows.
            gap = 0;
        } else if (haveBest && ++gap >= groupGap) {
            closed.push_back(best);
            haveBest = false;
            gap = 0;
        }
    }
    // The series can end before the gap is reached; the open group still counts.
    if (haveBest)
        closed.push_back(best);
    return closed;
}

std::vector<CycleSpan> SplitCyclesByExtremum(std::span<const CorrectedPoint> points, PointI origin,
                                             int cycleType, int groupGap) {
    std::vector<int32_t> depth;
    depth.reserve(points.size());
    for (const CorrectedPoint& p : points)
        depth.push_back(p.pt.y - origin.y);
    const int window = DepthSmoothingWindow(cycleType);
    const std::vector<std::size_t> closed =
        FindClosedPositions(SmoothDepthSeries(std::move(depth), window), window, groupGap);

    std::vector<CycleSpan> cycles;
    for (std::size_t i = 1; i < closed.size(); ++i) {
        // Positions index the points, so they are mapped back to frames here.
        const int32_t fa = points[closed[i - 1]].frame;
        const int32_t fb = points[closed[i]].frame;
        // A pair that is too close is dropped, not merged: closed frames 10, 18 and 40 give only
        // 18 to 40.
        if (int64_t{fb} - fa >= 10)
            cycles.push_back({fa, fb});
    }
    return cycles;
}
