// Whole tracking runs against a literal run (one frame after another, every slot with the
// literal search) on random movies of moving, vanishing and jumping markers.

#include "literal_search.h"
#include "scene.h"

#include "kvt/document/slots.h"
#include "kvt/tracking/tracking_run.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct LiteralFrame {
    int32_t f;
    std::vector<PointI> positions;
    std::vector<uint32_t> spots;
};

// Tracks with LiteralFind alone: each frame stores its positions in records, where the next frame
// reads them as previous positions. start and end count frames from 1, f counts from 0. Returns
// nothing if the start lies past the last frame.
std::vector<LiteralFrame> LiteralRun(const std::vector<FrameImage>& frames,
                                     const std::vector<tagTrackPoint>& samples,
                                     const std::vector<RectI>& ranges,
                                     const CMarkerColourModel& model, const SearchSettings& st,
                                     std::vector<CTrackObject>& records, bool chase, int32_t start,
                                     int32_t end) {
    std::vector<LiteralFrame> out;
    const int32_t count = static_cast<int32_t>(frames.size());
    // Start values 0 and 1 both mean the first frame; start = 3 gives f = 2.
    int32_t f = start < 2 ? 0 : start - 1;
    if (f >= count)
        return out;
    while (true) {
        LiteralFrame lf{f, {}, {}};
        for (size_t s = 0; s < samples.size(); ++s) {
            SlotSearch slot;
            slot.slot = static_cast<int32_t>(s);
            slot.sample = ViewOfTrackPoint(samples[s]);
            slot.range = ranges[s];
            // When the run starts later than frame 0, this first reads a record the run has not
            // written, so the earlier content of records steers that search.
            if (f >= 1)
                slot.previous = *SlotPoint(records[static_cast<size_t>(f - 1)], slot.slot, chase);
            slot.factorR = model.m_arrFactorR[s];
            slot.factorG = model.m_arrFactorG[s];
            slot.factorB = model.m_arrFactorB[s];
            slot.meanHue = model.m_arrMeanHue[s];
            slot.meanLightness = model.m_arrMeanLightness[s];
            slot.meanSaturation = model.m_arrMeanSaturation[s];
            const FrameImage& img = frames[static_cast<size_t>(f)];
            PointI p;
            uint32_t spot = kSpotRed;
            if (st.nDetectMode == kDetectModeC) {
                // The hue search goes first, the plain colour search only if it finds nothing. The
                // spot tells which search ran last, so green or cyan does not prove a hit.
                p = LiteralFind(img, st, slot, true).pos;
                const bool hue = p.x != -1;
                if (!hue)
                    p = LiteralFind(img, st, slot, false).pos;
                spot = s == 0 ? (hue ? kSpotBlack : kSpotGreen) : (hue ? kSpotBlue : kSpotCyan);
            } else {
                p = LiteralFind(img, st, slot, false).pos;
            }
            lf.positions.push_back(p);
            lf.spots.push_back(spot);
        }
        // A miss is stored as well, so the next frame sees no previous position and falls back to
        // the range or the default area.
        for (size_t s = 0; s < samples.size(); ++s)
            *SlotPoint(records[static_cast<size_t>(f)], static_cast<int>(s), chase) =
                lf.positions[s];
        out.push_back(lf);
        // end is inclusive: end = 5 makes f = 4 the last frame. The check comes after the work, so
        // one frame is processed even when end is 0.
        if (f + 2 <= end && f + 1 < count)
            ++f;
        else
            break;
    }
    return out;
}

