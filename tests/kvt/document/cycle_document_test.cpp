// The analysis document's hooks: analysis, velocity after a calibration change, mean cycle
// after flag changes, and the comparison file made from an analysis on demand.

#include "cycle_test_support.h"
#include "doc_test_env.h"
#include "kvt/document/comparison_file.h"
#include "kvt/document/ensure_comparison.h"
#include "tests/support/kvt_doc_access.h"

#include <gtest/gtest.h>

namespace {

// Every test builds its documents through Doc(), which generates the track with the same frame
// count and seed each time. Two documents in one test therefore hold identical markers and can
// differ only in their calibration, which is what makes exact comparison between them possible.
class CycleDocumentTest : public ::testing::Test {
protected:
    // Passing 0 gives a document without a calibration. The frame rate is set in either case, so
    // the scale is the only thing missing for velocities.
    std::unique_ptr<CKVTDoc> Doc(double pixelsPerMM) {
        auto doc = env.NewDoc();
        doc->SetFrameRate(30);
        doc->SetCalibration(pixelsPerMM);
        doc->SetPlane(1);
        // Cut at the extremes (cycle method 1), as after the tracking screen's OK.
        TrackingResult tracked;
        tracked.track = cycle_test::MakeSyntheticTrack(1000, 9).track;
        tracked.startFrame = 1;
        tracked.endFrame = 998;
        tracked.settings = DetectionSettings{};
        doc->TakeTrackingResult(std::move(tracked));
        return doc;
    }
    DocTestEnv env;
};

TEST_F(CycleDocumentTest, CalibratingAfterTheAnalysisComputesTheVelocities) {
    auto calibrated = Doc(8.5);
    const int n = calibrated->Analyse();
    ASSERT_GT(n, 5);

    auto doc = Doc(0);
    ASSERT_EQ(doc->Analyse(), n);
    // Paths need no scale, so they already equal those of the calibrated document, while the
    // velocity lists stay empty.
    EXPECT_TRUE(doc->Results().m_pVelOpen[0].empty());
    // The per-cycle lists use indices 0 to n - 1 and the mean over the cycles follows at index n.
    EXPECT_TRUE(doc->Results().m_pVelOpenMean[n].empty());
    EXPECT_EQ(doc->Results().m_pPathOpen, calibrated->Results().m_pPathOpen);

    // There is no second Analyse() call here: setting the calibration must fill the velocities by
    // itself.
    doc->SetCalibration(8.5);
    EXPECT_EQ(doc->Results().m_pVelOpen, calibrated->Results().m_pVelOpen);
    EXPECT_EQ(doc->Results().m_pVelClose, calibrated->Results().m_pVelClose);
    EXPECT_EQ(doc->Results().m_pVelOpenMean, calibrated->Results().m_pVelOpenMean);
    EXPECT_EQ(doc->Results().m_pVelCloseMean, calibrated->Results().m_pVelCloseMean);
}

TEST_F(CycleDocumentTest, ChangingFlagsRecomputesTheMean) {
    auto doc = Doc(8.5);
    const int n = doc->Analyse();
    ASSERT_GT(n, 3);
    // With cycle 2 the only valid one, the mean is that cycle.
    doc->SetAllCyclesValid(false);
    // Indices count from 0, so this is the third cycle; the assertion n > 3 keeps it apart from
    // the mean at index n.
    doc->SetCycleValid(2, true);
    EXPECT_EQ(doc->Results().m_nEnabledCycles, 1);
    ASSERT_EQ(doc->Results().m_pPathOpen[2].size(), 121u);
    EXPECT_EQ(doc->Results().m_pPathOpen[n], doc->Results().m_pPathOpen[2]);
    EXPECT_EQ(doc->Results().m_pVelCloseMean[n], doc->Results().m_pVelCloseMean[2]);

    doc->SetCycleValid(2, false);
    EXPECT_EQ(doc->Results().m_nEnabledCycles, 0);
    // With no enabled cycle the mean must be emptied, not left over from the previous flags.
    EXPECT_TRUE(doc->Results().m_pPathOpen[n].empty());
}

TEST_F(CycleDocumentTest, MissingComparisonFileIsMadeFromTheAnalysis) {
    env.app.m_strMovaDir = (env.dir.path() / "Mova").string() + "/";
    const auto folder = env.dir.path() / "Mova" / "0000000007";
    std::filesystem::create_directories(folder);
    const std::string analysis = (folder / "0000000001.kvt").string();
    auto doc = Doc(8.5);
    doc->PrepareStore();
    ASSERT_TRUE(doc->WriteAnalysisFile(analysis, nullptr));

    const EnsureComparisonResult result = EnsureComparisonFile(env.app, analysis, "");
    ASSERT_TRUE(result.produced);
    const ComparisonData kvc = ReadComparisonFile((folder / "0000000001.kvc").string());

    // The analysis as it is made without a movie: no frame rate, the same mean paths.
    auto reference = env.NewDoc();
    // The reference reads the same saved file, so both sides start from equal stored data.
    ASSERT_TRUE(reference->OnOpenDocument(analysis).ok());
    const int n = reference->Analyse();
    ASSERT_GT(n, 0);
    EXPECT_EQ(kvc.magic, kKvcMagic);
    EXPECT_EQ(kvc.plane, 1);
    EXPECT_EQ(kvc.scale, 8.5);
    // The sizes must match before the loop, which indexes both lists with one counter.
    ASSERT_EQ(kvc.opening.size(), reference->Results().m_pPathOpen[n].size());
    ASSERT_EQ(kvc.closing.size(), reference->Results().m_pPathClose[n].size());
    EXPECT_EQ(kvc.opening.size(), 121u);
    for (std::size_t i = 0; i < kvc.opening.size(); ++i) {
        // The file holds path coordinates at half size: an x of 201 must come back as 100.5.
        // Halving is exact in binary floating point, so no tolerance is needed.
        EXPECT_EQ(kvc.opening[i].x, reference->Results().m_pPathOpen[n][i].x * 0.5) << i;
        EXPECT_EQ(kvc.opening[i].y, reference->Results().m_pPathOpen[n][i].y * 0.5) << i;
    }
    EXPECT_EQ(kvc.closing.back().y, reference->Results().m_pPathClose[n].back().y * 0.5);
}

} // namespace
