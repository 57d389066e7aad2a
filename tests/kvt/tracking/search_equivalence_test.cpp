// The production search against the literal scan on many random frames and samples.

#include "frame_helpers.h"
#include "literal_search.h"

#include "kvt/tracking/marker_colour_model.h"
#include "kvt/tracking/marker_search.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Seeded source of the test inputs. The helpers draw from one generator, so adding or reordering
// draws changes all later trials. Int includes both ends.
class Random {
public:
    explicit Random(uint32_t seed) : m_gen(seed) {}
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_gen); }
    double Real(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(m_gen);
    }
    bool Chance(double p) { return Real(0, 1) < p; }
    Bgr Colour() {
        return {static_cast<uint8_t>(Int(0, 255)), static_cast<uint8_t>(Int(0, 255)),
                static_cast<uint8_t>(Int(0, 255))};
    }
    Bgr Near(Bgr c, int noise) {
        // The sum is an int, so 250 + 12 is clamped to 255 before the cast instead of wrapping to
        // 6.
        auto ch = [&](uint8_t v) {
            return static_cast<uint8_t>(std::clamp(v + Int(-noise, noise), 0, 255));
        };
        return {ch(c.b), ch(c.g), ch(c.r)};
    }

private:
    std::mt19937 m_gen;
};

