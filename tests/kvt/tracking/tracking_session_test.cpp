// The tracking session without windows, on an analysis of a small in-memory movie: a run,
// corrections with their undo and redo, a reopened analysis's error frames, and Commit.

#include "scene.h"

#include "kvt/appcore/settings.h"
#include "kvt/document/slots.h"
#include "kvt/tracking/tracking_session.h"
#include "tests/kvt/document/doc_test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace {

const Bgr kGreen{0, 200, 0};
constexpr int kFrames = 6;
constexpr int kHidden = 4; // the lower marker is out of sight in this frame

// An upper red marker moving right and a lower green one moving down; the lower one is
// hidden in frame kHidden.
Scene SessionScene() {
    Scene s;
    s.colours = {kRed, kGreen};
    for (int f = 0; f < kFrames; ++f)
        s.centres.push_back(
            {PointI(100 + f, 30), f == kHidden ? PointI(-1, -1) : PointI(100, 80 + 2 * f)});
    return s;
}

char Letter(FrameStatus s) {
    switch (s) {
    case FrameStatus::Untracked:
        return '-';
    case FrameStatus::Found:
        return 'F';
    case FrameStatus::NotFound:
        return 'N';
    case FrameStatus::Corrected:
        return 'C';
    case FrameStatus::Cleared:
        return 'X';
    }
    return '?';
}

class TrackingSessionTest : public ::testing::Test {
protected:
    // An analysis of the scene whose samples were taken on frame 0; not modified.
    CKVTDoc& OpenDoc() {
        m_doc = std::make_unique<CKVTDoc>(env.app, std::make_unique<FakeMovie>(m_scene.Frames()));
        EXPECT_TRUE(m_doc->OpenMovie());
        TrackingSetup setup(m_scene);
        m_doc->SetMarkerSamples(0, setup.samples);
        m_doc->SetModifiedFlag(false);
        return *m_doc;
    }

    // The settings the scene is tracked with.
    static void UseSceneSettings(CTrackingSession& session) {
        session.SetTolerance(10);
        session.Settings().dJudgeRate = 90;
    }

    TrackingSummary Run(CTrackingSession& session) {
        EXPECT_EQ(session.Prepare(true).refusal, 0);
        std::atomic<bool> stop{false};
        return session.Run(*m_doc->Movie(), stop);
    }

    PointI Truth(int frame, int slot) const { return m_scene.centres[size_t(frame)][size_t(slot)]; }

    DocTestEnv env;
    Scene m_scene = SessionScene();
    std::unique_ptr<CKVTDoc> m_doc;
};

// The session's state after each step, described by what the steps did to the records.
struct Expected {
    const char* step;
    const char* status;    // one letter per frame: F found, N not found, C corrected, X cleared
    bool tracked;          // the records hold the run's positions (else everything unset)
    std::set<int> cleared; // frames whose markers were cleared
    std::map<std::pair<int, int>, PointI> moved; // (frame, slot) moved by the user
    bool resultNone;
    bool resetCycleFlags;
};

