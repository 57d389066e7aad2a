// Tracking runs over in-memory movies: the frame range, the records, the reports, the stop
// request, undecodable frames, the slot-to-point mapping and the test on one frame.

#include "scene.h"

#include "kvt/appcore/strings.h"
#include "kvt/document/slots.h"
#include "kvt/tracking/tracking_run.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const Bgr kGreen{0, 200, 0};

// An upper red marker that shakes a little and a lower green one that opens and closes.
Scene JawScene(int frames) {
    // The order of the colours is the slot order: slot 0 is the upper marker, slot 1 the lower,
    // and each frame's centres follow it.
    Scene s;
    s.colours = {kRed, kGreen};
    for (int f = 0; f < frames; ++f) {
        // The offset stays within -6 to 6 and changes by at most 5 pixels between frames, so the
        // marker stays within reach of the following window. Frame 11 gives 6 * sin(7.7), about
        // 5.9, rounded to 6.
        const int dy = static_cast<int>(std::lround(6 * std::sin(f * 0.7)));
        s.centres.push_back({PointI(100 + f % 2, 30), PointI(100, 70 + dy)});
    }
    return s;
}

struct RunResult {
    TrackingSummary summary;
    std::vector<TrackingFrameReport> reports;
};

// Prepares the engine with the tolerance already in its settings, so a test must change mode and
// tolerance before calling this. The stop flag stays false and the callback returns true, so only
// the range or the movie's end finishes the run.
RunResult RunOn(TrackingSetup& setup, FakeMovie& movie, int32_t start, int32_t end) {
    EXPECT_EQ(setup.engine->Prepare(setup.engine->m_settings.nColorTolerance, true).refusal, 0);
    RunResult run;
    std::atomic<bool> stop{false};
    run.summary =
        RunTracking(*setup.engine, movie, start, end, stop, [&](const TrackingFrameReport& r) {
            // Keeps a copy of each report in order of arrival, for checking after the run.
            run.reports.push_back(r);
            return true;
        });
    return run;
}

// Start and end count from 1, whereas records and reports count from 0: the run 1 to 12 fills
// records 0 to 11.
TEST(RunTracking, TracksTheWholeMovieFromStartOneToTheFrameCount) {
    const Scene scene = JawScene(12);
    TrackingSetup setup(scene);
    FakeMovie movie(scene.Frames());
    const RunResult run = RunOn(setup, movie, 1, 12);
    ASSERT_EQ(run.reports.size(), 12u);
    EXPECT_EQ(run.summary.firstIndex, 0);
    EXPECT_EQ(run.summary.processed, 12);
    EXPECT_EQ(run.summary.errors, 0);
    EXPECT_DOUBLE_EQ(run.summary.rate, 100);
    for (size_t f = 0; f < 12; ++f) {
        EXPECT_EQ(setup.records[f].m_ptUpper, scene.centres[f][0]) << f;
        EXPECT_EQ(setup.records[f].m_ptLower[0], scene.centres[f][1]) << f;
        EXPECT_EQ(run.reports[f].frameIndex, static_cast<int32_t>(f));
        EXPECT_TRUE(run.reports[f].good);
        ASSERT_TRUE(run.reports[f].image);
    }
    const TrackingFrameReport& last = run.reports.back();
    // The counter and cell texts belong to frame index 11: the upper x is 100 + 11 % 2 = 101 and
    // the lower y is 70 + 6 = 76.
    EXPECT_EQ(last.counterText, "12/12");
    EXPECT_EQ(last.cellTexts, (std::vector<std::string>{"101, 30", "100, 76"}));
    EXPECT_EQ(last.spots, (std::vector<uint32_t>{kSpotRed, kSpotRed}));
    // The run also leaves the last position in the sample itself, not just in the records.
    EXPECT_EQ(setup.samples[1].ptPos, scene.centres[11][1]);
}

