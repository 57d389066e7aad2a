// The analysis document's hooks: analysis, velocity after a calibration change, mean cycle
// after flag changes, and the comparison file made from an analysis on demand.

#include "cycle_test_support.h"
#include "doc_test_env.h"
#include "kvt/document/comparison_file.h"
#include "kvt/document/ensure_comparison.h"

#include <gtest/gtest.h>

namespace {

class CycleDocumentTest : public ::testing::Test {
protected:
    std::unique_ptr<CKVTDoc> Doc(double pixelsPerMM) {
        auto doc = env.NewDoc();
        doc->m_arrTrack = cycle_test::MakeSyntheticTrack(1000, 9).track;
        doc->m_nStartFrame = 1;
        doc->m_nEndFrame = 998;
        doc->m_nCycleMethod = 1;
        doc->m_dFrameRate = 30;
        doc->m_dPixelsPerMM = pixelsPerMM;
        doc->m_nDirection = 1;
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
    EXPECT_TRUE(doc->m_pVelOpen[0].empty());
    EXPECT_TRUE(doc->m_pVelOpenMean[n].empty());
    EXPECT_EQ(doc->m_pPathOpen, calibrated->m_pPathOpen);

    doc->m_dPixelsPerMM = 8.5;
    doc->RecomputeVelocity();
    EXPECT_EQ(doc->m_pVelOpen, calibrated->m_pVelOpen);
    EXPECT_EQ(doc->m_pVelClose, calibrated->m_pVelClose);
    EXPECT_EQ(doc->m_pVelOpenMean, calibrated->m_pVelOpenMean);
    EXPECT_EQ(doc->m_pVelCloseMean, calibrated->m_pVelCloseMean);
}

TEST_F(CycleDocumentTest, ChangingFlagsRecomputesTheMean) {
    auto doc = Doc(8.5);
    const int n = doc->Analyse();
    ASSERT_GT(n, 3);
    // With cycle 2 the only valid one, the mean is that cycle.
    doc->m_arrCycleEnabled.assign(static_cast<std::size_t>(n), 0);
    doc->m_arrCycleEnabled[2] = 1;
    doc->RecomputeMean();
    EXPECT_EQ(doc->m_nEnabledCycles, 1);
    ASSERT_EQ(doc->m_pPathOpen[2].size(), 121u);
    EXPECT_EQ(doc->m_pPathOpen[n], doc->m_pPathOpen[2]);
    EXPECT_EQ(doc->m_pVelCloseMean[n], doc->m_pVelCloseMean[2]);

    doc->m_arrCycleEnabled[2] = 0;
    doc->RecomputeMean();
    EXPECT_EQ(doc->m_nEnabledCycles, 0);
    EXPECT_TRUE(doc->m_pPathOpen[n].empty());
}

TEST_F(CycleDocumentTest, MissingComparisonFileIsMadeFromTheAnalysis) {
    env.app.m_strMovaDir = (env.dir.path() / "Mova").string() + "/";
    const auto folder = env.dir.path() / "Mova" / "0000000007";
    std::filesystem::create_directories(folder);
    const std::string analysis = (folder / "0000000001.kvt").string();
    auto doc = Doc(8.5);
    doc->PrepareStore(std::nullopt, std::nullopt);
    ASSERT_TRUE(doc->WriteAnalysisFile(analysis, nullptr));

    const EnsureComparisonResult result = EnsureComparisonFile(env.app, analysis, "");
    ASSERT_TRUE(result.produced);
    const ComparisonData kvc = ReadComparisonFile((folder / "0000000001.kvc").string());

    // The analysis as it is made without a movie: no frame rate, the same mean paths.
    auto reference = env.NewDoc();
    ASSERT_TRUE(reference->OnOpenDocument(analysis).ok());
    const int n = reference->Analyse();
    ASSERT_GT(n, 0);
    EXPECT_EQ(kvc.magic, kKvcMagic);
    EXPECT_EQ(kvc.plane, 1);
    EXPECT_EQ(kvc.scale, 8.5);
    ASSERT_EQ(kvc.opening.size(), reference->m_pPathOpen[n].size());
    ASSERT_EQ(kvc.closing.size(), reference->m_pPathClose[n].size());
    EXPECT_EQ(kvc.opening.size(), 121u);
    for (std::size_t i = 0; i < kvc.opening.size(); ++i) {
        EXPECT_EQ(kvc.opening[i].x, reference->m_pPathOpen[n][i].x * 0.5) << i;
        EXPECT_EQ(kvc.opening[i].y, reference->m_pPathOpen[n][i].y * 0.5) << i;
    }
    EXPECT_EQ(kvc.closing.back().y, reference->m_pPathClose[n].back().y * 0.5);
}

} // namespace
