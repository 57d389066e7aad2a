// Cycle detection: extents, the threshold method and the extremum method.

#include "common/cycle_split.h"
#include "cycle_test_support.h"
#include "kvt/document/cycle_analysis.h"

#include <gtest/gtest.h>

namespace {

using cycle_test::TrackFromDepths;

std::vector<CycleSpan> ThresholdCycles(const std::vector<int>& depths, int start = 0,
                                       int end = -1) {
    const auto track = TrackFromDepths(depths);
    const FrameRange range =
        AnalysedFrameRange(start, end < 0 ? static_cast<int>(depths.size()) : end, track.size());
    const PointI ref = FindUpperReference(track, range);
    return SplitCyclesByThreshold(CorrectedLowerPoints(track, range, ref), range);
}

std::vector<int> Repeat(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> v;
    for (auto [value, count] : runs)
        v.insert(v.end(), static_cast<std::size_t>(count), value);
    return v;
}

TEST(CycleExtents, NoLowerPointLeavesEverythingUnset) {
    CAnalysisResults r;
    const auto empty = TrackFromDepths(std::vector<int>(40, -1));
    std::vector<CTrackObject> untracked(40);
    for (int method : {0, 1}) {
        EXPECT_EQ(Analyse({.track = untracked, .endFrame = 39, .cycleMethod = int16_t(method)}, r),
                  0);
        EXPECT_EQ(r.m_ptUpperRef, PointI(-1, -1));
        EXPECT_EQ(r.m_ptOrigin, PointI(-1, -1));
        EXPECT_EQ(r.m_rcPathBounds, RectI(-1, -1, -1, -1));
        EXPECT_EQ(r.m_nValidFrames, 0);

        // Upper markers alone give the reference and the valid frames, nothing else.
        EXPECT_EQ(Analyse({.track = empty, .endFrame = 39, .cycleMethod = int16_t(method)}, r), 0);
        EXPECT_EQ(r.m_ptUpperRef, cycle_test::kHead);
        EXPECT_EQ(r.m_ptOrigin, PointI(-1, -1));
        EXPECT_EQ(r.m_rcPathBounds, RectI(-1, -1, -1, -1));
        EXPECT_EQ(r.m_nValidFrames, 40);
        EXPECT_TRUE(r.m_pCyclePoints.empty());
        EXPECT_TRUE(r.m_pPathOpen.empty());
    }
}

TEST(CycleExtents, StartAndEndFrameZeroAnalyseFrameZeroAlone) {
    std::vector<int> depths;
    for (int i = 0; i < 200; ++i)
        depths.push_back(i % 40 < 20 ? 0 : 30);
    auto track = TrackFromDepths(depths);
    track[0].m_ptLower[0] = PointI(210, 305);
    CAnalysisResults r;
    for (int method : {0, 1}) {
        EXPECT_EQ(Analyse({.track = track, .cycleMethod = int16_t(method)}, r), 0);
        EXPECT_EQ(r.m_nValidFrames, 1);
        EXPECT_EQ(r.m_ptOrigin, PointI(210, 305));
        EXPECT_EQ(r.m_rcPathBounds, RectI(210, 305, 210, 305));
    }
}

TEST(CycleExtents, HeadMovementIsRemovedAndTiesTakeTheEarliestFrame) {
    std::vector<CTrackObject> track(4);
    // Upper markers: the topmost (y 40) occurs at frames 1 and 3; frame 1 wins.
    const PointI upper[] = {{100, 50}, {90, 40}, {95, 45}, {120, 40}};
    const PointI lower[] = {{200, 310}, {190, 300}, {-1, -1}, {220, 300}};
    for (int f = 0; f < 4; ++f) {
        track[f].m_ptUpper = upper[f];
        track[f].m_ptLower[0] = lower[f];
    }
    CAnalysisResults r;
    Analyse({.track = track, .endFrame = 3}, r);
    EXPECT_EQ(r.m_ptUpperRef, PointI(90, 40));
    // Corrected points: (190, 300), (190, 300), -, (190, 300): the origin is frame 0's.
    EXPECT_EQ(r.m_ptOrigin, PointI(190, 300));
    EXPECT_EQ(r.m_rcPathBounds, RectI(190, 300, 190, 300));
    EXPECT_EQ(r.m_nValidFrames, 4);
}

TEST(CycleExtents, FrameWithoutUpperMarkerGivesNoCorrectedPoint) {
    auto track = TrackFromDepths({0, 0, 0});
    track[1].m_ptUpper = PointI(-1, -1);
    track[1].m_ptLower[0] = PointI(5, 5);
    const FrameRange range = AnalysedFrameRange(0, 2, track.size());
    const auto points = CorrectedLowerPoints(track, range, FindUpperReference(track, range));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].frame, 2);
}