TEST(RunTracking, FrameRangeRules) {
    // start and end are the 1-based arguments of the run, first and last the 0-based indices
    // expected from it. Values outside the movie are clamped: 8 to 99 in ten frames becomes
    // indices 7 to 9, three reports.
    struct Case {
        int32_t start, end, first, last; // last = -1: nothing processed
    };
    const Case cases[] = {
        {3, 5, 2, 4},  {0, 3, 0, 2},
        {-4, 1, 0, 0}, {6, 2, 5, 5},     // an end before the start: one
        {8, 99, 7, 9}, {11, 12, -1, -1}, // a start beyond the movie
    };
    const Scene scene = JawScene(10);
    for (const Case& c : cases) {
        // Each case needs fresh records, because the check below relies on frames outside the
        // range still being unset.
        TrackingSetup setup(scene);
        FakeMovie movie(scene.Frames());
        const RunResult run = RunOn(setup, movie, c.start, c.end);
        if (c.last == -1) {
            EXPECT_TRUE(run.reports.empty());
            continue;
        }
        ASSERT_EQ(run.reports.size(), static_cast<size_t>(c.last - c.first + 1)) << c.start;
        EXPECT_EQ(run.reports.front().frameIndex, c.first);
        EXPECT_EQ(run.reports.back().frameIndex, c.last);
        for (int32_t f = 0; f < 10; ++f) {
            // Frames outside the range must stay untouched, not merely go unreported.
            const bool tracked = f >= c.first && f <= c.last;
            EXPECT_EQ(setup.records[static_cast<size_t>(f)].m_ptUpper.isSet(), tracked) << f;
        }
    }
}

TEST(RunTracking, LostMarkerRestartsFromTheDefaultWindow) {
    // The lower marker jumps from x 60 to 150 at frame 3 (beyond the widened window) and is
    // at 120 in frame 4, inside the default window.
    Scene scene;
    scene.colours = {kRed, kGreen};
    // The jump of 90 pixels is out of reach: the window widened from x 60 has candidate centres
    // only up to 115. The default window covers centres 57 to 142, so it takes in both 60 and 120
    // but not 150.
    const int xs[] = {60, 60, 60, 150, 120, 120};
    for (int x : xs)
        scene.centres.push_back({PointI(100, 30), PointI(x, 80)});
    TrackingSetup setup(scene);
    FakeMovie movie(scene.Frames());
    const RunResult run = RunOn(setup, movie, 1, 6);
    ASSERT_EQ(run.reports.size(), 6u);
    EXPECT_EQ(setup.records[2].m_ptLower[0], PointI(60, 80));
    EXPECT_EQ(setup.records[3].m_ptLower[0], PointI(-1, -1));
    // One lost marker is enough to make the frame bad, even though the upper one does not move.
    EXPECT_FALSE(run.reports[3].good);
    EXPECT_EQ(run.reports[3].cellTexts[1], " -1, -1");
    // The following window (39, 59, 81, 101) widened once by 2 x 21.
    EXPECT_EQ(run.reports[3].windows[1], RectI(0, 17, 123, 106));
    EXPECT_EQ(setup.records[4].m_ptLower[0], PointI(120, 80));
    // The loss in frame 3 leaves no previous point to follow, so the search starts again from the
    // default window. Once 120 is found, the next window is 120 - 21 to 120 + 21.
    EXPECT_EQ(run.reports[4].windows[1], RectI(50, 0, 150, 106));  // the default window
    EXPECT_EQ(run.reports[5].windows[1], RectI(99, 59, 141, 101)); // following again
    EXPECT_EQ(run.summary.errors, 1);
    // The rate is the share of good frames: 5 of 6, about 83.3 %.
    EXPECT_NEAR(run.summary.rate, 500.0 / 6, 1e-9);
}

TEST(RunTracking, ModeCSpotsTellTheHueSearchFromTheFallBack) {
    // The lower marker changes hue after frame 0 but stays close in colour: the hue search
    // loses it and the colour search finds it.
    Scene scene;
    scene.colours = {kGreen, Bgr{90, 100, 100}};
    for (int f = 0; f < 3; ++f) {
        scene.centres.push_back({PointI(100, 30), PointI(100, 80)});
        // The blue and red values swap, so each channel changes by at most 10, within the
        // tolerance of 15, while the hue turns from yellow to cyan. Frame 0 keeps the original
        // colours.
        scene.recolour.push_back({kGreen, f == 0 ? Bgr{90, 100, 100} : Bgr{100, 100, 90}});
    }
    TrackingSetup setup(scene);
    setup.engine->m_settings.nDetectMode = kDetectModeC;
    setup.engine->m_settings.nColorTolerance = 15;
    FakeMovie movie(scene.Frames());
    const RunResult run = RunOn(setup, movie, 1, 3);
    ASSERT_EQ(run.reports.size(), 3u);
    // Black is the upper marker found by hue. The lower marker is blue when the hue search finds
    // it and cyan when the colour search had to step in.
    EXPECT_EQ(run.reports[0].spots, (std::vector<uint32_t>{kSpotBlack, kSpotBlue}));
    EXPECT_EQ(run.reports[1].spots, (std::vector<uint32_t>{kSpotBlack, kSpotCyan}));
    EXPECT_EQ(setup.records[2].m_ptLower[0], PointI(100, 80));
}

