// The 3-D data set of a frontal and a sagittal analysis: the header from the current
// patient, the comment falling back to the sagittal one, the comparison paths, the blocks
// with their stored flags, the comparison files made beside the analyses.

#include "horz_fixture.h"

#include "kvt/horizontal/qn3d_export.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Rewrites an analysis file with another comment.
void SetComment(const fs::path& path, const std::string& comment) {
    ArchiveReader ar(ReadBytes(path));
    KvtFileContents c;
    ReadKvtContents(ar, c);
    c.m_strComment = comment;
    WriteBytes(path, WriteKvtContents(c));
}

TEST(Qn3dExport, HeaderBlocksAndComparisonFiles) {
    HorzTestEnv env;
    JawMotion front;
    front.cycles = 3;
    JawMotion side = front;
    side.sagittal = true;
    const fs::path f = env.dir.path() / "0000000001.kvt";
    // A path that does not end in "t" still names its comparison file with a "c".
    const fs::path s = env.dir.path() / "0000000002.kvx";
    WriteJawAnalysis(f, front, 4, {1, 0, 1}, "20240105");
    WriteJawAnalysis(s, side, 5, {1, 1, 1}, "20240106");
    SetComment(f, "");
    env.app.m_patient.m_strRegNo = "R-1";
    env.app.m_patient.m_strName = "山田 花子";
    env.app.m_patient.m_strKana = "ﾔﾏﾀﾞ ﾊﾅｺ";
    env.app.m_patient.m_strPatientId = "P-7";
    env.app.m_patient.m_strBirthDate = "19900412";
    env.app.m_patient.m_nSex = 1;
    const MovieMeasure measure = [](const std::string&, double& rate, int32_t& w, int32_t& h) {
        rate = 30;
        w = 200;
        h = 150;
        return true;
    };

    const Qn3dFile q = MakeQn3dData(env.app, f.string(), s.string(), 1, measure);
    EXPECT_EQ(q.date, "20240105");
    EXPECT_EQ(q.comment, "side") << "the frontal comment is empty";
    EXPECT_EQ(q.regNo, "R-1");
    EXPECT_EQ(q.patientName, "山田 花子");
    EXPECT_EQ(q.nameReading, "ﾔﾏﾀﾞ ﾊﾅｺ");
    EXPECT_EQ(q.patientId, "P-7");
    EXPECT_EQ(q.birthDate, "19900412");
    EXPECT_EQ(q.sex, 1);
    EXPECT_EQ(q.method, 1);
    EXPECT_EQ(q.frontalComparisonPath, (env.dir.path() / "0000000001.kvc").string());
    EXPECT_EQ(q.sagittalComparisonPath, (env.dir.path() / "0000000002.kvc").string());
    const Qn3dAnalysisBlock& fb = q.blocks[0];
    EXPECT_EQ(fb.planeType, 0);
    EXPECT_DOUBLE_EQ(fb.scale, 4);
    EXPECT_DOUBLE_EQ(fb.frameRate, 30);
    EXPECT_EQ(fb.comment, "");
    EXPECT_EQ(fb.date, "20240105");
    EXPECT_EQ(fb.trackRecords.size(), JawTrack(front).size());
    EXPECT_EQ(fb.cycleFlags, (std::vector<uint16_t>{1, 0, 1})) << "the stored flags";
    EXPECT_EQ(q.blocks[1].planeType, 1);
    EXPECT_DOUBLE_EQ(q.blocks[1].scale, 5);
    EXPECT_EQ(q.blocks[1].comment, "side");
    // Both comparison files were made beside the analyses.
    EXPECT_TRUE(fs::exists(q.frontalComparisonPath));
    EXPECT_TRUE(fs::exists(q.sagittalComparisonPath));

    // The file: items 1-14 in order, read back equal and byte for byte.
    const fs::path out = env.dir.path() / "set.qnd";
    ASSERT_TRUE(WriteQn3dFile(out, q));
    const std::vector<uint8_t> bytes = ReadBytes(out);
    EXPECT_EQ(ReadQn3dFile(out), q);
    EXPECT_EQ(Qn3dFileBytes(ReadQn3dFile(out)), bytes);
    ArchiveReader ar(bytes);
    EXPECT_EQ(ar.readString(), "QN3D 0.0.0.1");
    EXPECT_EQ(ar.readString(), "20240105");
    EXPECT_EQ(ar.readString(), "side");
    EXPECT_EQ(ar.readString(), "R-1");
    EXPECT_EQ(ar.readString(), "山田 花子");
    EXPECT_EQ(ar.readString(), "ﾔﾏﾀﾞ ﾊﾅｺ");
    EXPECT_EQ(ar.readString(), "P-7");
    EXPECT_EQ(ar.readString(), "19900412");
    EXPECT_EQ(ar.readI32(), 1);
    EXPECT_EQ(ar.readU8(), 1);
    EXPECT_EQ(ar.readString(), q.frontalComparisonPath);
    EXPECT_EQ(ar.readString(), q.sagittalComparisonPath);
    EXPECT_EQ(ar.readU8(), 0);          // frontal block: plane
    EXPECT_DOUBLE_EQ(ar.readDouble(), 4); // scale
    EXPECT_DOUBLE_EQ(ar.readDouble(), 30);
    EXPECT_EQ(ar.readI32(), 3); // stored cycle count
}

TEST(Qn3dExport, AnUnreadableAnalysisGivesAnEmptyBlockAndTheTemporaryName) {
    HorzTestEnv env;
    JawMotion front;
    const fs::path f = env.dir.path() / "f.kvt";
    WriteJawAnalysis(f, front, 4);
    const Qn3dFile q =
        MakeQn3dData(env.app, f.string(), (env.dir.path() / "missing.kvt").string(), 0);
    EXPECT_EQ(q.method, 0);
    EXPECT_FALSE(q.blocks[0].trackRecords.empty());
    EXPECT_TRUE(q.blocks[1].trackRecords.empty());
    EXPECT_TRUE(q.blocks[1].cycleFlags.empty());
    EXPECT_DOUBLE_EQ(q.blocks[1].scale, 0);
    EXPECT_EQ(q.sagittalComparisonPath, (env.dir.path() / "missing.kvc").string());

    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    t.tm_isdst = -1;
    EXPECT_EQ(Qn3dTempPath("/tmp/x/", std::mktime(&t)), "/tmp/x/20240307090503.qnd");
}

} // namespace