TEST(CycleExtents, RangeUsesStoredFramesAsIndicesAndClipsTheEnd) {
    EXPECT_EQ(AnalysedFrameRange(-5, 10, 100).begin, 0);
    EXPECT_EQ(AnalysedFrameRange(3, 10, 100).end, 11);
    EXPECT_EQ(AnalysedFrameRange(3, 500, 100).end, 100);
    EXPECT_EQ(AnalysedFrameRange(0, 0, 0).end, 0);
    EXPECT_TRUE(AnalysedFrameRange(0, 0x7fffffff, 10).end == 10);
}

// Stored start and end frames far apart in the wrong order (a fuzzed analysis file) give
// an empty range, not an overflowing size.
TEST(CycleExtents, EndFarBeforeStartGivesNoPoint) {
    const auto track = TrackFromDepths({0, 3, 0});
    for (const auto& [start, end] : {std::pair{1414941451, -808333344},
                                     std::pair{0x7fffffff, -0x7fffffff - 1}, std::pair{2, 0}}) {
        const FrameRange range = AnalysedFrameRange(start, end, track.size());
        EXPECT_TRUE(CorrectedLowerPoints(track, range, PointI(0, 0)).empty()) << start;
    }
}

TEST(ThresholdMethod, StillJawFindsNoCycle) {
    // Range 0: the threshold becomes 5, and nothing ever reaches it.
    EXPECT_TRUE(ThresholdCycles(std::vector<int>(100, 0)).empty());
    // Range 1 alternating: a threshold of 0 would cut cycles; 5 finds none.
    EXPECT_TRUE(ThresholdCycles(Repeat({{0, 1}, {1, 10}, {0, 10}, {1, 10}, {0, 5}})).empty());
}

TEST(ThresholdMethod, DepthRangeOfNineGivesThresholdFour) {
    // Depth 5 is open with T = 4; with T = 5 every frame at 5 would close at once.
    const auto cycles = ThresholdCycles(Repeat({{0, 3}, {5, 2}, {9, 1}, {5, 4}, {0, 4}}));
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0], (CycleSpan{0, 13}));
}

TEST(ThresholdMethod, ShortOpeningsAreDiscarded) {
    struct Case {
        int openFrames;
        std::size_t cycles;
    };
    // Opening at frame 3 starts the cycle at frame 2; closing at frame 3 + k ends it at 4 + k.
    for (const Case c : {Case{1, 0}, Case{2, 0}, Case{3, 1}, Case{6, 1}}) {
        const auto cycles = ThresholdCycles(Repeat({{0, 3}, {20, c.openFrames}, {0, 12}}));
        ASSERT_EQ(cycles.size(), c.cycles) << c.openFrames;
        if (c.cycles) {
            EXPECT_EQ(cycles[0], (CycleSpan{0, 4 + c.openFrames + 3})) << c.openFrames;
        }
    }
    // A short opening before a long one: only the long one is a cycle.
    const auto cycles = ThresholdCycles(Repeat({{0, 3}, {20, 2}, {0, 3}, {20, 8}, {0, 4}}));
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0], (CycleSpan{4, 19}));
}

TEST(ThresholdMethod, CyclesAreClippedToTheRange) {
    // Range 10 .. 29: the jaw is closed at 10, opens at 11 and is still closing at 29.
    std::vector<int> depths = Repeat({{40, 10}, {0, 1}, {30, 8}, {0, 3}, {30, 8}, {40, 10}});
    depths[29] = 0;
    const auto cycles = ThresholdCycles(depths, 10, 29);
    ASSERT_EQ(cycles.size(), 2u);
    EXPECT_EQ(cycles[0].first, 10); // 11 - 1 - 3, clipped to S
    EXPECT_EQ(cycles[0].last, 23);  // closes at 19: e = 20, + 3
    EXPECT_EQ(cycles[1].last, 29);  // closes at E - 1: e = 29, clipped to E - 1
}

TEST(ThresholdMethod, AnOpeningAtFrameZeroStartsAtZero) {
    // T = 10; frame 0 at depth exactly 10 arms and opens in the same step.
    const auto cycles = ThresholdCycles(Repeat({{10, 1}, {20, 6}, {0, 5}}));
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0], (CycleSpan{0, 11}));
    // The cycle opened at frame 0 closes at once at frame 1 and is discarded; it does not
    // fall back to the armed state and reopen.
    EXPECT_TRUE(ThresholdCycles(Repeat({{10, 1}, {5, 1}, {20, 6}, {0, 5}})).empty());
}

TEST(ExtremumMethod, SmoothingOfAConstantDepthOfSix) {
    const std::vector<int32_t> six(20, 6);
    auto v = DepthSmoothingPass(six, 6);
    EXPECT_EQ(v, std::vector<int32_t>(20, 5));
    v = DepthSmoothingPass(v, 6);
    EXPECT_EQ(v, std::vector<int32_t>(20, 4));
    v = DepthSmoothingPass(v, 6);
    EXPECT_EQ(v, std::vector<int32_t>(20, 3));
    EXPECT_EQ(SmoothDepthSeries(six, DepthSmoothingWindow(0)), std::vector<int32_t>(20, 3));
    EXPECT_EQ(SmoothDepthSeries(six, DepthSmoothingWindow(1)), six);
}