TEST(RunTracking, CallbackFalseStopsAfterThatFrame) {
    const Scene scene = JawScene(8);
    TrackingSetup setup(scene);
    FakeMovie movie(scene.Frames());
    setup.engine->Prepare(10, true);
    std::atomic<bool> stop{false};
    int seen = 0;
    // The callback returns true twice and false on the third report. That frame is already stored,
    // so record 2 is set and record 3 is not.
    const TrackingSummary summary = RunTracking(
        *setup.engine, movie, 1, 8, stop, [&](const TrackingFrameReport&) { return ++seen < 3; });
    EXPECT_EQ(seen, 3);
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.processed, 3);
    EXPECT_TRUE(setup.records[2].m_ptUpper.isSet());
    EXPECT_FALSE(setup.records[3].m_ptUpper.isSet());
    // This is an upper bound rather than an exact count, because reading runs ahead of the
    // tracking.
    EXPECT_LE(movie.reads.load(), 3 + 3 + 1); // the reader stops a few frames ahead

    // A false or a stop request during the last frame's report ends nothing early.
    for (const bool byRequest : {false, true}) {
        stop = false;
        // The first pass returns false at index 7, the second sets the stop flag there and returns
        // true. With no frame left to skip, neither counts as stopped.
        const TrackingSummary whole =
            RunTracking(*setup.engine, movie, 1, 8, stop, [&](const TrackingFrameReport& r) {
                if (byRequest && r.frameIndex == 7)
                    stop = true;
                return byRequest || r.frameIndex < 7;
            });
        EXPECT_EQ(whole.processed, 8) << byRequest;
        EXPECT_FALSE(whole.stopped) << byRequest;
    }
}

// The flag is set before detection begins. Mode A gives up before its first slot, so not all
// markers are found; mode C ignores the flag and finds both.
TEST(RunTracking, StopRequestIsCheckedBeforeEachSlotInModesAAndBOnly) {
    const Scene scene = JawScene(1);
    for (int32_t mode : {kDetectModeA, kDetectModeC}) {
        TrackingSetup setup(scene);
        setup.engine->m_settings.nDetectMode = mode;
        setup.engine->Prepare(10, true);
        const std::atomic<bool> stop{true};
        const FrameDetection d = setup.engine->DetectFrame(scene.Render(0), 0, &stop);
        EXPECT_EQ(d.stopped, mode == kDetectModeA);
        EXPECT_EQ(d.AllFound(), mode == kDetectModeC);
    }
}

TEST(RunTracking, UndecodableFrameIsAnErrorFrame) {
    const Scene scene = JawScene(5);
    TrackingSetup setup(scene);
    FakeMovie movie(scene.Frames());
    movie.broken = {2};
    // A stale position is put in first, to prove that an undecodable frame overwrites its record
    // with (-1, -1) instead of leaving it alone.
    setup.records[2].m_ptUpper = PointI(7, 7);
    const RunResult run = RunOn(setup, movie, 1, 5);
    // The broken frame still gets its report, without an image, and tracking carries on with the
    // frames after it.
    ASSERT_EQ(run.reports.size(), 5u);
    EXPECT_FALSE(run.reports[2].image);
    EXPECT_FALSE(run.reports[2].good);
    EXPECT_EQ(setup.records[2].m_ptUpper, PointI(-1, -1));
    EXPECT_EQ(setup.records[4].m_ptLower[0], scene.centres[4][1]);
    EXPECT_EQ(run.summary.errors, 1);
}

TEST(RunTracking, SlotsMapToRecordPointsWithChaseHorz) {
    // Five slots with ChaseHorz: upper, lower 1, upper right, upper left, lower 2.
    Scene scene;
    // Colours and positions all differ, so a slot stored in the wrong record point would show up.
    // The last marker also moves down a pixel per frame, and its y of 82 ties the record to frame
    // 2.
    scene.colours = {kRed, kGreen, Bgr{220, 30, 30}, Bgr{0, 220, 220}, Bgr{220, 0, 220}};
    for (int f = 0; f < 3; ++f)
        scene.centres.push_back({PointI(70, 30), PointI(90, 80), PointI(110, 30), PointI(130, 30),
                                 PointI(120, 80 + f)});
    TrackingSetup setup(scene, true);
    // Marks a point that no slot maps to; it must survive the run.
    for (CTrackObject& r : setup.records)
        r.m_ptLower[2] = PointI(5, 6);
    FakeMovie movie(scene.Frames());
    const RunResult run = RunOn(setup, movie, 1, 3);
    const CTrackObject& r = setup.records[2];
    EXPECT_EQ(r.m_ptUpper, PointI(70, 30));
    EXPECT_EQ(r.m_ptLower[0], PointI(90, 80));
    EXPECT_EQ(r.m_ptUpperRight, PointI(110, 30));
    EXPECT_EQ(r.m_ptUpperLeft, PointI(130, 30));
    EXPECT_EQ(r.m_ptLower[1], PointI(120, 82));
    EXPECT_EQ(r.m_ptLower[2], PointI(5, 6)); // not a slot: untouched
    EXPECT_EQ(run.summary.errors, 0);
}

