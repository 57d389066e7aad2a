// The save sequence: analysis file, comparison file and database record in one
// transaction, and what is left behind when a step fails.

#include "doc_test_env.h"

#include "kvt/appcore/strings.h"
#include "common/qn3d_file.h"
#include "kvt/document/comparison_file.h"
#include "kvt/document/record_check.h"
#include "kvt/document/save_analysis.h"
#include "outside/recordlink_ops.h"
#include "tests/support/kvt_doc_access.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

class SaveAnalysisTest : public ::testing::Test {
protected:
    SaveAnalysisTest() {
        env.UseDatabase();
        db = env.dir.path() / "DATABASE";
        env.app.m_patient.m_strName = "山田";
        doc = env.NewDoc();
        DocAccess::MovieExt(*doc) = ".avi";
        doc->SetShootingDate("20240131");
        doc->SetComment("first");
        DocAccess::Track(*doc).resize(4);
        doc->SetModifiedFlag();
    }

    std::string folder() const { return env.app.PatientDataFolder(); }
    SaveAnalysisInputs inputs() const { return {env.app.m_patient}; }

    std::optional<MovaRecord> record(const std::string& id) const {
        CMovaDB table(env.app.m_strDbDir);
        if (table.Open(0) != kRlOk)
            return std::nullopt;
        std::optional<MovaRecord> rec;
        if (table.GetMovaData(env.app.m_strPatientKey, id) == kRlOk)
            rec = table.Record();
        table.Close();
        return rec;
    }

    void giveCycles(int n) {
        DocAccess::Results(*doc).m_nCycleCount = n;
        DocAccess::Results(*doc).m_pPathOpen.assign(static_cast<size_t>(n + 1), {CPointD(2, 2)});
        DocAccess::Results(*doc).m_pPathClose.assign(static_cast<size_t>(n + 1), {CPointD(4, 4)});
    }

    DocTestEnv env;
    fs::path db;
    std::unique_ptr<CKVTDoc> doc;
};

TEST_F(SaveAnalysisTest, DatabaseThatCannotBeOpenedMeansNothingIsWritten) {
    giveCycles(1);
    env.app.m_strDbDir = (env.dir.path() / "no-such-db").string() + "/";
    SaveAnalysisResult r = SaveAnalysis(*doc, inputs());
    EXPECT_EQ(r.status, SaveStatus::DatabaseUnavailable);
    EXPECT_FALSE(r.fileSaved());
    EXPECT_FALSE(r.message.empty());
    EXPECT_TRUE(env.app.m_strAnalysisId.empty());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->GetPathName().empty());
    // No file, no comparison file (the data folder is not even made).
    EXPECT_FALSE(fs::exists(env.app.m_strMovaDir));
}

TEST_F(SaveAnalysisTest, FirstSaveAssignsIdentifierAndWritesFileAndRecord) {
    for (auto [direction, type] : {std::pair{0, "0"}, {1, "1"}, {2, "2"}, {9, "2"}}) {
        SCOPED_TRACE(direction);
        env.app.m_strAnalysisId.clear();
        doc->SetPathName("");
        doc->SetMovieName("");
        doc->SetPlane(static_cast<uint8_t>(direction));
        giveCycles(3);
        // The analysis bar pushes its date and comment into the document as they are edited.
        doc->SetShootingDate("20231224");
        doc->SetComment("メモ");
        SaveAnalysisResult r = SaveAnalysis(*doc, {env.app.m_patient});
        ASSERT_EQ(r.status, SaveStatus::Saved) << r.message;
        const std::string id = env.app.m_strAnalysisId;
        ASSERT_EQ(id.size(), 10u);
        EXPECT_EQ(r.path, folder() + id + ".kvt");
        EXPECT_EQ(doc->GetPathName(), r.path);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(doc->MovieName(), "0000000005.avi");
        EXPECT_EQ(doc->Version(), "KVT 0.0.0.8");
        EXPECT_EQ(ReadAll(r.path), doc->StoreBytes());
        EXPECT_TRUE(r.comparisonWritten);
        EXPECT_EQ(ReadComparisonFile(folder() + id + ".kvc").date, "20231224");

        std::optional<MovaRecord> rec = record(id);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->m_strType, type);
        EXPECT_EQ(rec->m_strPhotoId, "0000000005");
        EXPECT_EQ(rec->m_strDate, "20231224");
        EXPECT_EQ(rec->m_strComment, "メモ");
        EXPECT_EQ(rec->m_strCycleCount, "3");
    }
    // Each first save took the next identifier.
    EXPECT_EQ(env.app.m_strAnalysisId, "0000000004");
}