// Runs 60 random scenes through RunTracking and LiteralRun with the same samples, model and
// settings, then compares every report and the final records.
TEST(RunEquivalence, ProductionRunMatchesLiteralRun) {
    std::mt19937 gen(77);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    int found = 0, missed = 0;
    for (int trial = 0; trial < 60; ++trial) {
        Scene scene;
        scene.width = uni(100, 160);
        scene.height = uni(80, 110);
        scene.radius = uni(2, 5);
        const int slots = uni(1, 5);
        const bool chase = slots >= 4 && uni(0, 1) == 1;
        std::vector<PointI> pos;
        for (int s = 0; s < slots; ++s) {
            scene.colours.push_back({static_cast<uint8_t>(uni(0, 255)),
                                     static_cast<uint8_t>(uni(0, 255)),
                                     static_cast<uint8_t>(uni(0, 255))});
            pos.emplace_back(uni(12, scene.width - 13), uni(12, scene.height - 13));
        }
        const int frames = uni(4, 12);
        for (int f = 0; f < frames; ++f) {
            // Copied before the move, so frame 0 shows the places the samples are taken from.
            // Hiding a marker changes only this copy; its path goes on unseen.
            std::vector<PointI> now = pos;
            for (PointI& p : pos) {
                // About one move in ten may reach 30 pixels, beyond the 1.5 sample sizes searched
                // around the previous position, which can force widening or a miss.
                const int jump = uni(0, 9) == 0 ? 30 : 3;
                p.x = std::clamp(p.x + uni(-jump, jump), 8, scene.width - 9);
                p.y = std::clamp(p.y + uni(-jump, jump), 8, scene.height - 9);
            }
            if (f > 0 && uni(0, 7) == 0)
                now[static_cast<size_t>(uni(0, slots - 1))].x = -1; // hidden in this frame
            scene.centres.push_back(now);
        }
        TrackingSetup setup(scene, chase);
        SearchSettings& st = setup.engine->m_settings;
        st.nDetectMode = uni(0, 2);
        st.dJudgeRate = uni(0, 4) == 0 ? 0 : uni(40, 100);
        st.dFrameRate = uni(0, 1) ? 10 : 30;
        st.bModeCSetting = uni(0, 1) == 1;
        st.dHuePercent = uni(10, 200);
        if (st.nDetectMode == kDetectModeB || uni(0, 3) == 0)
            for (RectI& r : setup.ranges) {
                const int l = uni(0, scene.width / 2), t = uni(0, scene.height / 2);
                r = RectI(l, t, l + uni(20, scene.width), t + uni(20, scene.height));
            }
        // Prepare must come first: LiteralRun reads the engine's model, and st refers to the
        // engine's settings, so both runs see what Prepare left there.
        ASSERT_EQ(setup.engine->Prepare(uni(0, 60), true).refusal, 0);

        // A separate copy keeps the two runs from feeding each other previous positions.
        std::vector<CTrackObject> literalRecords = setup.records;
        // end may lie up to two past the frame count, so both runs must also stop at the last
        // frame by themselves.
        const int32_t start = uni(0, 3), end = uni(start, frames + 2);
        const std::vector<FrameImage> images = scene.Frames();
        const std::vector<LiteralFrame> expected =
            LiteralRun(images, setup.samples, setup.ranges, setup.engine->m_model, st,
                       literalRecords, chase, start, end);

        FakeMovie movie(images);
        std::vector<TrackingFrameReport> reports;
        std::atomic<bool> stop{false};
        RunTracking(*setup.engine, movie, start, end, stop, [&](const TrackingFrameReport& r) {
            reports.push_back(r);
            return true;
        });
        ASSERT_EQ(reports.size(), expected.size()) << "trial " << trial;
        for (size_t i = 0; i < reports.size(); ++i) {
            ASSERT_EQ(reports[i].frameIndex, expected[i].f);
            ASSERT_EQ(reports[i].positions, expected[i].positions) << "trial " << trial;
            ASSERT_EQ(reports[i].spots, expected[i].spots) << "trial " << trial;
            for (const PointI& p : expected[i].positions)
                (p.isSet() ? found : missed) += 1;
        }
        ASSERT_EQ(setup.records, literalRecords) << "trial " << trial;
    }
    // Without enough hits and misses the comparisons above would prove little.
    EXPECT_GT(found, 100);
    EXPECT_GT(missed, 10);
}

} // namespace
