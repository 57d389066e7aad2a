// The whole analysis: cycle flags, the order of the steps, calibration and the mean cycle,
// on a realistic synthetic track.

#include "common/cycle_split.h"
#include "cycle_test_support.h"
#include "kvt/document/cycle_analysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using cycle_test::MakeSyntheticTrack;

// Runs the whole cycle analysis on a synthetic jaw track, once per cycle method, and checks the
// relations between its results rather than fixed coordinates. The fixture supplies the track and
// input settings, Analyse fills one CAnalysisResults, and the tests then edit its flags or call a
// partial recompute on the same object. Per-cycle lists are indexed by cycle, and lists that also
// carry a mean keep it in one extra slot at index n, the cycle count. The order of calls matters,
// because a repeated analysis starts from the flags left in the result and the velocity step
// changes the stored cycle points.
constexpr double kPixelsPerMM = 8.5;
constexpr double kFrameRate = 29.97;

class CycleAnalysisTest : public ::testing::TestWithParam<int> {
protected:
    // Leaves a few frames out at both ends, so the frame limits are exercised too: a track of 1500
    // records is analysed with limits 3 and 1495. The test parameter selects the cycle method.
    CycleAnalysisInput Input(double pixelsPerMM = kPixelsPerMM, double frameRate = kFrameRate) {
        return {.track = track_,
                .startFrame = 3,
                .endFrame = static_cast<int32_t>(track_.size()) - 5,
                .cycleMethod = static_cast<int16_t>(GetParam()),
                .cycleType = 0,
                .pixelsPerMM = pixelsPerMM,
                .frameRate = frameRate};
    }
    // GoogleTest builds a new fixture for every test, so a test may overwrite these records
    // without affecting another.
    std::vector<CTrackObject> track_ = MakeSyntheticTrack(1500).track;
};

// Each mean list equals, level by level, the average of the valid, non-empty cycle lists.
void ExpectMeanOfValidCycles(const std::vector<std::vector<CPointD>>& lists,
                             const CAnalysisResults& r, const char* what) {
    // The cycle count is also the index of the mean list, one past the last cycle.
    const std::size_t n = static_cast<std::size_t>(r.m_nCycleCount);
    std::vector<CPointD> expected;
    for (std::size_t i = 0; i < 121; ++i) {
        double sx = 0, sy = 0;
        int m = 0;
        for (std::size_t c = 0; c < n; ++c) {
            // Skipping empty lists also protects the index below, since size() - 1 would wrap
            // around for an empty list.
            if (r.m_arrCycleEnabled[c] != 1 || lists[c].empty())
                continue;
            // A list shorter than 121 points repeats its last point: with 100 points, levels 100
            // to 120 all use index 99.
            const CPointD& q = lists[c][std::min(i, lists[c].size() - 1)];
            sx += q.x, sy += q.y, ++m;
        }
        // Without a contributing cycle nothing is appended, so the expected mean is an empty list,
        // not 121 zeros.
        if (m)
            expected.emplace_back(sx / m, sy / m);
    }
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(lists[n].size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(lists[n][i].x, expected[i].x) << what << i;
        EXPECT_DOUBLE_EQ(lists[n][i].y, expected[i].y) << what << i;
    }
}