TEST(ExtremumMethod, SmoothingWindowsUseTheirOffsetsAndClampAtTheEnds) {
    const std::vector<int32_t> v = {0, 6, 12, 18, 24, 30};
    // Window 3: offsets -1..1. Window 6: offsets -2..2 divided by 6.
    EXPECT_EQ(DepthSmoothingPass(v, 3), (std::vector<int32_t>{2, 6, 12, 18, 24, 28}));
    EXPECT_EQ(DepthSmoothingPass(v, 6), (std::vector<int32_t>{3, 6, 10, 15, 19, 22}));
}

TEST(ExtremumMethod, TenNonCandidatesInARowSeparateGroups) {
    // Window 3. Candidates are local minima at or below the mean; equal minima: the later wins.
    auto series = [](int between) {
        std::vector<int32_t> v = {9, 0};
        v.insert(v.end(), static_cast<std::size_t>(between), 9);
        v.push_back(0);
        v.insert(v.end(), 12, 9);
        return v;
    };
    EXPECT_EQ(FindClosedPositions(series(10), 3, 10), (std::vector<std::size_t>{1, 12}));
    EXPECT_EQ(FindClosedPositions(series(9), 3, 10), (std::vector<std::size_t>{11}));
    EXPECT_EQ(FindClosedPositions(series(5), 3, 5), (std::vector<std::size_t>{1, 7}));
    EXPECT_EQ(FindClosedPositions(series(4), 3, 5), (std::vector<std::size_t>{6}));
    // A shallower candidate does not become the best but still ends the run of
    // non-candidates: 6 + 6 non-candidates around it do not separate the two minima.
    std::vector<int32_t> v = {9, 0, 9, 9, 9, 9, 9, 9, 3, 9, 9, 9, 9, 9, 9, 0};
    v.insert(v.end(), 12, 9);
    EXPECT_EQ(FindClosedPositions(v, 3, 10), (std::vector<std::size_t>{15}));
}

TEST(ExtremumMethod, WindowSixCandidatesNeedTwoFallingAndTwoRisingNeighbours) {
    std::vector<int32_t> v(30, 9);
    v[9] = 5, v[10] = 7, v[11] = 1, v[12] = 3, v[13] = 7;  // 11 has a rise two before it
    v[20] = 6, v[21] = 4, v[22] = 2, v[23] = 3, v[24] = 8; // 22 falls twice and rises twice
    EXPECT_EQ(FindClosedPositions(v, 6, 10), (std::vector<std::size_t>{22}));
    // Window 3 looks at the direct neighbours only.
    EXPECT_EQ(FindClosedPositions(v, 3, 10), (std::vector<std::size_t>{11, 22}));
}

// V-shaped closures at the given frames over a series of depth 40.
std::vector<CorrectedPoint> Closures(std::initializer_list<int> frames, int length) {
    std::vector<CorrectedPoint> points;
    for (int f = 0; f < length; ++f) {
        int depth = 40;
        for (int c : frames)
            depth = std::min(depth, 8 * std::abs(f - c));
        points.push_back({f, PointI(0, depth)});
    }
    return points;
}

TEST(ExtremumMethod, ClosuresCloserThanTenFramesGiveNoCycle) {
    // With groups closed after 5 non-candidates, closures 7 frames apart stay apart...
    const auto points = Closures({10, 17, 50}, 70);
    const auto cycles5 = SplitCyclesByExtremum(points, PointI(0, 0), 1, 5);
    ASSERT_EQ(cycles5.size(), 1u);
    EXPECT_EQ(cycles5[0], (CycleSpan{17, 50}));
    // ...and 10 frames are enough for a cycle.
    const auto cycles10 = SplitCyclesByExtremum(Closures({10, 20, 50}, 70), PointI(0, 0), 1, 5);
    ASSERT_EQ(cycles10.size(), 2u);
    EXPECT_EQ(cycles10[0], (CycleSpan{10, 20}));
    // The document's gap of 10 merges the two close ones into one group (the later wins).
    EXPECT_EQ(SplitCyclesByExtremum(points, PointI(0, 0), 1, 10),
              (std::vector<CycleSpan>{{17, 50}}));
}

TEST(ExtremumMethod, CyclesRunFromClosureToClosureInFrames) {
    // Frames 30..39 are missing: indices and frames differ.
    auto points = Closures({5, 60, 100}, 120);
    std::erase_if(points, [](const CorrectedPoint& p) { return p.frame >= 30 && p.frame < 40; });
    for (int type : {0, 1}) {
        const auto cycles = SplitCyclesByExtremum(points, PointI(0, 0), type, 10);
        ASSERT_EQ(cycles.size(), 2u) << type;
        EXPECT_EQ(cycles[0], (CycleSpan{5, 60})) << type;
        EXPECT_EQ(cycles[1], (CycleSpan{60, 100})) << type;
    }
}

} // namespace
