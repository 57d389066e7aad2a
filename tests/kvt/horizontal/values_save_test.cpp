// The horizontal value lists, the save sequence of a horizontal document and the
// candidates of the selection dialog.

#include "horz_fixture.h"

#include "kvt/document/comparison_file.h"
#include "kvt/document/ensure_comparison.h"
#include "kvt/horizontal/candidates.h"
#include "kvt/horizontal/horz_values.h"
#include "kvt/horizontal/jhd_file.h"
#include "kvt/horizontal/save_horizontal.h"
#include "kvt/horizontal/synthesis.h"
#include "outside/recordlink_ops.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// At 25 frames per second one frame lasts 0.04 s; the cycle times expected below are computed from
// this rate.
MovieMeasure MeasureAt25() {
    return [](const std::string&, double& rate, int32_t& w, int32_t& h) {
        rate = 25;
        w = 200;
        h = 150;
        return true;
    };
}

JawMotion Motion(bool sagittal, int cycles) {
    JawMotion m;
    m.sagittal = sagittal;
    m.cycles = cycles;
    return m;
}

class HorzValues : public ::testing::Test {
protected:
    // The flags go to the frontal file only, and both files have the same number of cycles, so the
    // combined flags equal frontalFlags. The function returns void because ASSERT_TRUE requires
    // it.
    void Make(int cycles, std::vector<uint16_t> frontalFlags = {}) {
        const std::string f =
            WriteJawAnalysis(env.dir.path() / "f.kvt", Motion(false, cycles), 4, frontalFlags);
        const std::string s = WriteJawAnalysis(env.dir.path() / "s.kvt", Motion(true, cycles), 4);
        ASSERT_TRUE(Synthesize(doc, f, s, MeasureAt25(), 0).ok());
    }
    HorzTestEnv env;
    // Must stay below env: members are built in order of declaration and destroyed in reverse, so
    // the application outlives the document that refers to it.
    CHorzDoc doc{env.app};
};

TEST_F(HorzValues, PathRowsShowTheMeanLevelsAndStoreTheDeviations) {
    Make(3);
    CycleValueTables t = MakeHorzValueTables(CycleValueMode::Path);
    ASSERT_EQ(t.levels.size(), 20u);
    ASSERT_TRUE(RefreshHorzPathValues(doc.Data(), t));
    // With three cycles, index 3 holds the mean.
    const auto& mean = doc.Data().pathLevels[3];
    ASSERT_EQ(mean.size(), 20u);
    // Formats the expected value with two decimals like the table cells, so that the comparison is
    // made after rounding.
    auto text = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%0.02f", v);
        return std::string(buf);
    };
    // Cell 0 is the level number, cells 1 and 2 the mean and deviation of x, cells 3 and 4 those
    // of y.
    for (size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(t.levels[i].cells[1], text(mean[i].x)) << i;
        EXPECT_EQ(t.levels[i].cells[2], "0.00") << i;
        EXPECT_EQ(t.levels[i].cells[3], text(mean[i].y)) << i;
    }
    EXPECT_GT(mean[10].y, 4) << "the turning point lies about 5 mm forward";
    // Three equal cycles: every deviation is 0.
    for (const CPointD& sd : doc.Data().pathLevelSD)
        EXPECT_NEAR(sd.x + sd.y, 0, 1e-9);
    // No valid cycle: "-" everywhere.
    doc.SetAllCyclesValid(false);
    // The same table is refreshed again, so the dashes must replace the numbers of the first call;
    // only the level number stays.
    EXPECT_FALSE(RefreshHorzPathValues(doc.Data(), t));
    EXPECT_EQ(t.levels[5].cells, (std::vector<std::string>{"5", "-", "-", "-", "-"}));
}