TEST_P(CycleAnalysisTest, RealisticTrackGivesCyclesFromClosedToDeepestAndBack) {
    CAnalysisResults r;
    const int32_t n = Analyse(Input(), r);
    // About 25 openings are written; every method finds most of them.
    ASSERT_GE(n, 18);
    ASSERT_LE(n, 27);
    EXPECT_EQ(r.m_nEnabledCycles, n);
    ASSERT_EQ(r.m_pCyclePoints.size(), static_cast<std::size_t>(n));
    // The paths have n + 1 lists because the mean follows the cycles. The raw velocities have no
    // mean, hence n lists, while the resampled ones again have n + 1.
    ASSERT_EQ(r.m_pPathOpen.size(), static_cast<std::size_t>(n) + 1);
    ASSERT_EQ(r.m_pVelOpen.size(), static_cast<std::size_t>(n));
    ASSERT_EQ(r.m_pVelCloseMean.size(), static_cast<std::size_t>(n) + 1);

    // Must repeat the limits given by Input(), otherwise the reference point and the valid frame
    // count below would describe other frames.
    const FrameRange range =
        AnalysedFrameRange(3, static_cast<int32_t>(track_.size()) - 5, track_.size());
    const PointI ref = FindUpperReference(track_, range);
    EXPECT_EQ(r.m_ptUpperRef, ref);
    int valid = 0;
    for (int32_t f = range.begin; f < range.end; ++f)
        valid += track_[f].m_ptUpper.isSet() ? 1 : 0;
    EXPECT_EQ(r.m_nValidFrames, valid);
    EXPECT_LT(valid, range.end - range.begin); // some upper markers are missing

    for (int32_t c = 0; c < n; ++c) {
        const auto& points = r.m_pCyclePoints[c];
        ASSERT_GE(points.size(), 10u) << c;
        // y grows downwards, so the smallest y is the most closed position and the largest the
        // deepest.
        int32_t ymin = points[0].y, ymax = points[0].y;
        for (const PointI& p : points) {
            ymin = std::min(ymin, p.y);
            ymax = std::max(ymax, p.y);
            EXPECT_GE(p.x, r.m_rcCycleBounds.left);
            EXPECT_LE(p.x, r.m_rcCycleBounds.right);
            EXPECT_GE(p.y, r.m_rcCycleBounds.top);
            EXPECT_LE(p.y, r.m_rcCycleBounds.bottom);
        }
        // With the head movement removed the jaw opens by 30..60 pixels. The extremum method
        // cuts from closed position to closed position, the threshold method keeps the part
        // deeper than half the largest opening, widened by 3 frames.
        EXPECT_GE(ymax - r.m_ptOrigin.y, 25) << c;
        EXPECT_LE(ymax - r.m_ptOrigin.y, 66) << c;
        // A threshold cycle begins partly open: with a largest opening of 60 pixels the cut lies
        // near 30, so its shallowest point need not come within 8 pixels of the origin.
        if (GetParam() != 0) {
            EXPECT_LE(ymin - r.m_ptOrigin.y, 8) << c;
        }

        const auto& open = r.m_pPathOpen[c];
        const auto& close = r.m_pPathClose[c];
        ASSERT_FALSE(open.empty()) << c;
        ASSERT_FALSE(close.empty()) << c;
        EXPECT_LE(open.size(), 121u);
        EXPECT_LE(close.size(), 121u);
        // Velocities wrote averaged depths back after the paths were made: compare loosely.
        EXPECT_NEAR(open.front().y, 2.0 * ymin, 12) << c;
        // Paths are in doubled pixels, hence the factor 2, and the tolerance of 12 equals 6 image
        // pixels. Opening runs from shallow to deep and closing runs back.
        EXPECT_NEAR(open.back().y, 2.0 * ymax, 12) << c;
        EXPECT_NEAR(close.front().y, 2.0 * ymax, 12) << c;
        EXPECT_NEAR(close.back().y, 2.0 * ymin, 12) << c;
        EXPECT_FALSE(r.m_pVelOpen[c].empty());
        EXPECT_EQ(r.m_pVelOpenMean[c].size(), 121u);
    }

    // Exclude every third cycle and rebuild the means.
    for (int32_t c = 0; c < n; c += 3)
        r.m_arrCycleEnabled[c] = 0;
    // Works from the edited flags and the stored cycle lists, without the track. With 18 cycles, 6
    // are excluded and 12 still contribute.
    RecomputeMeanPart(r);
    ExpectMeanOfValidCycles(r.m_pPathOpen, r, "path open ");
    ExpectMeanOfValidCycles(r.m_pPathClose, r, "path close ");
    ExpectMeanOfValidCycles(r.m_pVelOpenMean, r, "velocity open ");
    ExpectMeanOfValidCycles(r.m_pVelCloseMean, r, "velocity close ");
    // Single paths may have fewer than 121 points, but the mean is full length as soon as one
    // valid cycle has a path, because short lists are extended by their last point.
    EXPECT_EQ(r.m_pPathOpen[n].size(), 121u);
}

