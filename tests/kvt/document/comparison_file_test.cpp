// The comparison data file: layout, reader, the document's export, and the decision of
// EnsureComparisonFile.

#include "doc_test_env.h"
#include "kvt_image.h"

#include "common/archive.h"
#include "kvt/document/comparison_file.h"
#include "kvt/document/ensure_comparison.h"
#include "tests/support/kvt_doc_access.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

ComparisonData MeanCycle(size_t nOpen, size_t nClose) {
    ComparisonData d;
    d.date = "20240131";
    d.comment = "abc";
    d.plane = 1;
    d.scale = 7.25;
    for (size_t i = 0; i < nOpen; ++i)
        d.opening.emplace_back(100.5 + static_cast<double>(i),
                               40.0 + 0.25 * static_cast<double>(i));
    for (size_t i = 0; i < nClose; ++i)
        d.closing.emplace_back(90.0 - static_cast<double>(i), 70.0 - 0.5 * static_cast<double>(i));
    return d;
}

TEST(ComparisonFileTest, MeanHalvesOf121PointsTake3889BytesAfterTheStrings) {
    const std::vector<uint8_t> bytes = ComparisonFileBytes(MeanCycle(121, 121));
    const size_t strings = (1 + 11) + (1 + 8) + (1 + 3); // "KVC 0.0.0.1", date, comment
    EXPECT_EQ(bytes.size() - strings, 3889u);
    // After the strings: plane, scale, the two counts, then the points.
    ByteImage head;
    head.u8(1).f64(7.25).i32(121).i32(121).f64(100.5).f64(40.0);
    EXPECT_TRUE(std::equal(head.bytes().begin(), head.bytes().end(), bytes.begin() + strings));
}

TEST(ComparisonFileTest, ReadsBackWhatWasWrittenAndRefusesBadFiles) {
    TempDir dir;
    const std::string path = (dir.path() / "a.kvc").string();
    ComparisonData d = MeanCycle(3, 2);
    d.magic = kKvdcMagic;
    d.comment = "テスト";
    ASSERT_TRUE(WriteComparisonFile(path, d, nullptr));
    EXPECT_EQ(ReadComparisonFile(path), d);

    const std::vector<uint8_t> bytes = ReadAll(path);
    EXPECT_THROW(ReadComparisonBytes({bytes.begin(), bytes.end() - 1}), ArchiveEndOfFile);
    ByteImage foreign;
    foreign.str("KVT 0.0.0.8");
    EXPECT_THROW(ReadComparisonBytes(foreign.bytes()), ArchiveError);
    EXPECT_THROW(ReadComparisonFile((dir.path() / "missing.kvc").string()), ArchiveError);
}

