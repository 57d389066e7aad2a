/*
 * Runs the whole movement analysis in sequence: frame range, upper reference, corrected lower
 * points, origin, cycles, then the curves. Each step uses results of earlier ones, all kept in the
 * shared CAnalysisResults. The two Recompute functions repeat only the late steps on results that
 * Analyse has already filled.
 */
#include "cycle_analysis.h"

#include "common/cycle_split.h"
#include "cycle_curves.h"

#include <algorithm>

namespace {

void Widen(RectI& rc, const PointI& p, bool first) {
    rc.Widen(p.x, p.y, first);
}

} // namespace

int32_t Analyse(const CycleAnalysisInput& in, CAnalysisResults& r,
                std::vector<CycleSpan>* cyclesFound) {
    const FrameRange range = AnalysedFrameRange(in.startFrame, in.endFrame, in.track.size());
    r.ClearCycleResults();

    // Extents.
    r.m_ptUpperRef = FindUpperReference(in.track, range, &r.m_nValidFrames);
    const std::vector<CorrectedPoint> points =
        CorrectedLowerPoints(in.track, range, r.m_ptUpperRef);
    for (std::size_t i = 0; i < points.size(); ++i)
        Widen(r.m_rcPathBounds, points[i].pt, i == 0);
    r.m_ptOrigin = FindOrigin(points);

    const std::vector<CycleSpan> cycles =
        in.cycleMethod == 0
            ? SplitCyclesByThreshold(points, range)
            : SplitCyclesByExtremum(points, r.m_ptOrigin, in.cycleType, kDocumentGroupGap);
    // Copied before the early return, so a caller's old list is replaced even when no cycle is
    // found.
    if (cyclesFound)
        *cyclesFound = cycles;
    const std::size_t n = cycles.size();
    r.m_nCycleCount = static_cast<int32_t>(n);
    if (n == 0)
        return 0;

    // Flags belong to cycles by index, so they are kept only while the cycle count stays the same.
    if (r.m_arrCycleEnabled.size() != n || r.m_bResetCycleFlags)
        r.m_arrCycleEnabled.assign(n, 1);
    r.m_nEnabledCycles = static_cast<int16_t>(
        std::count(r.m_arrCycleEnabled.begin(), r.m_arrCycleEnabled.end(), uint16_t{1}));

    r.m_pCyclePoints.resize(n);
    r.m_pVelOpen.resize(n);
    r.m_pVelClose.resize(n);
    // The extra element at index n holds the mean curve.
    r.m_pPathOpen.resize(n + 1);
    r.m_pPathClose.resize(n + 1);
    r.m_pVelOpenMean.resize(n + 1);
    r.m_pVelCloseMean.resize(n + 1);

    bool first = true;
    for (std::size_t c = 0; c < n; ++c) {
        for (const CorrectedPoint& p : PointsInCycle(points, cycles[c])) {
            r.m_pCyclePoints[c].push_back(p.pt);
            Widen(r.m_rcCycleBounds, p.pt, first);
            first = false;
        }
    }

    // Paths must come before velocities, because ComputeCycleVelocities smooths the y values of
    // m_pCyclePoints in place.
    ComputeCyclePaths(r);
    ComputeCycleVelocities(r, in.pixelsPerMM, in.frameRate);
    // With every cycle excluded, the mean curves stay empty.
    if (r.m_nEnabledCycles > 0) {
        ComputeMeanPath(r);
        ComputeMeanVelocity(r);
    }
    return r.m_nCycleCount;
}

void RecomputeVelocityPart(CAnalysisResults& r, double pixelsPerMM, double frameRate) {
    ComputeCycleVelocities(r, pixelsPerMM, frameRate);
    ComputeMeanVelocity(r);
}

// Averages the curves already stored for each cycle; nothing is resampled again.
void RecomputeMeanPart(CAnalysisResults& r) {
    ComputeMeanPath(r);
    ComputeMeanVelocity(r);
}
