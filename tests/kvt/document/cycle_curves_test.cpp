// Cycle curves: the spline smoother, the opening and closing paths, the velocities.
// Reference values were computed independently from the written rules.

#include "kvt/document/cycle_curves.h"
#include "kvt/document/cycle_spline.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct Expected {
    std::size_t index;
    double x, y;
};

void ExpectPoints(const std::vector<CPointD>& actual, std::size_t size,
                  std::initializer_list<Expected> expected, const char* what) {
    ASSERT_EQ(actual.size(), size) << what;
    for (const Expected& e : expected) {
        EXPECT_NEAR(actual[e.index].x, e.x, 1e-9) << what << " [" << e.index << "]";
        EXPECT_NEAR(actual[e.index].y, e.y, 1e-9) << what << " [" << e.index << "]";
    }
}

TEST(SplineSmoother, FewerThanThreePointsGiveNothing) {
    EXPECT_TRUE(SmoothSpline(std::vector<CPointD>{}).empty());
    EXPECT_TRUE(SmoothSpline(std::vector<CPointD>{{0, 0}, {10, 10}}).empty());
}

TEST(SplineSmoother, StepsByRepeatedAdditionAndKeepsHalfAPixelApart) {
    // |P2 - P1| = 2.75 gives 1/11 steps; eleven additions overshoot 1, so t = 1 is never
    // evaluated and the segment's end point appears once, from the next segment.
    const std::vector<CPointD> out =
        SmoothSpline(std::vector<CPointD>{{0, 0}, {2.75, 0}, {5.5, 0}});
    const double xs[] = {
        0.5516528925619835, 1.0640495867768596, 1.6342975206611574, 2.212809917355372, 2.75,
        3.287190082644628,  3.865702479338843,  4.43595041322314,   4.948347107438017, 5.5};
    ASSERT_EQ(out.size(), std::size(xs));
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_NEAR(out[i].x, xs[i], 1e-12) << i;
        EXPECT_EQ(out[i].y, 0) << i;
    }
}

// A calibration near 0 in a corrupt file makes speeds infinite; the smoother still ends,
// keeping the control points of the segments it cannot step.
TEST(SplineSmoother, InfiniteCoordinateEnds) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<CPointD> out = SmoothSpline(std::vector<CPointD>{{0, 0}, {inf, 1}, {2, 2}});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].x, inf);
    EXPECT_EQ(out[1], CPointD(2, 2));
}

// A calibration of 1e-9 pixels per millimetre gives segments so long that no step moves the
// point (its coordinates are too large): the segment ends instead of looping for ever.
TEST(SplineSmoother, SegmentsTooLongToStepEnd) {
    const std::vector<CPointD> out =
        SmoothSpline(std::vector<CPointD>{{0, 0}, {1e150, 0}, {1e150, 0}, {2e150, 0}});
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out.back(), CPointD(2e150, 0));
    // A long but finite path still steps to its end.
    const std::vector<CPointD> far = SmoothSpline(std::vector<CPointD>{{0, 0}, {1e7, 0}, {2e7, 0}});
    EXPECT_EQ(far.back(), CPointD(2e7, 0));
    EXPECT_GT(far.size(), 1000u);
    // Many long segments (speeds of an implausibly fine calibration) stop growing the curve
    // at a bound instead of taking gigabytes: the segment under way may still finish.
    std::vector<CPointD> zigzag;
    for (int i = 0; i < 50; ++i)
        zigzag.emplace_back(i * 10.0, i % 2 ? 1e6 : 0.0);
    const std::vector<CPointD> bounded = SmoothSpline(zigzag);
    EXPECT_LE(bounded.size(), (1u << 18) + (1u << 16) + 2);
    EXPECT_EQ(bounded.back(), zigzag.back());
}

// A cycle of 15 corrected points: closed at 0 and 14 (y 100), deepest at 7 (y 149).
const std::vector<PointI> kCycle = {{50, 100}, {51, 101}, {53, 104}, {56, 112}, {60, 125},
                                    {63, 138}, {64, 146}, {62, 149}, {59, 147}, {55, 139},
                                    {52, 126}, {50, 113}, {49, 105}, {50, 102}, {51, 100}};

TEST(CyclePath, ResamplesBothHalvesAt121DepthsInDoubledPixels) {
    std::vector<CPointD> open, close;
    ComputeCyclePath(kCycle, open, close);
    ExpectPoints(open, 121,
                 {{0, 100.0, 200.0},
                  {1, 101.00153093353823, 200.85557158387707},
                  {30, 112.19523232902007, 224.58647807953784},
                  {60, 119.81714691563865, 249.32489131527285},
                  {90, 125.61103866805196, 274.0055811717329},
                  {119, 124.80190850776177, 297.20511205585825},
                  {120, 124.0, 298.0}},
                 "open");
    ExpectPoints(close, 121,
                 {{0, 123.49315466241018, 297.7504441288831},
                  {1, 121.81538767240816, 297.1386733797197},
                  {30, 108.47654525086149, 272.8291788863005},
                  {60, 103.44279133939453, 248.97727208908364},
                  {90, 99.72172688030743, 224.0897221609892},
                  {119, 101.74209397497377, 200.7501896417634},
                  {120, 102.0, 200.0}},
                 "close");
}

