// The search's rules on small constructed frames: ties, following and widening, mode B,
// the quarter rate of mode C, rates 100 and 0, and too many candidates.

#include "frame_helpers.h"

#include "kvt/tracking/marker_colour_model.h"
#include "kvt/tracking/marker_search.h"

#include <gtest/gtest.h>

namespace {

const Bgr kGrey{40, 40, 40};
const Bgr kWhite{255, 255, 255};
constexpr int kRadius = 5;

// A red disc on grey, sampled with the rectangle (cx - 6, cy - 6, cx + 6, cy + 6): the
// sample is 14 x 14 and a perfect match puts the candidate's centre on (cx, cy).
struct Marker {
    CapturedSample sample;
    RectI rc;
    SlotSearch Slot(int32_t slot = 1) const {
        SlotSearch s;
        s.slot = slot;
        s.sample = ViewOf(sample, rc);
        CMarkerColourModel model;
        model.Resize(1);
        model.SetHLSArray({s.sample});
        s.meanHue = model.m_arrMeanHue[0];
        s.meanLightness = model.m_arrMeanLightness[0];
        s.meanSaturation = model.m_arrMeanSaturation[0];
        return s;
    }
};

Marker TakeMarker(Bgr around = kGrey, int radius = kRadius) {
    FrameImage f = MakeFrame(40, 40, around);
    FillDisc(f, 20, 20, radius, kRed);
    Marker m;
    m.rc = RectI(14, 14, 26, 26);
    EXPECT_TRUE(CaptureSampleImage(f, m.rc, m.sample));
    return m;
}

FrameImage SceneWithDiscs(std::initializer_list<PointI> centres, int32_t w = 240, int32_t h = 120) {
    FrameImage f = MakeFrame(w, h, kGrey);
    for (const PointI& c : centres)
        FillDisc(f, c.x, c.y, kRadius, kRed);
    return f;
}

SearchSettings ModeA(double rate = 90, int32_t tolerance = 10) {
    SearchSettings s;
    s.nDetectMode = kDetectModeA;
    s.dJudgeRate = rate;
    s.nColorTolerance = tolerance;
    return s;
}

TEST(MarkerSearch, FindsTheMarkerCentre) {
    const Marker m = TakeMarker();
    CMarkerSearch search;
    const SearchOutcome o = search.FindRGB(SceneWithDiscs({{100, 60}}), ModeA(), m.Slot());
    EXPECT_EQ(o.pos, PointI(100, 60));
    EXPECT_FALSE(o.widened);
    EXPECT_EQ(o.window, RectI(60, 0, 180, 106)); // default window of a lower slot
}

TEST(MarkerSearch, TwoEqualBestPositionsGiveTheirMean) {
    const Marker m = TakeMarker();
    CMarkerSearch search;
    const SearchOutcome o =
        search.FindRGB(SceneWithDiscs({{90, 50}, {131, 70}}), ModeA(), m.Slot());
    EXPECT_EQ(o.pos, PointI(110, 60)); // (110.5, 60) truncated
}

TEST(MarkerSearch, UpperSlotDefaultWindowEndsAtThreeQuartersOfTheHeight) {
    const Marker m = TakeMarker();
    CMarkerSearch search;
    // Centre y 95 needs a top of 88; slot 0's window ends at floor(120 * 0.75 - 14) = 76.
    const FrameImage f = SceneWithDiscs({{100, 95}});
    const SearchOutcome lower = search.FindRGB(f, ModeA(), m.Slot(1));
    EXPECT_EQ(lower.pos, PointI(100, 95));
    EXPECT_FALSE(lower.widened);
    const SearchOutcome upper = search.FindRGB(f, ModeA(), m.Slot(0));
    EXPECT_EQ(upper.pos, PointI(100, 95));
    EXPECT_TRUE(upper.widened); // by 2 x 21, then limited to the frame less the sample
    EXPECT_EQ(upper.window, RectI(18, 0, 222, 106));
}

struct Jump {
    int dx;     // marker moved right by dx from the previous point (60, 60)
    double fps; // frame rate: 15 or below widens by 4, else by 2
    bool found;
    bool widened;
};

class MarkerJump : public ::testing::TestWithParam<Jump> {};

TEST_P(MarkerJump, FollowingWindowThenWidenedOnce) {
    const Jump j = GetParam();
    const Marker m = TakeMarker();
    SearchSettings st = ModeA();
    st.dFrameRate = j.fps;
    SlotSearch slot = m.Slot();
    slot.previous = PointI(60, 60);
    CMarkerSearch search;
    const SearchOutcome o = search.FindRGB(SceneWithDiscs({{60 + j.dx, 60}}), st, slot);
    EXPECT_EQ(o.pos, j.found ? PointI(60 + j.dx, 60) : PointI(-1, -1));
    EXPECT_EQ(o.widened, j.widened);
    // Following window: F = G = 21 around the previous point, sample square 14.
    if (!j.widened) {
        EXPECT_EQ(o.window, RectI(39, 39, 81, 81));
    }
}

// Following window: candidate centres 46 ... 73 (dx -14 ... 13). Widened by 2 x 21: up to 115; by 4
// x 21: up to 157.
INSTANTIATE_TEST_SUITE_P(Jumps, MarkerJump,
                         ::testing::Values(Jump{0, 30, true, false}, Jump{13, 30, true, false},
                                           Jump{14, 30, true, true}, Jump{55, 30, true, true},
                                           Jump{56, 30, false, true}, Jump{56, 15, true, true},
                                           Jump{97, 15, true, true}, Jump{98, 15, false, true},
                                           Jump{-14, 30, true, false}, Jump{-15, 30, true, true}));

TEST(MarkerSearch, ModeBKeepsToTheRangeAndNeverWidens) {
    const Marker m = TakeMarker();
    SearchSettings st = ModeA();
    st.nDetectMode = kDetectModeB;
    SlotSearch slot = m.Slot();
    slot.range = RectI(20, 20, 100, 100);
    slot.previous = PointI(150, 60); // ignored
    CMarkerSearch search;
    const SearchOutcome inside = search.FindRGB(SceneWithDiscs({{50, 60}}), st, slot);
    EXPECT_EQ(inside.pos, PointI(50, 60));
    EXPECT_EQ(inside.window, RectI(20, 20, 100, 100));
    const SearchOutcome outside = search.FindRGB(SceneWithDiscs({{150, 60}}), st, slot);
    EXPECT_EQ(outside.pos, PointI(-1, -1));
    EXPECT_FALSE(outside.widened);
    // A range reaching past the frame is clipped to it.
    slot.range = RectI(-5, 0, 400, 300);
    EXPECT_EQ(search.FindRGB(SceneWithDiscs({{150, 60}}), st, slot).window, RectI(0, 0, 240, 120));
}

TEST(MarkerSearch, ModeBTolerancesScaleByChannel) {
    const Marker m = TakeMarker();
    // The marker appears with its red channel 35 brighter.
    FrameImage f = MakeFrame(120, 80, kGrey);
    FillDisc(f, 60, 40, kRadius, Bgr{30, 30, 255});
    SearchSettings st = ModeA(100, 20);
    st.nDetectMode = kDetectModeB;
    SlotSearch slot = m.Slot();
    slot.range = RectI(0, 0, 120, 80);
    CMarkerSearch search;
    slot.factorR = 1.7; // 34: not enough for 255 - 220
    EXPECT_EQ(search.FindRGB(f, st, slot).pos, PointI(-1, -1));
    slot.factorR = 1.75; // 35 exactly
    EXPECT_EQ(search.FindRGB(f, st, slot).pos, PointI(60, 40));
    slot.factorR = 1;
    slot.factorG = slot.factorB = 0.01; // the other channels must now be exact
    EXPECT_EQ(search.FindRGB(f, st, slot).pos, PointI(-1, -1));
}

// A sample whose circle is mostly pure white: the white pixels are never compared but count
// in nLimit, so a perfect match scores nonWhite * 100 / nLimit.
struct SparseMarker {
    Marker m = TakeMarker(kWhite, 3);
    double score() const {
        int nonWhite = 0;
        const SampleView v = ViewOf(m.sample, m.rc);
        for (int y = 0; y < v.nHeight; ++y)
            for (int x = 0; x < v.nWidth; ++x) {
                const uint8_t* p = v.pixel(x, y);
                nonWhite += (p[0] == 255 && p[1] == 255 && p[2] == 255) ? 0 : 1;
            }
        return nonWhite * 100.0 / m.sample.nLimit;
    }
};

TEST(MarkerSearch, ModeCAcceptsAtAQuarterOfTheRate) {
    const SparseMarker sm;
    const double score = sm.score();
    ASSERT_LT(score, 25);
    FrameImage f = MakeFrame(120, 80, kGrey);
    FillDisc(f, 60, 40, 3, kRed);
    CMarkerSearch search;
    SearchSettings a = ModeA(score);
    EXPECT_EQ(search.FindRGB(f, a, sm.m.Slot()).pos, PointI(60, 40));
    a.dJudgeRate = score + 0.5;
    EXPECT_EQ(search.FindRGB(f, a, sm.m.Slot()).pos, PointI(-1, -1));

    SearchSettings c = ModeA(4 * score);
    c.nDetectMode = kDetectModeC;
    SlotSearch slot = sm.m.Slot();
    const HlsInt red = RGBtoHLS(kRed.r, kRed.g, kRed.b); // the white pixels would win the means
    slot.meanHue = red.hue;
    slot.meanLightness = red.lightness;
    slot.meanSaturation = red.saturation;
    EXPECT_EQ(search.FindHLS(f, c, slot).pos, PointI(60, 40));
    EXPECT_EQ(search.FindRGB(f, c, slot).pos, PointI(60, 40));
    c.dJudgeRate = 4 * score + 0.5;
    EXPECT_EQ(search.FindHLS(f, c, slot).pos, PointI(-1, -1));
    EXPECT_EQ(search.FindRGB(f, c, slot).pos, PointI(-1, -1));
}

TEST(MarkerSearch, ModeCSettingUsesThePercentagesOfTheTolerance) {
    // A plain red sample; the marker appears darker (lightness 42, saturation 57 apart).
    Marker m;
    m.rc = RectI(14, 14, 26, 26);
    ASSERT_TRUE(CaptureSampleImage(MakeFrame(40, 40, kRed), m.rc, m.sample));
    FrameImage f = MakeFrame(120, 80, kGrey);
    FillDisc(f, 60, 40, 8, Bgr{0, 0, 160});
    SearchSettings c = ModeA(90, 10);
    c.nDetectMode = kDetectModeC;
    c.bModeCSetting = true; // limits 5, 15, 15
    CMarkerSearch search;
    EXPECT_EQ(search.FindHLS(f, c, m.Slot()).pos, PointI(-1, -1));
    c.nColorTolerance = 40; // limits 20, 60, 60
    EXPECT_EQ(search.FindHLS(f, c, m.Slot()).pos, PointI(60, 40));
    c.dSaturationPercent = 140; // 56
    EXPECT_EQ(search.FindHLS(f, c, m.Slot()).pos, PointI(-1, -1));
    c.bModeCSetting = false; // fixed 25, 75, 75
    EXPECT_EQ(search.FindHLS(f, c, m.Slot()).pos, PointI(60, 40));
}

TEST(MarkerSearch, RateHundredNeedsAPerfectMatch) {
    const Marker m = TakeMarker();
    FrameImage f = SceneWithDiscs({{100, 60}});
    SetPixel(f, 100, 60, Bgr{200, 200, 200});
    CMarkerSearch search;
    EXPECT_EQ(search.FindRGB(f, ModeA(100), m.Slot()).pos, PointI(-1, -1));
    EXPECT_EQ(search.FindRGB(f, ModeA(99), m.Slot()).pos, PointI(100, 60));
}

TEST(MarkerSearch, RateZeroTakesAnythingThenTightensToTheBest) {
    const Marker m = TakeMarker();
    CMarkerSearch search;
    SlotSearch slot = m.Slot();
    slot.range = RectI(140, 60, 140 + 14 + 12, 60 + 14 + 12); // 144 positions, centres 147...
    // The first candidate (grey over grey, about half the pixels) is accepted; the disc wins.
    EXPECT_EQ(search.FindRGB(SceneWithDiscs({{150, 70}}), ModeA(0), slot).pos, PointI(150, 70));
    // Nothing matches: every candidate scores 0 and is accepted, so the mean of all of them.
    const FrameImage blue = MakeFrame(240, 120, {200, 0, 0});
    EXPECT_EQ(search.FindRGB(blue, ModeA(0), slot).pos, PointI(152, 72));
    // In the default window that makes more candidates than sample pixels.
    EXPECT_EQ(search.FindRGB(blue, ModeA(0), m.Slot()).pos, PointI(-1, -1));
}

TEST(MarkerSearch, MoreCandidatesThanSamplePixelsLeaveTheMarkerUnfound) {
    // The whole frame is the sample's colour: every position scores 100.
    FrameImage plain = MakeFrame(40, 40, kRed);
    Marker m;
    m.rc = RectI(14, 14, 26, 26);
    ASSERT_TRUE(CaptureSampleImage(plain, m.rc, m.sample));
    const int32_t n = m.sample.nLimit; // 148 pixels for a 14 x 14 square
    SearchSettings st = ModeA();
    st.nDetectMode = kDetectModeB;
    SlotSearch slot = m.Slot();
    const FrameImage f = MakeFrame(200, 120, kRed);
    CMarkerSearch search;
    // 12 x 12 = 144 positions: at most n, so their mean centre.
    ASSERT_GE(n, 144);
    slot.range = RectI(10, 10, 10 + 14 + 12, 10 + 14 + 12);
    EXPECT_EQ(search.FindRGB(f, st, slot).pos, PointI(10 + 7 + 5, 10 + 7 + 5));
    // 13 x 13 = 169 positions: more than n.
    ASSERT_LT(n, 169);
    slot.range = RectI(10, 10, 10 + 14 + 13, 10 + 14 + 13);
    EXPECT_EQ(search.FindRGB(f, st, slot).pos, PointI(-1, -1));
}

TEST(MarkerSearch, UnusableSamplesAndSmallWindowsFindNothing) {
    const Marker m = TakeMarker();
    CMarkerSearch search;
    const FrameImage f = SceneWithDiscs({{100, 60}});
    SlotSearch slot = m.Slot();
    slot.sample.rcSample = RectI();
    EXPECT_EQ(search.FindRGB(f, ModeA(), slot).pos, PointI(-1, -1));
    slot = m.Slot();
    slot.sample.size = 10; // image shorter than its size fields say
    EXPECT_EQ(search.FindRGB(f, ModeA(), slot).pos, PointI(-1, -1));
    slot = m.Slot();
    slot.sample.nLimit = 0;
    EXPECT_EQ(search.FindRGB(f, ModeA(), slot).pos, PointI(-1, -1));
    // A frame smaller than the sample.
    EXPECT_EQ(search.FindRGB(MakeFrame(10, 10, kRed), ModeA(), m.Slot()).pos, PointI(-1, -1));
}

} // namespace