TEST_F(TrackingSessionTest, CorrectionsAreUndoneToTheRunAndRedoneToTheEnd) {
    OpenDoc();
    CTrackingSession session(*m_doc);
    UseSceneSettings(session);

    const PointI dragEnd(95, 85);
    const PointI placed(30, 40);
    const std::map<std::pair<int, int>, PointI> dragged = {{{kHidden, 1}, dragEnd}};
    std::map<std::pair<int, int>, PointI> draggedAndPlaced = dragged;
    draggedAndPlaced[{2, 0}] = placed;
    const Expected opened{"opened", "------", false, {}, {}, true, false};
    const Expected states[] = {
        {"run", "FFFFNF", true, {}, {}, false, false},
        {"drag", "FFFFCF", true, {}, dragged, false, false},
        {"clear one", "FFXFCF", true, {2}, dragged, false, false},
        // One marker placed on the cleared frame: the other is still unset.
        {"move on cleared", "FFXFCF", true, {2}, draggedAndPlaced, false, false},
        {"clear all", "XXXXXX", false, {}, {}, true, true},
    };
    const auto check = [&](const Expected& e) {
        std::string letters;
        for (int f = 0; f < kFrames; ++f)
            letters += Letter(session.Status(f));
        EXPECT_EQ(letters, e.status) << e.step;
        for (int f = 0; f < kFrames; ++f) {
            const std::vector<PointI> points = session.Positions(f);
            for (int s = 0; s < 2; ++s) {
                PointI want = e.tracked && e.cleared.count(f) == 0 ? Truth(f, s) : PointI(-1, -1);
                if (auto it = e.moved.find({f, s}); it != e.moved.end())
                    want = it->second;
                EXPECT_EQ(points[size_t(s)], want) << e.step << " frame " << f << " slot " << s;
            }
            EXPECT_EQ(session.IsError(f), e.status[f] == 'N' || e.status[f] == 'X') << e.step;
        }
        EXPECT_EQ(session.Result().none, e.resultNone) << e.step;
        if (!e.resultNone) {
            EXPECT_DOUBLE_EQ(session.Result().rate, 5.0 / 6.0 * 100) << e.step;
            EXPECT_EQ(session.Result().errors, 1) << e.step;
        }
        EXPECT_EQ(session.ResetCycleFlags(), e.resetCycleFlags) << e.step;
    };

    check(opened);
    EXPECT_EQ(Run(session).processed, kFrames);
    check(states[0]);
    EXPECT_FALSE(session.CanUndo());

    // A drag of three moves is one step.
    session.BeginDrag();
    for (PointI p : {PointI(60, 60), PointI(90, 80), dragEnd})
        EXPECT_TRUE(session.MoveMarker(kHidden, 1, p));
    session.EndDrag();
    check(states[1]);
    EXPECT_TRUE(session.ClearFrame(2));
    check(states[2]);
    EXPECT_TRUE(session.MoveMarker(2, 0, placed));
    check(states[3]);
    EXPECT_TRUE(session.ClearAll());
    check(states[4]);
    EXPECT_EQ(session.UndoCount(), 4);
    EXPECT_TRUE(session.IsChanged());

    for (int i = 3; i >= 0; --i) {
        EXPECT_FALSE(session.Undo().empty());
        check(states[i]);
    }
    EXPECT_FALSE(session.CanUndo());
    EXPECT_TRUE(session.Undo().empty());
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(session.Redo().empty());
        check(states[i]);
    }
    EXPECT_FALSE(session.CanRedo());

    // A new run starts a new history: what came before can no longer be undone. The
    // records were cleared since the last analysis: its cycles still start valid.
    Run(session);
    Expected rerun = states[0];
    rerun.resetCycleFlags = true;
    check(rerun);
    EXPECT_EQ(session.UndoCount(), 0);
    EXPECT_FALSE(session.CanUndo() || session.CanRedo());
}

TEST_F(TrackingSessionTest, AReopenedAnalysisShowsItsUnsetFramesAsErrors) {
    const std::set<int> unset = {1, 3};
    const std::string path = env.Write("saved.kvt", [&] {
        CKVTDoc& doc = OpenDoc();
        std::vector<CTrackObject> records(kFrames);
        for (int f = 0; f < kFrames; ++f) {
            if (unset.count(f) != 0)
                continue;
            records[size_t(f)].m_ptUpper = PointI(100 + f, 30);
            records[size_t(f)].m_ptLower[0] = PointI(100, 80 + 2 * f);
        }
        TrackingResult r;
        r.track = std::move(records);
        r.startFrame = 1;
        r.endFrame = kFrames;
        doc.TakeTrackingResult(std::move(r));
        return doc.StoreBytes();
    }());
    m_doc = std::make_unique<CKVTDoc>(env.app, std::make_unique<FakeMovie>(m_scene.Frames()));
    ASSERT_TRUE(m_doc->OnOpenDocument(path).ok());
    ASSERT_TRUE(m_doc->OpenMovie());

    const CTrackingSession session(*m_doc);
    for (int f = 0; f < kFrames; ++f)
        EXPECT_EQ(session.Status(f), unset.count(f) ? FrameStatus::NotFound : FrameStatus::Found)
            << f;
    struct Walk {
        int from, start, end, next;
    } walks[] = {
        {-1, 1, kFrames, 1}, {1, 1, kFrames, 3},
        {3, 1, kFrames, 1}, // past the last error frame: from the range's start again
        {-1, 3, kFrames, 3}, {3, 3, kFrames, 3},
    };
    for (const Walk& w : walks)
        EXPECT_EQ(session.NextError(w.from, w.start, w.end), w.next) << w.from << " " << w.start;

    // Frames outside the tracked range have no result to judge: unset frame 1 is no error.
    TrackingResult part;
    part.track = m_doc->Track();
    part.startFrame = 3;
    part.endFrame = kFrames;
    m_doc->TakeTrackingResult(std::move(part));
    const CTrackingSession partial(*m_doc);
    std::string letters;
    for (int f = 0; f < kFrames; ++f)
        letters += Letter(partial.Status(f));
    EXPECT_EQ(letters, "--FNFF");
}

