// The viewer's data set: reading (temporary or saved files), preparation of the frames,
// the scene points, the record lookup and saving with its database record.
#include "viewer3d/qn3d_data.h"

#include "outside/recordlink_ops.h"
#include "viewer_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

using namespace viewer3d_test;

namespace {

class Qn3dDataTest : public ::testing::Test {
public:
    std::string WriteQnd(const Qn3dFile& f, const std::string& name = "pair.qnd") {
        const auto path = dir.path() / name;
        EXPECT_TRUE(WriteQn3dFile(path, f));
        return path.string();
    }
    std::string DbDir() {
        const auto db = dir.path() / "db";
        std::filesystem::create_directories(db);
        return db.string() + "/";
    }
    TempDir dir;
};

TEST_F(Qn3dDataTest, TemporaryFileIsDeletedSavedFileKept) {
    const std::string path = WriteQnd(MakePair(dir.path()));
    {
        CQn3DData d;
        ASSERT_TRUE(d.LoadData(path, false, "", 0));
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(d.m_strSavePath, path);
        EXPECT_TRUE(d.m_bFromDatabase);
    }
    CQn3DData d;
    ASSERT_TRUE(d.LoadData(path, true, "", 0));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(d.m_strSavePath.empty());
    EXPECT_EQ(d.m_file.patientName, "山田 花子");
}

TEST_F(Qn3dDataTest, UnreadableInputsFailTheLoad) {
    struct Case {
        const char* what;
        std::function<std::string(Qn3dDataTest&)> make;
    };
    const Case cases[] = {
        {"missing file", [](Qn3dDataTest& t) { return (t.dir.path() / "none.qnd").string(); }},
        {"comparison file in millimetres",
         [](Qn3dDataTest& t) {
             PairOptions o;
             o.kvcMagic = "KVDC 0.0.0.1";
             return t.WriteQnd(MakePair(t.dir.path(), o));
         }},
        {"sagittal comparison file missing",
         [](Qn3dDataTest& t) {
             Qn3dFile f = MakePair(t.dir.path());
             std::filesystem::remove(f.sagittalComparisonPath);
             return t.WriteQnd(f);
         }},
        {"truncated 3-D file",
         [](Qn3dDataTest& t) {
             std::vector<uint8_t> b = Qn3dFileBytes(MakePair(t.dir.path()));
             b.resize(b.size() - 3);
             const auto p = t.dir.path() / "cut.qnd";
             EXPECT_TRUE(writeFileAtomically(p, b));
             return p.string();
         }},
    };
    for (const Case& c : cases) {
        const std::string path = c.make(*this);
        CQn3DData d;
        EXPECT_FALSE(d.LoadData(path, true, "", 0)) << c.what;
        // A temporary file goes even when it could not be read.
        EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
    }
}

TEST_F(Qn3dDataTest, PreparationFindsCyclesPhasesAndCentres) {
    PairOptions o;
    Qn3dFile f = MakePair(dir.path(), o);
    f.blocks[0].startFrame = 10; // the analysed range starts later
    f.blocks[0].endFrame = 229;
    f.blocks[1].cycleFlags = {1}; // fewer flags than cycles: all become valid
    CQn3DData d;
    ASSERT_TRUE(d.LoadData(WriteQnd(f), false, "", 0));
    const auto& fr = d.m_analysis[0];
    const auto& sg = d.m_analysis[1];
    ASSERT_EQ(fr.frameRecords.size(), 220u);
    EXPECT_EQ(fr.frameRecords[0], f.blocks[0].trackRecords[10]);
    EXPECT_EQ(sg.frameRecords.size(), 240u);
    EXPECT_EQ(d.PlayFrameCount(), 220);
    ASSERT_GE(fr.cyclePoints.size(), 4u);
    ASSERT_GE(sg.cyclePoints.size(), 4u);
    EXPECT_EQ(sg.cycleFlags, std::vector<uint16_t>(sg.cyclePoints.size(), 1));
    // The file keeps its own flags for saving.
    EXPECT_EQ(d.m_file.blocks[1].cycleFlags, std::vector<uint16_t>{1});

    // Upper reference: the highest upper marker.
    int minY = 1 << 30;
    for (const CTrackObject& t : fr.frameRecords)
        minY = std::min(minY, t.m_ptUpper.y);
    EXPECT_EQ(fr.upperRef.y, minY);

    // Phases: opening up to the deepest frame of a cycle, closing from it on.
    int opening = 0, closing = 0;
    bool sawOpenThenClose = false;
    for (size_t i = 1; i < fr.framePhases.size(); ++i) {
        opening += fr.framePhases[i] == 1;
        closing += fr.framePhases[i] == 2;
        sawOpenThenClose =
            sawOpenThenClose || (fr.framePhases[i - 1] == 1 && fr.framePhases[i] == 2);
        EXPECT_FALSE(fr.framePhases[i - 1] == 2 && fr.framePhases[i] == 1 &&
                     fr.frameRecords[i].m_ptLower[0].y - fr.frameRecords[i].m_ptUpper.y > 200)
            << "a cycle turns back to opening while open at " << i;
    }
    EXPECT_GT(opening, 60);
    EXPECT_GT(closing, 60);
    EXPECT_TRUE(sawOpenThenClose);

    // Centres: the lateral sway is symmetric about the upper reference's x.
    EXPECT_NEAR(d.m_dFrontalCentreX, fr.upperRef.x, 3.0);
    // Sagittal: the jaw moves to smaller x while opening, so from the open middle point the
    // first point lies up and to the right (-45°, negative tangent): +1.
    EXPECT_EQ(d.m_nSagittalDirection, 1);

    // Scene points: the closed position lies at the top, z scaled by 3/4.
    const std::optional<ScenePoint> p = d.FramePoint(30);
    ASSERT_TRUE(p);
    const ScenePoint mean0 = d.MeanPoint(0, false);
    EXPECT_NEAR(mean0.y, 30.0, 1e-9); // half the 60-pixel opening above the centre
}

TEST_F(Qn3dDataTest, UnsetSagittalLowerPointHidesThatFrame) {
    Qn3dFile f = MakePair(dir.path());
    f.blocks[1].trackRecords[50].m_ptLower[0] = {-1, -1};
    CQn3DData d;
    ASSERT_TRUE(d.LoadData(WriteQnd(f), false, "", 0));
    EXPECT_TRUE(d.FramePoint(49));
    EXPECT_FALSE(d.FramePoint(50));
    EXPECT_FALSE(d.MarkerPoint(50));
    EXPECT_TRUE(d.MarkerPoint(51));
}

TEST_F(Qn3dDataTest, NoCyclesMeansNoActualPathButMeanPathsStay) {
    PairOptions o;
    o.frames = 15; // too short for a cycle
    CQn3DData d;
    ASSERT_TRUE(d.LoadData(WriteQnd(MakePair(dir.path(), o)), false, "", 0));
    EXPECT_EQ(d.PlayFrameCount(), 0);
    EXPECT_FALSE(d.MarkerPoint(0));
    // Centres from the mean paths: the mean opening path starts at x = 200.
    EXPECT_DOUBLE_EQ(d.m_dFrontalCentreX, 200);
    EXPECT_DOUBLE_EQ(d.MeanPoint(0, false).x, 0);
}

TEST_F(Qn3dDataTest, MeanOnlyPlaysTwentyFourMeanPositions) {
    PairOptions o;
    o.method = 1;
    CQn3DData d;
    ASSERT_TRUE(d.LoadData(WriteQnd(MakePair(dir.path(), o)), false, "", 0));
    EXPECT_TRUE(d.MeanOnly());
    EXPECT_TRUE(d.m_analysis[0].frameRecords.empty()); // no preparation
    EXPECT_EQ(d.PlayFrameCount(), 24);
    for (int k = 0; k < 24; ++k) {
        const std::optional<ScenePoint> m = d.MarkerPoint(k);
        ASSERT_TRUE(m) << k;
        const ScenePoint e = d.MeanPoint((k % 12) * 10, k >= 12);
        EXPECT_DOUBLE_EQ(m->x, e.x) << k;
        EXPECT_DOUBLE_EQ(m->y, e.y) << k;
        EXPECT_DOUBLE_EQ(m->z, e.z) << k;
    }
    // Mean paths shorter than the positions show no marker there.
    o.meanPoints = 50;
    TempDir other;
    CQn3DData shortData;
    const auto p = other.path() / "short.qnd";
    ASSERT_TRUE(WriteQn3dFile(p, MakePair(other.path(), o)));
    ASSERT_TRUE(shortData.LoadData(p.string(), false, "", 0));
    EXPECT_TRUE(shortData.MarkerPoint(4));
    EXPECT_FALSE(shortData.MarkerPoint(5));
}

TEST(SagittalDirection, SignOfTheTangent) {
    // The angle of M→A against the x axis (frame coordinates, y down); a positive tangent
    // gives -1.
    struct Case {
        CPointD a, m;
        int expected;
    } cases[] = {
        {{0, 0}, {10, 10}, -1},         // up-left: -135°, tangent 1
        {{0, 0}, {-10, -10}, -1},       // down-right: 45°
        {{0, 0}, {-10, 10}, 1},         // up-right: -45°
        {{0, 0}, {0, 10}, 1},           // straight up: -90°, tangent hugely negative
        {{5, 5}, {5, 5}, 1},            // no movement: angle 0
        {{0, 0}, {10.9, 0.4}, 1},       // truncated to (10, 0): 180°, tangent ~0
        {{0.9, 0.9}, {-9.5, -9.9}, -1}, // truncated to (0, 0) and (-9, -9): 45°
    };
    for (const Case& c : cases)
        EXPECT_EQ(SagittalDirection(c.a, c.m), c.expected) << c.m.x << "," << c.m.y;
}

TEST_F(Qn3dDataTest, RecordOfTheFileNumberReplacesDateAndComment) {
    const std::string db = DbDir();
    MovaRecord rec;
    rec.m_strPatientKey = "0000000007";
    rec.m_strAnalysisId = "0105120000"; // last ten numerals of 20240105120000
    rec.m_strType = "3";
    rec.m_strPhotoId = "0000000000";
    rec.m_strDate = "20231231";
    rec.m_strComment = "from the record";
    ASSERT_EQ(SaveMovaRecord(db, rec), kRlOk);
    const Qn3dFile f = MakePair(dir.path());
    {
        CQn3DData d;
        ASSERT_TRUE(d.LoadData(WriteQnd(f, "20240105120000.qnd"), true, db, 0));
        EXPECT_EQ(d.m_file.date, "20231231");
        EXPECT_EQ(d.m_file.comment, "from the record");
    }
    CQn3DData d;
    ASSERT_TRUE(d.LoadData(WriteQnd(f, "20240105120001.qnd"), true, db, 0));
    EXPECT_EQ(d.m_file.date, "20240105");
    EXPECT_EQ(d.m_file.comment, "frontal");
}

TEST_F(Qn3dDataTest, SaveCreatesNumberedFileAndRecordThenOverwritesIt) {
    const std::string db = DbDir();
    CQn3DData d;
    ASSERT_TRUE(d.LoadData(WriteQnd(MakePair(dir.path()), "20240105120000.qnd"), true, db, 0));
    ASSERT_TRUE(d.SaveData(db, "edited", "2024015")); // a single-figure day stays short
    const std::string expected = db + "Mova/0000000007/0000000001.qnd";
    EXPECT_EQ(std::filesystem::path(d.m_strSavePath), std::filesystem::path(expected));
    const Qn3dFile saved = ReadQn3dFile(expected);
    EXPECT_EQ(saved.comment, "edited");
    EXPECT_EQ(saved.date, "2024015");
    CMovaDB table(db);
    ASSERT_EQ(table.Open(), kRlOk);
    ASSERT_EQ(table.GetMovaData("0000000007", "0000000001"), kRlOk);
    EXPECT_EQ(table.Record().m_strType, "3");
    EXPECT_EQ(table.Record().m_strPhotoId, "0000000000");
    EXPECT_EQ(table.Record().m_strComment, "edited");
    EXPECT_EQ(table.Record().m_strCycleCount, std::to_string(saved.blocks[0].cycleFlags.size()));
    table.Close();

    // The second save keeps the number.
    ASSERT_TRUE(d.SaveData(db, "again", "20240106"));
    EXPECT_EQ(ReadQn3dFile(expected).comment, "again");
    std::vector<MovaRecord> all;
    ASSERT_EQ(ListPatientAnalyses(db, "0000000007", all), kRlOk);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].m_strComment, "again");
}