// Comparison data holds a mean path in pixels: a point beyond any frame, a path of metres
// or a calibration no movie can have is refused; the limits themselves are read.
TEST(ComparisonFileTest, ValuesBeyondAnyFaceMovieAreRefused) {
    struct Case {
        double scale, x, y;
        bool reads;
    };
    const Case cases[] = {
        {0.5, 1e7, 0, false},          {0.5, 1e6, 1e6, false}, // 2,000 km at 0.5 px/mm
        {0, 2097153, 0, false},        {0, 2097152, -2097152, true},
        {0.5, 499, 499, true},         {0.5, 501, 0, false},
        {1e6, 1, 1, false},            {5, std::nan(""), 1, false},
        {1000, 999000, 999000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        ComparisonData d;
        d.scale = c.scale;
        d.opening = {CPointD(0, 0), CPointD(c.x, c.y)};
        d.closing = {CPointD(0, 0)};
        if (c.reads) {
            EXPECT_EQ(ReadComparisonBytes(ComparisonFileBytes(d)), d);
        } else {
            EXPECT_THROW(ReadComparisonBytes(ComparisonFileBytes(d)), ArchiveError);
        }
    }
}

class DocExportTest : public ::testing::Test {
protected:
    DocExportTest() {
        env.app.m_strMovaDir = (env.dir.path() / "Mova").string() + "/";
        env.app.m_strPatientKey = "P000000001";
        env.app.m_strAnalysisId = "0000000012";
        std::filesystem::create_directories(env.app.PatientDataFolder());
    }
    // A document with two cycles and the mean cycle at index 2, in doubled pixels.
    std::unique_ptr<CKVTDoc> DocWithMean() {
        auto doc = env.NewDoc();
        DocAccess::Results(*doc).m_nCycleCount = 2;
        doc->SetShootingDate("20230405");
        doc->SetComment("c");
        doc->SetPlane(0);
        doc->SetCalibration(4);
        DocAccess::Results(*doc).m_pPathOpen.assign(3, {});
        DocAccess::Results(*doc).m_pPathClose.assign(3, {});
        DocAccess::Results(*doc).m_pPathOpen[2] = {CPointD(200, 100), CPointD(202, 110)};
        DocAccess::Results(*doc).m_pPathClose[2] = {CPointD(204, 108)};
        return doc;
    }
    DocTestEnv env;
};

TEST_F(DocExportTest, DocumentWritesTheMeanCycleInImagePixels) {
    auto doc = DocWithMean();
    ASSERT_TRUE(doc->ExportComparisonFile());
    const std::string path = env.app.PatientDataFolder() + "0000000012.kvc";
    EXPECT_EQ(doc->DefaultComparisonPath(), path);
    ComparisonData d = ReadComparisonFile(path);
    EXPECT_EQ(d.magic, "KVC 0.0.0.1");
    EXPECT_EQ(d.date, "20230405");
    EXPECT_EQ(d.plane, 0);
    EXPECT_DOUBLE_EQ(d.scale, 4.0);
    EXPECT_EQ(d.opening, (std::vector<CPointD>{CPointD(100, 50), CPointD(101, 55)}));
    EXPECT_EQ(d.closing, (std::vector<CPointD>{CPointD(102, 54)}));

    // With a path of its own the analysis name is the title of that path.
    doc->SetPathName("/elsewhere/0000000099.kvt");
    EXPECT_EQ(doc->DefaultComparisonPath(), env.app.PatientDataFolder() + "0000000099.kvc");

    // No cycle: nothing to write, and no failure either.
    DocAccess::Results(*doc).m_nCycleCount = 0;
    std::string error;
    EXPECT_FALSE(doc->ExportComparisonFile({}, &error));
    EXPECT_TRUE(error.empty()) << error;
}

TEST_F(DocExportTest, ExplicitPathNeedsNoDataFolderAndFailuresSayWhy) {
    auto doc = DocWithMean();
    env.app.m_strMovaDir.clear();
    std::string error;
    EXPECT_FALSE(doc->ExportComparisonFile({}, &error));
    EXPECT_FALSE(error.empty()); // the default path needs the data folder

    const std::string elsewhere = (env.dir.path() / "out.kvc").string();
    error.clear();
    ASSERT_TRUE(doc->ExportComparisonFile(elsewhere, &error)) << error;
    EXPECT_EQ(ReadComparisonFile(elsewhere).closing, (std::vector<CPointD>{CPointD(102, 54)}));

    // A folder where the file goes: not written, and the reason names the path.
    const std::string blocked = (env.dir.path() / "blocked.kvc").string();
    std::filesystem::create_directories(blocked);
    EXPECT_FALSE(doc->ExportComparisonFile(blocked, &error));
    EXPECT_NE(error.find(blocked), std::string::npos) << error;
}

class EnsureComparisonTest : public DocExportTest {
protected:
    // An analysis file of plane `plane` in the patient's data folder.
    std::string Analysis(const std::string& name, uint8_t plane) {
        ByteImage b;
        b.str("KVT 0.0.0.8").str("20240101").str("").u8(plane);
        return env.Write(name, b.bytes());
    }

    struct Calls {
        int analysis = 0, horizontal = 0;
        std::string analysisPath, comparisonPath;
        bool exportModeDuringCall = false;
        std::string exportPathDuringCall;
    } calls;

    ComparisonProducers Recorder() {
        ComparisonProducers p;
        p.fromAnalysis = [this](const std::string& a, const std::string& c) {
            ++calls.analysis;
            calls.analysisPath = a;
            calls.comparisonPath = c;
            calls.exportModeDuringCall = env.app.exportMode;
            return true;
        };
        p.fromHorizontal = [this](const std::string& a, const std::string& c) {
            ++calls.horizontal;
            calls.analysisPath = a;
            calls.comparisonPath = c;
            calls.exportModeDuringCall = env.app.exportMode;
            calls.exportPathDuringCall = env.app.m_strExportPath;
            return true;
        };
        return p;
    }
};

TEST_F(EnsureComparisonTest, PresentComparisonFileOpensNothing) {
    const std::string kvt = Analysis("0000000001.kvt", 0);
    ASSERT_TRUE(WriteComparisonFile(env.dir.path() / "0000000001.kvc", MeanCycle(1, 1), nullptr));
    EnsureComparisonResult r = EnsureComparisonFile(env.app, kvt, "", Recorder());
    EXPECT_EQ(r.plan.source, ComparisonSource::AlreadyPresent);
    EXPECT_EQ(r.plan.comparisonPath, (env.dir.path() / "0000000001.kvc").string());
    EXPECT_EQ(calls.analysis + calls.horizontal, 0);

    // A "KVDC" file counts as present too; the analysis path is derived from it.
    ComparisonData kvdc = MeanCycle(1, 1);
    kvdc.magic = kKvdcMagic;
    const std::string kvc = (env.dir.path() / "0000000002.kvc").string();
    ASSERT_TRUE(WriteComparisonFile(kvc, kvdc, nullptr));
    r = EnsureComparisonFile(env.app, "", kvc, Recorder());
    EXPECT_EQ(r.plan.source, ComparisonSource::AlreadyPresent);
    EXPECT_EQ(r.plan.analysisPath, (env.dir.path() / "0000000002.kvt").string());
}

TEST_F(EnsureComparisonTest, PlaneDecidesWhoProducesAMissingFile) {
    struct Case {
        uint8_t plane;
        int analysisCalls, horizontalCalls;
        ComparisonSource source;
    };
    for (Case c :
         {Case{0, 1, 0, ComparisonSource::Analysis}, Case{1, 1, 0, ComparisonSource::Analysis},
          Case{2, 0, 1, ComparisonSource::Horizontal}, Case{9, 0, 0, ComparisonSource::None}}) {
        SCOPED_TRACE(int(c.plane));
        calls = {};
        env.app.m_strMoviePath = "stale.avi";
        const std::string kvt = Analysis("0000000003.kvt", c.plane);
        // A companion without a known magic must be produced.
        const std::string kvc = env.Write("0000000003.kvc", ByteImage().str("junk").bytes());
        EnsureComparisonResult r = EnsureComparisonFile(env.app, kvt, "", Recorder());
        EXPECT_EQ(r.plan.source, c.source);
        EXPECT_EQ(r.plan.plane, c.plane);
        EXPECT_EQ(calls.analysis, c.analysisCalls);
        EXPECT_EQ(calls.horizontal, c.horizontalCalls);
        EXPECT_EQ(r.produced, c.analysisCalls + c.horizontalCalls == 1);
        if (c.source != ComparisonSource::None) {
            EXPECT_EQ(calls.analysisPath, kvt);
            EXPECT_EQ(calls.comparisonPath, kvc);
            EXPECT_TRUE(calls.exportModeDuringCall);
        }
        if (c.source == ComparisonSource::Horizontal) {
            EXPECT_EQ(calls.exportPathDuringCall, kvc);
        }
        if (c.source == ComparisonSource::Analysis) {
            EXPECT_EQ(env.app.m_strMoviePath, ""); // no record names its movie
        }
        EXPECT_FALSE(env.app.exportMode);
        EXPECT_TRUE(env.app.m_strExportPath.empty());
    }

    // An unreadable analysis file: nothing can be produced.
    calls = {};
    EnsureComparisonResult r =
        EnsureComparisonFile(env.app, (env.dir.path() / "none.kvt").string(), "", Recorder());
    EXPECT_EQ(r.plan.source, ComparisonSource::None);
    EXPECT_EQ(r.plan.plane, 255);
    EXPECT_EQ(calls.analysis + calls.horizontal, 0);
}

// The default producer loads the analysis and analyses it; a file without a single
// tracked lower-jaw point has no cycle, so no comparison file appears.
TEST_F(EnsureComparisonTest, DefaultProducerWritesNothingWithoutCycles) {
    ImageOptions none;
    none.frames = 0;
    const std::string kvt = env.Write("0000000004.kvt", KvtImage(8, none).bytes());
    env.app.m_strMoviePath = "current.avi";
    EnsureComparisonResult r = EnsureComparisonFile(env.app, kvt, "");
    EXPECT_EQ(r.plan.source, ComparisonSource::Analysis);
    EXPECT_FALSE(r.produced);
    EXPECT_FALSE(std::filesystem::exists(r.plan.comparisonPath));
    EXPECT_EQ(env.app.m_strMoviePath, "current.avi"); // needs no movie, looks none up
}

} // namespace