TEST_P(CycleAnalysisTest, StoredFlagsSurviveWhenTheCountMatches) {
    CAnalysisResults r;
    const int32_t n = Analyse(Input(), r);
    // Flags 1 and 2 are cleared below, so more than three cycles are needed for those entries to
    // exist and for valid cycles to remain.
    ASSERT_GT(n, 3);
    std::vector<uint16_t> stored(static_cast<std::size_t>(n), 1);
    stored[1] = stored[2] = 0;

    // As after reading a file: the reset flag is clear.
    r.m_arrCycleEnabled = stored;
    r.m_bResetCycleFlags = 0;
    EXPECT_EQ(Analyse(Input(), r), n);
    EXPECT_EQ(r.m_arrCycleEnabled, stored);
    EXPECT_EQ(r.m_nEnabledCycles, n - 2);
    ExpectMeanOfValidCycles(r.m_pPathOpen, r, "kept ");

    // A different count, or the reset flag, makes every cycle valid again.
    r.m_arrCycleEnabled.assign(static_cast<std::size_t>(n) + 1, 0);
    Analyse(Input(), r);
    EXPECT_EQ(r.m_arrCycleEnabled, std::vector<uint16_t>(static_cast<std::size_t>(n), 1));
    r.m_arrCycleEnabled = stored;
    // The stored flags have the right count here, so only the reset flag can make the analysis
    // discard them.
    r.m_bResetCycleFlags = 1;
    Analyse(Input(), r);
    EXPECT_EQ(r.m_nEnabledCycles, n);
}

TEST_P(CycleAnalysisTest, NoValidCycleLeavesTheMeansEmpty) {
    CAnalysisResults r;
    const int32_t n = Analyse(Input(), r);
    ASSERT_GT(n, 0);
    r.m_arrCycleEnabled.assign(static_cast<std::size_t>(n), 0);
    r.m_bResetCycleFlags = 0;
    Analyse(Input(), r);
    EXPECT_EQ(r.m_nEnabledCycles, 0);
    // Disabling a cycle removes it from the means only; its own path is still computed.
    EXPECT_FALSE(r.m_pPathOpen[0].empty());
    for (const auto* lists :
         {&r.m_pPathOpen, &r.m_pPathClose, &r.m_pVelOpenMean, &r.m_pVelCloseMean})
        EXPECT_TRUE((*lists)[n].empty());

    // Flags switched off after an analysis: the recomputed means are empty too.
    r.m_bResetCycleFlags = 1;
    Analyse(Input(), r);
    // Makes sure there is a mean to clear, so the empty lists afterwards show the effect of the
    // recompute.
    ASSERT_FALSE(r.m_pPathOpen[n].empty());
    r.m_arrCycleEnabled.assign(static_cast<std::size_t>(n), 0);
    RecomputeMeanPart(r);
    EXPECT_TRUE(r.m_pPathOpen[n].empty());
    EXPECT_TRUE(r.m_pVelCloseMean[n].empty());
}