TEST_F(SaveAnalysisTest, FailedInsertUpdatesTheStoredRecord) {
    env.app.m_strAnalysisId = "0000000042";
    MovaRecord old{"P000000001", "0000000042", "1", "0000000005", "20200101", "old", "9"};
    ASSERT_EQ(SaveMovaRecord(env.app.m_strDbDir, old), kRlOk);

    doc->SetComment("new");
    SaveAnalysisResult r = SaveAnalysis(*doc, inputs());
    ASSERT_EQ(r.status, SaveStatus::Saved) << r.message;
    std::optional<MovaRecord> rec = record("0000000042");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->m_strComment, "new");
    EXPECT_EQ(rec->m_strType, "0");
    EXPECT_EQ(rec->m_strDate, "20240131");
    EXPECT_EQ(rec->m_strCycleCount, "0");
    EXPECT_EQ(env.app.m_strAnalysisId, "0000000042");
}

// The earlier comparison data described the analysis before the change: it goes.
TEST_F(SaveAnalysisTest, AnalysisWithoutCyclesRemovesTheEarlierComparisonFile) {
    env.app.m_strAnalysisId = "0000000007";
    giveCycles(2);
    ASSERT_EQ(SaveAnalysis(*doc, inputs()).status, SaveStatus::Saved);
    const std::string kvc = folder() + "0000000007.kvc";
    const std::vector<uint8_t> before = ReadAll(kvc);
    ASSERT_FALSE(before.empty());

    giveCycles(0);
    doc->SetComment("changed");
    SaveAnalysisResult r = SaveAnalysis(*doc, inputs());
    ASSERT_EQ(r.status, SaveStatus::Saved);
    EXPECT_FALSE(r.comparisonWritten);
    EXPECT_TRUE(r.message.empty()) << r.message; // nothing to write is no failure
    EXPECT_FALSE(fs::exists(kvc));
}

// A write that fails half-way (the file-size limit stands in for a full disk) leaves the
// previous file as it was, no temporary file, the document modified and the record as it
// was.
TEST_F(SaveAnalysisTest, InterruptedSaveLeavesThePreviousFileIntact) {
    env.app.m_strAnalysisId = "0000000003";
    ASSERT_EQ(SaveAnalysis(*doc, inputs()).status, SaveStatus::Saved);
    const std::string path = doc->GetPathName();
    const std::vector<uint8_t> previous = ReadAll(path);

    DocAccess::Track(*doc).resize(200); // about 53 kB
    doc->SetComment("second");
    doc->SetModifiedFlag();

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    SaveAnalysisResult r = SaveAnalysis(*doc, inputs());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(r.status, SaveStatus::FileNotWritten);
    EXPECT_FALSE(r.fileSaved());
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(ReadAll(path), previous);
    for (const auto& entry : fs::directory_iterator(folder()))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    EXPECT_TRUE(doc->IsModified());
    std::optional<MovaRecord> rec = record("0000000003");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->m_strComment, "first");

    // With room again the same save goes through.
    EXPECT_EQ(SaveAnalysis(*doc, inputs()).status, SaveStatus::Saved);
    EXPECT_EQ(record("0000000003")->m_strComment, "second");
}

// A failed first save gives its new identifier back, so the next save does not reuse a
// number another program may take meanwhile.
TEST_F(SaveAnalysisTest, FailedFirstSaveGivesTheIdentifierBack) {
    fs::create_directories(folder());
    fs::create_directories(folder() + "0000000001.kvt"); // a folder where the file goes
    SaveAnalysisResult r = SaveAnalysis(*doc, inputs());
    EXPECT_EQ(r.status, SaveStatus::FileNotWritten);
    EXPECT_TRUE(env.app.m_strAnalysisId.empty());
    EXPECT_FALSE(record("0000000001"));
}