TEST(TrackingThread, RunsOnItsOwnThreadAndStopsOnRequest) {
    const Scene scene = JawScene(30);
    TrackingSetup setup(scene);
    FakeMovie movie(scene.Frames());
    setup.engine->Prepare(10, true);
    CTrackingThread thread;
    // The counter is atomic because the tracking thread changes it. The plain summary is read only
    // after Join, when that thread has finished writing.
    std::atomic<int> frames{0};
    std::atomic<bool> finished{false};
    TrackingSummary summary;
    ASSERT_TRUE(thread.Start(
        *setup.engine, movie, 1, 30,
        [&](const TrackingFrameReport& r) {
            ++frames;
            // The request comes from the tracking thread's own callback. Frame 4 is already
            // complete by then, so five frames are counted.
            if (r.frameIndex == 4)
                thread.RequestStop();
            return true;
        },
        [&](const TrackingSummary& s) {
            summary = s;
            finished = true;
        }));
    // Join must come before the locals go out of scope, since the callbacks hold references to
    // them.
    thread.Join();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(finished);
    EXPECT_EQ(frames.load(), 5);
    EXPECT_TRUE(summary.stopped);
    // A second run starts with the stop request cleared.
    ASSERT_TRUE(thread.Start(*setup.engine, movie, 1, 30, {}));
    thread.Join();
    EXPECT_EQ(setup.records[29].m_ptUpper, scene.centres[29][0]);
}

TEST(TestTracking, RefusalsAndTheClassRuleOfModeC) {
    const Scene scene = JawScene(2);
    TrackingSetup setup(scene);
    CTrackingEngine& engine = *setup.engine;
    const FrameImage frame = scene.Render(1);

    // A missing tolerance stands for input that is not an integer and is refused before any
    // search.
    TrackingCheck c = engine.TestTracking(std::nullopt, &frame);
    EXPECT_EQ(c.refusal, kStrEnterInteger);
    EXPECT_EQ(c.message, "整数を入力してください");

    engine.m_settings.nDetectMode = kDetectModeB;
    // Only slot 0 has a range so far, and mode B needs one for every slot. The engine sees later
    // changes to these ranges without being built again.
    setup.ranges[0] = RectI(0, 0, 200, 60);
    c = engine.TestTracking(10, &frame);
    EXPECT_EQ(c.refusal, kStrModeBNeedsRanges);
    EXPECT_EQ(c.message, "モードＢを使用する場合は、検出範囲を設定しください。");
    // Must run while slot 1 still lacks its range: it shows that without a frame even that is not
    // refused.
    EXPECT_EQ(engine.TestTracking(10, nullptr).refusal, 0); // no frame shown: no check
    setup.ranges[1] = RectI(0, 60, 200, 120);
    FrameDetection d;
    EXPECT_EQ(engine.TestTracking(10, &frame, &d).refusal, 0);
    EXPECT_EQ(d.positions[1], scene.centres[1][1]);

    // Mode C: the red marker is class 2 (colour search only), the green one class 1.
    engine.m_settings.nDetectMode = kDetectModeC;
    EXPECT_EQ(engine.TestTracking(10, &frame, &d).refusal, 0);
    EXPECT_EQ(engine.m_model.m_arrClass[0], kMarkerRedOrWhite);
    EXPECT_EQ(engine.m_model.m_arrClass[1], kMarkerColoured);
    // False here does not mean lost: the red marker is found, but by the colour search, since its
    // class skips the hue search.
    EXPECT_FALSE(d.foundByHue[0]);
    EXPECT_TRUE(d.foundByHue[1]);
    EXPECT_EQ(setup.samples[0].ptPos, scene.centres[1][0]);
    EXPECT_TRUE(setup.samples[1].ptPos.isSet());
    EXPECT_EQ(setup.samples[1].ptPos, d.positions[1]);
    // A check on one frame moves the sample positions but leaves the tracking records alone.
    EXPECT_FALSE(setup.records[1].m_ptUpper.isSet()); // records untouched
    EXPECT_EQ(engine.m_settings.nColorTolerance, 10);
}

} // namespace
