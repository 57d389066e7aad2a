// The analysis document without windows: construction, slots, the movie, command rules.

#include "doc_test_env.h"
#include "kvt_image.h"

#include "kvt/appcore/strings.h"
#include "kvt/document/document_commands.h"
#include "kvt/document/slots.h"
#include "tests/support/kvt_doc_access.h"

#include <gtest/gtest.h>

namespace {

// The framework builds a new fixture for each test, so settings written by one never reach
// another.
class KvtDocTest : public ::testing::Test {
protected:
    DocTestEnv env;
};

TEST_F(KvtDocTest, ConstructionDefaults) {
    // Set before the document is built, because the constructor hands the value to the source. The
    // fake starts at -1, so reading 1 proves that the call was made.
    env.app.m_bQuickTime = 1;
    FakeFrameSource* fake = nullptr;
    auto doc = env.NewDoc(&fake);
    EXPECT_EQ(fake->quickTime, 1);
    EXPECT_EQ(doc->ChaseHorz(), 0);
    EXPECT_EQ(doc->PointUsed(), 1);
    // One upper and one lower point. Without horizontal tracking the count is 1 + PointUsed, with
    // it 3 + PointUsed, for the two extra upper points.
    EXPECT_EQ(doc->SlotCount(), 2);
    ASSERT_EQ(doc->Samples().size(), 2u);
    for (const tagTrackPoint& s : doc->Samples()) {
        EXPECT_EQ(s.ptPos, PointI(-1, -1));
        EXPECT_TRUE(s.rcSample.isEmpty());
        EXPECT_TRUE(s.hImage.empty());
        EXPECT_EQ(s.nWidth, 0);
    }
    EXPECT_EQ(doc->SearchRects(), std::vector<RectI>(2));
    EXPECT_EQ(doc->Results().m_ptUpperRef, PointI(-1, -1));
    EXPECT_EQ(doc->Results().m_ptOrigin, PointI(-1, -1));
    EXPECT_EQ(doc->Results().m_rcPathBounds, RectI(-1, -1, -1, -1));
    EXPECT_EQ(doc->CycleCount(), 0);
    EXPECT_EQ(doc->Results().m_nValidFrames, 0);
    EXPECT_EQ(doc->Results().m_bResetCycleFlags, 1);
    EXPECT_DOUBLE_EQ(doc->PixelsPerMM(), 0.0);
    EXPECT_DOUBLE_EQ(doc->FrameRate(), 0.0);
    EXPECT_EQ(doc->CycleMethod(), 0);
    EXPECT_EQ(doc->GetMovieState(), MovieState::NotOpened);
}

TEST(SlotTest, MappingAndLabels) {
    // The expected pointers refer to members of this one record, so the checks compare addresses:
    // they prove which member a slot selects, even though the points hold equal values.
    CTrackObject t;
    struct Case {
        bool chase;
        int pointUsed, slot;
        PointI* point;
        const char* label;
    };
    // Without horizontal tracking slot s is lower point s - 1. With it, slots 2 and 3 are the
    // right and left upper points, so from slot 4 on it is s - 3: slot 32 gives m_ptLower[29]. The
    // lower label carries a number unless just one lower point is in use.
    const Case cases[] = {
        {false, 1, 0, &t.m_ptUpper, "上顎"},       {false, 1, 1, &t.m_ptLower[0], "下顎"},
        {false, 3, 1, &t.m_ptLower[0], "下顎1"},   {false, 3, 2, &t.m_ptLower[1], "下顎2"},
        {false, 3, 3, &t.m_ptLower[2], "下顎3"},   {false, 30, 30, &t.m_ptLower[29], "下顎30"},
        {true, 2, 2, &t.m_ptUpperRight, "上顎右"}, {true, 2, 3, &t.m_ptUpperLeft, "上顎左"},
        {true, 2, 4, &t.m_ptLower[1], "下顎2"},    {true, 30, 32, &t.m_ptLower[29], "下顎30"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SlotPoint(t, c.slot, c.chase), c.point) << c.label;
        EXPECT_EQ(SlotLabel(c.slot, c.chase, c.pointUsed), c.label);
    }
    // Slots beyond the record's points have none.
    EXPECT_EQ(SlotPoint(t, 31, false), nullptr);
    EXPECT_EQ(SlotPoint(t, 33, true), nullptr);
    EXPECT_EQ(SlotPoint(t, -1, false), nullptr);
}

// Adopting a new configuration keeps samples by index, even where a slot's meaning
// changes, and clears the new ones; track records are not touched.
TEST_F(KvtDocTest, AdoptSlotConfigurationKeepsSurvivingSlots) {
    auto doc = env.NewDoc();
    // The settings haven't changed since construction, so there is nothing to adopt and the result
    // is false.
    EXPECT_FALSE(doc->AdoptSlotConfiguration());
    DocAccess::Samples(*doc)[1].ptPos = PointI(7, 8);
    DocAccess::Samples(*doc)[1].hImage = {1, 2, 3, 4};
    DocAccess::SearchRects(*doc)[1] = RectI(1, 2, 3, 4);
    DocAccess::Track(*doc).resize(3);

    env.SetSlots(1, 2);
    ASSERT_TRUE(doc->AdoptSlotConfiguration());
    // 3 + 2 slots. Slots 0 and 1 are carried over, and the added ones, such as slot 4, are default
    // samples.
    EXPECT_EQ(doc->SlotCount(), 5);
    EXPECT_EQ(doc->ChaseHorz(), 1);
    EXPECT_EQ(doc->PointUsed(), 2);
    ASSERT_EQ(doc->Samples().size(), 5u);
    EXPECT_EQ(doc->Samples()[1].ptPos, PointI(7, 8));
    EXPECT_EQ(doc->Samples()[1].hImage, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(doc->SearchRects()[1], RectI(1, 2, 3, 4));
    EXPECT_EQ(doc->Samples()[4], tagTrackPoint());
    EXPECT_EQ(doc->Track().size(), 3u);

    // With no lower point just the upper slot is left, and the samples and search rectangles
    // shrink together.
    env.SetSlots(0, 0);
    ASSERT_TRUE(doc->AdoptSlotConfiguration());
    EXPECT_EQ(doc->SlotCount(), 1);
    EXPECT_EQ(doc->Samples().size(), 1u);
    EXPECT_EQ(doc->SearchRects().size(), 1u);
}

TEST_F(KvtDocTest, NewDocumentOpensTheDecidedMovie) {
    // The fake source goes by the names in its set and never looks at the disk; the real file is
    // there for the document's date, checked below.
    const std::string movie = env.Write("0000000005.avi", {1, 2, 3});
    env.app.m_strMoviePath = movie;
    env.app.m_strMovieExt = ".avi";
    env.app.m_nDirection = 1;
    env.app.m_profile.WriteProfileInt(kvtkey::kSearch, kvtkey::kDetectingMode, 1);
    FakeFrameSource* fake = nullptr;
    auto doc = env.NewDoc(&fake);
    fake->existing.insert(movie);
    fake->frameCount = 40;
    fake->frameRate = 25;
    // Leftovers of an earlier analysis, set so that the checks below can show OnNewDocument
    // clearing them.
    doc->SetCalibration(3);
    DocAccess::Results(*doc).m_arrCycleEnabled = {1, 1};

    ASSERT_TRUE(doc->OnNewDocument());
    EXPECT_EQ(doc->GetMovieState(), MovieState::Open);
    EXPECT_TRUE(doc->IsMovieOpen());
    EXPECT_EQ(doc->Direction(), 1);
    EXPECT_EQ(doc->IsNewAnalysis(), 1);
    EXPECT_EQ(doc->DetectMode(), 1);
    EXPECT_EQ(doc->MoviePath(), movie);
    EXPECT_EQ(doc->MovieExt(), ".avi");
    // One blank record for each of the 40 frames.
    EXPECT_EQ(doc->Track().size(), 40u);
    EXPECT_EQ(doc->Track()[39], CTrackObject());
    EXPECT_DOUBLE_EQ(doc->FrameRate(), 25.0);
    EXPECT_EQ(doc->FrameWidth(), 320);
    EXPECT_DOUBLE_EQ(doc->PixelsPerMM(), 0.0);
    EXPECT_TRUE(doc->CycleEnabled().empty());
    EXPECT_EQ(doc->Results().m_bResetCycleFlags, 1);
    EXPECT_EQ(doc->Date(), TodayDate()); // the movie file was made just now
    EXPECT_TRUE(doc->IsModified());

    // A movie that opens but has no frames counts as missing, as for a loaded analysis.
    fake->frameCount = 0;
    EXPECT_FALSE(doc->OpenDecidedMovie());
    EXPECT_EQ(doc->GetMovieState(), MovieState::Missing);
    EXPECT_FALSE(doc->IsMovieOpen());
    // A new analysis loses its records here, whereas a loaded one keeps them in the same
    // situation, as the next test shows.
    EXPECT_TRUE(doc->Track().empty());
    EXPECT_DOUBLE_EQ(doc->FrameRate(), 0.0);
}

// A loaded analysis whose movie cannot be opened keeps its tracking, and the document
// says the movie is missing.
TEST_F(KvtDocTest, MissingMovieKeepsLoadedTrackRecords) {
    FakeFrameSource* fake = nullptr;
    auto doc = env.NewDoc(&fake);
    ASSERT_TRUE(doc->OnOpenDocument(env.Write("a.kvt", KvtImage(8).bytes())).ok());
    // A copy, so it still holds the loaded records after the document has changed its own.
    const std::vector<CTrackObject> loaded = doc->Track();
    env.app.m_strMoviePath = (env.dir.path() / "gone.avi").string();

    EXPECT_FALSE(doc->OpenMovie());
    EXPECT_EQ(doc->GetMovieState(), MovieState::Missing);
    EXPECT_FALSE(doc->IsMovieOpen());
    EXPECT_EQ(doc->Track(), loaded);
    EXPECT_EQ(doc->CycleEnabled(), img::kFlags);
    EXPECT_EQ(doc->MovieMessage(),
              FormatResourceString(kStrMovieMissing, {env.app.m_strMoviePath}));
    EXPECT_NE(doc->MovieMessage().find("gone.avi"), std::string::npos);

    // A movie that opens but reports no frames does not empty the records either.
    fake->existing.insert(env.app.m_strMoviePath);
    fake->frameCount = 0;
    EXPECT_FALSE(doc->OpenMovie());
    EXPECT_EQ(doc->Track(), loaded);

    // Once the movie is there, the records are sized to its frames and the rotation of
    // the file is applied.
    fake->frameCount = 5;
    ASSERT_TRUE(doc->OpenMovie());
    EXPECT_EQ(doc->GetMovieState(), MovieState::Open);
    EXPECT_TRUE(doc->MovieMessage().empty());
    ASSERT_EQ(doc->Track().size(), 5u);
    EXPECT_EQ(doc->Track()[2], loaded[2]);
    EXPECT_EQ(doc->Track()[4], CTrackObject());
    // The fake swaps width and height for a quarter turn, so 320 x 240 is reported as 240 wide.
    // This shows that the size was read after the rotation was set.
    EXPECT_EQ(fake->GetRotation(), img::kRotation);
    EXPECT_EQ(doc->FrameWidth(), 240); // a quarter turn
    EXPECT_EQ(doc->CycleEnabled(), img::kFlags);
    // Stays 0, so the cycle flags read from the file count and aren't reset as for a new analysis.
    EXPECT_EQ(doc->Results().m_bResetCycleFlags, 0);
}

TEST_F(KvtDocTest, CommandEnabledRules) {
    const std::string movie = env.Write("m.avi", {0});
    FakeFrameSource* fake = nullptr;
    auto doc = env.NewDoc(&fake);
    auto enabled = [&](int id) { return IsDocumentCommandEnabled(*doc, id); };

    EXPECT_TRUE(enabled(ID_SAVE_ANALYSIS));
    // Everything the commands ask for except the movie, so the refusals below can have no other
    // cause.
    DocAccess::Track(*doc).resize(10);
    DocAccess::Results(*doc).m_nCycleCount = 2;
    DocAccess::Results(*doc).m_nValidFrames = 4;
    doc->SetCalibration(5);
    // No movie open: nothing but save.
    EXPECT_FALSE(enabled(ID_CYCLE_LIST));
    EXPECT_FALSE(enabled(ID_VELOCITY));
    EXPECT_FALSE(enabled(ID_PATH_GRAPH));

    fake->existing.insert(movie);
    // Matches the ten records, so opening the movie doesn't change their number.
    fake->frameCount = 10;
    env.app.m_strMoviePath = movie;
    ASSERT_TRUE(doc->OpenMovie());
    EXPECT_TRUE(enabled(ID_CYCLE_LIST));
    EXPECT_TRUE(enabled(ID_VELOCITY));
    EXPECT_TRUE(enabled(ID_PATH_GRAPH));

    // Takes the conditions away one at a time: velocity needs a calibration, the cycle list needs
    // cycles, and the path graph needs valid frames but neither of the others.
    doc->SetCalibration(0);
    EXPECT_TRUE(enabled(ID_CYCLE_LIST));
    EXPECT_FALSE(enabled(ID_VELOCITY));
    DocAccess::Results(*doc).m_nCycleCount = 0;
    EXPECT_FALSE(enabled(ID_CYCLE_LIST));
    EXPECT_TRUE(enabled(ID_PATH_GRAPH));
    DocAccess::Results(*doc).m_nValidFrames = 0;
    EXPECT_FALSE(enabled(ID_PATH_GRAPH));
    // An id the rules don't know counts as disabled.
    EXPECT_FALSE(enabled(12345));
}

} // namespace