TEST_F(HorzValues, VelocityRowsMarkInvalidCyclesAndAverageTheValidOnes) {
    Make(3, {1, 0, 1});
    ASSERT_EQ(doc.Data().cycleValid, (std::vector<uint16_t>{1, 0, 1}));
    CycleValueTables t = MakeHorzValueTables(CycleValueMode::Velocity);
    RefreshHorzVelocityValues(doc.Data(), t);
    ASSERT_EQ(t.levels.size(), 22u);
    EXPECT_NE(t.levels[3].cells[1], "-");
    // Three cycles and the row of the mean. An invalid cycle keeps its row, so the row index still
    // equals the cycle index.
    ASSERT_EQ(t.cycles.size(), 4u);
    // The item data of -1 marks the invalid cycle. Its label is 2 because the displayed numbers
    // start at 1.
    EXPECT_EQ(t.cycles[1].itemData, -1);
    EXPECT_EQ(t.cycles[1].cells, (std::vector<std::string>{"2", "-", "-"}));
    EXPECT_EQ(t.cycles[3].cells[0], "平均");
    const double t0 = std::stod(t.cycles[0].cells[1]);
    const double t2 = std::stod(t.cycles[2].cells[1]);
    // A duration is the number of points over the rate, not the number of intervals: 50 points
    // would give 50 / 25 = 2.00 s. The tolerance is half of the last displayed decimal.
    EXPECT_NEAR(t0, doc.Data().rawPoints[0].size() / 25.0, 0.005);
    // Only cycles 0 and 2 count, so the divisor is 2. The values read back from the cells are
    // already rounded, hence the slightly wider tolerance.
    EXPECT_NEAR(std::stod(t.cycles[3].cells[1]), (t0 + t2) / 2, 0.006);
    const std::string csv = FormatCycleValuesCsv(t);
    // The first line break ends the last row, the other two leave two blank lines before the next
    // heading.
    EXPECT_NE(csv.find("\r\n\r\n\r\n---各サイクルの所要時間と平均速度---\r\n"), std::string::npos);
}

class HorzSave : public ::testing::Test {
protected:
    // The database is set up before each test body, because SaveHorizontal() gives up without one.
    HorzSave() {
        env.UseDatabase();
        db = env.dir.path() / "DATABASE";
    }
    HorzTestEnv env;
    fs::path db;
};

TEST_F(HorzSave, WritesTheFileTheComparisonFileAndARecordOfTypeTwo) {
    const std::string f = WriteJawAnalysis(env.dir.path() / "f.kvt", Motion(false, 2), 4);
    // The scale differs from the frontal 4 on purpose: the comparison file must carry the frontal
    // scale, which equal values could not show.
    const std::string s = WriteJawAnalysis(env.dir.path() / "s.kvt", Motion(true, 2), 5);
    CHorzDoc doc(env.app);
    ASSERT_TRUE(Synthesize(doc, f, s, MeasureAt25(), 0).ok());
    // Sets the state that saving has to clear, checked below through isNewUnsaved.
    doc.SetNewUnsaved();
    doc.SetShootingDate("20240405");
    doc.SetComment("memo");
    const SaveAnalysisResult r = SaveHorizontal(doc, {env.app.m_patient});
    ASSERT_EQ(r.status, SaveStatus::Saved) << r.message;
    // The new ten-digit number names both the data file and the comparison file and is the key of
    // the record.
    EXPECT_EQ(env.app.m_strAnalysisId, "0000000001");
    const std::string path = env.app.PatientDataFolder() + "0000000001.kvt";
    EXPECT_EQ(r.path, path);
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_FALSE(doc.Data().isNewUnsaved);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(ReadBytes(path), JhdFileBytes(doc.Data()));

    const ComparisonData kvc = ReadComparisonFile(env.app.PatientDataFolder() + "0000000001.kvc");
    EXPECT_EQ(kvc.magic, kKvdcMagic);
    EXPECT_EQ(kvc.plane, 2);
    EXPECT_EQ(kvc.scale, 4);
    EXPECT_EQ(kvc.comment, "memo");
    // Index 2 is the mean of the two cycles; the comparison file stores this path, not those of
    // single cycles.
    EXPECT_EQ(kvc.opening, doc.Data().openingPaths[2]);
    EXPECT_EQ(kvc.closing, doc.Data().closingPaths[2]);

    // Read back through a separate table object, so the values come from the database and not from
    // the document.
    CMovaDB table(env.app.m_strDbDir);
    ASSERT_EQ(table.Open(0), kRlOk);
    ASSERT_EQ(table.GetMovaData("P000000001", "0000000001"), kRlOk);
    EXPECT_EQ(table.Record().m_strType, "2");
    EXPECT_EQ(table.Record().m_strPhotoId, "0000000000");
    EXPECT_EQ(table.Record().m_strDate, "20240405");
    EXPECT_EQ(table.Record().m_strComment, "memo");
    EXPECT_EQ(table.Record().m_strCycleCount, "2");
    table.Close();

    // A missing comparison file is produced again from the horizontal data file.
    const std::string kvcPath = env.app.PatientDataFolder() + "0000000001.kvc";
    fs::remove(kvcPath);
    // Only the horizontal producer is supplied, so the file can be made again only if the
    // horizontal source is chosen.
    const EnsureComparisonResult ensured = EnsureComparisonFile(
        env.app, path, "",
        {.fromAnalysis = {}, .fromHorizontal = [this](const std::string& h, const std::string& c) {
             return ProduceComparisonFromHorizontal(env.app, h, c);
         }});
    EXPECT_EQ(ensured.plan.source, ComparisonSource::Horizontal);
    EXPECT_TRUE(ensured.produced);
    // Equality with the copy read before the deletion covers the comment and the scale too, so the
    // data file alone must be enough to restore them.
    EXPECT_EQ(ReadComparisonFile(kvcPath), kvc);

    // An unreachable database saves nothing.
    CHorzDoc other(env.app);
    // Removes the number left by the first save before pointing the application at a folder that
    // does not exist.
    env.app.m_strAnalysisId.clear();
    env.app.m_strDbDir = (env.dir.path() / "none").string() + "/";
    EXPECT_EQ(SaveHorizontal(other, {env.app.m_patient}).status,
              SaveStatus::DatabaseUnavailable);
    EXPECT_TRUE(other.GetPathName().empty());
}

