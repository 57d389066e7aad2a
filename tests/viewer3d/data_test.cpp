// The viewer's data set: reading (temporary or saved files), preparation of the frames,
// the scene points, the record lookup and saving with its database record.
#include "viewer3d/qn3d_data.h"

#include "common/sagittal_direction.h"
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
        const bool existed = std::filesystem::exists(path);
        CQn3DData d;
        EXPECT_FALSE(d.LoadData(path, true, "", 0)) << c.what;
        // A temporary data set that could not be used is not deleted.
        EXPECT_EQ(std::filesystem::exists(path), existed) << c.what;
    }
}

// The file that failed is named with the reason, for the message the viewer shows.
TEST_F(Qn3dDataTest, FailedLoadNamesTheFileAndWhy) {
    using Kind = Qn3dProblem::Kind;
    using Reason = Qn3dProblem::Reason;
    Qn3dFile f = MakePair(dir.path());
    const std::string qnd = WriteQnd(f);
    const std::string cut = (dir.path() / "cut.qnd").string();
    std::vector<uint8_t> bytes = Qn3dFileBytes(f);
    bytes.resize(bytes.size() - 3);
    ASSERT_TRUE(writeFileAtomically(cut, bytes));
    struct Case {
        std::string path;
        std::function<void()> damage;
        Kind kind;
        Reason reason;
        std::string named;
    } cases[] = {
        {(dir.path() / "none.qnd").string(), [] {}, Kind::DataFile, Reason::Missing,
         (dir.path() / "none.qnd").string()},
        {cut, [] {}, Kind::DataFile, Reason::Truncated, cut},
        {qnd, [&] { std::filesystem::remove(f.sagittalComparisonPath); }, Kind::ComparisonFile,
         Reason::Missing, f.sagittalComparisonPath},
        {qnd, [&] { WriteKvc(f.frontalComparisonPath, "KVDC 0.0.0.1", {}, {}); },
         Kind::ComparisonFile, Reason::WrongKind, f.frontalComparisonPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        c.damage();
        CQn3DData d;
        Qn3dProblem problem;
        EXPECT_FALSE(d.LoadData(c.path, true, "", 0, &problem));
        EXPECT_EQ(problem.kind, c.kind);
        EXPECT_EQ(problem.reason, c.reason);
        EXPECT_EQ(problem.path, c.named);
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
    // Sagittal: the jaw moves to smaller x while opening, so the back of the head lies at
    // -x: -1, and the opening moves towards the back (+z) in the scene.
    EXPECT_EQ(d.m_nSagittalDirection, -1);
    const std::optional<ScenePoint> closed = d.FramePoint(0);
    const std::optional<ScenePoint> open = d.FramePoint(20); // half a period: widest
    ASSERT_TRUE(closed && open);
    EXPECT_GT(open->z - closed->z, 10.0);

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

TEST(SagittalDirection, TheOpeningMovesTowardsTheBack) {
    // From the closed to the open point (frame coordinates, y down): a line falling
    // towards +x puts the back of the head at +x (+1), one falling towards -x at -x (-1).
    struct Case {
        PointI closed, open;
        int expected;
    } cases[] = {
        {{0, 0}, {10, 10}, 1},   // down and to +x
        {{0, 0}, {-10, -10}, 1}, // the same line, read upwards
        {{0, 0}, {-10, 10}, -1}, // down and to -x
        {{0, 0}, {10, -10}, -1}, // the same line, read upwards
        {{0, 0}, {0, 10}, 1},    // straight down says nothing
        {{0, 0}, {10, 0}, 1},    // level says nothing
        {{5, 5}, {5, 5}, 1},     // no movement
    };
    for (const Case& c : cases)
        EXPECT_EQ(SagittalDirection(c.closed, c.open), c.expected) << c.open.x << "," << c.open.y;
}

TEST(SagittalDirection, MeanPathEndsAreTruncated) {
    struct Case {
        std::vector<CPointD> opening;
        int expected;
    } cases[] = {
        {{{0, 0}, {5, 5}, {10.9, 0.4}}, 1}, // truncated to (10, 0): level
        {{{0.9, 0.9}, {-9.5, -9.9}}, 1},    // (0, 0) to (-9, -9)
        {{{100, 250}, {95, 260}, {90.2, 270.7}}, -1},
        {{}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SagittalDirectionOfMeanPath(c.opening), c.expected) << c.opening.size();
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

// Data sets opened from outside the patient's data folder (or from inside it under another
// name) are saved into that folder under the patient's next analysis numbers, each with
// its record; the file they were read from stays as it was.
TEST_F(Qn3dDataTest, DataSetsFromElsewhereAreSavedIntoThePatientsFolder) {
    const std::string db = DbDir();
    const auto folder = std::filesystem::path(db) / "Mova" / "0000000007";
    std::filesystem::create_directories(folder);
    const std::string outside1 = WriteQnd(MakePair(dir.path()), "retry_save.qnd");
    const std::string outside2 = WriteQnd(MakePair(dir.path()), "second.qnd");
    const std::string misnamed = (folder / "copy_of_set.qnd").string();
    ASSERT_TRUE(WriteQn3dFile(misnamed, MakePair(dir.path())));
    const std::vector<uint8_t> before = ReadBytes(outside1);
    int n = 0;
    for (const std::string& source : {outside1, outside2, misnamed}) {
        SCOPED_TRACE(source);
        const std::string number = "000000000" + std::to_string(++n);
        const std::string expected = (folder / (number + ".qnd")).string();
        CQn3DData d;
        ASSERT_TRUE(d.LoadData(source, false, db, 0));
        ASSERT_TRUE(d.SaveData(db, "saved " + number, "20240106"));
        EXPECT_EQ(std::filesystem::path(d.m_strSavePath), std::filesystem::path(expected));
        EXPECT_EQ(ReadQn3dFile(expected).comment, "saved " + number);
        // A later save goes to the same file and record.
        ASSERT_TRUE(d.SaveData(db, "again " + number, "20240106"));
        EXPECT_EQ(ReadQn3dFile(expected).comment, "again " + number);
    }
    EXPECT_EQ(ReadBytes(outside1), before);
    std::vector<MovaRecord> all;
    ASSERT_EQ(ListPatientAnalyses(db, "0000000007", all), kRlOk);
    ASSERT_EQ(all.size(), 3u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].m_strAnalysisId, "000000000" + std::to_string(i + 1));
        EXPECT_EQ(all[i].m_strComment, "again " + all[i].m_strAnalysisId);
        EXPECT_TRUE(std::filesystem::exists(folder / (all[i].m_strAnalysisId + ".qnd")));
    }
}

TEST_F(Qn3dDataTest, NothingSavedWithoutDatabaseOrWritableFolder) {
    using Kind = Qn3dProblem::Kind;
    CQn3DData d;
    ASSERT_TRUE(d.LoadData(WriteQnd(MakePair(dir.path())), true, "", 0));
    Qn3dProblem problem;
    EXPECT_FALSE(d.SaveData((dir.path() / "no-such-db").string(), "c", "20240105", &problem));
    EXPECT_EQ(problem.kind, Kind::NoDatabase);
    EXPECT_TRUE(d.m_strSavePath.empty());
    EXPECT_FALSE(d.SaveData("", "c", "20240105", &problem));
    EXPECT_EQ(problem.kind, Kind::NoDatabase);

    // A data folder that cannot be created: no file, no record, the folder named.
    const std::string db = DbDir();
    { std::ofstream blocker(std::filesystem::path(db) / "Mova"); }
    EXPECT_FALSE(d.SaveData(db, "c", "20240105", &problem));
    EXPECT_EQ(problem.kind, Kind::FileNotWritten);
    EXPECT_EQ(std::filesystem::path(problem.path),
              std::filesystem::path(db) / "Mova" / "0000000007");
    EXPECT_TRUE(d.m_strSavePath.empty());
    std::vector<MovaRecord> all;
    ListPatientAnalyses(db, "0000000007", all);
    EXPECT_TRUE(all.empty());

    // A data set without a registration number has no patient's folder.
    d.m_file.regNo.clear();
    EXPECT_FALSE(d.SaveData(db, "c", "20240105", &problem));
    EXPECT_EQ(problem.kind, Kind::NoPatient);
}

} // namespace