TEST_P(CycleAnalysisTest, NoCalibrationOrFrameRateLeavesNoVelocity) {
    CAnalysisResults withSpeed;
    const int32_t n = Analyse(Input(), withSpeed);
    ASSERT_GT(n, 0);
    // Speed needs both values, so each is set to zero in turn while the other stays valid.
    for (auto [ppm, rate] : {std::pair{0.0, kFrameRate}, std::pair{kPixelsPerMM, 0.0}}) {
        CAnalysisResults r;
        // Finding cycles does not depend on calibration or frame rate, so the count must match.
        ASSERT_EQ(Analyse(Input(ppm, rate), r), n);
        ASSERT_EQ(r.m_pVelOpen.size(), static_cast<std::size_t>(n));
        ASSERT_EQ(r.m_pVelOpenMean.size(), static_cast<std::size_t>(n) + 1);
        for (const auto* lists :
             {&r.m_pVelOpen, &r.m_pVelClose, &r.m_pVelOpenMean, &r.m_pVelCloseMean})
            for (const auto& list : *lists)
                EXPECT_TRUE(list.empty());
        // The paths are made before the velocity step writes averaged depths back.
        EXPECT_EQ(r.m_pPathOpen, withSpeed.m_pPathOpen);
        EXPECT_EQ(r.m_pPathClose, withSpeed.m_pPathClose);
        // The points differ because the velocity step did not run here. It replaces depths by
        // neighbour averages: 101 between 100 and 104 becomes 102.
        EXPECT_NE(r.m_pCyclePoints, withSpeed.m_pCyclePoints);

        // Calibrating afterwards computes the velocity part alone.
        RecomputeVelocityPart(r, kPixelsPerMM, kFrameRate);
        EXPECT_EQ(r.m_pVelOpen.size(), static_cast<std::size_t>(n));
        EXPECT_FALSE(r.m_pVelOpen[0].empty());
        EXPECT_EQ(r.m_pVelOpenMean[n].size(), 121u);
        // Zero calibration empties the velocity lists again but keeps their slots, so indexing 0
        // and n stays valid.
        RecomputeVelocityPart(r, 0, kFrameRate);
        EXPECT_TRUE(r.m_pVelOpen[0].empty());
        EXPECT_TRUE(r.m_pVelOpenMean[n].empty());
    }
}

TEST_P(CycleAnalysisTest, ReanalysisWithoutCyclesFreesTheListsAndKeepsTheFlags) {
    CAnalysisResults r;
    ASSERT_GT(Analyse(Input(), r), 0);
    // Copied before the second analysis, which works on the same result object.
    const auto flags = r.m_arrCycleEnabled;
    // With no lower point set in any frame, no cycle can be found.
    for (CTrackObject& rec : track_)
        rec.m_ptLower[0] = PointI(-1, -1);
    EXPECT_EQ(Analyse(Input(), r), 0);
    EXPECT_EQ(r.m_nCycleCount, 0);
    EXPECT_EQ(r.m_nEnabledCycles, 0);
    EXPECT_TRUE(r.m_pCyclePoints.empty());
    EXPECT_TRUE(r.m_pPathOpen.empty());
    EXPECT_TRUE(r.m_pVelOpenMean.empty());
    EXPECT_EQ(r.m_rcCycleBounds, RectI(-1, -1, -1, -1));
    // The flags outlast the cycles, so their length may differ from the cycle count, which is 0
    // here.
    EXPECT_EQ(r.m_arrCycleEnabled, flags);
}

// The parameter is the cycleMethod value, and the generator turns it into a readable test name
// suffix.
INSTANTIATE_TEST_SUITE_P(BothMethods, CycleAnalysisTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return p.param == 0 ? std::string("Threshold")
                                                 : std::string("Extremum");
                         });

TEST(CycleAnalysis, ExtremumWindowFollowsTheCycleTypeSetting) {
    auto track = MakeSyntheticTrack(1200, 11).track;
    CAnalysisResults six, three;
    // Calibration and frame rate are left at their defaults, since only the cycle points are
    // compared.
    CycleAnalysisInput in{.track = track, .endFrame = 1199, .cycleMethod = 1, .cycleType = 0};
    const int32_t n6 = Analyse(in, six);
    in.cycleType = 1;
    const int32_t n3 = Analyse(in, three);
    // Both runs must find cycles, or the inequality below could hold merely because one result is
    // empty.
    EXPECT_GT(n6, 10);
    EXPECT_GT(n3, 10);
    // The closures are placed differently by the two smoothings.
    EXPECT_NE(six.m_pCyclePoints, three.m_pCyclePoints);
}

} // namespace
