#pragma once
// Splitting the lower jaw's movement into opening-closing cycles. The analysis document,
// the horizontal synthesis and the 3-D viewer share it: each passes its own track records,
// frame range and reference points, and the synthesis its own group gap.
//
// Only frames whose upper-jaw and lower-jaw markers are both set contribute a corrected
// point; a frame without the head reference cannot be corrected.

#include "geometry.h"
#include "track_object.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The frames [begin, end) of the track records that an analysis covers.
struct FrameRange {
    int32_t begin = 0;
    int32_t end = 0;
    constexpr bool isEmpty() const { return end <= begin; }
};

// begin = max(startFrame, 0), end = min(endFrame + 1, recordCount). The stored frame
// numbers are used as indices as they are.
FrameRange AnalysedFrameRange(int32_t startFrame, int32_t endFrame, std::size_t recordCount);

// One cycle: its first and last frame, both inclusive.
struct CycleSpan {
    int32_t first = 0;
    int32_t last = 0;
    friend constexpr bool operator==(const CycleSpan&, const CycleSpan&) = default;
};

// The lower-jaw position of one frame with the head movement removed.
struct CorrectedPoint {
    int32_t frame = 0;
    PointI pt;
};

// Both markers the movement analysis uses (slot 0 and slot 1) are set.
inline bool HasCorrectedPoint(const CTrackObject& rec) {
    return rec.m_ptUpper.isSet() && rec.m_ptLower[0].isSet();
}

// The upper-jaw marker with the smallest y over the frames of the range that have one (the
// earliest frame on ties); (-1, -1) when none has. `framesWithUpper`, when given, receives
// the number of those frames.
PointI FindUpperReference(std::span<const CTrackObject> track, FrameRange range,
                          int32_t* framesWithUpper = nullptr);

// lower + (upperRef - upper) of one record.
inline PointI CorrectedLowerPoint(const CTrackObject& rec, PointI upperRef) {
    return {rec.m_ptLower[0].x + upperRef.x - rec.m_ptUpper.x,
            rec.m_ptLower[0].y + upperRef.y - rec.m_ptUpper.y};
}

// The corrected points of the frames of the range that have both markers, in frame order.
std::vector<CorrectedPoint> CorrectedLowerPoints(std::span<const CTrackObject> track,
                                                 FrameRange range, PointI upperRef);

// The corrected point with the smallest y (the earliest on ties): the most closed position.
// (-1, -1) when the list is empty.
PointI FindOrigin(std::span<const CorrectedPoint> points);

// The points whose frames lie in [span.first, span.last]; `points` in frame order.
std::span<const CorrectedPoint> PointsInCycle(std::span<const CorrectedPoint> points,
                                              CycleSpan span);

// Threshold method: half the corrected y range (5 when that is 0 or less) separates the
// closed from the open mouth; every opening that returns after at least 5 frames is a cycle,
// widened by 3 frames on each side and clipped to the range. `range` is the range the points
// were taken from.
std::vector<CycleSpan> SplitCyclesByThreshold(std::span<const CorrectedPoint> points,
                                              FrameRange range);

// Extremum method: the depth below `origin` is smoothed (cycleType 0: window 6, three
// passes; otherwise window 3, one pass); local minima at or below the mean depth are grouped
// (a group closes after `groupGap` non-candidates in a row: 10 in the analysis document) and
// each group's deepest-last minimum is a closed position; consecutive closed positions at
// least 10 frames apart bound a cycle.
std::vector<CycleSpan> SplitCyclesByExtremum(std::span<const CorrectedPoint> points, PointI origin,
                                             int cycleType, int groupGap);

// Steps of the extremum method, open for callers that need them.

// Smoothing window of a `CycleType` setting: 6 for 0, otherwise 3.
inline int DepthSmoothingWindow(int cycleType) {
    return cycleType == 0 ? 6 : 3;
}
// One pass: each value becomes the sum of the values at offsets -(w-1)/2 .. (w+1)/2-1
// (indices clamped to the series) divided by w, truncated towards zero.
std::vector<int32_t> DepthSmoothingPass(const std::vector<int32_t>& values, int window);
// All passes of a window: three for 6, one otherwise.
std::vector<int32_t> SmoothDepthSeries(std::vector<int32_t> values, int window);
// Indices of the closed positions found in a smoothed series.
std::vector<std::size_t> FindClosedPositions(const std::vector<int32_t>& smoothed, int window,
                                             int groupGap);