TEST(SynthesisCandidates, ListFrontalAndSagittalAnalysesButNeverHorizontalFiles) {
    HorzTestEnv env;
    const fs::path& d = env.dir.path();
    WriteJawAnalysis(d / "0000000001.kvt", Motion(false, 2), 4, {1, 1}, "20240302");
    WriteJawAnalysis(d / "0000000002.kvt", Motion(true, 2), 4, {1, 1}, "20240301");
    WriteJawAnalysis(d / "0000000003.kvt", Motion(false, 2), 4, {}, "20240101"); // no cycle flags
    // Three flags are stored for a motion of two cycles; the list shows 3, so the displayed count
    // follows the flags.
    WriteJawAnalysis(d / "0000000005.kvt", Motion(false, 2), 4, {1, 0, 1}, "20230101");
    CHorzDoc h(env.app);
    ASSERT_TRUE(Synthesize(h, (d / "0000000001.kvt").string(), (d / "0000000002.kvt").string(),
                           MeasureAt25(), 0)
                    .ok());
    h.SetShootingDate("20240303");
    // A horizontal file under an ordinary analysis name, in the same folder: the extension cannot
    // tell them apart.
    WriteBytes(d / "0000000004.kvt", JhdFileBytes(h.Data()));
    // A folder with the right extension must not be taken for a file.
    fs::create_directories(d / "folder.kvt");
    WriteBytes(d / "notes.txt", {1, 2, 3});

    // The second argument is the birth date. The analysis of 2 March 2024 falls on the 24th
    // birthday, which already counts as 24y0m.
    const SynthesisCandidates c = CandidatesFromFolder(d.string(), "20000302");
    ASSERT_EQ(c.frontal.size(), 2u);
    EXPECT_EQ(fs::path(c.frontal[0].path).filename(), "0000000005.kvt") << "sorted by date";
    EXPECT_EQ(c.frontal[0].cycles, "3");
    EXPECT_EQ(fs::path(c.frontal[1].path).filename(), "0000000001.kvt");
    EXPECT_EQ(c.frontal[1].dateText, "2024/03/02");
    EXPECT_EQ(c.frontal[1].age, "24y0m");
    ASSERT_EQ(c.sagittal.size(), 1u);
    EXPECT_EQ(c.sagittal[0].comment, "side");
}

} // namespace