// A comparison file that cannot be written (a folder stands in its place) is reported;
// the analysis file and its record are saved all the same.
TEST_F(SaveAnalysisTest, ComparisonFileThatCannotBeWrittenIsReported) {
    env.app.m_strAnalysisId = "0000000008";
    giveCycles(2);
    const std::string kvc = folder() + "0000000008.kvc";
    fs::create_directories(kvc);
    SaveAnalysisResult r = SaveAnalysis(*doc, inputs());
    EXPECT_EQ(r.status, SaveStatus::Saved);
    EXPECT_TRUE(r.fileSaved());
    EXPECT_FALSE(r.comparisonWritten);
    const std::string head = FormatResourceString(kStrFileNotSaved, {kvc, ""});
    EXPECT_EQ(r.message.substr(0, head.size()), head) << r.message;
    EXPECT_GT(r.message.size(), head.size()) << "the reason is missing";
    EXPECT_TRUE(fs::is_regular_file(folder() + "0000000008.kvt"));
    EXPECT_FALSE(doc->IsModified());
    ASSERT_TRUE(record("0000000008"));

    // Once the way is clear the same save writes it and says nothing.
    fs::remove(kvc);
    r = SaveAnalysis(*doc, inputs());
    EXPECT_TRUE(r.comparisonWritten);
    EXPECT_TRUE(r.message.empty()) << r.message;
}

// The check at start-up: records and files of the patient's folder that disagree are
// named, comparison data older than its analysis is removed, other files are left alone.
TEST_F(SaveAnalysisTest, StartUpCheckNamesRecordsAndFilesThatDisagree) {
    for (const char* id : {"0000000001", "0000000002", "0000000003"}) {
        env.app.m_strAnalysisId = id;
        doc->SetPathName("");
        giveCycles(2);
        ASSERT_EQ(SaveAnalysis(*doc, inputs()).status, SaveStatus::Saved);
    }
    // Horizontal data and a 3-D data set with their records.
    ArchiveWriter jhd;
    for (const char* text : {"JHD 0.0.0.1", "20240201", "水平"})
        jhd.writeString(text);
    jhd.writeU8(2);
    WriteAll(folder() + "0000000004.kvt", jhd.bytes());
    Qn3dFile qnd;
    qnd.date = "20240202";
    qnd.comment = "3D";
    ASSERT_TRUE(WriteQn3dFile(folder() + "0000000005.qnd", qnd));
    for (const auto& [id, type, date, comment] :
         {std::tuple{"0000000004", "2", "20240201", "水平"}, {"0000000005", "3", "20240202", "3D"}})
        ASSERT_EQ(SaveMovaRecord(env.app.m_strDbDir, {"P000000001", id, type, "0000000000", date,
                                                      comment, "0"}),
                  kRlOk);
    std::vector<RecordMismatch> found{{}};
    ASSERT_TRUE(CheckPatientAnalyses(env.app.m_strDbDir, "P000000001", folder(), found));
    EXPECT_TRUE(found.empty()) << DescribeRecordMismatches(found);

    fs::remove(folder() + "0000000001.kvt");             // record without its file
    doc->SetComment("changed after the record");       // a save killed before its record
    ASSERT_TRUE(doc->WriteAnalysisFile(folder() + "0000000002.kvt", nullptr));
    const std::string kvc3 = folder() + "0000000003.kvc"; // comparison data of another analysis
    fs::last_write_time(kvc3, fs::last_write_time(folder() + "0000000003.kvt") - std::chrono::hours(1));
    WriteAll(folder() + "0000000005.qnd", {1, 2, 3});    // a 3-D file that does not read
    WriteAll(folder() + "0000000009.kvt", doc->StoreBytes()); // a file without a record
    WriteAll(folder() + "notes.kvt", {});                 // not an analysis file name
    ASSERT_TRUE(CheckPatientAnalyses(env.app.m_strDbDir, "P000000001", folder(), found));
    const std::vector<RecordMismatch> expected{
        {RecordMismatchKind::RecordWithoutFile, "0000000001", folder() + "0000000001.kvt"},
        {RecordMismatchKind::RecordDiffers, "0000000002", folder() + "0000000002.kvt"},
        {RecordMismatchKind::StaleComparison, "0000000003", kvc3},
        {RecordMismatchKind::FileUnreadable, "0000000005", folder() + "0000000005.qnd"},
        {RecordMismatchKind::FileWithoutRecord, "0000000009", folder() + "0000000009.kvt"},
    };
    EXPECT_EQ(found, expected) << DescribeRecordMismatches(found);
    EXPECT_FALSE(fs::exists(kvc3));
    const std::string report = RecordCheckReport(found);
    for (const RecordMismatch& m : expected)
        EXPECT_NE(report.find(m.path), std::string::npos) << m.path;

    // Without a database nothing is compared.
    EXPECT_FALSE(CheckPatientAnalyses((env.dir.path() / "none").string() + "/", "P000000001",
                                      folder(), found));
}

} // namespace