TEST_F(Qn3dDataTest, SavedFileLoadsAndSavesBackUnchanged) {
    const std::string db = DbDir();
    const auto folder = std::filesystem::path(db) / "Mova" / "0000000007";
    std::filesystem::create_directories(folder);
    const auto path = folder / "0000000005.qnd";
    ASSERT_TRUE(WriteQn3dFile(path, MakePair(dir.path())));
    const std::vector<uint8_t> before = ReadBytes(path);

    CQn3DData d;
    ASSERT_TRUE(d.LoadData(path.string(), false, db, 0));
    ASSERT_TRUE(d.SaveData(db, d.m_file.comment, d.m_file.date));
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(Qn3dDataTest, NothingSavedWithoutDatabaseOrWritableFolder) {
    CQn3DData d;
    ASSERT_TRUE(d.LoadData(WriteQnd(MakePair(dir.path())), true, "", 0));
    EXPECT_FALSE(d.SaveData((dir.path() / "no-such-db").string(), "c", "20240105"));
    EXPECT_TRUE(d.m_strSavePath.empty());

    // A data folder that cannot be created: no file, no record.
    const std::string db = DbDir();
    { std::ofstream blocker(std::filesystem::path(db) / "Mova"); }
    EXPECT_FALSE(d.SaveData(db, "c", "20240105"));
    EXPECT_TRUE(d.m_strSavePath.empty());
    std::vector<MovaRecord> all;
    ListPatientAnalyses(db, "0000000007", all);
    EXPECT_TRUE(all.empty());
}

} // namespace
