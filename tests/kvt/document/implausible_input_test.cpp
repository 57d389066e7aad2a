// Analysis files with values no movie of a face can have (calibration, marker positions)
// are refused at load, and a save never leaves comparison data of another analysis.

#include "doc_test_env.h"
#include "kvt_image.h"

#include "kvt/document/comparison_file.h"
#include "kvt/document/ensure_comparison.h"
#include "kvt/document/kvt_file.h"
#include "tests/support/kvt_doc_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// `bytes` with the first occurrence of `from` replaced by `to` (same length).
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, const ByteImage& from,
                             const ByteImage& to) {
    auto at = std::search(bytes.begin(), bytes.end(), from.bytes().begin(), from.bytes().end());
    if (at == bytes.end())
        throw std::runtime_error("pattern not in the image");
    std::copy(to.bytes().begin(), to.bytes().end(), at);
    return bytes;
}

class ImplausibleInputTest : public ::testing::Test {
protected:
    DocTestEnv env;

    LoadResult Load(const std::vector<uint8_t>& bytes, CKVTDoc& doc) {
        return doc.OnOpenDocument(env.Write("f.kvt", bytes));
    }
};

// Every version that stores a calibration refuses one outside 0.01 … 1000 pixels per
// millimetre (NaN and infinity included) and leaves the document as it was; 0 means "not
// calibrated" and loads.
TEST_F(ImplausibleInputTest, CalibrationOutsideThePlausibleRangeIsRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double scale;
        bool loads;
    };
    // 0.01 lies in the range, but with it the image's markers (up to a few hundred pixels
    // apart) would lie metres apart: refused as well (see MarkersMoreThanAMetreApartAreRefused).
    const Case cases[] = {{1e-9, false}, {-2e-106, false}, {nan, false}, {inf, false},
                          {-inf, false}, {1e-6, false},    {1e6, false}, {-12.5, false},
                          {0.0, true},   {0.01, false},    {1000, true}, {12.5, true}};
    for (int version = 3; version <= 8; ++version) {
        for (const Case& c : cases) {
            SCOPED_TRACE("version " + std::to_string(version) + " scale " +
                         std::to_string(c.scale));
            auto doc = env.NewDoc();
            doc->SetComment("before");
            const std::vector<uint8_t> bytes = Patched(
                KvtImage(version).bytes(), ByteImage().f64(img::kScale), ByteImage().f64(c.scale));
            const LoadResult r = Load(bytes, *doc);
            if (c.loads) {
                EXPECT_TRUE(r.ok()) << r.message;
                EXPECT_EQ(doc->PixelsPerMM(), c.scale);
            } else {
                EXPECT_EQ(r.status, LoadStatus::Malformed);
                EXPECT_NE(r.message.find("calibration"), std::string::npos) << r.message;
                EXPECT_EQ(doc->Comment(), "before");
                EXPECT_TRUE(doc->Track().empty());
            }
        }
    }
}

// Marker positions near ±2^31 would overflow the corrected-point arithmetic; every version
// refuses them at load. Positions a little outside the frame and unset points load.
TEST_F(ImplausibleInputTest, MarkerPositionsOutsideAnyFrameAreRefused) {
    struct Case {
        PointI upper;
        bool loads;
        const char* says = "outside any frame";
        bool calibratedOnly = false; // refused only where the version stores a calibration
    };
    // At the image's 12.5 px/mm a point at the coordinate bound lies kilometres from the
    // others: refused for that. Version 0.0.0.2 has no calibration, so it loads there.
    const Case cases[] = {{{2147483600, 50}, false},
                          {{100, -2147483647}, false},
                          {{(1 << 20) + 1, 50}, false},
                          {{-5, 3}, true},
                          {{-1, -1}, true},
                          {{1 << 20, 1 << 20}, false, "more than 1 m apart", true}};
    for (int version = 2; version <= 8; ++version) {
        for (const Case& c : cases) {
            SCOPED_TRACE("version " + std::to_string(version) + " x " + std::to_string(c.upper.x));
            auto doc = env.NewDoc();
            const std::vector<uint8_t> bytes = Patched(
                KvtImage(version).bytes(), ByteImage().pt(img::upper(0)), ByteImage().pt(c.upper));
            const LoadResult r = Load(bytes, *doc);
            const bool loads = c.loads || (c.calibratedOnly && version == 2);
            EXPECT_EQ(r.ok(), loads) << r.message;
            if (loads) {
                EXPECT_EQ(doc->Track().at(0).m_ptUpper, c.upper);
                doc->Analyse(); // runs clean under the sanitizers
            } else {
                EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
            }
        }
    }
}

