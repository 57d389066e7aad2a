// Colour conversion, sample capture, histograms, classes and channel factors.

#include "frame_helpers.h"

#include "kvt/tracking/colour_model.h"
#include "kvt/tracking/marker_colour_model.h"

#include <gtest/gtest.h>

namespace {

struct Conversion {
    uint8_t r, g, b;
    int hue, lightness, saturation;
};

TEST(RGBtoHLS, KnownColours) {
    const Conversion cases[] = {
        {255, 255, 255, 160, 240, 0}, // white
        {255, 0, 0, 0, 120, 240},     // red
        {0, 255, 0, 80, 120, 240},    // green
        {0, 0, 255, 160, 120, 240},   // blue
        {0, 0, 0, 160, 0, 0},         // black
        {128, 128, 128, 160, 120, 0}, // grey
        {255, 255, 0, 40, 120, 240},  // yellow: red wins the tie with green
        {255, 0, 255, 200, 120, 240}, // magenta: red wins the tie with blue
        {0, 255, 255, 120, 120, 240}, // cyan: green wins the tie with blue
        {200, 100, 50, 13, 118, 144},
    };
    for (const Conversion& c : cases) {
        const HlsInt i = RGBtoHLS(c.r, c.g, c.b);
        EXPECT_EQ(i.hue, c.hue) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(i.lightness, c.lightness) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(i.saturation, c.saturation) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(RGBtoHLSReal, KnownColoursWithoutTruncation) {
    const HlsReal white = RGBtoHLSReal(255, 255, 255);
    EXPECT_DOUBLE_EQ(white.lightness, 240); // 240.5 is limited to 240
    EXPECT_DOUBLE_EQ(white.hue, 160);
    EXPECT_DOUBLE_EQ(white.saturation, 0);
    const HlsReal red = RGBtoHLSReal(255, 0, 0);
    EXPECT_DOUBLE_EQ(red.lightness, 120.5);
    EXPECT_DOUBLE_EQ(red.hue, 0);
    EXPECT_DOUBLE_EQ(red.saturation, 240); // limited
    // (200, 100, 50): L = 60255 / 510, at most 120, so the first saturation formula.
    const HlsReal c = RGBtoHLSReal(200, 100, 50);
    EXPECT_DOUBLE_EQ(c.lightness, 60255.0 / 510);
    EXPECT_DOUBLE_EQ(c.saturation, 144.5);
    // (250, 10, 10): L = 260 * 240 + 255 over 510 = 122.85..., so the second formula.
    const HlsReal d = RGBtoHLSReal(250, 10, 10);
    EXPECT_DOUBLE_EQ(d.saturation, (240.0 * 240 + 250 * 0.5) / 250);
    const double dg = (75 + 100.0 * 40) / 150, db = (75 + 150.0 * 40) / 150;
    EXPECT_DOUBLE_EQ(c.hue, db - dg);
    // A hue below 0 wraps: red max, green above blue.
    EXPECT_DOUBLE_EQ(RGBtoHLSReal(200, 50, 100).hue,
                     240 + (75 + 100.0 * 40) / 150 - (75 + 150.0 * 40) / 150);
}

TEST(RGBtoHLS, StaysInRangeOverTheColourCube) {
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5) {
                const HlsInt h = RGBtoHLS(uint8_t(r), uint8_t(g), uint8_t(b));
                ASSERT_GE(h.hue, 0);
                ASSERT_LT(h.hue, 240);
                ASSERT_LE(h.lightness, 240);
                ASSERT_LE(h.saturation, 240);
                const HlsReal q = RGBtoHLSReal(uint8_t(r), uint8_t(g), uint8_t(b));
                ASSERT_NEAR(q.lightness, h.lightness, 1.0);
            }
}

TEST(SampleCircle, SquareIsCentredAndInflated) {
    EXPECT_EQ(SampleCircleSquare(RectI(10, 20, 30, 30)), RectI(14, 19, 26, 31)); // wide
    EXPECT_EQ(SampleCircleSquare(RectI(10, 20, 20, 41)), RectI(9, 24, 21, 37));  // tall
    EXPECT_EQ(SampleCircleSquare(RectI(0, 0, 5, 5)), RectI(-1, -1, 6, 6));
}

TEST(CaptureSample, CopiesTheCircleAndWhitensTheRest) {
    FrameImage frame = MakeFrame(40, 30, {10, 20, 30});
    SetPixel(frame, 15, 15, {1, 2, 3});
    CapturedSample s;
    ASSERT_TRUE(CaptureSampleImage(frame, RectI(10, 10, 20, 20), s));
    EXPECT_EQ(s.nWidth, 12);
    EXPECT_EQ(s.nHeight, 12);
    EXPECT_EQ(s.nStride, 36);
    const SampleView v = ViewOf(s, RectI(10, 10, 20, 20));
    int inside = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const uint8_t* p = v.pixel(x, y);
            if (InEllipse(RectI(0, 0, 12, 12), x, y)) {
                ++inside;
                if (x == 6 && y == 6)
                    EXPECT_EQ(p[0], 1); // frame (15, 15), top-down in both images
                else
                    EXPECT_EQ(p[0], 10);
            } else {
                EXPECT_EQ(p[0], 255);
                EXPECT_EQ(p[2], 255);
            }
        }
    EXPECT_EQ(s.nLimit, inside);
    EXPECT_GT(inside, 100);
    EXPECT_LT(inside, 144);
    EXPECT_EQ(v.pixel(0, 0)[0], 255); // corner
}

TEST(CaptureSample, RefusesEmptyRectanglesAndCirclesOutsideTheFrame) {
    const FrameImage frame = MakeFrame(40, 30, {10, 20, 30});
    CapturedSample s;
    s.nLimit = 77;
    EXPECT_FALSE(CaptureSampleImage(frame, RectI(10, 10, 10, 20), s));
    EXPECT_FALSE(CaptureSampleImage(frame, RectI(0, 5, 10, 15), s));   // square left is -1
    EXPECT_FALSE(CaptureSampleImage(frame, RectI(30, 20, 40, 30), s)); // right is 41
    EXPECT_EQ(s.nLimit, 77);                                           // previous sample kept
    EXPECT_TRUE(CaptureSampleImage(frame, RectI(1, 1, 39, 29), s));
}

// A sample image of w x h whose pixels come from `colour(x, y)`.
template <class F> CapturedSample MakeSample(int w, int h, F colour) {
    CapturedSample s;
    s.nWidth = w;
    s.nHeight = h;
    s.nStride = FrameImage::strideFor(w);
    s.image.assign(static_cast<size_t>(s.nStride) * h, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Bgr c = colour(x, y);
            uint8_t* p = s.image.data() + static_cast<size_t>(h - 1 - y) * s.nStride + x * 3;
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            ++s.nLimit;
        }
    return s;
}

TEST(HueHistogram, EqualBinsTakeTheLaterPeak) {
    // Left half green (hue 80, bin 10), right half blue (hue 160, bin 20): mirror images, so
    // the ellipse holds as many pixels of each.
    const CapturedSample s = MakeSample(10, 10, [](int x, int) {
        return x < 5 ? Bgr{0, 255, 0} : Bgr{255, 0, 0};
    });
    const SampleView v = ViewOf(s, RectI(0, 0, 8, 8));
    std::vector<CHLSStrength> bins;
    ASSERT_TRUE(BuildHueHistogram(v, bins));
    ASSERT_EQ(bins.size(), 30u);
    EXPECT_EQ(bins[10].count, bins[20].count);
    EXPECT_GT(bins[10].count, 0);
    EXPECT_EQ(PeakBin(bins), 20);

    CMarkerColourModel model;
    model.Resize(1);
    ASSERT_TRUE(model.SetHLSArray({v}));
    EXPECT_DOUBLE_EQ(model.m_arrMeanHue[0], 160);
    EXPECT_DOUBLE_EQ(model.m_arrMeanLightness[0], 120);
    EXPECT_DOUBLE_EQ(model.m_arrMeanSaturation[0], 240);
    EXPECT_EQ(model.m_arrClass[0], kMarkerColoured);
}

TEST(HueHistogram, MeansTakeThePeakAndItsNeighbours) {
    // Hues 80 (bin 10, the peak), 72 (bin 9, a neighbour) and 120 (bin 15, ignored).
    const CapturedSample s = MakeSample(12, 12, [](int x, int) {
        if (x < 6)
            return Bgr{0, 255, 0}; // hue 80
        if (x < 9)
            return Bgr{0, 255, 51}; // hue 80 + 32 - 40 = 72
        return Bgr{255, 255, 0};    // cyan, hue 120
    });
    const SampleView v = ViewOf(s, RectI(0, 0, 10, 10));
    std::vector<CHLSStrength> bins;
    ASSERT_TRUE(BuildHueHistogram(v, bins));
    const int peak = PeakBin(bins);
    int64_t sumH = 0, n = 0;
    for (int k = peak - 1; k <= peak + 1; ++k)
        for (const CHLSHistgram& p : bins[k].pixels) {
            sumH += p.hue;
            ++n;
        }
    CMarkerColourModel model;
    model.Resize(1);
    ASSERT_TRUE(model.SetHLSArray({v}));
    EXPECT_EQ(peak, 10);
    EXPECT_GT(bins[15].count, 0);
    EXPECT_DOUBLE_EQ(model.m_arrMeanHue[0], double(sumH) / double(n));
    EXPECT_LT(model.m_arrMeanHue[0], 80); // the neighbour bin pulls the mean down
}

TEST(MarkerClass, Examples) {
    EXPECT_EQ(MarkerClass(10, 20, 10), kMarkerRedOrWhite);    // red, even when dark
    EXPECT_EQ(MarkerClass(230, 120, 200), kMarkerRedOrWhite); // red near 240
    EXPECT_EQ(MarkerClass(160, 230, 10), kMarkerRedOrWhite);  // white
    EXPECT_EQ(MarkerClass(160, 20, 10), kMarkerDark);         // black
    EXPECT_EQ(MarkerClass(160, 120, 20), kMarkerColoured);    // grey
    EXPECT_EQ(MarkerClass(0, 0, 0), kMarkerRedOrWhite);       // means left at 0
    EXPECT_EQ(MarkerClass(16, 120, 200), kMarkerColoured);
}

TEST(SetHLSArray, AnEmptyRectangleEndsTheMeans) {
    const CapturedSample green = MakeSample(8, 8, [](int, int) { return Bgr{0, 255, 0}; });
    CMarkerColourModel model;
    model.Resize(4);
    model.m_arrMeanHue.assign(4, 99); // stale values are cleared
    const SampleView none{};          // no image: skipped
    ASSERT_TRUE(model.SetHLSArray({ViewOf(green, RectI(0, 0, 8, 8)), none, ViewOf(green, RectI()),
                                   ViewOf(green, RectI(0, 0, 8, 8))}));
    EXPECT_DOUBLE_EQ(model.m_arrMeanHue[0], 80);
    EXPECT_DOUBLE_EQ(model.m_arrMeanHue[1], 0);
    EXPECT_DOUBLE_EQ(model.m_arrMeanHue[2], 0);
    EXPECT_DOUBLE_EQ(model.m_arrMeanHue[3], 0); // after the empty rectangle
    EXPECT_EQ(model.m_arrClass[0], kMarkerColoured);
    EXPECT_EQ(model.m_arrClass[3], kMarkerRedOrWhite); // classes are set for every slot
}

TEST(CalcChannelFactors, MiddleSumOrSmallest) {
    // Every circle pixel (r 3, g 3, b 1): sums in the ratio 3 : 3 : 1, no sum strictly between.
    const CapturedSample a = MakeSample(8, 8, [](int, int) { return Bgr{1, 3, 3}; });
    // (r 4, g 2, b 1): green lies strictly between.
    const CapturedSample b = MakeSample(8, 8, [](int, int) { return Bgr{1, 2, 4}; });
    const CapturedSample black = MakeSample(8, 8, [](int, int) { return Bgr{0, 0, 0}; });
    CMarkerColourModel model;
    model.Resize(5);
    model.CalcChannelFactors({ViewOf(a, RectI(0, 0, 8, 8)), ViewOf(b, RectI(0, 0, 8, 8)),
                              ViewOf(black, RectI(0, 0, 8, 8)), ViewOf(a, RectI()),
                              ViewOf(a, RectI(0, 0, 8, 8))});
    EXPECT_DOUBLE_EQ(model.m_arrFactorR[0], 3);
    EXPECT_DOUBLE_EQ(model.m_arrFactorG[0], 3);
    EXPECT_DOUBLE_EQ(model.m_arrFactorB[0], 1);
    EXPECT_DOUBLE_EQ(model.m_arrFactorR[1], 2);
    EXPECT_DOUBLE_EQ(model.m_arrFactorG[1], 1);
    EXPECT_DOUBLE_EQ(model.m_arrFactorB[1], 0.5);
    EXPECT_DOUBLE_EQ(model.m_arrFactorR[2], 1); // g = 0 keeps 1.0
    EXPECT_DOUBLE_EQ(model.m_arrFactorR[4], 1); // after the empty rectangle
}

} // namespace