// A frame of a few colours with noise, and a few discs of one marker colour.
FrameImage RandomFrame(Random& rnd, int32_t w, int32_t h, Bgr marker, int radius) {
    std::vector<Bgr> palette(static_cast<size_t>(rnd.Int(1, 5)));
    for (Bgr& c : palette)
        c = rnd.Chance(0.1) ? Bgr{255, 255, 255} : rnd.Colour();
    const int noise = rnd.Int(0, 12);
    FrameImage f = MakeFrame(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            SetPixel(
                f, x, y,
                rnd.Near(palette[static_cast<size_t>(rnd.Int(0, int(palette.size()) - 1))], noise));
    const int discs = rnd.Int(0, 3);
    for (int i = 0; i < discs; ++i)
        FillDisc(f, rnd.Int(0, w - 1), rnd.Int(0, h - 1), radius, marker);
    return f;
}

// trials counts comparisons, not rounds: a mode C round adds two, and a failed capture adds none.
struct Tally {
    int found = 0, widened = 0, trials = 0;
};

// Builds a random frame, sample, settings and slot per round and requires the same position,
// window and widening from CMarkerSearch and LiteralFind. One CMarkerSearch serves all rounds, so
// state left over from an earlier search would show as a difference.
void RunTrials(uint32_t seed, int trials, int mode, Tally& tally) {
    Random rnd(seed);
    CMarkerSearch search;
    for (int trial = 0; trial < trials; ++trial) {
        const int32_t w = rnd.Int(20, 72), h = rnd.Int(16, 60);
        const int side = rnd.Int(1, 12);
        const Bgr marker = rnd.Colour();
        FrameImage frame = RandomFrame(rnd, w, h, marker, side / 2);
        // Even the smallest sizes leave room: h = 16 and side = 12 give my from 1 to 2. With the
        // largest mx, the rectangle's right edge is at most mx + side + 2 = w.
        const int32_t mx = rnd.Int(1, w - side - 2), my = rnd.Int(1, h - side - 2);
        FillDisc(frame, mx + side / 2, my + side / 2, side / 2, marker);
        const RectI rc(mx, my, mx + side + rnd.Int(0, 2), my + side + rnd.Int(0, 2));
        CapturedSample sample;
        if (!CaptureSampleImage(frame, rc, sample))
            continue;
        // Disturb the sample now and then: noise, white holes, a foreign pixel count.
        if (rnd.Chance(0.3))
            for (uint8_t& b : sample.image)
                if (b != 255 && rnd.Chance(0.2))
                    b = static_cast<uint8_t>(rnd.Int(0, 255));
        // A wrong count shifts score and budget: nLimit 10 with 12 matches scores 120 and leaves a
        // budget of -2.
        if (rnd.Chance(0.1))
            sample.nLimit = rnd.Int(1, sample.nLimit + 5);
        // Move the marker a little so that the following window has work to do.
        if (rnd.Chance(0.5)) {
            frame = RandomFrame(rnd, w, h, marker, side / 2);
            FillDisc(frame, mx + rnd.Int(-3 * side, 3 * side), my + rnd.Int(-3 * side, 3 * side),
                     side / 2, marker);
        }

        SearchSettings st;
        st.nDetectMode = mode;
        const int tKind = rnd.Int(0, 9);
        st.nColorTolerance = tKind == 0   ? 0
                             : tKind == 1 ? rnd.Int(-3, 300)
                             : tKind < 6  ? rnd.Int(0, 40)
                                          : rnd.Int(0, 255);
        const int rKind = rnd.Int(0, 9);
        // 100.0 / 3 puts the budget close to whole numbers, where floor is sensitive to rounding:
        // N = 30 gives about 20. Rates outside 0 to 100 can give a budget above N or below 0.
        st.dJudgeRate = rKind == 0   ? 0
                        : rKind == 1 ? 100
                        : rKind == 2 ? rnd.Real(-5, 110)
                        : rKind == 3 ? 100.0 / 3
                                     : rnd.Real(0, 100);
        st.bModeCSetting = rnd.Chance(0.5);
        st.dHuePercent = rnd.Real(0, 300);
        st.dLightnessPercent = rnd.Real(0, 300);
        st.dSaturationPercent = rnd.Real(0, 300);
        st.dFrameRate = rnd.Chance(0.5) ? 15 : 29.97;

        SlotSearch slot;
        slot.slot = rnd.Int(0, 4);
        slot.sample = ViewOf(sample, rc);
        // Ranges may start outside the frame or be empty. Mode B always gets one because it
        // searches nothing else.
        if (rnd.Chance(0.5) || mode == kDetectModeB) {
            const int32_t l = rnd.Int(-5, w), t = rnd.Int(-5, h);
            slot.range = RectI(l, t, l + rnd.Int(0, w + 10), t + rnd.Int(0, h + 10));
        }
        if (rnd.Chance(0.6))
            slot.previous = PointI(rnd.Int(-5, w + 5), rnd.Int(-5, h + 5));
        CMarkerColourModel model;
        model.Resize(1);
        model.CalcChannelFactors({slot.sample});
        model.SetHLSArray({slot.sample});
        // Replaced factors reach cases the model may not produce: 0 demands an exact match in that
        // channel.
        slot.factorR = rnd.Chance(0.2) ? rnd.Real(0, 3) : model.m_arrFactorR[0];
        slot.factorG = rnd.Chance(0.2) ? rnd.Real(0, 3) : model.m_arrFactorG[0];
        slot.factorB = rnd.Chance(0.2) ? rnd.Real(0, 3) : model.m_arrFactorB[0];
        slot.meanHue = rnd.Chance(0.2) ? rnd.Real(0, 240) : model.m_arrMeanHue[0];
        slot.meanLightness = model.m_arrMeanLightness[0];
        slot.meanSaturation = model.m_arrMeanSaturation[0];

        // Mode C checks both searches on their own, so the plain one is tested even where the hue
        // search found a marker.
        for (bool hue : {false, true}) {
            if (hue && mode != kDetectModeC)
                continue;
            const SearchOutcome fast =
                hue ? search.FindHLS(frame, st, slot) : search.FindRGB(frame, st, slot);
            const SearchOutcome plain = LiteralFind(frame, st, slot, hue);
            // A failed ASSERT leaves only RunTrials; the caller goes on to its tally checks.
            ASSERT_EQ(fast.pos, plain.pos)
                << "seed " << seed << " trial " << trial << " mode " << mode << " hue " << hue
                << " t " << st.nColorTolerance << " r " << st.dJudgeRate;
            ASSERT_EQ(fast.window, plain.window) << "trial " << trial;
            ASSERT_EQ(fast.widened, plain.widened) << "trial " << trial;
            ++tally.trials;
            tally.found += fast.pos.isSet() ? 1 : 0;
            tally.widened += fast.widened ? 1 : 0;
        }
    }
}

class SearchEquivalence : public ::testing::TestWithParam<int> {};

// The mode is added to the seed, so each mode gets its own series of inputs.
TEST_P(SearchEquivalence, ProductionMatchesLiteralScan) {
    Tally tally;
    RunTrials(1000u + static_cast<uint32_t>(GetParam()), 1500, GetParam(), tally);
    // The inputs must exercise both outcomes and the widening.
    EXPECT_GT(tally.found, tally.trials / 10);
    EXPECT_LT(tally.found, tally.trials);
    // Mode B never widens, so a share of widened searches is asked only of the other two.
    if (GetParam() != kDetectModeB) {
        EXPECT_GT(tally.widened, tally.trials / 20);
    }
}

INSTANTIATE_TEST_SUITE_P(AllModes, SearchEquivalence,
                         ::testing::Values(kDetectModeA, kDetectModeB, kDetectModeC));

} // namespace