// A calibrated analysis whose markers lie more than a metre apart is refused at load (its
// paths would cost without bound to draw); an uncalibrated one has no limit in millimetres.
TEST_F(ImplausibleInputTest, MarkersMoreThanAMetreApartAreRefused) {
    struct Case {
        double scale;
        int far; // the lower marker of every second frame, on both axes
        bool loads;
    };
    const Case cases[] = {{0.01, 1000000, false}, {0.01, 10, true},      {0.01, 11, false},
                          {1000, 999000, true},   {1000, 1048575, false}, {0, 1048575, true},
                          {12.5, 12600, false},   {12.5, 400, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " px/mm, " + std::to_string(c.far) + " px");
        KvtFileContents k;
        k.m_strVersion = kKvtVersionCurrent;
        k.versionNumber = 8;
        k.m_strDate = "20240102";
        k.m_nSlotCount = 3;
        k.m_dPixelsPerMM = c.scale;
        k.m_arrTrack.resize(6);
        for (size_t f = 0; f < k.m_arrTrack.size(); ++f) {
            k.m_arrTrack[f].m_ptUpper = PointI(1, 1);
            k.m_arrTrack[f].m_ptLower[0] = f % 2 ? PointI(1 + c.far, 1 + c.far) : PointI(1, 1);
            // What an untracked extra lower-jaw slot holds: not a position.
            k.m_arrTrack[f].m_ptLower[1] = PointI(0, 0);
        }
        k.m_nEndFrame = 5;
        auto doc = env.NewDoc();
        const LoadResult r = Load(WriteKvtContents(k), *doc);
        EXPECT_EQ(r.ok(), c.loads) << r.message;
        if (!c.loads) {
            EXPECT_NE(r.message.find("more than 1 m apart"), std::string::npos) << r.message;
        }
    }
}

class CompanionTest : public ::testing::Test {
protected:
    DocTestEnv env;
    std::string kvt = (env.dir.path() / "0000000001.kvt").string();
    std::string kvc = (env.dir.path() / "0000000001.kvc").string();

    void WriteComparison() {
        ComparisonData d;
        d.plane = 0;
        d.scale = 4;
        d.opening = {CPointD(1, 2)};
        d.closing = {CPointD(3, 4)};
        ASSERT_TRUE(WriteComparisonFile(kvc, d, nullptr));
    }
};

// Writing an analysis removes the comparison data beside it before the new file is in
// place, so a run that finds no cycle (or is killed before the .kvc) leaves no .kvc of
// the old analysis.
TEST_F(CompanionTest, WritingAnAnalysisRemovesTheOldComparisonData) {
    auto doc = env.NewDoc();
    DocAccess::Track(*doc).resize(3);
    std::string error;
    ASSERT_TRUE(doc->WriteAnalysisFile(kvt, &error)) << error;
    WriteComparison();
    ASSERT_TRUE(std::filesystem::exists(kvc));

    ASSERT_TRUE(doc->WriteAnalysisFile(kvt, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(kvc));
    EXPECT_TRUE(std::filesystem::exists(kvt));
}

// A .kvc older than its analysis (left by an earlier version's interrupted save) is
// reported stale and produced again; a newer one counts as present.
TEST_F(CompanionTest, StaleComparisonDataIsReportedAndProducedAgain) {
    auto doc = env.NewDoc();
    DocAccess::Track(*doc).resize(3);
    ASSERT_TRUE(doc->WriteAnalysisFile(kvt, nullptr));
    WriteComparison();
    int produced = 0;
    ComparisonProducers producers;
    producers.fromAnalysis = [&](const std::string&, const std::string&) {
        ++produced;
        return true;
    };
    EnsureComparisonResult r = EnsureComparisonFile(env.app, kvt, "", producers);
    EXPECT_EQ(r.plan.source, ComparisonSource::AlreadyPresent);
    EXPECT_FALSE(r.plan.stale);
    EXPECT_EQ(produced, 0);

    std::filesystem::last_write_time(kvc, std::filesystem::last_write_time(kvt) -
                                              std::chrono::seconds(5));
    r = EnsureComparisonFile(env.app, kvt, "", producers);
    EXPECT_TRUE(r.plan.stale);
    EXPECT_EQ(r.plan.source, ComparisonSource::Analysis);
    EXPECT_EQ(produced, 1);
    EXPECT_TRUE(r.produced);
}

} // namespace
