/*
 * Cuts a source analysis into cycles and builds the opening and closing path of each, with their
 * means. SplitSourceCycles has to run before BuildSourcePaths, which takes the cycles from
 * cyclePoints and the flags and valid count from the analysis. Both keep their results in the same
 * PreparedSource.
 */
#include "source_prep.h"

#include "kvt/document/cycle_curves.h"
#include "kvt/document/cycle_spline.h"

#include <algorithm>

// Drops the results of a split only; track records, flags and bounds stay in the analysis.
void PreparedSource::Clear() {
    analysis.cycleCount = 0;
    analysis.validCycleCount = 0;
    cyclePoints.clear();
    openingPaths.clear();
    closingPaths.clear();
}

// Each step feeds the next: frame range, upper reference, corrected lower points, origin, cycles.
// Old paths are cleared too, since they belong to the previous split.
int32_t SplitSourceCycles(PreparedSource& src, int cycleType) {
    SourceAnalysis& a = src.analysis;
    src.cyclePoints.clear();
    src.openingPaths.clear();
    src.closingPaths.clear();
    const FrameRange range = AnalysedFrameRange(a.startFrame, a.endFrame, a.trackRecords.size());
    const PointI upperRef = FindUpperReference(a.trackRecords, range);
    const std::vector<CorrectedPoint> points =
        CorrectedLowerPoints(a.trackRecords, range, upperRef);
    const PointI origin = FindOrigin(points);
    const std::vector<CycleSpan> cycles =
        SplitCyclesByExtremum(points, origin, cycleType, kSynthesisGroupGap);

    a.cycleCount = static_cast<int32_t>(cycles.size());
    if (a.cycleCount == 0) {
        a.validCycleCount = 0;
        return 0;
    }
    // Stored flags survive when their number still fits. Otherwise all cycles become valid: 5
    // flags against 4 cycles are replaced by 1, 1, 1, 1.
    if (a.cycleValid.size() != cycles.size())
        a.cycleValid.assign(cycles.size(), 1);
    a.validCycleCount =
        static_cast<int16_t>(std::count(a.cycleValid.begin(), a.cycleValid.end(), uint16_t{1}));

    // Four times -1 marks bounds not yet set, and the first point then becomes the box. Bounds
    // already set only grow. From unset, points (10, 20) and (7, 25) give left 7, top 20, right
    // 10, bottom 25.
    bool first = a.cycleBounds.left == -1 && a.cycleBounds.top == -1 && a.cycleBounds.right == -1 &&
                 a.cycleBounds.bottom == -1;
    src.cyclePoints.resize(cycles.size());
    for (std::size_t c = 0; c < cycles.size(); ++c) {
        for (const CorrectedPoint& p : PointsInCycle(points, cycles[c])) {
            src.cyclePoints[c].push_back(p.pt);
            RectI& b = a.cycleBounds;
            if (first) {
                b = RectI(p.pt.x, p.pt.y, p.pt.x, p.pt.y);
                first = false;
            } else {
                b.left = std::min(b.left, p.pt.x);
                b.top = std::min(b.top, p.pt.y);
                b.right = std::max(b.right, p.pt.x);
                b.bottom = std::max(b.bottom, p.pt.y);
            }
        }
    }
    return a.cycleCount;
}

void BuildSourcePaths(PreparedSource& src) {
    const std::size_t n = src.cyclePoints.size();
    // Slot n is for the mean and stays empty when no cycle is valid.
    src.openingPaths.assign(n + 1, {});
    src.closingPaths.assign(n + 1, {});
    for (std::size_t c = 0; c < n; ++c)
        ComputeCyclePath(src.cyclePoints[c], src.openingPaths[c], src.closingPaths[c]);
    if (src.analysis.validCycleCount > 0) {
        const int32_t count = static_cast<int32_t>(n);
        // The count n keeps the mean's own slot out of the sum.
        src.openingPaths[n] = MeanOfCycles(src.openingPaths, src.analysis.cycleValid, count);
        src.closingPaths[n] = MeanOfCycles(src.closingPaths, src.analysis.cycleValid, count);
    }
}

int32_t SagittalDirection(const std::vector<PointI>& cycle0) {
    if (cycle0.empty())
        return 1;
    // Compares the first point with the middle one, index 4 of 9, through the two-point overload.
    return SagittalDirection(cycle0.front(), cycle0[cycle0.size() / 2]);
}

// Averages level by level over the flagged cycles that have points. The same cycles join at every
// level, so the result has kCycleLevels points or none.
std::vector<CPointD> MeanOfCycles(const std::vector<std::vector<CPointD>>& lists,
                                  const std::vector<uint16_t>& flags, int32_t count) {
    std::vector<CPointD> mean;
    for (int k = 0; k < kCycleLevels; ++k) {
        double sx = 0, sy = 0;
        int m = 0;
        for (int32_t c = 0; c < count && static_cast<std::size_t>(c) < lists.size(); ++c) {
            const auto& list = lists[static_cast<std::size_t>(c)];
            if (static_cast<std::size_t>(c) >= flags.size() ||
                flags[static_cast<std::size_t>(c)] == 0 || list.empty())
                continue;
            // A short list repeats its last point: with 3 points, level 5 uses index 2.
            const CPointD& p =
                list[std::min<std::size_t>(static_cast<std::size_t>(k), list.size() - 1)];
            sx += p.x;
            sy += p.y;
            ++m;
        }
        if (m > 0)
            mean.emplace_back(sx / m, sy / m);
    }
    return mean;
}