TEST(CyclePath, DeepestFirstOrLastPointLeavesAHalfEmpty) {
    std::vector<CPointD> open, close;
    ComputeCyclePath(std::vector<PointI>{{10, 60}, {11, 50}, {12, 40}, {13, 30}, {14, 20}}, open,
                     close);
    EXPECT_TRUE(open.empty());
    EXPECT_FALSE(close.empty());
    EXPECT_LE(close.size(), 121u);

    ComputeCyclePath(std::vector<PointI>{{10, 20}, {11, 30}, {12, 40}, {13, 50}, {14, 60}}, open,
                     close);
    EXPECT_FALSE(open.empty());
    EXPECT_TRUE(close.empty());

    ComputeCyclePath(std::vector<PointI>{{10, 20}}, open, close);
    EXPECT_TRUE(open.empty());
    EXPECT_TRUE(close.empty());
}

TEST(CycleVelocity, RawAndResampledCurvesAndTheWrittenBackDepths) {
    std::vector<PointI> points = kCycle;
    std::vector<CPointD> vo, vc, mo, mc;
    ComputeCycleVelocity(points, 10.0, 30.0, vo, vc, mo, mc);

    // Steps of at most 5 pixels take the mean of the previous and the next y.
    const std::vector<CPointD> rawOpen = {{0, 0},    {6, 0.2},  {15, 0.7}, {27, 1.6},
                                          {27, 2.5}, {39, 3.8}, {24, 4.6}, {3, 4.7}};
    const std::vector<CPointD> rawClose = {{0, 4.7},  {12, 4.3}, {27, 3.4}, {24, 2.6},
                                           {39, 1.3}, {24, 0.5}, {9, 0.2},  {3, 0.1}};
    ASSERT_EQ(vo.size(), rawOpen.size());
    ASSERT_EQ(vc.size(), rawClose.size());
    for (std::size_t i = 0; i < vo.size(); ++i) {
        EXPECT_NEAR(vo[i].x, rawOpen[i].x, 1e-9) << i;
        EXPECT_NEAR(vo[i].y, rawOpen[i].y, 1e-9) << i;
        EXPECT_NEAR(vc[i].x, rawClose[i].x, 1e-9) << i;
        EXPECT_NEAR(vc[i].y, rawClose[i].y, 1e-9) << i;
    }
    const std::vector<int> ys = {100, 102, 107, 116, 125, 138, 146, 147,
                                 143, 134, 126, 113, 105, 102, 101};
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].y, ys[i]) << i;
        EXPECT_EQ(points[i].x, kCycle[i].x) << i;
    }

    ExpectPoints(mo, 121,
                 {{0, 0.6176508323257374, 0.018275858722261517},
                  {1, 1.9213626912187456, 0.05392533733564395},
                  {30, 22.676973581523825, 1.2031730338949278},
                  {60, 27.0, 2.5000000000000004},
                  {90, 38.01137331593969, 3.5490196155843985},
                  {120, 12.273016584629588, 4.70026966232654}},
                 "open mean");
    ExpectPoints(mc, 121,
                 {{0, 0.5699583591491417, 4.682273187313071},
                  {1, 2.304178085269243, 4.633881370786832},
                  {30, 25.679652910829475, 3.5357893171174037},
                  {60, 26.31582087777178, 2.364963257701618},
                  {90, 38.503583790273986, 1.164630525671642},
                  {120, 3.0, 0.1}},
                 "close mean");
}

TEST(CycleVelocity, ConstantDepthGivesSpeedZero) {
    std::vector<PointI> points(8, PointI(30, 70));
    std::vector<CPointD> vo, vc, mo, mc;
    ComputeCycleVelocity(points, 12.5, 60.0, vo, vc, mo, mc);
    ASSERT_EQ(vo.size(), 1u); // the first point is already the deepest
    ASSERT_EQ(vc.size(), 8u);
    for (const auto* list : {&vo, &vc, &mc})
        for (const CPointD& p : *list) {
            EXPECT_EQ(p.x, 0);
            EXPECT_EQ(p.y, 0);
        }
    EXPECT_TRUE(mo.empty()); // one raw point cannot be smoothed
    EXPECT_EQ(mc.size(), 121u);
}

} // namespace