TEST_F(TrackingSessionTest, NothingReachesTheDocumentBeforeCommit) {
    for (bool everything : {true, false}) {
        CKVTDoc& doc = OpenDoc();
        env.app.m_profile.WriteProfileInt(kvtkey::kSearch, kvtkey::kDetectingMode, -1);
        int announced = 0;
        doc.AddChangeListener([&](unsigned) { ++announced; });
        const KvtFileContents before = doc.FileContents();
        const auto unchanged = [&](const char* when) {
            const KvtFileContents now = doc.FileContents();
            EXPECT_EQ(now.m_arrTrack, before.m_arrTrack) << when;
            EXPECT_EQ(now.m_pSamples, before.m_pSamples) << when;
            EXPECT_EQ(now.m_pSearchRects, before.m_pSearchRects) << when;
            EXPECT_EQ(now.m_nColorTolerance, before.m_nColorTolerance) << when;
            EXPECT_EQ(now.m_dJudgeRate, before.m_dJudgeRate) << when;
            EXPECT_EQ(now.m_nStartFrame, before.m_nStartFrame) << when;
            EXPECT_EQ(now.m_nCycleMethod, before.m_nCycleMethod) << when;
            EXPECT_FALSE(doc.IsModified()) << when;
            EXPECT_EQ(announced, 0) << when;
        };

        // Cancel: a session that tracked and was corrected goes without a trace.
        auto session = std::make_unique<CTrackingSession>(doc);
        UseSceneSettings(*session);
        Run(*session);
        session->MoveMarker(kHidden, 1, PointI(95, 85));
        session->ClearFrame(2);
        unchanged("before commit");
        session.reset();
        unchanged("after cancel");

        // OK (everything) or the "save?" question's Yes (the records and range only).
        session = std::make_unique<CTrackingSession>(doc);
        UseSceneSettings(*session);
        Run(*session);
        session->MoveMarker(kHidden, 1, PointI(95, 85));
        session->Settings().nDetectMode = kDetectModeC;
        session->SetFrameRange(2, 5);
        ASSERT_TRUE(session->Commit(doc, everything));
        EXPECT_EQ(announced, 1);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(doc.Track(), session->Records());
        EXPECT_EQ(doc.Track()[kHidden].m_ptLower[0], PointI(95, 85));
        EXPECT_EQ(doc.StartFrame(), 2);
        EXPECT_EQ(doc.EndFrame(), 5);
        EXPECT_EQ(doc.Samples(), session->Samples());
        EXPECT_EQ(doc.ColorTolerance(), everything ? 10 : 0);
        EXPECT_EQ(doc.JudgeRate(), everything ? 90 : 0);
        EXPECT_EQ(doc.DetectMode(), everything ? kDetectModeC : 0);
        EXPECT_EQ(doc.CycleMethod(), everything ? 1 : 0);
        EXPECT_EQ(env.app.m_profile.GetProfileInt(kvtkey::kSearch, kvtkey::kDetectingMode, -1),
                  everything ? kDetectModeC : -1);
    }
}

} // namespace
